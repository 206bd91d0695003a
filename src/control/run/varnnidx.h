// varnnidx.h - the N-number index of each call depth and the GOTO jump.
//
// While a program runs, each executed line that carries an N number is
// entered once (in the order lines are first reached) into the index of its
// depth: N -> line and file offset, kept sorted by N.  A GOTO looks there
// first; only a target the run has not reached yet is found by scanning the
// file forward and then once more from the start, the scanned lines parsed
// and indexed but not executed.
#pragma once

#include <cstdint>

#include "control/interp/varnctx.h"

// Enters the current block of the current depth: 0; 18 for a second line
// with the same N (message shown); 200 out of memory (the level's indexes
// are freed).  Nothing is entered during a restart search or while bit 0 of
// P145 is clear.
int n_index_add();
// The entry with N number n in the current depth's index, or null.
const n_index_entry* n_index_find(int32_t n);
// Empties the index of one depth of the current level.
void n_index_free_tree(int32_t depth);
// Empties the indexes of all depths of the current level.
void branch_index_free();
// The jump step of block processing, for a block with the GOTO word: 0; 18
// with the message shown (target nowhere in the program); a line-buffer or
// block status.  The program position is unchanged on failure.
void block_goto(int* status);
