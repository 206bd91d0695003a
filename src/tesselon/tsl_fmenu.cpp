// tsl_fmenu.cpp - the module's file screen and the part of the job.
#include "tesselon/tsl_fmenu.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "shared/config/varnsetj.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/ui/boxes/msgbox.h"
#include "tesselon/tsl_file.h"
#include "tesselon/tsl_state.h"

void tsl_file_screen()
{
    screen_not_available("File");
    tsl_file_screen_key = 27;
}

void tsl_part_file_for_job()
{
    const char* program = job_file.program_path;
    const size_t n = strnlen(program, sizeof job_file.program_path);
    if (n >= 4 && strncasecmp(program + n - 4, ".TSL", 4) == 0) {
        char path[sizeof job_file.program_path + 1] = {};
        std::memcpy(path, program, n);
        tsl_part_path_set(path);
    }
}

int tsl_save_part()
{
    const bool oneshot = tsl_oneshot_kind() != 0;
    if (!oneshot)
        msg_box_timed(tmsg_fmt("Saving %s", tsl_part_path).c_str(), 0);
    const int r = tsl_write_program(0);
    msg_box_timed("", -1);
    if (r != 0) {
        if (!tsl_error_text.empty())
            msg_box_timed(tsl_error_text.c_str(), 1000);
        return r;
    }
    if (!oneshot)
        msg_box_timed(tmsg_fmt("Current part saved to %s", tsl_part_path).c_str(), 750);
    tsl_part_modified = 0;
    tsl_backup_delete();
    tsl_job_state_sync();
    if (strncasecmp(tsl_part_path, "A:", 2) == 0 || strncasecmp(tsl_part_path, "B:", 2) == 0) {
        const char* slash = std::strrchr(tsl_part_path, '\\');
        const std::string moved = std::string(tsl_dir()) + (slash ? slash + 1 : tsl_part_path + 2);
        tsl_part_path_set(moved.c_str());
    }
    return 0;
}
