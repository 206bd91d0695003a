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

// The editor's cut, copy, paste and copy-menu keys, and F5's label with the
// clipboard's count.  Until copy and paste are built, each key shows that
// it is not available and changes nothing; F5 reads "Paste" (the clipboard
// stays empty).
void tsl_cut_current();
void tsl_copy_current();
void tsl_paste();
void tsl_copy_menus();
void tsl_paste_key_label();

// Module reset for tests.
void tsl_clip_reset();
