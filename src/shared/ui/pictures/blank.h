// blank.h - the screen blanker: after the set-up's idle time the whole
// palette goes black; a key or the card's activity restores it.  On a
// console with card_blanking the card switches the display off (27) and on
// (26) as well.
#pragma once

#include <cstdint>

// 1 while the screen is blanked.
extern int32_t screen_blanked;

// 0: blank when idle for the set-up's blank time (never when it is 0 or
// less); 1: blank now (only while screen_blank_allowed); 2: restore and
// restart the idle time.  The idle time starts at the first call.
void screen_saver(int mode);

void blank_reset();
