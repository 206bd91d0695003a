// convasci.h - the old text VARN.CFG, VARN.TL and VARN.OL of controls up to
// version 3.995, and the default set-up the converter starts from.
#pragma once

#include <string>

// Results of the old-text readers.
enum : int {
    ASCII_READ_OK = 0,
    ASCII_CANNOT_OPEN = 1,
    ASCII_SYNTAX_ERROR = 2,   // VARN.CFG: a syntax error; VARN.TL/OL: header or line error
    ASCII_BINARY_FILE = 3,    // VARN.CFG: a binary file; VARN.TL/OL: not an old file
    ASCII_CURRENT_FILE = 4,   // VARN.CFG: already a current set-up file
};

// The newest version an old text file has.
constexpr double ASCII_LAST_VERSION = 3.995;

// Reads the old text VARN.CFG of the current folder into the set-up, the
// job's program path, edge-finder diameter and axis-2 home state, and P73,
// P74, P81, P83, P84 (machine_info must exist).  *status gets the result
// above; *message the text to print (empty when read).
void read_ascii_setup_file(int* status, std::string* message);
// Reads the old text VARN.TL into the H and D numbers and descriptions of
// the mill tool library; prints its message at once.  The result above.
int read_ascii_tool_file();
// Reads the old text VARN.OL into the 200 length and diameter offsets.
int read_ascii_offset_file();

// True when the first character is "Y" or "T".
bool is_yes(const char* text);

// The default set-up (read-out variant when dro is non-zero), with the
// job fields it carries; returns the console row.
int setup_defaults(int dro);
