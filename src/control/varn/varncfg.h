// varncfg.h - the setup menu (main menu F1) with the configuration menu and
// the access lock in front of it, the switchable axes, and the key routines
// every screen of the control uses: the global hot keys, the override keys,
// the start prompts, the version text and the help-picture box; which
// display the program-line area shows.
#pragma once

#include <cstdint>
#include <string>

// The display of the program-line area: the PLC I/O display, the servo
// information, or (both 0) the program lines.
extern int32_t plc_display_on;
extern int32_t servo_display_on;
// Set by Ctrl-P (and at start): the servo display resets its maximum and
// minimum errors at its next call.
extern int32_t servo_minmax_reset;

// The start prompts the status line shows while idle (idle_prompt_kind).
extern std::string restart_job_prompt;
extern std::string resume_job_prompt;
extern std::string cycle_start_prompt;
// Builds them with the console's start-key name.
void start_prompt();

// 1 for the keys varn_hot_key takes.
int varn_is_hot_key(int32_t key);
// The control's global hot keys (the services' hot_key): a handled key
// becomes 0; the flag is set when the action drew over the screen.
void varn_hot_key(int32_t* key, int context, int32_t* redraw);
// The hot keys' contexts: menus from which MDI may start, and elsewhere.
constexpr int HOT_KEY_MENU = 28;
constexpr int HOT_KEY_ELSEWHERE = 29;
// Alt-I: the PLC I/O display on (the servo information's switch off) or
// off, in the main menu and screen 18 while the jog panel is not shown;
// with lines_again the program lines come back when it goes.  In MDI the
// block prompt is drawn again.
void plc_display_toggle(int lines_again);
// The override keys (space the feed-hold toggle, '-' '=' '_' '+' the feed
// override by 1 and 10 %, '[' ']' '{' '}' the spindle override likewise); 1
// when the key was one and was acted on.
int char_key(int32_t key, int32_t* redraw);

// The program's name followed by " v" and the version.
const char* version_string(const char* program);

// ---- the setup and configuration menus ------------------------------------------------

// The setup menu (screen 17) until Esc, a system test run or a pending cycle
// start.
void setup_menu();
// The configuration menu until Esc or a pending cycle start.
void config_menu();
// The lock in front of the configuration menu: *result 1 when the menu may
// open (config_unlocked then tells full or limited access), 0 when the
// operator cancelled.  P42 equal to config_lock_off_value opens it without
// a prompt; a P42 of n.nnnn with n (at least 1000) equal to its first four
// decimals is a code of its own, else config_access_code is asked.
void config_access_prompt(int32_t* result);
// The installation's lock settings, ACCESS_CODE (1 .. 999) and LOCK_OFF
// (10 .. 99) of install.ini; 0 when missing or out of range: no code is
// then accepted and no P42 switches the lock off.  Nothing is built in.
extern int32_t config_access_code;
extern int32_t config_lock_off_value;
// Reads both from install.ini of home (ending with '\').
void config_lock_load(const char* home);

// F5 / F6 of the setup menu: the labels of the switchable axes 2 (P130)
// and 3 (P131), and the switch of one: an axis in use gets its not-in-use
// label (P's ones digit: N, M, @) and is disabled on the card (for axis 2
// with an odd hundreds digit every axis in use), an axis not in use its
// letter (the tens digit, from ABCUVWXYZ); then VARN.CFG and VARN.JOB are
// saved and the set-up sent again.
void switchable_axis_labels();
void switchable_axis_toggle(int axis);

// The help picture of the id in the box x, y, width, height of the standard
// work area (coordinates relative to it), framed when its background is
// the colour that was current.
void draw_frame(int32_t x, int32_t y, int32_t width, int32_t height, int32_t picture);

void varncfg_reset();
