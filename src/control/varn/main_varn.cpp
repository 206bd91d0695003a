// main_varn.cpp - VARN, the control program.
#include <string>
#include <vector>

#include "control/varn/varn.h"
#include "front/front.h"
#include "pc/bios/clock.h"
#include "pc/dos/dos.h"

int main(int argc, char** argv)
{
    dos_init();
    front_open();
    // The co-simulated card runs on the program's clock: at the host's pace
    // in a window, at once without one (key scripts and tests).
    pc_clock_set_mode(PC_CLOCK_SIMULATED, front_current_mode() == FRONT_WINDOW);
    static std::string program = dos_program_path(argc > 0 ? argv[0] : "varn");
    static std::vector<char*> args;
    args.push_back(program.data());
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    varn_main(argc, args.data());
}
