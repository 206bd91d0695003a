// plcsave.h - PLCSAVE: copies the source of the installed PLC program to the floppy.
#pragma once

#include <string>

// The value after key in a header line: leading blanks skipped, up to the
// next blank or the line's end; false when the line does not hold the key.
bool find_header_value(const std::string& line, const char* key, std::string* value);
// The copy command for a "Source file:" value: "copy c:\plc\NAME a:\" with
// the part of the value after its last backslash.
std::string plcsave_command(const std::string& source);

// Reads varn.plc of the current folder and runs the copy through the command
// interpreter.  Exit code 1 on every path.
int plcsave_main(int argc, const char* const* argv);
