// rules_text.h - the card's text files of one rule or value a line (the PLC model, the plant).
#pragma once

#include <functional>
#include <string>
#include <vector>

// Takes each line of text (without its comment from '#' and a CR at its end)
// with take; a line it refuses is named on standard error as
// "NAME line N: not a WHAT, skipped: TEXT".  Blank lines are given to take
// too (it takes them).  The number of refused lines.
int rules_text_read(const std::string& text, const std::string& name, const char* what,
                    const std::function<bool(const std::string&)>& take);
// The bytes of a host file; false when it cannot be read.
bool rules_file_text(const std::string& path, std::string* text);
// The words of a line, split at blanks.
std::vector<std::string> rules_words(const std::string& line);
