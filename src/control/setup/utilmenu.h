// utilmenu.h - the utility menu: the operator's housekeeping screen with its
// stack of sub-screens (format, backup, restore, file and log options, the
// log viewer's softkeys, maintenance), the conversational restore, import
// and export around the copies, the maintenance screen, the backlash form
// and the configuration hand-over (VARNCFG.TXT, exit code 33).
//
// utility_menu itself is declared with the main menu's screens in
// control/varn/varnscrn.h: the main menu's F7 and the UTILMENU start call it.
#pragma once

#include <cstdint>

// Screen codes of the stack.
enum util_screen : int {
    UTIL_SCREEN_MAIN = 1,
    UTIL_SCREEN_FORMAT = 2,
    UTIL_SCREEN_BACKUP = 4,
    UTIL_SCREEN_RESTORE = 5,
    UTIL_SCREEN_FILES = 6,
    UTIL_SCREEN_LOG = 7,
    UTIL_SCREEN_LOG_VIEW = 8,
    UTIL_SCREEN_MAINTENANCE = 9,
};

// The stack of screen codes: depth -1 when empty.
struct util_menu_stack_rec {
    int code[4] = {};
    int depth = -1;
    int top() const { return depth >= 0 ? code[depth] : 0; }
};
extern util_menu_stack_rec util_menu_stack;
// 1 when C:\KADRIX\KADRIX.EXE was there as the menu opened.
extern int32_t kadrix_present;

// 0 redraws the screen on top, 1 empties the stack and pushes the main
// screen, -1 drops the top entry, another code is pushed; then the whole
// screen is cleared, the top screen drawn and the keyboard-jog indicator
// redrawn.
void util_menu_show(int code);
// VARN.CFG of the current folder: on any failure the model "Q-??" and the
// console row of that name.
void util_load_setup();
// The conversational programs' restore (restore F3 without the drawing
// set): the TSL archive, then the older HXE archive through C:\TSL_TEMP.
void util_restore_conversational();
// Import (file options F1) and export (F2) of part programs.
void util_import();
void util_export();
// The maintenance screen until Esc.
void util_maintenance();
// The configuration hand-over: the prompt; Esc returns, any other key
// writes VARNCFG.TXT and ends VARN with exit code 33.
void util_config_handover();

// The backlash compensation form (form slot 28) and its hooks.
void lash_comp_screen();
void lash_comp_check(int32_t field_id, int32_t row_id);
void lash_comp_accept(int32_t key);
void lash_comp_cancel(int32_t key);
// The largest backlash by the machine units (0 inch, 1 millimetre).
double lash_comp_limit(int units);

// The module's state anew (tests).
void utilmenu_reset();
