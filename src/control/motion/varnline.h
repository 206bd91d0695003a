// varnline.h - linear, positioning and threading moves into class 10 / sub 14
// card commands; G92 and G93.
//
// Targets are machine coordinates in machine units.  The motion state
// (core_state.h) holds the commanded position and counts the moves start
// from; every move updates them.
#pragma once

#include <cmath>
#include <cstdint>

#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"

// (The helpers below are inline: the move builders ask them for every axis
// of every move and of every chord of an arc.)

// Counts per unit of an axis (a stored 0 counts as 1).
inline double axis_counts_per_unit(int axis)
{
    double c = axis_table[axis].counts_per_unit;
    return c == 0.0 ? 1.0 : c;
}
// Tolerances of the machine units: soft limits 0.0001 in / 0.003 mm,
// directions and planes 0.0001 in / 0.00254 mm.
inline double soft_limit_tolerance() { return cfg_general.machine_units == UNITS_MM ? 0.003 : 0.0001; }
inline double direction_tolerance() { return cfg_general.machine_units == UNITS_MM ? 0.00254 : 0.0001; }

// A rate word: the value's floor held to 1 to 65535 (NaN gives 1).
inline int rate_word_of(double v)
{
    // Within the range the conversion is the floor (the value is positive).
    if (v >= 1.0 && v < 65536.0)
        return static_cast<int>(v);
    double w = std::floor(v);
    if (!(w >= 1.0))
        w = 1.0;
    return w > 65535.0 ? 65535 : static_cast<int>(w);
}

// The new direction word of an axis moving from `from` to `to`.
inline int16_t move_direction(int16_t previous, double from, double to)
{
    if (std::fabs(to - from) >= direction_tolerance())
        return to > from ? 1 : -1;
    return previous == 0 ? 1 : previous;
}
// The soft-limit test of a moving axis at its target: true when it is
// outside (the report and the graph status update are the caller's).
inline bool soft_limit_outside(int axis, double target)
{
    if (!travel_limits_on[axis] || job_file.home_state[axis] == 0)
        return false;
    double tol = soft_limit_tolerance();
    return target + tol < travel_limit_table[0][axis] || target - tol > travel_limit_table[1][axis];
}
// Reports "@COUNT_RANGE_FMT" for a target the card's 32-bit counts cannot
// hold: 60 in both contexts (the block is refused, nothing of it sent).
int count_range_report(int axis);
// Reports "@SOFT_LIMIT_FMT" for the axis against the moving block; 60 in the
// machine context, 0 in the graph context (the move goes on there).
int soft_limit_report(int axis);

// feed 0 rapid, 1 feed at the run block's feedrate.  Status 0 or 60 (soft
// limit, machine context), or the send's status.
void move_linear(int feed, const double target[5], int* status);
// queue_move's direct path for a line (type 1, or an arc's type without its
// centre, which it keeps as the last move type): the block's depth, program,
// line and N number into the motion state, the line as move_linear makes it
// at the run block's feedrate, then the end as the modal position.
void queue_line_direct(int type, const double end[5], int* status);
// Spindle-synchronised move at the run block's thread lead: 0, 60 or 71.
void move_thread(const double target[5], int* status);
// Positioning in up to three steps through the motion queue, Z leaving the
// work first and entering it last.
void block_move_split(const double target[5], int z_only, int* status);
// G92 from the current block.
void g92_set_position();
// G93 from the current block: the queue processed, then one class 10 / sub
// 12 record of target counts; 0 or 60.
void g93_axis_direct(int* status);
// Tests: true makes the linear and thread builders convert every axis of
// every move by pos_to_counts_wide, with no axis skipped at rest and no
// kept conversion (the way their short cuts must match); false (the start)
// the usual way.
void move_linear_general(bool on);
// The type-1 marker with value 1: forgets the remembered rotary rate.
void linear_term_clear();
