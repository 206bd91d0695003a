// varnref.h - reference returns G28, G29, G30 and the axis enables.
#pragma once

// G28 and G30 of the current block: through the block's target (machine
// coordinates) to reference point 1 (G28), 2 or the one named by P (G30).
// Status 0, 41 (bad P, shown) or a move status.
void ref_check(const double target[5], int* status);
// G29: back through the intermediate point of the last G28 to the block's
// target.  Status 0, 61 (no G28 before, shown) or a move status.
void g29_check(const double target[5], int* status);

// Switches the drives of the axes in mask on (1) or off (0): class 10 / 11
// through the command ring; the send status (3 on an operator stop).
int axes_enable_set(int mask, int value);
int axes_disable(int mask);
int axes_enable(int mask);
