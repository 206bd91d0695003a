// varnmprm.h - the machine parameters screen (configuration menu F3): the
// 200 machine parameters in two pages of 100 (5 columns of 20), changed in
// place or by number on a private copy of machine_info; F10 clamps them
// (param_limits), logs every change (999 lines of the change log), writes
// VARN.PRM and puts the new values into effect: card set-up, spindle
// drive, tool libraries, language and fonts, the resident PLC executor,
// aux keys and handwheels.  Without config_unlocked the values are only
// shown (P42 masked) and only Esc acts.
#pragma once

#include <cstdint>

#include "shared/config/varnsetp.h"

// The screen (the configuration menu's F3).
void machine_params();

// The results of machine_params_edit.
enum : int32_t {
    MPRM_SAVE = 0,
    MPRM_ESC_CHANGED = 2,
    MPRM_ESC = 3,
    MPRM_ENDED = 4,  // a pending cycle start, or the card's status bit 2
};

// The cursor editor on the copy, from page 0, column 1, row 1.
void machine_params_edit(machine_param_block* copy, int32_t* result);
// The numbers and values of one page (0: P0..P99, 1: P100..P199).
void machine_params_page_draw(const machine_param_block* copy, int page);
// One parameter set by number through two entry boxes: *number the
// parameter set, or -1 when nothing was set.
void parameter_prompt(machine_param_block* copy, int32_t* number);
// Stores the copy as Save does and puts it into effect.
void machine_params_save(machine_param_block* copy);

// Where parameter i (0 .. 99) of a page stands (work_rect): its number's x,
// its value's x and the y of both.
struct mprm_cell {
    int number_x = 0, value_x = 0, y = 0;
};
mprm_cell machine_params_cell(int i);
// The editor's cursor: page 0/1, column 1..5, row 1..20, and the
// parameter under it.
struct mprm_cursor {
    int page = 0, column = 1, row = 1;
    int parameter() const { return page * 100 + (column - 1) * 20 + row - 1; }
};
// The cursor after one of the moving keys (Up, Down, Left, Right, PgUp,
// PgDn, Home, End); any other key leaves it.
mprm_cursor machine_params_move(mprm_cursor c, int32_t key);
// The editor's cursor (tests).
mprm_cursor machine_params_cursor();
// The label line of the highlighted parameter (5, 348) (tests).
constexpr int MPRM_LABEL_X = 5, MPRM_LABEL_Y = 348;

void varnmprm_reset();
