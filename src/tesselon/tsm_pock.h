// tsm_pock.h - the area and outline operations: rectangular and circular
// pockets, face and frame, each written as an incremental body between
// its positioning move and its retract.
#pragma once

#include "tesselon/tsl_op.h"

// Type 12: rows along X stepped across the width.  A tsl_error_code.
int gen_face(tsl_op_node* node);
// Type 14: the spiral out to the pocket's radius at every depth, an
// optional finish circle.  "Invalid circular pocket" when the tool (and
// the finish) does not fit.
int gen_circ_pocket(tsl_op_node* node);

// The ramp of a descent at angle degrees within the available length: 0
// when it would need more than ten times that length (a straight plunge),
// else the length of one leg, *descent becoming the descent of a leg.
double ramp_split(double angle, double available, double* descent);
// Type 15: a rectangular or circular wall cut inside or outside, pass by
// pass round its rounded outline.
int gen_frame(tsl_op_node* node);
// Type 13: rectangular loops out from the centre at every depth, rounded
// where the corner radius reaches them, an optional finish pass.
// "Invalid rectangular pocket" when the tool (and the finish) does not fit.
int gen_rect_pocket(tsl_op_node* node);

// The side code of a pocket side: for axis 1 (moving in Y) 1 along +Y or 2
// along -Y, for axis 2 (moving in X) 4 along +X or 3 along -X; the + code
// when (direction 2 and sign > 0) or (direction 3 and sign < 0).
int pocket_side_kind(int axis, double sign, int direction);
// Ahead of the cut of one side to (x, y, z): slows down to the corner
// factor over the last slow_down before the corner coordinate (a feed move
// to where it begins), or halves the feed when the corner lies behind the
// tool.  The caller then moves to the target.  A tsl_error_code.
int pocket_side_move(double x, double y, double z, double corner, double slow_down, double feed, int side);
