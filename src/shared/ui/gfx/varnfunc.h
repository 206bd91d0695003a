// varnfunc.h - the softkey bar: ten buttons for F1 to F10 at the bottom of
// the screen, each with the label of what its key does on this screen.
//
// A label with a backslash shows two lines: what stands before the first
// backslash is not shown, the first line follows it up to a second
// backslash, the second line follows that ("\Trail\Off").
#pragma once

#include <cstdint>

constexpr int FKEY_COUNT = 10;
constexpr int FKEY_LABEL_MAX = 39;
constexpr int FKEY_BAR_HEIGHT = 45;

// The label table, buttons 1 to 10 at index 0 to 9; "" is a blank button.
extern char fkey_labels[FKEY_COUNT][FKEY_LABEL_MAX + 1];

// "F1" .. "F10", then "F10", "ESC" (the standard sets) and "ESC" (exit).
extern const char* const softkey_names[13];

// Button geometry of the current console's layout, relative to the bar.
struct fkey_layout {
    int width;       // button width
    int left;        // left offset of button 1
    int name_row;    // height of the key-name row at the bottom, 0 none
    int rounded;     // 1 rounded outline, 0 plain rectangle
};
fkey_layout fkey_layout_current();
// First and last column of button n (1..10), relative to the bar.
void fkey_button_span(int n, int* x1, int* x2);

// Draws every pair whose name is "F1" to "F10" and whose label is there;
// returns count.  The draw flag some callers pass means nothing.
int fkey_set_labels(const char* const* labels, const char* const* names, int count,
                    int draw = 1);
// Empties the label table and clears the bar (the viewport stays on it).
void fkey_clear();
// Draws button n with a label, or erases it (label null).
void fkey_draw_button(int n, const char* label, int32_t text_colour, int32_t bg_colour,
                      int32_t name_colour);
// Clears the bar and labels F10 with accept (0), save (1) or set (2); Esc
// is named cancel.
void fkey_std_set(int set);
// Clears the bar and names Esc as exit.
void fkey_esc_exit();

void fkey_reset();
