// tsl_clip.h - copy, move, cut and paste of operations: the range the copy
// and move screen keeps, and whether a range cuts through a cleanout.
#pragma once

#include <cstdint>

// The copy and move range, kept between uses (each 20 at start).
extern int16_t tsl_range_start;
extern int16_t tsl_range_end;
extern int16_t tsl_range_destination;

// True when, between the blocks start and end of slot 0, the Pocket
// Cleanout starts (38) and ends (39) do not pair up.
bool tsl_range_splits_cleanout(int start, int end);

// Module reset for tests.
void tsl_clip_reset();
