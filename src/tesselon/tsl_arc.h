// tsl_arc.h - the completion of an Arc from the values of its arc type,
// and the highest Z a range of blocks reaches.
#pragma once

#include "tesselon/tsl_op.h"

// Results of arc_complete.
enum : int {
    ARC_COMPLETE = 0,
    ARC_NO_RADIUS = 1,     // radius zero, or the end cannot be reached with it
    ARC_NO_ARC = 2,        // end equal to the start, or three points on a line
    ARC_END_OFF = 3,       // the end is not on the circle (by more than 0.001)
};

// Computes every value of an Arc's record from those of its arc type and
// the operation's start point (end, mid point, centre, sweep, radius,
// direction, the angle-above-180 flag).  The caller's geometry tolerance
// is kept.
int arc_complete(tsl_op_node* node);

// The highest Z the operations of blocks first to last of the slot reach
// (DBL_MIN where they give none).
double block_range_top_z(int slot, int first, int last);
