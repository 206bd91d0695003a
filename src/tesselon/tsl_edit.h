// tsl_edit.h - the operation-list editor: the list of slot 0 in the left
// pane (window 5), the tool panel with the modal state in the right pane
// (window 13), the keys and softkeys, Modify, Insert and leaving.
#pragma once

#include <cstdint>

#include "shared/ui/keys/keycodes.h"

struct tsl_op_node;

// How the cursor's row is drawn: plain, inverse, framed (open in its form),
// framed with X, Y, Z blank (being inserted), a blank framed placeholder
// with the operations from there one row lower.
enum : int {
    TSL_LIST_PLAIN = 0,
    TSL_LIST_CURSOR = 1,
    TSL_LIST_FRAMED = 2,
    TSL_LIST_INSERTING = 3,
    TSL_LIST_PLACEHOLDER = 4,
};
constexpr int TSL_LIST_ROWS_MAX = 40;

// The number of list rows the pane shows (fixed when the list is built).
extern int tsl_list_shown_rows;
// The number of times the list was drawn (tests count redraws).
extern int tsl_list_draw_count;

// One list row as drawn.
struct tsl_list_row_text {
    char block[8] = {};
    char marker[2] = {};
    char description[64] = {};
    char end[3][16] = {};
};
// The texts of an operation's row (block number not filled in).
void tsl_list_row_fill(const tsl_op_node* node, tsl_list_row_text* row);

// The operation at the cursor and its block number.
tsl_op_node* tsl_list_cursor_op();
int tsl_list_cursor_block();
// Draws the list with the cursor's row in the mode (when the list is open).
void tsl_list_draw(int mode);

// The editor's form is reached through one hook (tests set a double).
struct tsl_edit_hooks_rec {
    int (*edit_screen)() = nullptr;
};
extern tsl_edit_hooks_rec tsl_edit_hooks;

// Rebuild the editor (file menu, setup, units change); open the Header's
// form and then the insert menu (a new part).
void tsl_edit_request_redraw();
int tsl_edit_redraw_requested();
void tsl_edit_request_insert();

// Runs the editor until the operator leaves it.
void tsl_editor();
// The editor's softkeys and Esc bound again in the current form (the copy
// softkeys' Esc goes back to them).
void tsl_editor_softkeys();

// The operation form's exit keys (Esc, Accept, Up, Down, PgUp, PgDn) and its
// before-draw hook, which clears the right pane.
void op_form_exit_handler(key_code key);
void op_form_before_draw();
// Set when the form was left while math help was shown: the next form
// opens math help again.
extern int tsl_mh_reopen;

// Tests.
void tsl_edit_reset();
