// screenrun.cpp - VARN with one screen in place of its main menu, for the
// screens whose callers come later: the whole start-up of VARN (the same
// settings, key scripts, screenshots and VARN_TRACE), then the screen its
// first argument names, then the orderly exit with 66.
//
//   screenrun NAME [VARN's arguments]
//
// Screens: wcs (the work-coordinate configuration); plot FILE (the data
// plotter on FILE, as after a collection that wrote it).  An unknown or
// missing name prints "screenrun: unknown screen NAME" and ends with 2
// before the start-up.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/setup/varncoll.h"
#include "control/setup/varndp.h"
#include "control/setup/varnpcfg.h"
#include "control/setup/varnwcfg.h"
#include "control/varn/varn.h"
#include "front/front.h"
#include "pc/bios/clock.h"
#include "pc/dos/dos.h"

namespace {

struct screen_entry {
    const char* name;
    varn_step_fn open;
};
std::string g_plot_file;

// The plotter on the file named after "plot", as after a collection.
void plot_screen()
{
    std::snprintf(collection_file_name, COLLECTION_FILE_NAME_SIZE, "%s", g_plot_file.c_str());
    collection_file_written = 1;
    data_plot();
}

const screen_entry k_screens[] = {
    {"wcs", wcs_config},
    {"plot", plot_screen},
};

}  // namespace

int main(int argc, char** argv)
{
    const char* name = argc > 1 ? argv[1] : "";
    varn_step_fn open = nullptr;
    for (const screen_entry& s : k_screens)
        if (std::strcmp(s.name, name) == 0)
            open = s.open;
    if (!open) {
        std::printf("screenrun: unknown screen %s\n", name);
        return 2;
    }
    dos_init();
    front_open();
    pc_clock_set_mode(PC_CLOCK_SIMULATED, front_current_mode() == FRONT_WINDOW);
    static std::string program = dos_program_path("varn");
    static std::vector<char*> args;
    args.push_back(program.data());
    int first = 2;
    if (open == plot_screen) {
        g_plot_file = argc > 2 ? argv[2] : "";
        first = 3;
    }
    for (int i = first; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    varn_last_step = open;
    varn_main(static_cast<int>(args.size()) - 1, args.data());
}
