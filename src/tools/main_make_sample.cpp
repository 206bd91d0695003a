// main_make_sample.cpp - make_sample, the sample machine of a new machine
// folder: a plausible millimetre mill on the simulated card, run from the
// PC keyboard.  Run in the home folder after varnconv -cc.  In a folder
// that holds none of the sample's files (VARN.PRM, VARN.JOB, VARN.WCS, the
// tool and offset libraries) it makes the set-up the sample's: the console
// row of the PC keyboard (whose override keys act in a job) and millimetre
// machine and read-out units, every stored length converted by the change
// of machine units.  Then the parameters at their defaults, the job (the
// sample program C:\VARN\NCFILES\DRILL.CNC), travel limits in VARN.WCS
// (X 0 to 500 mm, Y 0 to 400 mm, Z -300 to 0 mm, in the set-up's machine
// units) and a tool library of a few tools.  Only a missing file is
// written: what the operator changed stays, and a folder made before keeps
// its set-up.
#include <cstdio>
#include <cstring>

#include "control/motion/convunit.h"
#include "pc/dos/dos.h"
#include "shared/config/cfgfile.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"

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

const char* const k_sample_files[] = {"VARN.PRM", "VARN.JOB", "VARN.WCS", "VARN.TL", "VARN.OL"};
constexpr const char* k_sample_program = "C:\\VARN\\NCFILES\\DRILL.CNC";
constexpr const char* k_sample_console = "Keyboard";

bool new_folder()
{
    for (const char* f : k_sample_files)
        if (dos_exists(f))
            return false;
    return true;
}

void set_travel_limits(double unit)
{
    const double minus[3] = {0, 0, -300}, plus[3] = {500, 400, 0};
    for (int a = 0; a < 3; ++a) {
        travel_limit_table[0][a] = minus[a] * unit;
        travel_limit_table[1][a] = plus[a] * unit;
    }
    wcs_limits_update();
}

void set_tools(double unit)
{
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
}

bool save_tools()
{
    return tool_library_save(MILL_TOOL_LIBRARY, "") == 1 && tool_library_save(MILL_OFFSET_LIBRARY, "") == 1;
}

// The sample's set-up in a new folder: the PC keyboard's console row and
// millimetre units.  The files are written in the set-up's old units first,
// then the change of machine units converts every stored length and saves
// them all (the set-up with them); the sample's own lengths are then given
// in exact millimetres.
int make_new_sample()
{
    // The console row comes from the model named in the set-up's header.
    std::snprintf(control_model, sizeof control_model, "%s", k_sample_console);
    cfg_general.console = static_cast<uint8_t>(console_find_by_name(control_model));
    cfg_general.dro_units = UNITS_MM;
    // The set-up saved as varnconv writes it (no card number yet).
    cfg_policy policy = cfg_policy_get();
    policy.conv_header = true;
    cfg_policy_set(policy);
    const double unit = cfg_general.machine_units == UNITS_INCH ? 1.0 / 25.4 : 1.0;
    load_parameter_file("");  // writes the defaults
    // The operator's messages (a job's end among them) reach MSG_LOG.TXT.
    param_set(machine_info.get(), 140, 2);
    load_job_file("");  // the defaults: the file is missing
    std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", k_sample_program);
    job_file.part_count = 0;
    set_travel_limits(unit);
    sett_alloc();
    tool_library_defaults(MILL_TOOL_LIBRARY);
    tool_library_defaults(MILL_OFFSET_LIBRARY);
    set_tools(unit);
    int st = 0;
    if (cfg_general.machine_units != UNITS_MM) {
        cfg_general.machine_units = UNITS_MM;
        convert_units_all("");
    } else {
        save_parameter_file("");
        save_job_file("", &st);
        save_setup_file("", &st);
    }
    set_travel_limits(1.0);
    set_tools(1.0);
    save_wcs_file("", &st);
    if (st != 0 || !save_tools()) {
        std::fprintf(stderr, "make_sample: the sample machine cannot be written\n");
        return 1;
    }
    for (const char* f : k_sample_files)
        if (!dos_exists(f)) {
            std::fprintf(stderr, "make_sample: %s cannot be written\n", f);
            return 1;
        }
    return 0;
}

}  // namespace

int main()
{
    dos_init();
    init_setp();
    if (load_setup_file("") != 0) {
        std::fprintf(stderr, "make_sample: VARN.CFG cannot be read\n");
        return 1;
    }
    if (new_folder())
        return make_new_sample();
    if (!dos_exists("VARN.PRM"))
        load_parameter_file("");  // writes the defaults
    if (!dos_exists("VARN.JOB")) {
        load_job_file("");
        std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", k_sample_program);
        int st = 0;
        save_job_file("", &st);
        if (st != 0) {
            std::fprintf(stderr, "make_sample: VARN.JOB cannot be written\n");
            return 1;
        }
    }
    const double unit = cfg_general.machine_units == UNITS_INCH ? 1.0 / 25.4 : 1.0;
    if (!dos_exists("VARN.WCS")) {
        set_travel_limits(unit);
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
        set_tools(unit);
        if (!save_tools()) {
            std::fprintf(stderr, "make_sample: the tool library cannot be written\n");
            return 1;
        }
    }
    return 0;
}
