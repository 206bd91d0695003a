// script.h - the key script: an operator at the keyboard, one event a line.
//
//   key NAME        press and release (NAME may carry Shift-, Ctrl-, Alt-)
//   down NAME       press and hold
//   up NAME         release
//   text "G1 X1"    type the characters (\" and \\ inside the quotes)
//   wait MS         hold the later events until the program's millisecond
//                   clock has advanced by at least MS (front.h)
//   shot FILE.png   screenshot (FILE.txt: a text shot of the text screen)
//   quit            end the program
// Blank lines and lines starting with # are skipped.  Each key event is
// given when the program reads the operator with every earlier key read (a
// text gives one character per such poll).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum front_event_kind {
    FRONT_EV_KEYS,  // scan codes to give the keyboard
    FRONT_EV_WAIT,
    FRONT_EV_SHOT,
    FRONT_EV_QUIT,
};

struct front_event {
    front_event_kind kind;
    std::vector<uint8_t> codes;  // FRONT_EV_KEYS
    uint32_t wait_ms = 0;        // FRONT_EV_WAIT
    std::string file;            // FRONT_EV_SHOT
    int line = 0;                // line of the script
};

struct front_script {
    std::vector<front_event> events;
    std::vector<std::string> errors;  // "line N: ..." for each line skipped
};

// Parses script text; bad lines are skipped and listed in errors.
front_script front_script_parse(const std::string& text);
// Reads and parses a script file; false when the file cannot be read.
bool front_script_load(const std::string& path, front_script* out);
