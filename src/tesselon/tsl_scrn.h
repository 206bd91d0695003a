// tsl_scrn.h - the module's graph, the help picture beside an operation
// form, the teach window under the list and the module setup.
#pragma once

#include <cstdint>

#include "shared/ui/gfx/gfx.h"
#include "shared/ui/keys/keycodes.h"

// Posts the part (with the open form's unsaved values swapped in) into the
// graph program and shows it in the backplot screen; redraw: the module is
// drawn again afterwards.
void tsl_graph(int redraw = 1);
// The posting and the backplot that the graph runs (null: tsl_post and
// graph_screen; tests set doubles).
struct tsl_graph_hooks_rec {
    int (*post)() = nullptr;
    void (*show)(int view) = nullptr;
};
extern tsl_graph_hooks_rec tsl_graph_hooks;

// ---- the help picture (window 12, the left pane) ----
// F5 of the operation form: the picture on or off (the help-icons flag
// follows; off stays off only without P115).
void tsl_help_toggle();
// Shows the named picture of the current form ("" nothing).
void tsl_help_show(const char* name);
// Closes the picture when it is shown; redraw: the module is drawn again.
void tsl_help_close(int redraw = 1);
// The operation form's idle hook: the teach window's positions, and the
// label of the form's current row highlighted.
void tsl_form_idle();
// The form row whose label is highlighted (0 none).
extern int32_t tsl_help_row;

// ---- the teach window (window 19, the bottom of the left pane) ----
struct tsl_teach_state {
    int open = 0;
    view_rect area{};
    double shown[5] = {};  // the positions shown, part coordinates
    int redraws = 0;       // rows drawn again since the start (tests)
};
extern tsl_teach_state tsl_teach;
// Where the window reads the positions, part coordinates (the card's through
// update_axis_positions; tests set their own).
extern void (*tsl_teach_positions)(double* out);
void tsl_teach_toggle();
void tsl_teach_open();
void tsl_teach_close();
void tsl_teach_update();
int tsl_teach_is_open();

// ---- the module setup ----
struct tsl_setup_values {
    uint8_t comments = 0;
    double clearance = 0, delay = 0, corner = 0;
    uint8_t modal_linear = 0, modal_arc = 0, modal_drill = 0, rotary = 0;
    int16_t dro_units = 20, machine_units = 20;
    uint8_t help_icons = 0;
    int units_changed = 0;
};
extern tsl_setup_values tsl_setup;
// F9 of the editor: the setup form; F10 and Esc go to tsl_setup_accept.
void tsl_setup_form();
void tsl_setup_accept(key_code key);
