// demo_start.h - the start-up of the toolkit's demo programs, run in a home
// folder that scripts/prepare-machine made.
//
// The front end from the platform settings (VARN_FRONT, VARN_KEYS,
// VARN_SHOT); the clock simulated and unheld unless the demo asks for the
// real one; LANGUAGE.MSG, VARN.CFG and VARN.PRM of the DOS current folder
// when they are there (defaults otherwise); home_dir that folder; no card
// (the toolkit's card services without the control);
// graphics with the fonts of that folder (unless the demo asks for none).
#pragma once

#include <cstdio>
#include <string>

#include "front/front.h"
#include "pc/bios/clock.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "shared/services.h"
#include "shared/ui/gfx/gfx.h"

struct demo_options {
    bool real_clock = false;
    int front_options = 0;  // front_option bits
    bool graphics = true;   // false: the demo stays on the text console
};

// 0, or the error of graphics_init.
inline int demo_start(const demo_options& o = {})
{
    dos_init();
    front_open(o.front_options);
    std::fprintf(stderr, "front: %s\n", front_current_mode() == FRONT_WINDOW ? "window" : "headless");
    pc_clock_set_mode(o.real_clock ? PC_CLOCK_REAL : PC_CLOCK_SIMULATED, false);

    std::string cwd;
    dos_getcwd(0, &cwd);
    std::snprintf(home_dir, sizeof home_dir, "%c:\\%s%s", 'A' + dos_get_drive() - 1, cwd.c_str(),
                  cwd.empty() ? "" : "\\");
    init_setp();
    if (dos_exists("VARN.PRM"))
        load_parameter_file("");
    else
        param_limits(machine_info.get(), 1);
    if (dos_exists("VARN.CFG"))
        load_setup_file("");
    if (dos_exists("LANGUAGE.MSG") && tmsg_load_main("LANGUAGE.MSG", "q", 9) != TMSG_OK)
        tmsg_reset();
    return o.graphics ? graphics_init(1) : 0;
}
