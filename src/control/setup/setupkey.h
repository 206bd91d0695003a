// setupkey.h - what the set-up screens share of their key handling: the
// invalid-key box, the override keys before it, and the read-only wait of a
// screen opened without full access.
#pragma once

#include <cstdint>

// "@ERR_INVALID_KEY" for 300 ms.
void setup_invalid_key();
// A key the screen has no use for: the override keys (char_key), else the
// invalid-key box.
void setup_other_key(int32_t key);
// The read-only screen: keys until Esc (or a pending cycle start), each
// through the hot keys of context 29; 599 calls redraw; every other key
// shows the invalid-key box.
void setup_view_only(void (*redraw)());
