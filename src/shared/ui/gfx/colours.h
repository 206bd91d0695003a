// colours.h - the screen colour roles: named colours that screens pass to
// the drawing and text calls, set by the display type (machine parameter 7).
#pragma once

#include <cstdint>

extern int32_t clr_screen_bg, clr_text, clr_field_bg, clr_field_text, clr_dro_text;
extern int32_t clr_logo_text, clr_logo_bg, clr_graph_bg, clr_bright_text, clr_crosshair;
extern int32_t clr_path_1, clr_path_2, clr_path_3, clr_path_4;
extern int32_t clr_graph_mark_1, clr_graph_mark_2, clr_box_text, clr_box_bg;
extern int32_t clr_picture_bg, clr_picture_text, clr_highlight_text;
extern int32_t clr_status_text_1, clr_status_text_2, clr_status_text_3;
extern int32_t clr_radial_text, clr_radial_text_2, clr_radial_bg, clr_radial_fill, clr_radial_dot;
extern int32_t clr_module_bg, clr_module_text, clr_module_text_2, clr_module_text_3,
    clr_module_text_4;
extern int32_t clr_mathhelp_1, clr_mathhelp_2, clr_mathhelp_3, clr_mathhelp_4, clr_mathhelp_5,
    clr_mathhelp_6;

// Display types of machine parameter 7.
enum : int32_t {
    DISPLAY_COLOUR = 0,
    DISPLAY_MONO = 1,
    DISPLAY_SECOND = 2,
};

// Sets every role for the display type in machine parameter 7 (rounded; a
// value other than 1 or 2 is the colour set and is stored back as 0); the
// display type used.
int colour_roles_set();

