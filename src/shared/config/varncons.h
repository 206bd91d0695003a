// varncons.h - the table of console models and the look-up by model name.
#pragma once

#include <cstdint>

struct console_info {
    const char* name;  // null ends the table
    int32_t panel_code;
    int32_t card_keys;
    int32_t key_click;
    int32_t keyboard_jog;
    int32_t pc_keyboard;
    int32_t screen_size;  // 0 standard, 1 9.4-inch, 2 10.4-inch
    int32_t feed_knob;
    int32_t card_blanking;
    const char* start_key_name;
    const char* cancel_key_name;
};

constexpr int CONSOLE_MODEL_COUNT = 22;
constexpr int CONSOLE_NAME_SIZE = 13;  // a name buffer: 12 characters and NUL

extern const console_info console_table[CONSOLE_MODEL_COUNT + 1];

// The set-up's row, console_table[cfg_general.console] (row 0 when the row
// number is out of the table).
const console_info& console_current();

// The row whose name begins with the text in name (a 13-byte buffer; a name
// containing " OMNIPAD" looks for "Omnipad"); row 0 when none does.  The
// row's full name is copied back into name.
int console_find_by_name(char* name);
// For set-ups older than 5.25, whose row byte held a panel code: the first
// row that matches the name and has the code, else the first row with the
// code, else row 0; the row's name is copied back.
int console_find_by_name_and_code(char* name, int code);
// Checks the table's invariants (assertion builds).
void console_info_check();
