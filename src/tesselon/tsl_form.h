// tsl_form.h - the module's form layout and the plain row builders, and the
// operation form's entry.
#pragma once

#include <cstdint>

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

// The hidden label-width row (row -10, field 4 holding 133).
void form_label_width_row();
// label, ": ", value: lengths 10.4 on inch, 10.3 on millimetre machines.
void form_row_length(int32_t id, const char* label, double* value);
void form_row_length_float(int32_t id, const char* label, float* value);
void form_row_short(int32_t id, const char* label, int16_t* value, int digits);
void form_row_int(int32_t id, const char* label, int32_t* value, int digits);
// label, ": ", a choice field of bits 8, 16 or 32 (80 wide, left); the key
// (with its softkey label) steps the choices; 0 for none.
void form_row_choice(int32_t id, const char* label, void* value, int bits, int32_t key,
                     const char* key_label);

// The operation form: the exit key (27, 324, 329, 337; 0 otherwise).  Until
// the operation forms are built it shows that the form is not available and
// returns 27, as a form left with Esc.
int op_edit_screen();
