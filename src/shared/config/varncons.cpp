// varncons.cpp - the console models the control runs on, and finding a model by name.
#include "shared/config/varncons.h"

#include <cassert>
#include <cstring>

#include "shared/config/varnsetf.h"

// clang-format off
const console_info console_table[CONSOLE_MODEL_COUNT + 1] = {
    {"Q-1",          1, 0, 0, 0, 0, 0, 0, 0, "CYCLE START", "CYCLE CANCEL"},
    {"Q-2  9.4\"",   4, 1, 1, 1, 0, 1, 1, 1, "START",       "CANCEL"},
    {"Q-2  10.4\"",  4, 1, 1, 1, 0, 2, 1, 1, "START",       "CANCEL"},
    {"Q-3",          1, 0, 0, 0, 0, 0, 0, 0, "CYCLE START", "CYCLE CANCEL"},
    {"Q-4",          2, 0, 0, 0, 0, 0, 1, 0, "CYCLE START", "CYCLE CANCEL"},
    {"Q-5",          1, 0, 0, 0, 0, 0, 0, 0, "CYCLE START", "CYCLE CANCEL"},
    {"Q-6",          1, 0, 0, 0, 0, 0, 0, 0, "CYCLE START", "CYCLE CANCEL"},
    {"Q-7",          1, 0, 0, 0, 0, 0, 0, 0, "CYCLE START", "CYCLE CANCEL"},
    {"R-4",          2, 0, 0, 0, 0, 0, 1, 0, "CYCLE START", "CYCLE CANCEL"},
    {"R-5",          1, 0, 0, 0, 0, 0, 0, 0, "CYCLE START", "CYCLE CANCEL"},
    {"Q-8  9.4\"",   2, 0, 0, 0, 0, 1, 1, 0, "CYCLE START", "CYCLE CANCEL"},
    {"Q-8  10.4\"",  2, 0, 0, 0, 0, 2, 1, 0, "CYCLE START", "CYCLE CANCEL"},
    {"R-8  9.4\"",   2, 0, 0, 0, 0, 1, 1, 0, "CYCLE START", "CYCLE CANCEL"},
    {"R-8  10.4\"",  2, 0, 0, 0, 0, 2, 1, 0, "CYCLE START", "CYCLE CANCEL"},
    {"Omnipad",      5, 1, 0, 0, 0, 2, 1, 0, "CYCLE START", "CYCLE CANCEL"},
    {"Omnipad-2",    6, 1, 0, 0, 0, 0, 1, 0, "CYCLE START", "CYCLE CANCEL"},
    {"Jog Rev #1",   1, 0, 0, 0, 0, 0, 0, 0, "CYCLE START", "CYCLE CANCEL"},
    {"Jog Rev #2",   2, 0, 0, 0, 0, 1, 1, 0, "CYCLE START", "CYCLE CANCEL"},
    {"Jog Rev #3",   3, 1, 0, 0, 0, 1, 1, 0, "START",       "CANCEL"},
    {"Jog Rev #4",   4, 1, 1, 1, 0, 1, 1, 0, "START",       "CANCEL"},
    {"Offline",      2, 0, 0, 0, 0, 0, 1, 0, "Alt-S",       "ESC"},
    {"Keyboard",     7, 0, 0, 0, 1, 0, 0, 0, "Alt-S",       "ESC"},
    {nullptr,        0, 0, 0, 0, 0, 0, 0, 0, nullptr,       nullptr},
};
// clang-format on

namespace {

// The text may be shorter than the row's name but not longer. Case and the number of blanks count,
// and an empty text matches every row.
bool begins_with(const char* row_name, const char* text)
{
    return std::strncmp(row_name, text, std::strlen(text)) == 0;
}

int copy_back(char* name, int row)
{
    // strncpy adds no NUL when the source fills all 12 characters, so the last byte is set by
    // hand. The caller's buffer must hold 13 bytes.
    std::strncpy(name, console_table[row].name, CONSOLE_NAME_SIZE - 1);
    name[CONSOLE_NAME_SIZE - 1] = '\0';
    return row;
}

}  // namespace

void console_info_check()
{
    // Run this after editing the table. A longer name would be cut when copied back and then lose
    // its full spelling, and the setup header places the name before its "v." mark, so a name must
    // not contain that text.
    for (int i = 0; console_table[i].name; ++i) {
        assert(std::strlen(console_table[i].name) < CONSOLE_NAME_SIZE);
        assert(std::strstr(console_table[i].name, "v.") == nullptr);
        assert(std::strlen(console_table[i].start_key_name) <= 16);
        assert(std::strlen(console_table[i].cancel_key_name) <= 16);
        assert(console_table[i].panel_code >= 1 && console_table[i].panel_code <= 7);
    }
}

int console_find_by_name(char* name)
{
    console_info_check();
    // The buffer may arrive without a NUL, and strstr below needs one.
    name[CONSOLE_NAME_SIZE - 1] = '\0';
    if (std::strstr(name, " OMNIPAD"))
        std::strcpy(name, "Omnipad");
    // The first match wins, so row order matters: "Q-2" gives row 1, the 9.4-inch model, and
    // "Omnipad" stops at row 14 before reaching "Omnipad-2".
    for (int i = 0; console_table[i].name; ++i)
        if (begins_with(console_table[i].name, name))
            return copy_back(name, i);
    return copy_back(name, 0);
}

int console_find_by_name_and_code(char* name, int code)
{
    console_info_check();
    name[CONSOLE_NAME_SIZE - 1] = '\0';
    int32_t c = static_cast<uint8_t>(code);
    // Name and code together come first: "Q-8" with code 2 gives row 10. "Q-8" with code 4 matches
    // no row here, so the next loop takes the first row with code 4, which is row 1.
    for (int i = 0; console_table[i].name; ++i)
        if (console_table[i].panel_code == c && begins_with(console_table[i].name, name))
            return copy_back(name, i);
    for (int i = 0; console_table[i].name; ++i)
        if (console_table[i].panel_code == c)
            return copy_back(name, i);
    return copy_back(name, 0);
}

const console_info& console_current()
{
    // The upper bound also keeps out the closing row, whose names are null.
    int row = cfg_general.console;
    if (row < 0 || row >= CONSOLE_MODEL_COUNT)
        row = 0;
    return console_table[row];
}
