// varnprob.h - the probing cycles: they measure a bore, boss, slot, web,
// corner, surface or edge angle with the touch probe, leave the probe at a
// defined point of the feature, store the result in probe_result and report
// the outcome in the operator message area; the single-axis probe move of
// part set-up and tool measuring.
//
// Every cycle opens and closes its own motion run (run state 4, the
// handwheels left before and their switch read again after, the run cleaned
// up on every way out), returns its status and reports it (probe_report);
// probe_axis_move does not report.  Statuses are those of the probe moves
// (control/probe/varnprot.h) and 232 (a move over the part reached its
// limit), 233 (two measured lines do not meet).  Points are machine
// coordinates.  The probe is tool P12 (its fraction cut off): its tip
// diameter is the D offset its tool row names, its length offset the H.
#pragma once

#include <cstdint>

#include "control/probe/varnprot.h"

enum : int {
    PROBE_STATUS_CANNOT_CLEAR = 232,
    PROBE_STATUS_CORNER_NOT_FOUND = 233,
};

// The last successful cycle's result: mask bit 0 X, 1 Y, 2 Z (for the sizes
// bit 0 the first, bit 1 the second); the measured point (X, Y, Z, the two
// further axes 0); the sizes (X length or diameter, Y length or diameter).
struct probe_result_rec {
    int32_t mask = 0;
    double position[5] = {};
    double size[2] = {};
};
extern probe_result_rec probe_result;

// Clears the position and stores the fields.
void probe_result_store(int32_t mask, double size1, double size2, double x, double y, double z);

// The probe tool's tip diameter and length offset; 0 for a tool number
// outside 1 to 200, or a D or H number of its row outside 1 to 200.
double probe_tip_diameter();
double probe_length_offset();

// The measuring routines, inside a cycle's motion run.  Each returns its
// status.  inside_pair: the two walls of a hole along the axis, the probe
// ending between them; outside_pair: the two faces of a part along the
// axis, over it at height (on the clearance axis) between them; clear_over:
// over the part to the crossing position and down to the working height,
// stepping outward by step up to the limit while the descent touches;
// edge_line: two contacts on an edge along the axis, stepping by step along
// the step axis, the line shifted onto the surface and the start's distance
// from it.
int probe_inside_pair(int axis, double* size);
int probe_outside_pair(int axis, int side, double expected, int clearance_axis, double height, double* size);
int probe_clear_over(int axis, int clearance_axis, double height, double working, double crossing, double step,
                     double limit);
int probe_edge_line(int axis, int direction, int step_axis, int step_direction, double step, double p1[5],
                    double p2[5], double* distance);

// The cycles.  Heights (clearance) are distances above the start Z; axes 0
// X, 1 Y (2 Z, 3 and 4 the further axes for the surface); sides and
// directions -1 or +1.
int probe_bore();
int probe_boss(int axis, int side, double diameter, double clearance);
int probe_slot(int flags);  // bit 0 along X, bit 1 along Y
int probe_web(int axis, int side, double width, double clearance);
int probe_inside_corner(int x_direction, int y_direction, double clearance);
int probe_outside_corner(int axis, int direction, int step_direction, double corner_distance, double clearance);
int probe_axis_surface(int axis, int direction);
// Sets the rotation of the active work system (and marks VARN.WCS changed);
// manual: the operator places the probe before the second point.
int probe_angle(int axis, int direction, double spacing, double clearance, int manual);
// Probes the axis toward the minus side for side +1 (toward the plus side
// for -1), to the travel limit there or P16 away: 0 contact (the contact
// point left as the commanded point), 231 none, else the failing status.
int probe_axis_move(int axis, int side, int mode);

// The outcome's lines in the operator message area.
void probe_report(int status);

void varnprob_reset();
