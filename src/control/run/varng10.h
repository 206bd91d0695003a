// varng10.h - G10: a program sets a diameter offset (D), a length offset
// (H) or a machine parameter (P) to the value in R.
#pragma once

// Runs the G10 of the current parsed block: status 0, or 41 with the
// message shown.  D, H and P leave the block once used; a D or H sets the
// level's restore flag, so the next block re-applies the numbers in force
// with their new values.
void g10_set_data(int* status);
