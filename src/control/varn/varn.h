// varn.h - the control program VARN: its start-up, the main menu the
// operator comes back to, the orderly exit every end passes, the
// floating-point fault handler and the PLC I/O display's cursor.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

#include "shared/services.h"

// ==== the program's switches and state ========================================

extern int32_t nompx5_switch;          // NOMPX5 on the command line
inline int32_t& utilmenu_switch = utility_menu_mode;  // UTILMENU
extern int32_t stall_detection_on;     // 1, or 0 with NOSTALL: card command 20 or 21
extern int16_t runtime_graph_enabled;  // P150 to the nearest integer, at start-up
extern int32_t config_unlocked;        // the configuration menu's lock is open
extern int32_t aux_keys_restricted;    // 1 while a sub-screen of the main menu runs
// Which start prompt the status line shows while idle: 0 none, 1 restart,
// 2 resume, 3 cycle start.
extern int32_t idle_prompt_kind;
extern int32_t plc_cursor_row;         // 0..2, 0..3 with the resident PLC executor
extern int32_t plc_cursor_col;         // 0..79
// The screen on display (16 the main menu).
extern int32_t screen_id;
constexpr int32_t SCREEN_MAIN_MENU = 16;
constexpr int32_t SCREEN_SETUP = 17;  // the setup menu
constexpr int32_t SCREEN_RUN = 18;  // the run screen (the run softkeys, the run menu)

// The command line as main was given it (the job run reads it).
extern int varn_argc;
extern char** varn_argv;

// The exit codes for the outer batch file.
enum exit_codes {
    EXIT_EDITOR = 61,
    EXIT_CAM = 62,
    EXIT_KNOWN_ERROR = 63,
    EXIT_MATH_ERROR = 64,
    EXIT_CONFIG_ERROR = 65,
    EXIT_NORMAL = 66,
    // The utility menu's hand-over of the configuration (VARNCFG.TXT).
    EXIT_CONFIG_HANDOVER = 33,
};

// ==== entry points =============================================================

// The program: start-up in its fixed order, then the main menu.  Never
// returns; argv[0] is the program's DOS path (C:\VARN\VARN.EXE).
[[noreturn]] void varn_main(int argc, char** argv);

// Examines the command line (arguments 1 .. argc-1, without regard to case):
// /I and /O directories, NOMPX5, NOSTALL, DP2, UTILMENU.  0, or 63 after an
// unsupported switch was printed and logged.  dp2 is set for DP2.
int command_line_parse(int argc, const char* const* argv, bool* dp2);

[[noreturn]] void main_menu();
// The last step of varn_main after the start-up: the main menu, or what a
// program built on the same start-up sets before it calls varn_main.  When
// that step returns, varn_main ends through cnc_exit(66).
using varn_step_fn = void (*)();
extern varn_step_fn varn_last_step;
// The main menu's own state across its passes.
struct main_menu_state {
    int32_t redraw_screen = 1;
    int32_t redraw_keys = 1;
    int32_t key = 0;
    int32_t park_key = 0;
    int32_t search_choice = 0;
    int picture_offset = 100;
};
// One pass of the menu: its drawing, a key (get_key's, or this one when it
// is not negative) through the hot keys, the key's action, a cycle start.
void main_menu_pass(main_menu_state& m, int32_t key = -1);

// Orderly end with the code as the process's exit code.
[[noreturn]] void cnc_exit(int code);
// The text cnc_exit logs for a code (without the code).
const char* exit_code_text(int code);
// How cnc_exit ends the process (std::exit; tests put in one that throws).
using cnc_exit_end_fn = void (*)(int code);
void cnc_exit_set_end(cnc_exit_end_fn fn);
// True while cnc_exit runs.
bool cnc_exit_running();

// The floating-point signal: records the fault and leaves for main's jump
// point, where fpe_report prints it and cnc_exit(64) ends the program.
void fpe_handler(int sig, siginfo_t* info, void* context);
// The report of a fault subcode (clamped to 126..135) with the three line
// numbers and the background-service note.
std::string fpe_report_text(int subcode, int parse_line, int exec_line, int state_line, bool in_background);
// The subcode of the host's floating-point fault code.
int fpe_subcode(int si_code);
extern const char* const fpe_text[10];

// Moves the PLC I/O display's cursor for the four arrow keys; returns the key.
int32_t plc_cursor_move(int32_t key);

// The module's state back to its start values (tests).
void varn_reset();
