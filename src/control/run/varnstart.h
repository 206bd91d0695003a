// varnstart.h - the core's part of the control program's start-up: the
// configuration files, the catalogue, the interpreter contexts, the card's
// firmware and set-up, in the order the control comes up.
#pragma once

#include <string>

struct core_startup_options {
    std::string home_dir = "C:\\VARN\\";  // the control's folder, with its trailing backslash
    int context = 0;                     // 0 machine; 1 graph (no card steps)
    bool stall_detection = true;         // card command 20, else 21
    // The program runner: without LANGUAGE.MSG keys stay raw, and a missing
    // VARN.WCS gives the defaults instead of ending the start-up.
    bool files_optional = false;
};

// Brings the core up.  0, or the exit code the control ends with: 63 for a
// known error (its text printed), 65 when VARN.CFG cannot be loaded.
int core_startup(const core_startup_options& options);

// The execution status from the card at start-up: the context block current
// and reset, program 0 line 1, the card's positions.
void exec_status_init();
