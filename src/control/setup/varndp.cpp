// varndp.cpp - the cross-hair of the data plotter.
#include "control/setup/varndp.h"

#include <algorithm>

#include "control/varn/varnbp.h"
#include "shared/services.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/text/text.h"
#include "shared/varntime.h"

dp_cursor_record dp_cursor;

namespace {

int g_point_x = 0, g_point_y = 0;

void draw_cross(int x, int y, int w, int h)
{
    gr_line(x, 0, x, h);
    gr_line(0, y, w, y);
}

bool is_arrow(int32_t key) { return key == KEY_UP || key == KEY_DOWN || key == KEY_LEFT || key == KEY_RIGHT; }

}  // namespace

void dp_crosshair_point(int* x, int* y)
{
    *x = g_point_x;
    *y = g_point_y;
}

int dp_crosshair()
{
    // 1.
    const gr_drawing_state saved = gr_drawing_save();
    const int32_t saved_mode = hxl_get_write_mode();
    const int32_t saved_colour = hxl_get_color();
    text_scheme_select(1);
    gr_set_viewport(&graph_area);
    const int w = graph_area.x2 - graph_area.x1;
    const int h = graph_area.y2 - graph_area.y1;
    int x = w / 2, y = h / 2;
    double step = 1.0;
    int32_t last = 0;
    int32_t key = 0;
    // 2. and 4.
    for (;;) {
        hxl_set_write_mode(HXL_XOR);
        hxl_set_color(palette_colour[15]);
        draw_cross(x, y, w, h);
        const int32_t drawn = time_ms();
        key = get_key();
        const int32_t waited = time_ms() - drawn;
        if (is_arrow(key) && key == last && waited >= 0 && waited <= 299)
            step = std::min(step * 1.3, 20.0);
        else
            step = 1.0;
        last = key;
        draw_cross(x, y, w, h);
        const int s = static_cast<int>(step);
        if (key == KEY_LEFT)
            x -= s;
        else if (key == KEY_RIGHT)
            x += s;
        else if (key == KEY_UP)
            y -= s;
        else if (key == KEY_DOWN)
            y += s;
        x = std::clamp(x, 0, w);
        y = std::clamp(y, 0, h);
        g_point_x = x;
        g_point_y = y;
        // (3. the plotter's read-out comes with the plotter.)
        if (key == KEY_ENTER || key == KEY_ESC || (key >= KEY_F1 && key <= KEY_F9))
            break;
    }
    // 5.
    if (key != KEY_ESC && key != KEY_F2 && graph_scale > 0) {
        graph_pan[0] -= (w / 2 - x) / graph_scale;
        graph_pan[1] += (h / 2 - y) / graph_scale;
    }
    // 6.
    hxl_set_write_mode(saved_mode);
    hxl_set_color(saved_colour);
    gr_drawing_restore(saved);
    return key == KEY_ESC ? 0 : key;
}
