// varndrag.h - the drag-factor test: one axis driven along its travel and
// back at its slow jog rate with its Kg, Kv1 and Ka gains at zero, the
// servo's sum word sampled every 0.5 inch (10 mm) into DRAG_<letter>.TMP as a
// plot program, merged with the earlier tests into DRAG_<letter>.OUT and
// shown on the backplot screen.  Reached from the PID screen's F6 and the
// utility menu's maintenance screen.
#pragma once

#include <string>

// The statuses of a test besides the card's own.
enum drag_status : int {
    DRAG_OK = 0,
    DRAG_FAILED = 19,        // a card, homing or move failure, or Esc
    DRAG_NOT_CREATED = 201,  // the .TMP file cannot be created
    DRAG_NOT_WRITTEN = 203,  // a write to it failed
    DRAG_NOT_CLOSED = 207,   // closing it failed
};

// What one test found (tests).
struct drag_test_outcome {
    int status = 0;
    bool limit_met = false;      // a motion status 2
    bool drag_detected = false;  // a sum word beyond 8000 either way
};

// The screen until Esc or the panel's stop: F1 the next axis in use, Alt-S
// or the panel's start the test on it.
void drag_factor_menu();
// One test on the axis (0-4); the outcome is shown.
void drag_factor_test(int axis, drag_test_outcome* out = nullptr);
// Appends DRAG_<letter>.OUT to the new .TMP with its feed moves made rapid
// ("G1" at a line's start becomes "G0") and copies the whole to the .OUT.
void drag_file_convert(char letter);

// The direction of the home seek ('[' minus, '\\' plus) for the axis and
// its limit in display units.
char drag_home_direction(int axis, double limit);
// DRAG_<letter>.TMP, DRAG_<letter>.OUT.
std::string drag_file_name(char letter, const char* extension);
