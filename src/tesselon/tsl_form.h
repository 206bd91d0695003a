// tsl_form.h - the module's form layout and the plain row builders, and the
// operation form's entry.
#pragma once

#include <cstdint>

#include "shared/ui/forms/menuboss.h"

// Layout of the module's forms, relative to the module's body.
constexpr int TSL_FORM_LEFT = 371;
constexpr int TSL_FORM_TOP = 5;
constexpr int TSL_LABEL_WIDTH = 133;
constexpr int TSL_COLON_WIDTH = 7;
constexpr int TSL_VALUE_WIDTH = 80;
constexpr int TSL_UNIT_WIDTH = 7;
constexpr int TSL_RATE_SPACER = 33;
constexpr int TSL_ROW_TEXT_WIDTH = 253;
// The hidden row that holds the label width (field 4) every label reads.
constexpr int32_t TSL_LABEL_WIDTH_ROW = -10;
// Field numbers of a row.
enum : int32_t {
    TSL_F_LABEL = 1, TSL_F_COLON = 2, TSL_F_TEXT = 3, TSL_F_VALUE = 4, TSL_F_UNIT = 5,
    TSL_F_INC = 6, TSL_F_BLOCK_N = 8, TSL_F_RATE_MARK = 9, TSL_F_RATE_SPACER = 10,
};

// Flags of the visibility routines.
constexpr int32_t TSL_GREY = FF_HIGHLIGHT | FF_NO_SELECT;  // 0x21
// Degree sign of the angle rows (U+00B0).
constexpr const char* TSL_DEGREE = "\xC2\xB0";

// A label field: its text, drawn in the label scheme, never edited.
void form_label_field(int32_t field_id, int width, int align, int32_t flags, const char* text);

// The hidden label-width row (row -10, field 4 holding 133).
void form_label_width_row();
// "N%04d %s" (the list cursor's block and the type's long name) and an
// empty row; the module's temporary row ids start again.
void form_header(int type);

// ---- row builders ----------------------------------------------------------------
// Every value field of a form is live: an entry goes straight into the
// bound bytes, so the hooks and the checks see the operation as shown.
// Bound variables are addresses of any alignment (the form model copies
// bytes), so a record field binds at its offset.  mark_bits 8, 16 or 32 is
// the size of an incremental mark; mark null for none.

// label, ": ", value: lengths 10.4 on inch, 10.3 on millimetre machines.
void form_row_length(int32_t id, const char* label, double* value);
void form_row_length_float(int32_t id, const char* label, float* value);
void form_row_short(int32_t id, const char* label, int16_t* value, int digits);
void form_row_int(int32_t id, const char* label, int32_t* value, int digits);
void form_row_ushort(int32_t id, const char* label, uint16_t* value, int digits);
void form_row_byte(int32_t id, const char* label, uint8_t* value);
// label, axis letter (axis 0 to 2) or ": " (axis -1), value in 16 bits.
void form_row_axis_short(int32_t id, const char* label, int axis, int16_t* value, int digits);
// label, ": ", value 7.2, and the degree sign.
void form_row_angle(int32_t id, const char* label, double* value);
// label, ": ", value 7.2.
void form_row_number(int32_t id, const char* label, double* value);
// label, ": ", a choice field of bits 8, 16 or 32 (80 wide, left); the key
// (with its softkey label) steps the choices; 0 for none.  Space steps
// every choice field.
void form_row_choice(int32_t id, const char* label, void* value, int bits, int32_t key,
                     const char* key_label);
void form_row_yes_no(int32_t id, const char* label, void* value, int bits, int32_t key,
                     const char* key_label);
void form_row_arc_type(int32_t id, void* value, int bits, int32_t key, const char* key_label);
// label, axis letter or ": ", a length; with a mark the incremental mark
// (F1 "\Abs\Inc" on the value steps it).
void form_row_axis(int32_t id, const char* label, int axis, double* value, void* mark, int mark_bits);
// As form_row_axis, with the fixed "INC" (the value is always incremental).
void form_row_axis_inc(int32_t id, const char* label, int axis, double* value);
// As form_row_axis (axis 2 when z_axis is set), 100000 shown as "Home":
// F1 steps the mark only away from Home, F2 "\Z\Home" sets Home and
// clears the mark.
void form_row_position_home(int32_t id, const char* label, bool z_axis, double* value, void* mark,
                            int mark_bits);
// label, ": ", "N" and a block number of 4 digits; check form_check_block.
void form_row_block(int32_t id, const char* label, int16_t* value);
void form_check_block(int32_t field_id, int32_t row_id);
// A text of at most length characters, on one row when it fits beside the
// label column, else the label on a row of its own and the text in "[" "]"
// on row id; editable 0 greys it.
void form_row_text(int32_t id, const char* label, char* text, int editable, int length);
// The M & G code text (30 characters, 240 wide) and its warning below.
void form_row_mg_code(int32_t id, char* text);
// The End of Program's three lines.
void form_end_text();
// Labels word-wrapped to the width, one temporary row per line.
void form_wrapped_label(const char* text, int width);
// An empty temporary row.
void form_row_empty();

// Rate rows: a length with a rate mark (1 modal rate set here, 2 fixed
// rate here, 0 the rate in force), F3 "Toggle" and Space step the mark.
// Ids -131 and -470 are feed rates, -460 the plunge rate, -480 the
// roughing feed rate.
void form_row_rate(int32_t id, const char* label, double* value, int16_t* mark);

// The thread pitch pair: row -282 threads per unit (bound to the record,
// shown on inch machines only) and row -281 the pitch (a module variable),
// each the reciprocal of the other.
void form_rows_thread_pitch(double* threads);
extern double tsl_form_pitch;

// The rotary axis rows (-140 to -142 degrees, minutes, seconds and 143 the
// decimal degrees) when axis 3 is a rotary axis in use; mark 8 bits.
void form_row_rotary(double* value, uint8_t* mark);
extern double tsl_form_degrees, tsl_form_minutes, tsl_form_seconds;
// The degrees, minutes and seconds of a decimal value, and back (the sign
// rule of an edit of the three: negative when degrees < 0, or degrees 0 and
// the value negative before).
void tsl_dms_from_value(double value, double* degrees, double* minutes, double* seconds);
double tsl_dms_to_value(double degrees, double minutes, double seconds, double before);

// The skip list: "Skip list:" and 24 hole numbers in four rows of six.
void form_row_skip_list(int32_t* list);

// ---- visibility -------------------------------------------------------------------------

void form_row_grey(int32_t id);
void form_row_hide(int32_t id);
void form_row_show_if(int32_t id, bool condition);
void form_row_mask_if(int32_t id, bool condition);
void form_row_enable(int32_t id);
void form_set_done_hook(int32_t id, form_field_fn hook);

// ---- the form window ----------------------------------------------------------------------

// The operation form of tsl_form_copy in window 6: the exit key (27 Esc,
// 324 Accept, 329 PgUp, 337 PgDn; 0 when the form ended otherwise).
int op_edit_screen();
// F5 "Help" (not in one-shot mode), F6 "\Math\Help" (and the key -1), F8
// "Graph", F9 "@TEACH_BUTTON" (not offline), F10 "Accept" and Esc.
void op_edit_softkeys();
// The key that opens math help at once when a form opens.
constexpr key_code TSL_KEY_MATH_HELP = -1;
