// varnstart.h - the core's part of the control program's start-up: the
// configuration files, the catalogue, the interpreter contexts, the card's
// firmware and set-up, in the order the control comes up.
#pragma once

#include <cstdint>
#include <string>

struct core_startup_options {
    std::string home_dir = "C:\\VARN\\";  // the control's folder, with its trailing backslash
    int context = 0;                     // 0 machine; 1 graph (no card steps)
    bool stall_detection = true;         // card command 20, else 21
    // The control program's flag, set by its command line during the
    // start-up; when given it is read in place of stall_detection.
    const int32_t* stall_detection_flag = nullptr;
    // The program runner: without LANGUAGE.MSG keys stay raw, and a missing
    // VARN.WCS gives the defaults instead of ending the start-up.
    bool files_optional = false;
};

// The steps of the start-up that only the control program takes, each
// called at its place in the order (a null entry is skipped; the program
// runner leaves them all null).  A hook that gives non-zero ends the
// start-up with that code.
struct core_startup_hooks_rec {
    int (*after_catalogue)() = nullptr;      // the log's start lines, the command line, the card window
    int (*after_contexts)() = nullptr;       // time, keys, fonts, graphics, break check, utility menu
    void (*after_plc_type)() = nullptr;      // aux keys and the handwheels' set-up
    void (*console_setup)() = nullptr;       // the console row's keypad check and overrides
    void (*start_prompts)() = nullptr;       // after the console prompts
    void (*status_line)() = nullptr;         // after the feed-hold release
    void (*card_outputs)() = nullptr;        // after leaving run mode
    void (*screens_ready)() = nullptr;       // help pictures, the lock, the screen saver
    void (*runtime_graph)() = nullptr;       // the run-time graph's settings
    void (*handwheels_resume)() = nullptr;   // after the PLC names
};
extern core_startup_hooks_rec core_startup_hooks;

// Brings the core up.  0, or the exit code the control ends with: 63 for a
// known error (its text printed), 65 when VARN.CFG cannot be loaded.
int core_startup(const core_startup_options& options);

// The execution status from the card at start-up: the context block current
// and reset, program 0 line 1, the card's positions.
void exec_status_init();
