// varnvars.cpp - what each #n stands for, which numbers may be written and
// how, and the registry that gives every program file a number.
#include "control/interp/varnvars.h"
#include "shared/services.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "control/run/cardstat.h"
#include "control/link/dpram.h"
#include "control/machine/varnplc.h"
#include "control/interp/varnctx.h"
#include "control/motion/varnmodl.h"
#include "control/interp/varnstat.h"
#include "control/motion/varnxfrm.h"
#include "pc/dos/dos.h"
#include "shared/str_util.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/config/varnunit.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnsett.h"
#include "shared/varntime.h"

namespace {

double global_vars[1000];
constexpr double RAD_PER_DEG = 3.141592653589793 / 180.0;

// ---- stop-point request ------------------------------------------------------

// Status 10 when the value must wait for a stop point; probe: no side effect.
bool needs_stop(bool probe, int* status)
{
    if (probe)
        return false;
    sys_var_sync(status);
    return *status != 0;
}

// ---- tool and offset numbers in effect -------------------------------------------

// The number of an #n + t variable after the in-effect substitution: t, or
// the number in effect when t is 0 (which may be 0: nothing to write, or
// outside 1..200).
int32_t in_effect(int32_t t, int32_t now)
{
    return t != 0 ? t : now;
}

int32_t tool_in_effect()
{
    return cur.card_block->i32(CB_TOOL);
}

int32_t h_in_effect()
{
    return cur.card_block->h_number(2);
}

int32_t d_in_effect()
{
    return cur.modal->d_number;
}

// Which in-effect number an #n (10000 .. 18200) uses; -1 for others.
int32_t table_number(int32_t n)
{
    if (n < 10000 || n > 18200)
        return -1;
    int32_t t = n % 1000;
    int32_t base = n - t;
    if (t > 200)
        return -1;
    if (base == 10000)
        return in_effect(t, h_in_effect());
    if (base == 11000)
        return in_effect(t, d_in_effect());
    return in_effect(t, tool_in_effect());
}

int32_t system_of(int32_t w)
{
    return w != 0 ? w : cur.card_block->wcs();
}

// Tool t and offset row t of the libraries (1..200); a library that is not
// loaded reads as its defaults and takes no writes.
mill_tool_entry& tool_entry(int32_t t)
{
    static mill_tool_entry none;
    if (!mill_tools)
        return none = mill_tool_entry{};
    return (*mill_tools)[t];
}

float& length_offset(int32_t t)
{
    static float none;
    return offset_lib ? offset_lib->length_offset[t] : (none = 0);
}

float& diameter_offset(int32_t t)
{
    static float none;
    return offset_lib ? offset_lib->diameter_offset[t] : (none = 0);
}

void libraries_changed(bool tools, bool offsets)
{
    if (!tool_lib)
        return;
    if (tools)
        tool_lib->tool_modified = 1;
    if (offsets)
        tool_lib->offset_modified = 1;
}

double position_of(int axis, bool part)
{
    double machine[5];
    const card_param_block* block = cur.card_block;
    if (ctx_block_reader_open()) {
        for (int a = 0; a < 5; ++a)
            machine[a] = cur.modal->position[a];
    } else {
        card_machine_positions(machine);
        block = cur.context_block;
    }
    if (!part)
        return machine[axis];
    double out[5];
    machine_to_part(machine, out, 5, *block);
    return out[axis];
}

double axis_setup_get(int32_t k, int32_t a, bool probe, int* status)
{
    // a 1..6; the set-up holds five axes
    if (a == 6) {
        *status = EVAL_UNDEFINED;
        return 0;
    }
    bool sync = k == 32 || k == 33 || k == 34 || (k >= 38 && k <= 41);
    if (sync && needs_stop(probe, status))
        return 0;
    const int i = a - 1;
    const axis_info& ax = axis_table[i];
    const int16_t* w = axis_pid_table[i].w;
    const axis_drive_info& dr = axis_drive_table[i];
    switch (k) {
    case 0: return ax.max_rate;
    case 1: return static_cast<unsigned char>(ax.label);
    case 2: return ax.slow_jog_rate;
    case 3: return ax.fast_jog_rate;
    case 4: return ax.motor_revs_per_unit;
    case 5: return ax.backlash;
    case 6: return ax.counts_per_unit;
    case 7: return ax.accel_time_s;
    case 8: return ax.deadstart_rate;
    case 9: return ax.delta_vmax;
    case 10: return ax.encoder_counts;
    case 11: return ax.limit_minus_input;
    case 12: return ax.limit_plus_input;
    case 13: return ax.home_minus_input;
    case 14: return ax.home_plus_input;
    case 15: return ax.direction_reversed;
    case 16: return ax.screw_comp;
    case 17: return pid_gain_word(axis_pid_table[i], 0) / 256.0;
    case 18: return w[1];
    case 19: return w[2];
    case 20: return w[3] == 0 ? 0.0 : 1.0 / pid_gain_word(axis_pid_table[i], 3);
    case 21: return w[4];
    case 22: return pid_gain_word(axis_pid_table[i], 5) / 256.0;
    case 23: return w[6];
    case 24: return dr.motor_poles;
    case 25: return dr.drive_current;
    case 26: return dr.drive_angle;
    case 27: return dr.kp;
    case 28: return dr.ki;
    case 29: return dr.kd;
    case 30: return dr.ff_fixed;
    case 31: return dr.ff_per_rpm;
    case 35: return travel_limit_table[0][i];
    case 36: return travel_limit_table[1][i];
    case 37: return travel_limits_on[i] ? 1 : 0;
    case 40: return job_file.ref_state[i] != 0 ? 1 : 0;
    case 41: return job_file.ref_position[i];
    case 32: return drive_word4_range[i][1];
    case 33: return drive_word4_range[i][0];
    case 34: return (dp_get_byte967() >> i) & 1 ? 0 : 1;
    case 38: return dp_axis_count(i);
    case 39: return dp_drive_byte10(i) - 128;
    default: return 0;
    }
}

double general_get(int32_t k, bool probe, int* status)
{
    switch (k) {
    case 0: return cfg_general.dro_units;
    case 1: return cfg_general.machine_units;
    case 2: return cfg_general.plc_type;
    case 3: return cfg_general.console;
    case 4: return cfg_general.jog_option == 0 ? 1 : 0;
    case 5: return cfg_general.spindle_min_high;
    case 6: return cfg_general.spindle_max_high;
    case 7: return cfg_general.home_type;
    case 8: return cfg_general.screen_blank_ms / 60000;
    case 14:
    case 17: return 1;
    default: break;
    }
    if (needs_stop(probe, status))
        return 0;
    if (k == 12)
        return time_ms() / 1000.0;
    switch (k) {
    case 9: return spindle_rpm_measured;
    case 10: return dp_axis_count(spindle_axis_slot());
    case 11: return dp_get_word964() / 4000.0;
    case 13:
        if (!probe)
            drive_word4_range_reset();
        return 0;
    case 15: return feed_override_get();
    case 16: return spindle_override_get();
    default: return 0;
    }
}

double undefined(int* status)
{
    *status = EVAL_UNDEFINED;
    return 0;
}

double var_get(int32_t n, bool probe, int* status)
{
    *status = EVAL_OK;
    const modal_state& m = *cur.modal;
    const card_param_block& b = *cur.card_block;

    if (n >= 1 && n <= 33)
        return m.macro_args[m.depth][n - 1];
    if (n >= 100 && n <= 149)
        return m.level_vars[n - 100];
    if (n >= 150 && n <= 159)
        return job_record ? job_record->user_vars[n - 150] : 0.0;
    if (n >= 2400 && n <= 2918 && n % 100 <= 18) {
        int32_t system = system_of(n % 100);
        if (system < 1 || system > 18)
            return undefined(status);
        if (n < 2500)
            return rotation_table[system - 1] / RAD_PER_DEG;
        return b.origin(system, n / 100 - 25);
    }
    switch (n) {
    case 3901: return job_file.part_count;
    case 3902: return job_record ? job_record->part_target : 0;
    case 4001: return m.motion_mode;
    case 4003: return m.distance_mode;
    case 4006: return m.units;
    case 4014: return b.wcs() + 53;
    case 4109: return b.f64(CB_FEED) / unit_factor(m.units, cfg_general.machine_units);
    case 4119: return b.f64(CB_SPINDLE);
    case 4120: return b.i32(CB_TOOL);
    case 4121: return b.h_number(2);
    case 4122: return m.d_number;
    case 4201: return interp_context;
    case 4202: return b.i32(CB_SEARCH);
    default: break;
    }
    if (n >= 5021 && n <= 5025)
        return position_of(n - 5021, false);
    if (n >= 5041 && n <= 5045)
        return position_of(n - 5041, true);
    for (int row = 0; row < 3; ++row) {
        int32_t bits = 6001 + 1000 * row, bytes = 6900 + 1000 * row;
        if ((n >= bits && n < bits + 80) || (n >= bytes && n < bytes + 10)) {
            if (needs_stop(probe, status))
                return 0;
            if (n < bytes)
                return plc_bit(80 * row + (n - bits) + 1);
            return plc_image_row_byte(row, n - bytes);
        }
    }
    if (n >= 9000 && n <= 9199)
        return param_value(n - 9000);
    if (n >= 10000 && n <= 18200 && n % 1000 <= 200) {
        int32_t t = table_number(n);
        if (t < 1 || t > 200)
            return undefined(status);
        const mill_tool_entry& tool = tool_entry(t);
        switch (n / 1000) {
        case 10: return length_offset(t);
        case 11: return diameter_offset(t);
        case 12: return tool.h_number;
        case 13: return tool.d_number;
        case 14: return (tool.coolant >= 7 && tool.coolant <= 9) ? tool.coolant : 9;
        case 15: return (tool.spindle_dir >= 3 && tool.spindle_dir <= 5) ? tool.spindle_dir : 5;
        case 16: return tool.spindle_speed;
        case 17:
        case 18:
            if (needs_stop(probe, status))
                return 0;
            return n / 1000 == 17 ? tool.atc_bin : tool.putback;
        default: break;
        }
    }
    if (n >= 20001 && n <= 24106) {
        int32_t k = (n - 20000) / 100, a = (n - 20000) % 100;
        if (a >= 1 && a <= 6 && k <= 41)
            return axis_setup_get(k, a, probe, status);
    }
    if (n >= 25000 && n <= 25017)
        return general_get(n - 25000, probe, status);
    if (n >= 29000 && n <= 29999)
        return global_vars[n - 29000];
    return undefined(status);
}

bool in_range(double v, double lo, double hi)
{
    return v >= lo && v <= hi;
}

}  // namespace

void sys_vars_reset()
{
    for (double& v : global_vars)
        v = 0.0;
    sys_vars_connect();
}

void sys_vars_connect()
{
    services().system_variable = sys_var_get;
}

void sys_var_sync(int* status)
{
    *status = EVAL_OK;
    parse_state& ps = *cur.parse;
    if (ps.no_wait || interp_context != 0 || !ctx_block_reader_open())
        return;
    ps.no_wait = 1;
    *status = EVAL_NEED_STOP;
}

double sys_var_get(int32_t n, int* status)
{
    return var_get(n, false, status);
}

void sys_var_put(int32_t n, double value, int store, int* status)
{
    *status = EVAL_OK;
    modal_state& m = *cur.modal;
    card_param_block& b = *cur.card_block;

    // Plain stored ranges.
    if (n >= 1 && n <= 33) {
        if (store)
            m.macro_args[m.depth][n - 1] = value;
        return;
    }
    if (n >= 100 && n <= 149) {
        if (store)
            m.level_vars[n - 100] = value;
        return;
    }
    if (n >= 150 && n <= 159) {
        if (store && job_record) {
            job_record->user_vars[n - 150] = static_cast<float>(value);
            // The job's variables are kept at once, except by a dry run,
            // after which the backplot puts them back.
            if (interp_context != 1)
                save_job_file(home_dir);
        }
        return;
    }
    if (n >= 29000 && n <= 29999) {
        if (store)
            global_vars[n - 29000] = value;
        return;
    }
    // Work coordinates.
    if (n >= 2400 && n <= 2918 && n % 100 <= 18) {
        int32_t system = system_of(n % 100);
        if (system < 1 || system > 18) {
            *status = EVAL_UNDEFINED;
            return;
        }
        if (n < 2500 && std::fabs(value) > 90.0) {
            *status = EVAL_BAD_VALUE;
            return;
        }
        if (!store)
            return;
        if (n < 2500)
            rotation_table[system - 1] = value * RAD_PER_DEG;
        else
            b.set_origin(system, n / 100 - 25, value);
        modal_update_rotation();
        wcs_dirty = true;
        return;
    }
    if (n == 3901 || n == 3902) {
        if (store && interp_context == 0) {
            if (n == 3901) {
                job_file.part_count = static_cast<int16_t>(round_to_int(value));
            } else if (job_record) {
                job_record->part_target = static_cast<int16_t>(round_to_int(value));
                job_dirty = true;
            }
        }
        return;
    }
    // Offset and tool tables.
    if (n >= 10000 && n <= 18200 && n % 1000 <= 200) {
        int32_t t = table_number(n);
        int32_t table = n / 1000;
        bool bad = false;
        switch (table) {
        case 12:
        case 13: bad = !in_range(value, 0, 200); break;
        case 14: bad = !in_range(value, 7, 9); break;
        case 15: bad = !in_range(value, 3, 5); break;
        default: break;
        }
        if (t != 0 && (t < 1 || t > 200)) {
            *status = EVAL_UNDEFINED;
            return;
        }
        if (bad) {
            *status = EVAL_BAD_VALUE;
            return;
        }
        if (!store || t == 0)
            return;
        if (table == 17 || table == 18) {
            sys_var_sync(status);
            if (*status)
                return;
        }
        mill_tool_entry& tool = tool_entry(t);
        int32_t iv = round_to_int(value);
        auto i16 = [](int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); };
        switch (table) {
        case 10:
            length_offset(t) = static_cast<float>(value);
            libraries_changed(false, true);
            return;
        case 11:
            diameter_offset(t) = static_cast<float>(value);
            libraries_changed(false, true);
            return;
        case 12: tool.h_number = i16(iv); break;
        case 13: tool.d_number = i16(iv); break;
        case 14: tool.coolant = i16(iv); break;
        case 15: tool.spindle_dir = i16(iv); break;
        case 16: tool.spindle_speed = iv; break;
        case 17: tool.atc_bin = i16(iv); break;
        case 18: tool.putback = i16(iv); break;
        default: break;
        }
        libraries_changed(true, false);
        return;
    }
    // 3. Read-only or undefined.
    int probe_status = 0;
    var_get(n, true, &probe_status);
    *status = probe_status == EVAL_UNDEFINED ? EVAL_UNDEFINED : EVAL_READ_ONLY;
}

void sys_var_set(int32_t n, double value, int* status)
{
    sys_var_put(n, value, 1, status);
}

void sys_var_check(int32_t n, double value, int* status)
{
    sys_var_put(n, value, 0, status);
}

// ==== program registry ===========================================================

namespace {

std::string registry[PROG_REGISTRY_SLOTS];

// The job's program as a full path.
std::string job_program_path()
{
    std::string full;
    if (!dos_full_path(job_file.program_path, &full))
        full = job_file.program_path;
    return full;
}

// Drive and folder of a full path ("C:\VARN\NCFILES\PART.CNC" -> "C:\VARN\NCFILES").
std::string folder_of(const std::string& path)
{
    size_t k = path.rfind('\\');
    return k == std::string::npos ? std::string() : path.substr(0, k);
}

// The full, normalised path of a name taken relative to the job's program folder.
bool expand_in_job_folder(const char* name, std::string* out)
{
    std::string job = job_program_path();
    std::string folder = folder_of(job);
    std::string n = name;
    for (char& c : n)
        if (c == '/')
            c = '\\';
    std::string whole;
    if (n.size() >= 2 && n[1] == ':')
        whole = n;
    else if (!n.empty() && n[0] == '\\')
        whole = folder.substr(0, 2) + n;
    else
        whole = folder + "\\" + n;
    if (!dos_full_path(whole.c_str(), out)) {
        *out = whole;
        for (char& c : *out)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return true;
}

}  // namespace

std::string prog_registry_error;

void prog_registry_init()
{
    prog_registry_clear();
}

void prog_registry_clear()
{
    for (std::string& s : registry)
        s.clear();
}

int32_t prog_number_of_file(const char* name)
{
    // 1.
    std::string path = (name && *name) ? name : "*";
    // 2.
    if (path != "*") {
        std::string full;
        expand_in_job_folder(path.c_str(), &full);
        path = full;
        std::string job = job_program_path();
        std::string base = path.substr(path.rfind('\\') + 1);
        if (folder_of(path) == folder_of(job) && base.size() == 9 && base[0] == 'O' &&
            base.compare(5, 4, ".CNC") == 0) {
            bool digits = true;
            for (int i = 1; i <= 4; ++i)
                digits = digits && std::isdigit(static_cast<unsigned char>(base[i]));
            if (digits)
                return std::stoi(base.substr(1, 4));
        }
    }
    // 3.
    for (int s = 0; s < PROG_REGISTRY_SLOTS; ++s) {
        if (registry[s] == path)
            return 10000 + s;
        if (registry[s].empty()) {
            registry[s] = path;
            return 10000 + s;
        }
    }
    prog_registry_error = tmsg_fmt("@PROGRAM_REGISTRY_FULL", path);
    return -1;
}

void prog_file_name(int32_t n, std::string* out)
{
    out->clear();
    if (n >= 0 && n <= 9999) {
        std::string job = job_program_path();
        char name[16];
        std::snprintf(name, sizeof name, "O%04d.CNC", n);
        *out = folder_of(job) + "\\" + name;
    } else if (n >= 10000 && n < 10000 + PROG_REGISTRY_SLOTS) {
        *out = registry[n - 10000];
    } else if (n >= 10100 && n <= 10190) {
        *out = std::string(home_dir) + "VARN.M" + std::to_string(n - 10100);
    }
}
