// tesselon.h - the conversational module's frame: its window stack, the
// header line above the windows, the redraw of what is visible, the hot keys
// every module form shares, the axis keys that paste the machine's position
// into a real field, and the row ids of rows no field refers to.
#pragma once

#include <cstdint>
#include <string>

#include "shared/ui/keys/keycodes.h"

// Window kinds: the left pane (x 0 to 365 of the module's body), the right
// pane (from 367), the whole body.
enum : int { TSL_PANE_LEFT = 1, TSL_PANE_RIGHT = 2, TSL_WHOLE_AREA = 3 };
// Window ids, each the form slot of its window.
enum : int {
    TSL_WIN_LIST = 5,
    TSL_WIN_FORM = 6,
    TSL_WIN_SETUP = 7,
    TSL_WIN_INSERT = 9,
    TSL_WIN_COPY = 10,
    TSL_WIN_FILE = 11,
    TSL_WIN_PICTURE = 12,
    TSL_WIN_TOOLS = 13,
    TSL_WIN_MATH_HELP = 17,
    TSL_WIN_MATH_DIAGRAM = 18,
    TSL_WIN_TEACH = 19,
};
// The divider between the panes, x in the module's body.
constexpr int TSL_DIVIDER_X = 366;

struct tsl_window_entry {
    int id = 0;
    int kind = 0;
};
constexpr int TSL_WINDOW_MAX = 16;

// The stack, bottom first (for tests and the screens that look at it).
extern tsl_window_entry tsl_windows[TSL_WINDOW_MAX];
extern int tsl_window_count;

void tsl_window_reset();
// Pushes a window and makes its form slot current; an id already on the
// stack is taken out first, so each window stands once.
void tsl_window_push(int id, int kind);
// Takes the window out wherever it stands and makes the new top's slot
// current; an id not on the stack changes nothing.
void tsl_window_pop(int id);
// The topmost window of the kind, -1 when none, and -1 for a pane kind when
// the top window is a whole-area window.
int tsl_window_find(int kind);

// Clears the rectangle in the module's background; the viewport stays.
struct view_rect;
void tsl_clear_rect(const view_rect& r);

// The part's file name and extension in upper case.
std::string tsl_part_file_name();

// The header: mode 2 always, other modes only when tsl_part_path changed
// since it was drawn last.
void tsl_header(int mode);
// Forgets the header's last path: the next tsl_header draws.
void tsl_header_forget();
// The header and the visible windows: the top one and the first pane window
// of the other kind below it (a whole-area window hides what is below).
// Mode 2 is a full redraw, 4 the changed fields only.
void tsl_redraw(int mode);

// Binds Alt-B, Alt-K, Alt-F, Alt-V, Alt-J and Alt-H in the current form,
// each handed to hot_key with context 29.
void tsl_form_keys_register();
// Binds the letters of the first four axes present (not labelled 'N'), in
// both cases, to tsl_axis_key_paste.
void tsl_axis_keys_register();
// On a real field: the axis' current position in part coordinates, then the
// field's check hook, the change watchers and the done hook; other fields
// keep the key pending (it is typed).
void tsl_axis_key_paste(key_code key);
// The letter bound to the axis (0 to 3) by the last tsl_axis_keys_register, 0 none.
char tsl_axis_key_letter(int axis);

void tsl_row_ids_reset();
int32_t tsl_row_id_next();
int32_t tsl_row_id_next_neg();

// The module frame back to its start state (tests).
void tesselon_frame_reset();
