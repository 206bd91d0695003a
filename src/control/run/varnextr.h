// varnextr.h - inline subprogram definitions: O9100 to O9999 ... M99 in a
// program are copied into their own files O9xxx.CNC and skipped.
#pragma once

#include "control/interp/varnpars.h"

// The block carries an O number of the inline range 9100-9999.
inline bool is_inline_definition(const parsed_block& b)
{
    return (b.word_flags & PB_O_GIVEN) && b.o_number >= 9100 && b.o_number <= 9999;
}

// For an executable block whose O number lies in 9100-9999 and is not the
// program of the current depth: copies the definition, from its O line to
// the M99 that closes it (inner definitions and their M99 included), into
// O9xxx.CNC in the job's folder, and leaves the depth's line at that M99.
// The file is written as a safe save: it replaces an existing one only
// once the whole definition is written.  During a GOTO scan nothing is
// written; the definition is only skipped.  0; 18 the file cannot be
// created or a line not read or written (message in the operator message
// area); 107 the restart search's target lies inside the definition; 310
// the file ends inside it.
void block_extract(int* status);
