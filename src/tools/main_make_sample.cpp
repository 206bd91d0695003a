// main_make_sample.cpp - make_sample, the sample machine of a new machine
// folder: a plausible mill on the simulated card.  Run in the home folder
// after varnconv -cc: the parameters and the job at their defaults, travel limits in VARN.WCS (X 0 to 500 mm, Y 0 to 400 mm, Z -300 to 0 mm,
// in the set-up's machine units) and a tool library of a few tools.  Only
// a missing file is written: what the operator changed stays.
#include <cstdio>
#include <cstring>

#include "pc/dos/dos.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"

namespace {

struct sample_tool {
    int number;
    double length_mm;
    double diameter_mm;
    int speed;
    const char* description;
};

const sample_tool k_tools[] = {
    {1, 60.0, 50.0, 1800, "Face mill 50"},
    {2, 75.0, 10.0, 3500, "End mill 10"},
    {3, 90.0, 6.8, 2200, "Drill 6.8"},
    {4, 55.0, 12.0, 2500, "Spot drill 12"},
};

}  // namespace

int main()
{
    dos_init();
    init_setp();
    if (load_setup_file("") != 0) {
        std::fprintf(stderr, "make_sample: VARN.CFG cannot be read\n");
        return 1;
    }
    if (!dos_exists("VARN.PRM"))
        load_parameter_file("");  // writes the defaults
    if (!dos_exists("VARN.JOB")) {
        load_job_file("");
        int st = 0;
        save_job_file("", &st);
        if (st != 0) {
            std::fprintf(stderr, "make_sample: VARN.JOB cannot be written\n");
            return 1;
        }
    }
    const double unit = cfg_general.machine_units == 20 ? 1.0 / 25.4 : 1.0;
    if (!dos_exists("VARN.WCS")) {
        const double minus[3] = {0, 0, -300}, plus[3] = {500, 400, 0};
        for (int a = 0; a < 3; ++a) {
            travel_limit_table[0][a] = minus[a] * unit;
            travel_limit_table[1][a] = plus[a] * unit;
        }
        wcs_limits_update();
        int st = 0;
        save_wcs_file("", &st);
        if (st != 0) {
            std::fprintf(stderr, "make_sample: VARN.WCS cannot be written\n");
            return 1;
        }
    }
    if (!dos_exists("VARN.TL") && !dos_exists("VARN.OL")) {
        sett_alloc();
        tool_library_defaults(MILL_TOOL_LIBRARY);
        tool_library_defaults(MILL_OFFSET_LIBRARY);
        for (const sample_tool& t : k_tools) {
            mill_tool_entry& e = (*mill_tools)[t.number];
            e.h_number = static_cast<int16_t>(t.number);
            e.d_number = static_cast<int16_t>(t.number);
            e.spindle_speed = t.speed;
            e.spindle_dir = 3;
            e.coolant = 8;
            std::snprintf(e.description, sizeof e.description, "%s", t.description);
            offset_lib->length_offset[t.number] = static_cast<float>(t.length_mm * unit);
            offset_lib->diameter_offset[t.number] = static_cast<float>(t.diameter_mm * unit);
        }
        if (tool_library_save(MILL_TOOL_LIBRARY, "") != 1 || tool_library_save(MILL_OFFSET_LIBRARY, "") != 1) {
            std::fprintf(stderr, "make_sample: the tool library cannot be written\n");
            return 1;
        }
    }
    return 0;
}
