// tsm_gen.h - the generator table and the generators of the simple
// operations.
//
// The contract of every generator: it takes the operation node (type,
// start and end points, record, neighbours), writes with post_out and the
// moves of the generation core (which apply the repeat stack, so it hands
// them untransformed points), and returns 0 or a tsl_error_code: 320 with
// its message through gen_error, or 321 from a move when the capture set
// took the first move.  In output mode 1 it writes no text of its own that
// depends on the mode.  Posting writes "N%04d " ahead of it (but for a Tool
// Change) and flushes the buffer after it.
#pragma once

#include <string>

#include "tesselon/tsl_op.h"

using tsl_generator = int (*)(tsl_op_node* node);

// Indexed by the operation type 0 to 47; null for 31, 46 and 47, which
// never occur in a list.
extern const tsl_generator tsl_generator_table[TSL_TYPE_COUNT];

// The generators' own state.
extern tsl_point gen_path_end;        // where the last Linear or Arc really ended
extern double gen_rotary_position;    // the rotary axis word written last
extern double gen_rotary_shadow;      // the rotary target while a contour start captures
extern int gen_rotary_shadowing;      // set while it captures
extern double gen_g10_p83, gen_g10_p73;  // the last G10 retract amounts written
extern int gen_in_repetition;         // set while a repeated operation is posted

int gen_none(tsl_op_node* node);
int gen_rapid(tsl_op_node* node);
int gen_line(tsl_op_node* node);
int gen_arc(tsl_op_node* node);
int gen_comment(tsl_op_node* node);
int gen_cutter_comp_op(tsl_op_node* node);
int gen_header(tsl_op_node* node);
int gen_end_program(tsl_op_node* node);
int gen_mg_codes(tsl_op_node* node);
int gen_rotary(tsl_op_node* node);
int gen_mcode(tsl_op_node* node);
int gen_spindle_coolant(tsl_op_node* node);
int gen_tool_change(tsl_op_node* node);
// The tool change's moves and call: G49 H0 on the way to Z home (at; X and
// Y stay where the machine has them), "N%04d " ahead of the tool's line
// when numbered, the tool called with its library D and H numbers.
int gen_tool_change_to(int tool, const tsl_point& at, char change, bool numbered);
// After a tool change: "T%d M107 ; pre-fetch next tool" for the next tool
// change up to the End of Program, or a cleanout's own finish tool.
void gen_tool_prefetch(const tsl_op_node* node);
// The operations whose generators come later: "@NOT_AVAILABLE_FMT" with the
// operation's name, 320.
int gen_not_available(tsl_op_node* node);

// The catalogue name of an operation type (its long name, else its short
// one), looked up.
std::string gen_op_name(int type);
// The letter of the rotary axis (A unless the axis table names it).
char post_rotary_letter();

// Z home in a node's point stands for the program's Z home less the tool
// length while a generator runs; the points come back on every path.
class zhome_points {
public:
    explicit zhome_points(tsl_op_node* n);
    ~zhome_points();
    zhome_points(const zhome_points&) = delete;
    zhome_points& operator=(const zhome_points&) = delete;

private:
    tsl_op_node* node_;
    tsl_point start_, end_;
};

// Module reset for tests.
void tsm_gen_reset();
