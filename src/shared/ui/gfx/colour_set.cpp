// colour_set.cpp - setting the colour roles for the display type.
#include <cmath>

#include "shared/ui/gfx/colours.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/text/text_links.h"

namespace {

// Fills the screen colour roles from a table that pairs a pointer to a role variable with one
// colour number per display type. colour_roles_set settles the type, then uses it as the column
// index and writes the roles through those pointers, so the column order must match
// DISPLAY_COLOUR, DISPLAY_MONO and DISPLAY_SECOND. The result lives in the global role variables,
// which drawing code reads afterwards.
struct role_row {
    int32_t* role;
    int8_t colour[3];  // colour set, monochrome, second set
};

// The crosshair is drawn in XOR mode: 13, 0 or 5 XOR the set's graph
// background, which gives 13, 15 and 10.
const role_row role_table[] = {
    {&clr_screen_bg, {1, 15, 1}},      {&clr_text, {14, 0, 14}},
    {&clr_field_bg, {1, 15, 1}},       {&clr_field_text, {15, 0, 15}},
    {&clr_dro_text, {15, 0, 15}},      {&clr_logo_text, {15, 0, 15}},
    {&clr_logo_bg, {1, 15, 1}},        {&clr_graph_bg, {0, 15, 15}},
    {&clr_bright_text, {15, 0, 15}},   {&clr_crosshair, {13, 15, 10}},
    {&clr_path_1, {7, 7, 9}},          {&clr_path_2, {3, 7, 3}},
    {&clr_path_3, {12, 7, 12}},        {&clr_path_4, {14, 0, 0}},
    {&clr_graph_mark_1, {14, 7, 7}},   {&clr_graph_mark_2, {7, 8, 8}},
    {&clr_box_text, {14, 0, 14}},      {&clr_box_bg, {8, 15, 8}},
    {&clr_picture_bg, {15, 15, 15}},   {&clr_picture_text, {0, 0, 0}},
    {&clr_highlight_text, {7, 7, 7}},  {&clr_status_text_1, {14, 8, 14}},
    {&clr_status_text_2, {10, 7, 10}}, {&clr_status_text_3, {12, 0, 12}},
    {&clr_radial_text, {15, 0, 15}},   {&clr_radial_text_2, {4, 7, 4}},
    {&clr_radial_bg, {0, 15, 0}},      {&clr_radial_fill, {7, 7, 7}},
    {&clr_radial_dot, {13, 15, 13}},   {&clr_module_bg, {15, 15, 1}},
    {&clr_module_text, {0, 0, 15}},    {&clr_module_text_2, {7, 8, 7}},
    {&clr_module_text_3, {2, 0, 10}},  {&clr_module_text_4, {4, 0, 14}},
    {&clr_mathhelp_1, {8, 8, 8}},      {&clr_mathhelp_2, {15, 15, 15}},
    {&clr_mathhelp_3, {8, 8, 8}},      {&clr_mathhelp_4, {0, 0, 0}},
    {&clr_mathhelp_5, {3, 8, 3}},      {&clr_mathhelp_6, {7, 7, 7}},
};

}  // namespace

int colour_roles_set()
{
    // The finite and size tests come before lround, whose result is unspecified for NaN or a value
    // that does not fit. So 1.6 gives type 2, while NaN gives 0.
    double p7 = text_display_type_param();
    int type = (std::isfinite(p7) && std::fabs(p7) < 1e6) ? static_cast<int>(std::lround(p7)) : 0;
    if (type != DISPLAY_MONO && type != DISPLAY_SECOND) {
        type = DISPLAY_COLOUR;
        text_set_display_type_param(0);
    }
    // The type is 0 to 2 by now, and the mask keeps the index within the sixteen entries of
    // colour_number.
    for (const role_row& r : role_table)
        *r.role = colour_number[r.colour[type] & 15];
    return type;
}
