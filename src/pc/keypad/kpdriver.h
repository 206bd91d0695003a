// kpdriver.h - the console keypad's resident driver, as a stand-in on the
// multiplex interrupt (AH = D0h).
//
// Absent unless the platform setting VARN_KEYPAD is 1 (read at the first
// multiplex call of the program) or a test installs it.  While present:
//   D000h  AL = FFh (installed)
//   D001h  nothing
//   D004h  BX = the arrow-key mode      D006h  arrow-key mode = BX
//   D005h  BX = the alpha state         D007h  alpha state = BX
// (values kept as given; both start at 0).  It also hands over the console
// keys that come through the card: at the poll point, a non-zero panel key
// byte (998 of the card window) goes into the BIOS key buffer as that
// character with scan code 0, and the byte is written back to 0.
#pragma once

#include <cstdint>
#include <vector>

void kpdriver_install();
void kpdriver_remove();
bool kpdriver_installed();
// Installs the driver when VARN_KEYPAD is 1.
void kpdriver_load_from_setting();

// Test hooks: the values D004h and D005h report (any value), and the log of
// calls (AX and BX as they came in).
void kpdriver_set_reported(uint16_t arrow_mode, uint16_t alpha);
struct kpdriver_call {
    uint16_t ax, bx;
};
const std::vector<kpdriver_call>& kpdriver_calls();
void kpdriver_clear_calls();

// Removed, values 0, log empty (tests).
void kpdriver_reset();
