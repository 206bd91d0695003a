// colours.cpp - the screen colour roles and their values per display type.
#include "shared/ui/gfx/colours.h"

// Gives the colour roles their storage and starts them at the colour-set numbers of role_table, as
// plain numbers that colour_roles_set later replaces with entries of colour_number.
int32_t clr_screen_bg = 1, clr_text = 14, clr_field_bg = 1, clr_field_text = 15, clr_dro_text = 15;
int32_t clr_logo_text = 15, clr_logo_bg = 1, clr_graph_bg = 0, clr_bright_text = 15,
        clr_crosshair = 13;
// gfx.h binds graph_feed_colour and similar names to these variables by reference, so a write
// through either name changes both.
int32_t clr_path_1 = 7, clr_path_2 = 3, clr_path_3 = 12, clr_path_4 = 14;
int32_t clr_graph_mark_1 = 14, clr_graph_mark_2 = 7, clr_box_text = 14, clr_box_bg = 8;
int32_t clr_picture_bg = 15, clr_picture_text = 0, clr_highlight_text = 7;
int32_t clr_status_text_1 = 14, clr_status_text_2 = 10, clr_status_text_3 = 12;
int32_t clr_radial_text = 15, clr_radial_text_2 = 4, clr_radial_bg = 0, clr_radial_fill = 7,
        clr_radial_dot = 13;
int32_t clr_module_bg = 15, clr_module_text = 0, clr_module_text_2 = 7, clr_module_text_3 = 2,
        clr_module_text_4 = 4;
int32_t clr_mathhelp_1 = 8, clr_mathhelp_2 = 15, clr_mathhelp_3 = 8, clr_mathhelp_4 = 0,
        clr_mathhelp_5 = 3, clr_mathhelp_6 = 7;
