// tsl_names.h - the names of the operation types and the one-line summary
// of an operation (the list's Type column, the posted comment line).
#pragma once

#include <cstddef>

#include "tesselon/tsl_op.h"

// Long and short names by type code 0 to 45, in the selected language
// after op_names_init; "" for codes without a name.
extern const char* op_name_long[TSL_NAMED_TYPES];
extern const char* op_name_short[TSL_NAMED_TYPES];

// Fills both tables through tmsg (the English names are the keys).
void op_names_init();
// Writes the summary of an operation into text (size bytes); a Cutter
// Comp or Coolant holding a code outside the form's choices leaves the
// text as it was.
void op_summary(const tsl_op_node* node, char* text, size_t size);
