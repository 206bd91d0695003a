// text_links.h - what the text layer, the screen layout and the softkey bar
// take from the modules around them, in one place.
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

// The display-size column of the set-up's console row: 0 standard, 1 the
// 9.4-inch, 2 the 10.4-inch panel layout.
int text_console_screen_size();

// Writes a text to the text console (BIOS teletype).  What the text layer
// wrote since the last reset is kept in a transcript that tests read.
void text_console_write(const char* text);
const std::string& text_console_transcript();

// Back to the start state; with a language tag set, that tag is used in place
// of the catalogue's (tests of the supplementary font per language).
void text_links_reset();
void text_links_set_language_tag(const std::string& tag);
