// tsl_check.h - the checks of an operation before it is accepted, graphed
// or posted, and the message of a check that fails.
#pragma once

#include <cstdint>

#include "tesselon/tsl_op.h"

// The operation under check and its block number; cleared when it passes,
// kept after a failure (the editor and posting go to that block).
extern tsl_op_node* tsl_validate_op;
extern int tsl_validate_block;
// The form row of the last failure shown.
extern int32_t tsl_validate_row;

// Checks the slot's operations in order, the modal state after each that
// passes; 1 when all pass, else 0 (tsl_validate_block the failing block).
int tsl_check_all(int slot);

// 0 when the operation passes, else -1 after its message was shown.
int op_validate(tsl_op_node* node, int block);
// The check of a pair of block references of the operation at block; 0 or -1.
int block_ref_check(tsl_op_node* node, int block, int start, int end);
// Shows a check's message (2000 ms) and returns -1: with the cursor at the
// row's value field when the operation is the one open in the form, else
// naming the block.
int op_error_show(int32_t row, const char* text);
// The inch row and text on an inch machine whose inch row is editable,
// else the millimetre ones.
int op_error_show_units(int32_t inch_row, const char* inch_text, int32_t mm_row, const char* mm_text);
// The inch value on an inch machine, else the millimetre one.
double units_pick(double inch, double mm);

// Module reset for tests.
void tsl_check_reset();
