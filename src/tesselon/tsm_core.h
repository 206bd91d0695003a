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

// ---- the generation state ----------------------------------------------------
// Every value in machine units; a z of TSL_Z_HOME is Z at home.

struct gen_state_rec {
    tsl_point position;              // gen_position: where the tool is
    std::string pending_line;        // gen_pending_line: written ahead of the next move line
    std::string pending_suffix;      // gen_pending_suffix: appended to the next Z word (" H%u")
    std::string pending_feed;        // gen_pending_feed: the feed word at the end of the next move line
    int motion_code = 0;             // gen_motion_code: 0 or 1 for the next move
    int last_motion = 255;           // gen_last_motion: 0 to 3 written last, 255 none known
    int last_plane = 17;             // gen_last_plane
    int incremental = 0;             // gen_incremental: 1 G91, 0 G90
    int last_incremental = 0;        // gen_last_incremental: the state written last
    int force_axes = 0;              // gen_force_axes: bit 0 X, bit 1 Y, bit 2 Z
    double last_feed = -1;           // gen_last_feed: the feed written last, -1 none
    double current_feed = -1;        // gen_current_feed
    int spindle_state = 5;           // gen_spindle_state: spindle M code
    int coolant_state = 9;           // gen_coolant_state: coolant M code
    int current_tool = 0;            // gen_current_tool
    double spindle_speed = 0;        // gen_spindle_speed
    double tool_diameter = 0;        // gen_tool_diameter: the D number's offset value
    double tool_length = 0;          // gen_tool_length: the H number's offset value
    double rotation_angle = 0;       // gen_rotation_angle: degrees of the arcs' rotated plane
    int xy_stated = 1;               // gen_xy_stated: 0 while the next move writes X and Y in full
    int cutter_comp_state = 40;      // gen_cutter_comp_state: 40, 41 or 42
};
extern gen_state_rec gen_state;

// The state at the start of a posting: the record's start values,
// absolute, nothing skipped, X and Y stated, an empty stack, no capture.
void gen_state_reset();

// The arc direction (2 or 3) after the stacked mirrors.  A mirror line at
// an operator's angle refuses an arc outside the XY plane: "Mirroring is
// not allowed" and *status TSL_ERR_GENERATION (when given).
int repeat_arc_direction(int direction, int plane, int* status);
// The cutter-compensation code after the stacked mirrors (41 and 42 swap).
int repeat_comp_swap(int code);
// Writes a change of cutter compensation (40, 41, 42), through G40 from
// one side to the other; 0.
int gen_cutter_comp(int code);

// The moves: rapid (G0), feed (G1) and circular, each point given in the
// operation's coordinates (the stack applies), Z split into operator
// prompts on a machine whose Z moves by hand.  A tsl_error_code.
int gen_z_move(double x, double y, double z);
int gen_feed_move(double x, double y, double z);
int gen_arc_move(double cx, double cy, double cz, double ex, double ey, double ez, double sweep, int direction,
                 int plane);
// The spindle-and-tool entry of the current output set.
int gen_tool_call(unsigned tool, unsigned d_number, unsigned h_number, char change);
// Writes the pending Z-word suffix on its own (output mode 0).
void gen_suffix_flush();

// Module reset for tests: an empty stack, the state zero.
void tsm_core_reset();
