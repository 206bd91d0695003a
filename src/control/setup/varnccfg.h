// varnccfg.h - the control configuration screen (configuration menu F1): on
// one page of ten rows the general part of the set-up (cfg_general with the
// word after it, setup_word) and the NC files folder (nc_files_dir), edited
// on private copies; F10 stores them into VARN.CFG (converting every stored
// length when the machine units change) and sends the new set-up to the
// card, the spindle drive and the keypad.  Without config_unlocked the page
// is only shown: Esc leaves, every other key is an invalid key.
#pragma once

#include <cstdint>

#include "shared/config/varnsetf.h"

// The screen (its declaration for the configuration menu is in
// control/varn/varnscrn.h).
void control_config();

constexpr int CCFG_ROWS = 10;
constexpr int CCFG_TEXT_SIZE = 44;
constexpr int CCFG_DIR_MAX = 43;

// The rows.
enum : int {
    CCFG_DRO_UNITS = 0,
    CCFG_MACHINE_UNITS = 1,
    CCFG_SPINDLE_MAX = 2,
    CCFG_SPINDLE_MIN = 3,
    CCFG_HOME = 4,
    CCFG_PLC = 5,
    CCFG_CONSOLE = 6,
    CCFG_JOG_OPTION = 7,
    CCFG_SCREEN_BLANK = 8,
    CCFG_RS232_DIR = 9,
};

// The private copies the screen edits.
struct ccfg_copy {
    cfg_general_info general;
    uint16_t word = 0;
    char dir[66] = {};
};
using ccfg_texts = char[CCFG_ROWS][CCFG_TEXT_SIZE];

// The events of control_config_form.
enum : int32_t {
    CCFG_EV_SAVE = 0,         // F10
    CCFG_EV_ESC = 1,
    CCFG_EV_CYCLE_START = 2,  // a cycle start became pending
    CCFG_EV_CHANGED = 3,      // a row's value edited or a choice key pressed
    CCFG_EV_SETUP = 4,        // in: the first call
    CCFG_EV_EDIT_SAVE = 7,    // F10 while a field was edited
    CCFG_EV_EDIT_AGAIN = 8,   // in: the field editor again on the row
    CCFG_EV_REDRAW = 599,
};

// Where the page's columns stand (relative to menu_work_area()): labels,
// values and choice hints; measured in the fonts of the text schemes.
struct ccfg_layout {
    int label_x = 0, value_x = 0, hint_x = 0;
};
ccfg_layout control_config_layout();
// The y of row r (0 .. 9).
inline int control_config_row_y(int r) { return 24 + 17 * r; }

// Draws the page and fills the ten value texts from the copy.
void control_config_draw(const ccfg_copy& copy, ccfg_texts& texts);
// The row editor: row (0 .. 9) in and out, event in and out (see the
// events above).
void control_config_form(ccfg_texts& texts, int32_t* row, int32_t* event);
// The choice key the last event 3 on a choice row came with.
int32_t control_config_choice_key();

// The acts of the main flow on one row of the copy (tests): true when the
// value was taken (texts[row] then shows it), false when it was refused
// (its message shown, the old value kept).
bool control_config_apply(ccfg_copy& copy, ccfg_texts& texts, int row, int32_t choice_key);
// The NC files folder as the row stores it: blanks removed, a drive put in
// front unless it has one ("\JOBS" and "JOBS" give "E:\JOBS"), 43
// characters at most.
void control_config_dir(const char* typed, char* out);
// The next console row for a choice key: a space the next row (wrapping),
// a letter the next row whose name begins with it (wrapping; the row stays
// when none does).
int control_config_console_next(int current, int32_t key);
// Stores the copy as Save does and puts it into effect.
void control_config_save(const ccfg_copy& copy);

void varnccfg_reset();
