// tsm_core.h - the generation core's state and its repeat stack: the
// translate, rotate and mirror transforms that enclosing repeat
// operations push, applied to the points of the operations inside them.
//
// The stack holds at most TSL_REPEAT_DEPTH entries in push order; apply
// runs them from the top (the innermost repeat) down, unapply from the
// bottom up, so that unapply(apply(p)) is p.
#pragma once

#include <cstdint>
#include <string>

#include "tesselon/tsl_op.h"

constexpr int TSL_REPEAT_DEPTH = 10;
constexpr int TSL_ERR_GENERATION = 320;  // a failure whose text is in gen_error_text

struct tsl_repeat_entry {
    int32_t kind = 0;  // 30 depth repeat, 32 repeat, 33 mirror, 34 rotate
    tsl_point p1;      // mirror-line point or rotation centre
    tsl_point p2;      // 30: z the Z shift; 32: x, y the shifts; 33: x the line angle in degrees
                       // (z -999 for an operator's angle); 34: x the rotation angle in degrees
};

extern tsl_repeat_entry tsl_repeat_stack[TSL_REPEAT_DEPTH];
extern int tsl_repeat_depth;

// Axes apply and unapply leave alone: bit 0 X, bit 1 Y, bit 2 Z.
extern int gen_axis_skip;
// Set while a pocket cleanout captures the operations inside it.
extern int16_t gen_capture_active;
// The text of a generation failure (TSL_ERR_GENERATION).
extern std::string gen_error_text;
// The rotary axis is posted (fourth axis in use and P94 bit 0).
extern int gen_rotary_enabled;
// Z home in part coordinates.
extern double gen_zhome_part;

// Pushes the transform of copy index (0 the first) of a Repeat to Depth,
// Repeat, Mirror or Rotate; 0 or TSL_ERR_GENERATION.
int repeat_stack_push_op(const tsl_op_node* node, int index);
// Pushes one entry; TSL_ERR_GENERATION ("Maximum repeat stack limit
// exceeded") when the stack is full.
int repeat_stack_push(int kind, const tsl_point& p1, const tsl_point& p2);
void repeat_stack_pop();
tsl_point repeat_stack_apply(double x, double y, double z);
tsl_point repeat_stack_unapply(double x, double y, double z);
// The accumulated rotation angle in degrees.
double repeat_stack_angle();

// Module reset for tests: an empty stack, the state zero.
void tsm_core_reset();
