// varnpart.h - part set-up: for one axis at a time the operator says which
// part coordinate the current position has (a jogged edge, a probed edge or
// centre, or a tool's tip for Z), and the origin of the active work system
// moves so that it does.  (part_setup itself, the setup menu's F1, is
// declared with the other screens in control/varn/varnscrn.h.)
#pragma once

// The axis's kind: 0 X, 1 Y, 2 Z (and the fourth axis when P130 / 100 has
// bit value 4), 3 the fourth axis otherwise, 4 the fifth.
int part_setup_kind(int axis);
// The picture of the axis for the approach side; null when it has none.
const char* part_setup_picture_name(int axis, int side);
// Draws the axis's picture with its labels into (10, 10)-(190, 190) of the
// screen; the caller's text colours and viewport are kept.
void part_setup_picture(int axis);

// The accept: sets the zero of the axis from the entry (the part position),
// the diameter or standoff and the tool number of the screen, the axis's
// approach side in the job and the actual position.
void part_zero_set(int axis, double entry, double diameter, int tool);
// The work after every event: the tool switched off again when leaving with
// P3 not 0; the job and VARN.WCS saved when changed.
void part_setup_after_event(bool leaving);
