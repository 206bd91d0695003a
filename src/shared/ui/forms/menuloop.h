// menuloop.h - the form loop: menu_run with its dispatch rounds, the
// standard key bindings, moving the cursor, the built-in line editor, the
// change watchers, closing a form and the live hook (menuloop, menuedit);
// the drawing of a form with its softkeys (menudraw).
//
// Every call works on the current slot of the form model (menuboss.h); with
// no current slot, or one that is not open, they do nothing.
#pragma once

#include <cstdint>

#include "shared/ui/forms/menuboss.h"

// Draw flags of menu_draw (bits).
enum : int32_t {
    MENU_DRAW_ERASE = 1,     // the field's area is cleared, no text drawn
    MENU_DRAW_INVERSE = 2,   // foreground and background swapped: the cursor
    MENU_DRAW_FRAMED = 4,    // framed as field flag 0x04
    MENU_DRAW_MEASURE = 8,   // the layout is computed, nothing is drawn
};

// Refresh types: every field, or only the fields marked for redraw.
enum : int32_t { MENU_FULL = 2, MENU_UPDATE = 4 };
// Refresh parts.
enum : int32_t {
    MENU_PART_ALL = 0,
    MENU_PART_FIELDS = 1,
    MENU_PART_SOFTKEYS = 2,
    MENU_PART_HOOKS = 3,
};

// Edit requests besides a key typed first: from the current value (Enter,
// or End on a form of two or more selectable fields), expression entry.
constexpr key_code MENU_EDIT_VALUE = 13;
constexpr key_code MENU_EDIT_VALUE_END = 335;
constexpr key_code MENU_EDIT_EXPRESSION = '=';

// Runs the current form until a callback calls menu_exit; a form whose
// build failed shows "Menu Build Error; cannot continue" for 3000 ms and
// does not run.
void menu_run();
// Erases the fields, frees everything the slot holds, erases the softkeys
// of its bindings; no slot is current afterwards.
void menu_close();
// The run loop's dispatch made public: while a key is pending, dispatch
// rounds through the current field's bindings (when the form has a
// selectable field), then the form's, newest first, each binding of the key
// or of key 0 called with it until the pending key changes.  Nothing on a
// slot that is not open or whose build failed; draws nothing; the edit
// request and the cursor's enter hook are left to the run loop.
void menu_dispatch_key();
// Binds, in this order: 0 edit start, Up, Down, Left, Shift-Tab, Right, Tab,
// End, Home, Esc; the first failure's -1, else 0.
int menu_default_keys();
// Moves the cursor; the field's enter hook runs at the run loop's next wait.
void menu_goto_field(int32_t field_id, int32_t row_id);
// Calls the change watchers of every changed field (newest watcher first)
// and clears the changed marks.
void menu_run_watchers();
// The open form's live hook, then the keypad-mode indicator's update; the
// background service calls it from every wait.
void menu_call_live_hook();

// The built-in line editor, the edit hook of every field without its own.
void menu_line_edit(int32_t field_id, int32_t row_id);

// Loads every live field whose variable changed again (as each refresh
// does before it draws), so that a hook sees the values it wrote.
void menu_reload_live();
// Draws the current form: type MENU_FULL or MENU_UPDATE, part MENU_PART_*.
void menu_refresh(int type, int part);
// Draws the fields that match (MENU_ANY = all) with the draw flags.
void menu_draw(int32_t field_id, int32_t row_id, int32_t flags, int type);
// The height of the visible rows (a measure-only draw).
int menu_form_height();
// Draws the softkey buttons whose redraw marks are set (all ten with all)
// with the form's labels, erasing those without; the marks are cleared.
void menu_draw_softkeys(bool all);
// The form's label of F1 .. F10 (key 315 .. 324): the current field's
// bindings first (when the form has a selectable field), then the form's;
// null when none has a label.
const char* menu_softkey_label(key_code key);
