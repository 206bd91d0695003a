// text_links.h - what the text layer, the screen layout and the softkey bar
// take from the modules around them, in one place.
//
// TEMPORARY: the message catalogue, the machine parameters, the console table
// and the text console are being written in other modules.  Until they are
// in, text_links.cpp answers with stand-ins (marked there); every use in the
// text and graphics code goes through these calls, so that only that file
// changes when the real modules come.
#pragma once

#include <cstdint>
#include <string>

// The operator text of a message key ("@NAME"); the key itself while the
// catalogue lacks it.
const char* text_msg(const char* key);

// Machine parameter 7 (display type) as stored, and writing it back.
double text_display_type_param();
void text_set_display_type_param(double value);

// The language tag of the selected language (machine parameter 9 rounded,
// in the catalogue's tag list), "" when there is none.
std::string text_language_tag();

// The display-size column of the current console's row: 0 standard, 1 the
// 9.4-inch, 2 the 10.4-inch panel layout.
int text_console_screen_size();

// Writes a text to the text console (teletype).
void text_console_write(const char* text);

// Test hooks of the stand-ins (removed with them).
void text_links_reset();
void text_links_set_display_type(double value);
void text_links_set_language_tag(const std::string& tag);
void text_links_set_console_screen_size(int size);
const std::string& text_links_console_output();
