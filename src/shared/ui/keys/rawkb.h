// rawkb.h - the raw keyboard interrupt handler of the keyboard jog.
//
// While installed, the handler on IRQ1 stores every scan code in a ring of
// 256 bytes (head written by the handler, tail by the program; empty when
// they are equal; a full ring overwrites unread codes) and the BIOS gets no
// keys.  rawkb_poll turns the codes into events: the code without its
// release bit, + 128 after an E0 prefix (E1 counts for two codes), pressed
// for a make code; each goes to the callback, by default the key-state table.
#pragma once

#include <cstdint>

using rawkb_callback = void (*)(int event_code, int pressed);

// Resets the ring, clears the key states, locks the handler's memory (a
// failed lock prints "Error in locking memory\n!" and installation goes
// on), saves the IRQ1 vector and installs the handler; at program exit the
// vector is restored and the memory unlocked if it is still installed.
// Selects the default callback.  0.
int rawkb_install();
// When installed: the saved vector back, not installed.
void rawkb_remove();
// Empties the ring.
void rawkb_reset();
// The next code of the ring, 0 when it is empty.
uint8_t rawkb_pop();
int rawkb_count();
// Runs the poll point, then drains the ring into events; true when at
// least one event was delivered.
bool rawkb_poll();
// Polls until an event was delivered.
void rawkb_wait();
void rawkb_set_callback(rawkb_callback fn);
void rawkb_use_default();
void rawkb_clear_state();
const uint8_t* rawkb_state_table();
int rawkb_key_down(int event_code);
// Prints "\nScan codes in buffer:" and every unread code as "%2x ", draining
// the ring.
void rawkb_dump();

bool rawkb_installed();
// Removed, ring and states cleared, prefix counter 0 (tests).
void rawkb_reset_module();
