// tsl_forms.h - the operation form of every type: its rows bound to the
// bytes of the operation's type record, and the rules that show, hide or
// grey rows and keep linked values consistent.
#pragma once

#include <cstdint>

#include "shared/config/varnsett.h"
#include "tesselon/tsl_op.h"

// Fills the open form for the operation: remembers it as the form's
// operation (the hooks reach its record and start through it), forgets the
// help picture, adds the header and the type's rows, and posts Home when a
// field can be selected.
void op_form_build(tsl_op_node* node);
// The form's operation (null when none was built).
tsl_op_node* tsl_form_operation();

// The Tool Change form's copy of the tool's library row and of its two
// offsets, and the Rotate form's end angle.
extern mill_tool_entry tsl_form_tool;
extern float tsl_form_tool_diameter, tsl_form_tool_height;
extern double tsl_form_end_angle;

// The hooks, public for the help pictures and the tests.
void form_end_link(int32_t field_id, int32_t row_id);
void arc_type_rows(int32_t field_id, int32_t row_id);
void arc_plane_rows(int32_t field_id, int32_t row_id);
void arc_mark_rows();
void drill_cycle_rows(int32_t field_id, int32_t row_id);
void holes_row_rule(int32_t field_id, int32_t row_id);
// The tap head fitted to P36 (0: Rigid becomes Floating; else Floating
// becomes Rigid).
void tap_head_fit(tsl_op_node* node);
void tap_head_rows(int32_t field_id, int32_t row_id);
void plunge_angle_row(int32_t field_id, int32_t row_id);
void frame_type_rows(int32_t field_id, int32_t row_id);
void mirror_rows(int32_t field_id, int32_t row_id);
void rotate_angles(int32_t field_id, int32_t row_id);
void thread_approach_rows(int32_t field_id, int32_t row_id);
void tool_rows_load(int32_t field_id, int32_t row_id);
// The exit hook of the Tool Change form: unless it was left with Esc, the
// copy of a tool 1 to 200 goes into the libraries, which are saved
// (varn.ol, then varn.tl, in home_dir); a failed save says so.
void tool_rows_store();
void tool_number_check(int32_t field_id, int32_t row_id);
void tool_offset_check(int32_t field_id, int32_t row_id);
void spindle_speed_check(int32_t field_id, int32_t row_id);

// Limits of the checks.
constexpr int TSL_TOOL_MAX = 200;
constexpr int TSL_SPINDLE_MAX = 64000;
