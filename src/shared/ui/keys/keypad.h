// keypad.h - the resident keypad driver's calls, the keypad-mode indicator
// in the status window, and the answer keys of yes/no questions.
//
// The driver is reached through the multiplex interrupt (AX = D000h to
// D007h).  It is not part of the control; without it the install check
// warns, the get calls read mode 0 and numeric, and the set calls change
// nothing.
#pragma once

#include <cstdint>

#include "shared/ui/keys/keycodes.h"

// 1 when the driver answered the install check, else 0.
extern int32_t keypad_driver_present;

// D001h, then D000h: AL = FFh when the driver is resident.  Sets
// keypad_driver_present; without a driver the reporter shows
// "@KB_TSR_WARNING_MSG" in a box for 1500 ms.  Returns the flag.
int kb_tsr_check();
// D004h: the arrow-key mode 0 .. 3 (any other answer reads as 0).
int kb_tsr_get_arrow_mode();
// D005h: 1 alphabetic, 0 numeric.
int kb_tsr_get_alpha();
// D006h / D007h with BX = mode (0 .. 3) / on (1 alpha, 0 numeric); skipped
// on a console without the keyboard_jog flag.
void kb_tsr_set_arrow_mode(int mode);
void kb_tsr_set_alpha(int on);

// The keypad's two modes in status_rect (consoles with keyboard_jog only):
// the arrow mode's glyph at (270, 1), '1' or 'A' at (279, 1).  Type 2
// draws both; any other type draws what changed.
void kbjog_indicator(int type);

// The answer keys of the language of P9 (truncated): 1 or 0.  On a console
// with panel code 4 the keypad's extra answer keys count too.
int key_is_yes(key_code key);
int key_is_no(key_code key);
int key_is_third(key_code key);

// Driver flag and indicator memory back to the start (tests).
void keypad_reset();
