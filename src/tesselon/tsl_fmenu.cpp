// tsl_fmenu.cpp - the module's file screen and the part of the job.
#include "tesselon/tsl_fmenu.h"

#include <cstring>
#include <strings.h>

#include "shared/config/varnsetj.h"
#include "shared/ui/boxes/msgbox.h"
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
