// varnpsel.h - the probing menu, the cycle screens with their settings, the
// result box and the coordinate-system rotation screens; the work-system
// step and box, which the hot keys, part set-up and the power feed use too.
//
// Cycle types: 0 bore, 1 boss, 2 slot, 3 web, 4 inside corner, 5 outside
// corner, 6 single surface, 7 rotation from two probed points, 8 rotation
// from two jogged points.  Types 0 to 7 keep their settings in the job
// (job_file.probe, the job's probe records); type 8 has none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int PROBE_CYCLE_TYPES = 9;

struct probe_cycle_type_info {
    const char* title;         // message key or text
    int orientations;          // F1
    int sides;                 // F2
    const char* number_label;  // the number field's label, null none
    bool clearance;            // the clearance field
    bool mode;                 // type 7's automatic / jog choice
};
const probe_cycle_type_info& probe_cycle_type(int type);

// The settings of a type's record (types 0 to 7; type 8 reads 0).
enum : int { PROBE_SET_ORIENTATION = 0, PROBE_SET_SIDE = 1, PROBE_SET_MODE = 2 };
int probe_setting(int type, int field);
void probe_setting_set(int type, int field, int value);

// The number field's and the clearance's limits by the machine units (0
// inch, 1 millimetre).
struct probe_limits {
    double lo, hi;
};
probe_limits probe_value_limits(int type, int units);
probe_limits probe_clearance_limits(int type, int units);

// The cycle a type's settings start, with its arguments.
enum class probe_cycle_kind { none, bore, boss, slot, web, inside_corner, outside_corner, surface, angle };
struct probe_cycle_call {
    probe_cycle_kind kind = probe_cycle_kind::none;
    int a = 0, b = 0, c = 0;  // axis or flags, direction or side, step direction / manual
    double value = 0, clearance = 0;
};
probe_cycle_call probe_cycle_call_of(int type);
// Runs the call; its status (0 for none).
int probe_cycle_call_run(const probe_cycle_call& call);
// The picture of the type for its current orientation and side.
const char* probe_cycle_picture(int type);

// The result box's lines for a type (none for 7 and 8).
std::vector<std::string> probe_result_lines(int type);
// The box with the last result until a key.
void probe_result_show(int type);

// The menu: flags bit 0 stays after a cycle, bit 1 shows each result; 0
// after a successful cycle (bit 0 clear), 3 when left.
int probe_select(int flags);
// A cycle screen: the cycle's status after a cycle start, 3 or 27 when left.
int probe_cycle(int type);
void csr_probe_screen();
void csr_manual_screen();

// The rotation of two jogged points: 0 with *angle the folded angle, or the
// text of the refusal.
const char* manual_csr_angle(const double first[2], const double second[2], double* angle);
// The screen's step: 27 on Esc, 324 when the rotation was stored.
int manual_csr();

// The context block's work system one down (direction < 0) or one up,
// wrapping within 1 .. 18; the job is marked changed and the rotation
// recomputed.
void wcs_step(int direction);
// At (x, y) of the viewport, in text scheme 0: the active system's label in
// a 120-pixel field, and 1.2 line heights below it "CSR: %10.3f" with a
// degree sign while the system is rotated.  The caller's scheme and
// viewport are kept.
void wcs_info_box(int32_t x, int32_t y);
