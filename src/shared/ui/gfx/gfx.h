// gfx.h - the drawing wrappers, the screen layout, the colour roles and the
// start and end of graphics.
//
// All drawing coordinates are relative to the current viewport.  The screen
// areas are computed once by the first graphics_init; the colour roles by
// every graphics_init, from the display type in machine parameter 7.
#pragma once

#include <cstdint>

#include "shared/ui/gfx/colours.h"
#include "shared/ui/hxl/hxl.h"

// A screen rectangle in absolute pixels, inclusive.
struct view_rect {
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
};

inline bool operator==(const view_rect& a, const view_rect& b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// ---- screen areas ---------------------------------------------------------------

extern view_rect screen_rect;
extern view_rect softkey_rect;
extern view_rect work_rect;
extern view_rect graph_rect;
extern view_rect graph_corner_rect;
extern view_rect graph_side_rect;
// The backplot's status line: the strip of the work area above the graph
// area; and the panel that holds the graph area (the work area).
extern view_rect status_line_rect;
extern view_rect graph_panel_rect;
// The backplot's rotate box: 180 by 180 pixels centred on the graph area.
extern view_rect rotate_box_rect;
extern view_rect dro_rect;
extern view_rect dro_small_rect;
extern view_rect body_rect;
extern view_rect body_right_rect;
extern view_rect radial_rect;
extern view_rect status_rect;
extern view_rect message_rect;
extern view_rect laser_rect;
extern view_rect module_title_rect;
extern view_rect module_body_rect;

// The prompt line: x, and its y relative to the body and to the work area.
extern int32_t prompt_x;
extern int32_t body_prompt_y;
extern int32_t work_prompt_y;

// Computes the areas and prompt positions from display_mode.
void screen_layout_compute();

// 1 while the fonts are loaded and graphics are on.
extern int32_t graphics_ready;

// ---- names the other modules use for the same things ------------------------------

inline int32_t& graphics_active = graphics_ready;
inline int32_t (&palette_colour)[16] = colour_number;
inline int32_t& graph_bg_colour = clr_graph_bg;
inline int32_t& graph_feed_colour = clr_path_4;
inline int32_t& graph_rapid_colour = clr_path_3;
inline int32_t& graph_search_colour = clr_path_2;
inline int32_t& graph_outline_colour = clr_path_1;
inline int32_t& graph_text_colour = clr_bright_text;
inline int32_t& normal_bg_colour = clr_screen_bg;
inline int32_t& info_box_line_colour = clr_field_text;
inline int32_t& tool_marker_colour = clr_graph_mark_1;
inline int32_t& tool_marker_outline_colour = clr_graph_mark_2;
inline view_rect& work_area = work_rect;
inline view_rect& graph_area = graph_rect;
inline view_rect& graph_tripod_area = graph_corner_rect;
inline view_rect& status_line_area = status_line_rect;
inline view_rect& graph_panel_area = graph_panel_rect;
inline view_rect& rotate_box_area = rotate_box_rect;
// The work area of the menus and running displays: the body under the
// read-out, or beside the small read-out (P143 bit 3).
inline view_rect& std_work_area = body_rect;
inline view_rect& alt_work_area = body_right_rect;
// The one of the two that P143 (to the nearest integer) picks.
const view_rect& menu_work_area();

// ---- drawing wrappers ----------------------------------------------------------------

void gr_set_viewport(const view_rect* r);
void gr_get_viewport(view_rect* r);
// Fills the viewport with the background colour; a viewport that reaches
// into the softkey bar (and is not the bar) clears the softkey labels first.
void gr_clear_viewport();
void gr_line(int x1, int y1, int x2, int y2);
void gr_rect(int x1, int y1, int x2, int y2, int filled);
// Filled in the background colour.
void gr_fill_rect(int x1, int y1, int x2, int y2);
void gr_circle(int x, int y, int radius, int filled);
void gr_arc_box(int x1, int y1, int x2, int y2, double start, double end);
void gr_put_pixel(int x, int y, int32_t colour);
int gr_get_pixel(int x, int y);
void gr_set_write_mode(int32_t mode);
void gr_set_fill(int32_t ignored, int32_t colour, int filled);
int gr_set_line_style(int32_t pattern);
int32_t gr_get_line_style();
int32_t gr_get_palette(int index);
void gr_set_palette(int index, int32_t rgb);
void gr_text(const char* text, int x, int y);
void gr_char(int code, int x, int y);
int gr_char_width(int code);
int gr_text_height();
void gr_set_text_flags(int flags);
int gr_get_text_flags();
void gr_apply_scheme_style();

// What a box or a form drawn over a screen gives back: the viewport, the
// text scheme, justification and colours.
struct gr_drawing_state {
    view_rect view;
    int32_t scheme = 0;
    int32_t hjust = 0, vjust = 0;
    int32_t fg = 0, bg = 0;
};
gr_drawing_state gr_drawing_save();
void gr_drawing_restore(const gr_drawing_state& s);

// ---- start and end ------------------------------------------------------------------

// Error classes of graphics_init.
constexpr int GRAPHICS_NO_MEMORY = 2;
constexpr int GRAPHICS_FONT_FAILED = 3;

// Mode 2 re-applies the colours after the parameters changed; any other
// mode is the first start.  0, or the error class after its message.
int graphics_init(int mode);
void graphics_close();

// Back to the start state (tests).
void gfx_reset();
