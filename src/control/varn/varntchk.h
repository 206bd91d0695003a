// varntchk.h - the tool check: Z raised to its G28 return point so that the
// operator can look at the tool (Alt-O and the panel's key 515, and the end
// of a job run that may be resumed).
#pragma once

// Quiet 1 (the end of a job run) keeps the refusal's message back.  Works
// in the machine's interpreter context and gives the caller's back.  Does
// nothing unless Z is homed in the job and in use; moves Z (and the fourth
// axis with P94 bit 6) to return point #1 when that is not below the
// current Z beyond the tolerance (0.0001 inch, 0.001 mm) or P93 bit 2 is
// set, else says "@AXIS_G28_TOO_LOW_FMT" for Z for 2000 ms.
void tool_check_move(int quiet);

// The move it makes: home_return_move by default (tests put a recorder in).
struct tool_check_hooks_rec {
    void (*return_move)(int mask) = nullptr;
};
extern tool_check_hooks_rec tool_check_hooks;
