// gfx.cpp - screen layout, drawing wrappers and the start and end of graphics.
#include "shared/ui/gfx/gfx.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "shared/config/varnsetp.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/text/text.h"
#include "shared/ui/text/text_links.h"
#include "shared/varntime.h"

// Lays out the screen, wraps the hxl drawing calls and starts and ends graphics. graphics_init
// sets the colour roles first, then computes the areas from display_mode and loads a font for each
// text scheme, styling it from those roles. The areas, text_scheme_fonts and graphics_ready are
// shared globals, so the layout has to be computed before anything that relies on softkey_rect,
// such as gr_clear_viewport. A failed start goes through graphics_close, which leaves no partly
// loaded set of fonts.
view_rect screen_rect, softkey_rect, work_rect, graph_rect, graph_corner_rect, graph_side_rect;
view_rect status_line_rect, graph_panel_rect, rotate_box_rect;
view_rect dro_rect, dro_small_rect, body_rect, body_right_rect, radial_rect, status_rect;
view_rect message_rect, laser_rect, module_title_rect, module_body_rect;

int32_t prompt_x = 0;
int32_t body_prompt_y = 0;
int32_t work_prompt_y = 0;

int32_t graphics_ready = 0;

// ---- layout -------------------------------------------------------------------------

void screen_layout_compute()
{
    // Later areas are derived from earlier ones, so the order of the assignments matters. On a 640
    // by 480 screen the softkey bar takes rows 435 to 479, the work area ends at row 434 and the
    // graph area is 70, 20 to 624, 404.
    const int32_t W = display_mode.width;
    const int32_t H = display_mode.height;
    screen_rect = {0, 0, W - 1, H - 1};
    softkey_rect = {0, H - 45, W - 1, H - 1};
    work_rect = {0, 0, W - 1, softkey_rect.y1 - 1};
    graph_rect = {work_rect.x1 + 70, work_rect.y1 + 20, work_rect.x2 - 15, work_rect.y2 - 30};
    graph_corner_rect = {0, graph_rect.y2 - 150, 150, graph_rect.y2};
    graph_side_rect = {0, graph_rect.y2 - 70, graph_rect.x1, graph_rect.y2};
    status_line_rect = {work_rect.x1, work_rect.y1, work_rect.x2, graph_rect.y1 - 1};
    graph_panel_rect = work_rect;
    {
        // The far side adds 89, not 90, because rectangles include both edges: with the centre at
        // 347, 212 the box runs from 257 to 436 across, which is 180 pixels.
        const int cx = (graph_rect.x1 + graph_rect.x2) / 2, cy = (graph_rect.y1 + graph_rect.y2) / 2;
        rotate_box_rect = {cx - 90, cy - 90, cx + 89, cy + 89};
    }
    // The read-out has a fixed size whatever the mode; the body areas below it take up the change
    // in screen height.
    dro_rect = {0, 0, 336, 196};
    dro_small_rect = {0, dro_rect.y2 + 1, 100, softkey_rect.y1 - 1};
    body_rect = {0, dro_rect.y2 + 1, W - 1, softkey_rect.y1 - 1};
    body_right_rect = {dro_small_rect.x2 + 1, dro_rect.y2 + 1, W - 1, softkey_rect.y1 - 1};
    radial_rect = {10, dro_rect.y2 + 20, 212, dro_rect.y2 + 222};
    status_rect = {dro_rect.x2 + 10, 0, W - 5, 90};
    message_rect = {status_rect.x1, status_rect.y2 + 1, status_rect.x2, dro_rect.y2};
    laser_rect = {0, radial_rect.y1, 300, radial_rect.y2};
    module_title_rect = {work_rect.x1, work_rect.y1, work_rect.x2, work_rect.y1 + 19};
    module_body_rect = {work_rect.x1, module_title_rect.y2 + 1, work_rect.x2, work_rect.y2 - 5};
    prompt_x = 20;
    // These are offsets from the top of their area, not screen rows: with a body from row 197 to
    // 434 the prompt is at 217, twenty rows above the last.
    body_prompt_y = body_rect.y2 - body_rect.y1 - 20;
    work_prompt_y = work_rect.y2 - work_rect.y1 - 20;
}

// ---- drawing wrappers ------------------------------------------------------------------

void gr_set_viewport(const view_rect* r)
{
    hxl_set_viewport(r->x1, r->y1, r->x2, r->y2);
}

void gr_get_viewport(view_rect* r)
{
    int x1, y1, x2, y2;
    hxl_get_viewport(&x1, &y1, &x2, &y2);
    *r = {x1, y1, x2, y2};
}

void gr_clear_viewport()
{
    view_rect v;
    gr_get_viewport(&v);
    // The bar itself is excepted, so clearing it wipes the pixels but keeps the stored labels.
    // fkey_clear moves the viewport to the bar, so the caller's must be set again before the clear
    // below.
    if (v.y2 >= softkey_rect.y1 && !(v == softkey_rect)) {
        fkey_clear();
        gr_set_viewport(&v);
    }
    hxl_clear_viewport();
}

void gr_line(int x1, int y1, int x2, int y2)
{
    hxl_line(x1, y1, x2, y2);
}

void gr_rect(int x1, int y1, int x2, int y2, int filled)
{
    hxl_rect(x1, y1, x2, y2, filled ? 1 : 0);
}

void gr_fill_rect(int x1, int y1, int x2, int y2)
{
    hxl_fill_rect(x1, y1, x2, y2);
}

void gr_circle(int x, int y, int radius, int filled)
{
    hxl_circle(x, y, radius, filled);
}

void gr_arc_box(int x1, int y1, int x2, int y2, double start, double end)
{
    hxl_arc_box(x1, y1, x2, y2, start, end);
}

void gr_put_pixel(int x, int y, int32_t colour)
{
    hxl_put_pixel(x, y, colour);
}

int gr_get_pixel(int x, int y)
{
    return hxl_get_pixel(x, y);
}

void gr_set_write_mode(int32_t mode)
{
    hxl_set_write_mode(mode);
}

// The first argument is ignored, and a nonzero filled is passed on as 1.
void gr_set_fill(int32_t, int32_t colour, int filled)
{
    hxl_set_fill(colour, filled != 0 ? 1 : 0);
}

// The pattern is dropped, and gr_get_line_style reports 0xFFFF whatever was passed, so saving and
// restoring a style has no effect.
int gr_set_line_style(int32_t)
{
    return 0;
}

int32_t gr_get_line_style()
{
    return 0xFFFF;
}

int32_t gr_get_palette(int index)
{
    return hxl_get_palette(index);
}

void gr_set_palette(int index, int32_t rgb)
{
    hxl_set_palette(index, rgb);
}

void gr_text(const char* text, int x, int y)
{
    text_draw(text, x, y);
}

// The mask keeps the low byte, so a negative char such as -1 becomes character 255.
void gr_char(int code, int x, int y)
{
    hxl_draw_char(x, y, code & 0xFF);
}

int gr_char_width(int code)
{
    return hxl_char_width(code & 0xFF);
}

int gr_text_height()
{
    return hxl_font_height();
}

void gr_set_text_flags(int flags)
{
    font_state_set_flags(flags);
}

int gr_get_text_flags()
{
    return font_state_get_flags();
}

// Write mode and fill are not part of the saved state; a caller that changes them has to put them
// back itself.
gr_drawing_state gr_drawing_save()
{
    gr_drawing_state s;
    gr_get_viewport(&s.view);
    s.scheme = text_scheme_current();
    int h = 0, v = 0;
    text_get_justify(&h, &v);
    s.hjust = h;
    s.vjust = v;
    text_get_colors(&s.fg, &s.bg);
    return s;
}

void gr_drawing_restore(const gr_drawing_state& s)
{
    gr_set_viewport(&s.view);
    // The scheme goes first so that the saved justification and colours are the last values
    // applied.
    text_scheme_select(s.scheme);
    text_set_justify(s.hjust, s.vjust);
    text_set_colors(s.fg, s.bg);
}

void gr_apply_scheme_style()
{
    int s = text_scheme_current();
    // A scheme number out of range, or a scheme whose font is not loaded, leaves the style as it
    // is.
    if (s < 0 || s >= TEXT_SCHEME_COUNT || !text_scheme_fonts[s])
        return;
    const text_scheme_row& row = text_scheme[s];
    text_set_justify(row.hjust, row.vjust);
    text_set_colors(*row.fg_role, *row.bg_role);
    font_state_set_flags(row.flags);
}

// ---- start and end ------------------------------------------------------------------

namespace {

// The order in which the schemes are loaded and re-applied.
const int scheme_order[TEXT_SCHEME_COUNT] = {0, 2, 1, 3, 6, 4, 5, 7, 8};

// The scheme must be selected first, because gr_apply_scheme_style works on the current one.
void scheme_style_apply(int s)
{
    text_scheme_select(s);
    gr_apply_scheme_style();
}

void free_scheme_fonts()
{
    // The hxl slot is released before its record goes, and a negative slot is skipped. Selecting
    // null at the end keeps the current font from pointing at a freed record. A repeated call
    // finds the records empty.
    for (auto& r : text_scheme_fonts) {
        if (r && r->slot >= 0)
            hxl_font_free(r->slot);
        r.reset();
    }
    font_state_select(nullptr);
}

}  // namespace

int graphics_init(int mode)
{
    hxl_select_mode(0);
    hxl_enable(1);
    colour_roles_set();
    text_set_colors(colour_number[15], clr_screen_bg);

    // fg_role and bg_role point at the role variables, so the schemes pick up what
    // colour_roles_set has just written. Fonts, layout and graphics_ready are untouched.
    if (mode == 2) {
        for (int s : scheme_order) {
            text_scheme_select(s);
            text_set_colors(*text_scheme[s].fg_role, *text_scheme[s].bg_role);
        }
        return 0;
    }

    // display_mode must be filled before the layout reads its width and height. Fonts from an
    // earlier start are freed before new ones are opened.
    hxl_mode_info(0, &display_mode);
    screen_layout_compute();
    free_scheme_fonts();

    int result = 0;
    std::string message;
    for (int s : scheme_order) {
        font_state* rec = new (std::nothrow) font_state;
        if (!rec) {
            result = GRAPHICS_NO_MEMORY;
            message = text_msg("@OUT_OF_MEMORY_FOR_FONTS_MSG");
            break;
        }
        const char* file = screen_font_files[text_scheme[s].font_index];
        // Until the open succeeds the record belongs to this loop and is deleted here; afterwards
        // text_scheme_fonts owns it.
        if (hxl_font_open(file, rec) != 0) {
            delete rec;
            result = GRAPHICS_FONT_FAILED;
            char buf[512];
            snprintf(buf, sizeof buf, "%s %s", text_msg("@LOAD_FONT_ERROR"), file);
            message = buf;
            break;
        }
        // The record must be stored before the style is applied, since gr_apply_scheme_style
        // returns early for a scheme without a font.
        text_scheme_fonts[s].reset(rec);
        scheme_style_apply(s);
    }

    if (result == 0) {
        text_scheme_select(0);
        hxl_enable(1);
        gr_set_viewport(&screen_rect);
        hxl_clear_viewport();
        graphics_ready = 1;
        return 0;
    }

    // Fonts are freed and graphics switched off before the message is printed to standard output
    // and the text console.
    graphics_close();
    printf("%s\n", message.c_str());
    fflush(stdout);
    text_console_write((message + "\r\n").c_str());
    wait_ms(1500);
    return result;
}

void graphics_close()
{
    free_scheme_fonts();
    hxl_enable(0);
    graphics_ready = 0;
}

// Unlike graphics_close, this does not switch hxl off.
void gfx_reset()
{
    free_scheme_fonts();
    graphics_ready = 0;
    screen_rect = softkey_rect = work_rect = graph_rect = graph_corner_rect = graph_side_rect = {};
    status_line_rect = graph_panel_rect = rotate_box_rect = {};
    dro_rect = dro_small_rect = body_rect = body_right_rect = radial_rect = status_rect = {};
    message_rect = laser_rect = module_title_rect = module_body_rect = {};
    prompt_x = body_prompt_y = work_prompt_y = 0;
}

const view_rect& menu_work_area()
{
    // A value of 7.6 rounds to 8 and picks the area beside the small read-out; 7.4 rounds to 7,
    // which has bit 3 clear.
    return (std::lround(param_value(143)) & 8) ? alt_work_area : std_work_area;
}
