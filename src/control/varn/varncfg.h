// varncfg.h - the key routines every screen of the control uses: the
// global hot keys, the override keys, the start prompts and the version
// text; which display the program-line area shows.  (The setup menu is
// setup_menu, varnscrn.h.)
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

void varncfg_reset();
