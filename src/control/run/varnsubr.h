// varnsubr.h - subprogram and macro calls: M98, G65, G66 and the M codes
// that have a macro file.
//
// A call enters the next depth (1 to 19) of the current modal level: the
// depth's line, program, offset and N index start afresh, its remaining
// repeat count lives in the card block (bytes 972 + 4 x depth), level
// markers around the entry let the status match follow the depth, and the
// run's line buffer is reopened on the called program.  The program runs
// from line 1 as often as its repeat count asks; each repetition ends at
// the end of its file or at M99.  A return reopens the caller's program at
// the caller's line.  Pushes and pops come in pairs, and each refits the
// parsed-block slots, so slots exist exactly up to the deepest depth in use.
#pragma once

#include <cstdint>

#include "control/interp/varnpars.h"

// What call_decide finds in the block.
enum call_kind : int {
    CALL_M98 = 1,
    CALL_M_MACRO = 3,  // an M code with a readable VARN.M<n> in the home folder
    CALL_G65 = 65,
    CALL_G66 = 66,
    CALL_NONE = 255,
};

// The call the current parsed block asks for: kind, program number and
// repeat count (none and 1 unless the block calls).  A program number of
// -1 is a file the full program registry gave no number
// (prog_registry_error says which).
void call_decide(int32_t* program, int32_t* repeat, int* kind);
// Enters the next depth with program and its repeat count.  0; 235 the
// program runs already at this or a lower depth; 236 depth 19 is in use;
// 210 memory; 55 the file cannot be opened (message shown, the depth is
// left again); or a queue or card status.
void call_push(int32_t program, int32_t repeat, int* status);
// Leaves the current depth for the caller's line.  0; 237 at depth 0; 210;
// the line buffer's or the card's status.
void call_pop(int* status);
// One repetition of the program at the current depth: line 1 to the end of
// its file or to M99.  0 or the status that stops the run.
void call_run_pass(int* status);
// Block processing's subprogram step, after the block has been executed:
// an M98, G65 or G66 call of the block, with all its repetitions (an M code
// macro runs in the M function step).  0, a status of call_decide's or
// call_push's, or the first failing status of a called line (the depth
// then stays entered and the run stops).  55 with "@PROGRAM_REGISTRY_FULL"
// shown when the registry has no number for the file.
void subprogram_step(int* status);
// The block asks the subprogram step for a call (M98, G65, G66): a block
// without one needs no step (subprogram_step only sets 0 then).
inline bool block_calls_subprogram(const parsed_block& b)
{
    const int32_t call_word = b.g_groups[GG_MACRO_CALL];
    return b.m_code == 98 || call_word == 65 || call_word == 66;
}
