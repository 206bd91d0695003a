// script.h - the key script: an operator at the keyboard, one event a line.
//
//   key NAME        press and release (NAME may carry Shift-, Ctrl-, Alt-)
//   down NAME       press and hold
//   up NAME         release
//   text "G1 X1"    type the characters (\" and \\ inside the quotes)
//   wait MS         hold the later events until the program's millisecond
//                   clock has advanced by at least MS (front.h)
//   shot FILE.png   screenshot (FILE.txt: a text shot of the text screen)
//   wheel N         N notches of the handwheel (negative: back)
//   handwheel on    the panel's handwheel switch on (off: off)
//   plc N on        the card's PLC image bit N (1-240) on (off: off), as a
//                   console key or switch wired to the card's inputs gives it
//   servo A N       the standing load of axis slot A (0-4), -127 to 127, as
//                   the card's servo output sees it
//   quit            end the program
// Blank lines and lines starting with # are skipped.  Each key event is
// given when the program reads the operator with every earlier key read (a
// text gives one character per such poll); the wheel and the switch are
// given there too, to the program's device handler (front.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum front_event_kind {
    FRONT_EV_KEYS,  // scan codes to give the keyboard
    FRONT_EV_WAIT,
    FRONT_EV_SHOT,
    FRONT_EV_QUIT,
    FRONT_EV_DEVICE,  // the handwheel or its switch
};

// The devices beside the keyboard that the operator works.
enum front_device_kind {
    FRONT_DEVICE_WHEEL = 0,   // value: notches turned (negative: back)
    FRONT_DEVICE_SWITCH = 1,  // value: 1 on, 0 off, -1 the other way
    FRONT_DEVICE_PLC = 2,     // index: the PLC bit; value: 1 on, 0 off
    FRONT_DEVICE_SERVO = 3,   // index: the axis slot; value: its standing load
};
struct front_device_event {
    front_device_kind kind = FRONT_DEVICE_WHEEL;
    int value = 0;
    int index = 0;
};

struct front_event {
    front_event_kind kind;
    std::vector<uint8_t> codes;  // FRONT_EV_KEYS
    uint32_t wait_ms = 0;        // FRONT_EV_WAIT
    std::string file;            // FRONT_EV_SHOT
    front_device_event device;   // FRONT_EV_DEVICE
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
