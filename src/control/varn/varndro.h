// varndro.h - the position read-out: one row per axis at the top left of the
// control screen, the small read-out beside the work area, and the drive-load
// bars under the values.
//
// Every screen and the background service drive it through one entry (the
// services' dro_update, whose body is varndro_update) with a request code:
//
//   0      small read-out cleared and hidden; large read-out not drawn
//   1      large read-out marked drawn (nothing drawn now)
//   2      full redraw of the large read-out, then of the small one
//   4      refresh: what changed in both read-outs
//   21/22  work / machine coordinates        23  toggle 21 <-> 22
//   24     toggle position (20) <-> distance to go (21)
//   26/27  menu mode: dashes / values        30  next refresh is a full redraw
//   31     hand-over to the run-time graph's read-out
//   32     marked drawn, then as 2           33  full redraw, small one left alone
//   other  as 4, the code passed on to the small read-out
//
// A refresh draws only the characters that differ from the text drawn last,
// so that it can run on every pass of the background service.
#pragma once

#include <cstdint>
#include <string>

// ---- state ------------------------------------------------------------------------

struct dro_state_rec {
    int32_t coordinates = 21;       // 21 work, 22 machine
    int32_t quantity = 20;          // 20 position, 21 distance to go
    int32_t small_shown = 0;        // the small read-out is on the screen
    int32_t menu_mode = 26;         // 26 dashes, 27 values
    int32_t menu_mode_drawn = -1;   // the menu mode of the last drawing
    int32_t drawn = 1;              // the large read-out is on the screen
    // Request 30; set at the start, so that the first drawing is a full one.
    int32_t redraw_request = 1;
    int32_t header_quantity = -1;   // the quantity of the header drawn last (-1 none)
    int32_t row_order[5] = {0, 1, 2, 3, 4};
    int32_t small_row_order[5] = {0, 1, 2, 3, 4};
    char format[8] = "%+11.4f";       // its decimals digit is set before every refresh
    char small_format[8] = "%+9.4f";
    int32_t small_menu_mode = 27;     // the small read-out always shows values
    int32_t small_header_quantity = -1;
    int32_t label_drawn = 255;        // work system whose label was drawn last (255 none)
    int32_t five_axis = 0;            // the layout of the last full redraw
};
extern dro_state_rec dro_state;
// The large read-out's quantity, as the menus pass it to dro_small.
inline int32_t& dro_mode = dro_state.quantity;

// Per axis, for each read-out: what was shown last and the display factor.
struct dro_axis_rec {
    double last_value = 0;
    std::string last_text;   // UTF-8, at most 14 characters
    double factor = 1;       // machine units to read-out units, 1 for a rotary axis
};
extern dro_axis_rec dro_axes[5];
extern dro_axis_rec dro_small_axes[5];

// The unit names, filled on every full redraw of the large read-out:
// [units - 20] the long names, [units - 18] the short ones.
extern const char* unit_names[4];

// ---- the layouts ---------------------------------------------------------------------

// Where a layout puts things, relative to the read-out area.
struct dro_layout_rec {
    int32_t scheme;
    int32_t pitch;           // row pitch
    int32_t letter_x;
    int32_t partner_x;
    int32_t number_x, number_dy;  // axis number (scheme 6) under the letter
    int32_t value_x;
    int32_t rotary_x;        // rotary texts start further left
    int32_t bar_x, bar_dy, bar_width, bar_height;
    int32_t rotation_x, rotation_y;  // the coordinate-rotation indicator
};
// [0] the normal layout (four rows), [1] the five-axis layout.
extern const dro_layout_rec dro_layouts[2];
// The first row's y, and the small read-out's rows.
constexpr int32_t DRO_FIRST_ROW_Y = 20;
constexpr int32_t DRO_SMALL_FIRST_ROW_Y = 30;
constexpr int32_t DRO_SMALL_PITCH = 17;
constexpr int32_t DRO_SMALL_VALUE_X = 15;
// The rotation indicator: this character of the read-out's font.
constexpr int32_t DRO_ROTATION_CHAR = 34;

// ---- entries -------------------------------------------------------------------------

// The read-out's request entry (the services' dro_update); the result is of
// no use to callers.
int varndro_update(int request);
// The small read-out: requests 0 (clear and hide), 2 (show, full redraw) and
// 4 (refresh); others do nothing.  large_quantity is the large read-out's
// quantity (20 or 21): the small one shows the other.
void dro_small(int request, int large_quantity);
// The label of work coordinate system n into buffer (size bytes).
void dro_local_wcs_label(int n, char* buffer, size_t size);
// The axis's drive load in per cent (0 to 100) from byte 10 of its drive bytes.
int drive_load_percent(int axis);
// A horizontal bar from x over width (negative: to the left) and height;
// frame 1 an outline, 2 a line under it, 0 none; filled to percent only
// while byte 899 has bit 7 and the axis's bit (axis -1: any).
void load_bar_draw(int x, int y, int width, int height, int frame, int percent, int axis);
// Present, not hidden by the partner table or the handwheel set-up, not 'N'.
bool dro_axis_shown(int axis);
int dro_axes_shown_count();
// P143 (to the nearest integer) has the bit.
bool dro_option(int bit);
// The layout a drawing uses now: 1 five-axis, 0 normal.
int dro_five_axis_layout();

// ---- the texts -----------------------------------------------------------------------

// Bits of an axis's parameter word (P91-P94, P166) that the texts use.
constexpr int DRO_AXIS_ROTARY = 1;
constexpr int DRO_AXIS_WRAP = 2;
constexpr int DRO_AXIS_LINEAR_FORMAT = 32;

// The text of a value of the large read-out: value in read-out units (degrees
// for a rotary axis), the axis's parameter word, the read-out units (20 inch,
// 21 mm), the menu mode (26 dashes, 27 values) and P143.  The degree sign
// is U+00B0.
std::string dro_value_text(double value, int axis_bits, int units, int menu_mode, int p143);
// The text of a value of the small read-out.
std::string dro_small_value_text(double value, int units);

// ---- what comes from the screens around it ---------------------------------------------

struct dro_hooks_rec {
    // The run-time graph's read-out: request 2 full, 4 refresh (nothing
    // until the run-time graph comes: it is reached only while
    // runtime_graph_active is set, or by request 31).
    void (*runtime_graph_dro)(int request) = nullptr;
    // The axes that the handwheel set-up hides (kb_jog's read-out flags).
    bool (*handwheel_hidden)(int axis) = nullptr;
};
extern dro_hooks_rec dro_hooks;

// State, hooks and texts back to their start (tests).
void varndro_reset();
