// hxl.cpp - HXL: viewport, colours and write modes, lines, rectangles,
// circles, arcs, regions, saved state and palette over the planar driver.
#include "shared/ui/hxl/hxl.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "shared/ui/hxl/vga.h"

// Draws pixels, lines, boxes, circles and arcs through the vga driver, with the viewport, colours
// and write mode kept in one shared record. The drawing calls take coordinates relative to the
// viewport, add its origin and select their colour before they draw; the driver gets the viewport
// as its clip. A line or fill colour also carries the write mode in its top byte. Regions work in
// screen coordinates instead and open the viewport to the full screen while they copy.
hxl_mode_record display_mode = {};
int32_t colour_number[16] = {};

namespace {

constexpr int32_t k_mode_byte = static_cast<int32_t>(0xFF000000u);
constexpr int32_t k_low_24 = 0x00FFFFFF;
// Far more than the screen holds: a larger request is a bad size.
constexpr size_t k_region_max_pixels = size_t{1} << 26;
constexpr double k_pi = 3.14159265358979323846;

struct hxl_globals {
    int ox = 0, oy = 0;
    int vx1 = 0, vy1 = 0, vx2 = 639, vy2 = 479;
    int32_t line_colour = 15;
    int32_t bg_colour = 0;
    int32_t fill_colour = 15;
    int32_t fill_style = 0;
    int32_t write_mode = HXL_COPY;
    int selected_mode = 0;
};

hxl_globals g_hxl;

struct mode_row {
    uint8_t planes, bits;
    int32_t width, height;
};
// The index is the mode number, so the range test in hxl_mode_info must follow the length of this
// table.
constexpr mode_row k_modes[5] = {
    {4, 1, 640, 480}, {1, 8, 640, 480}, {1, 4, 800, 600}, {1, 8, 800, 600}, {1, 8, 1024, 768},
};

// A point of a line, circle or arc in absolute coordinates.
inline void plot(int x, int y) { vga_put_pixel(x, y); }

}  // namespace

void hxl_reset()
{
    g_hxl = hxl_globals{};
    hxl_region_fail_at(0);
}

// Modes ---------------------------------------------------------------------

int hxl_set_mode(int width, int height, int colours)
{
    // A negative argument selects driver mode 0. All other sizes and colour counts lead to the
    // same driver mode 1.
    if (width < 0 || height < 0 || colours < 0) {
        vga_mode(0);
        return 0;
    }
    vga_mode(1);
    for (int k = 0; k < 16; ++k)
        colour_number[k] = k;
    return 0;
}

void hxl_select_mode(int mode_number) { g_hxl.selected_mode = mode_number; }

int hxl_mode_info(int mode_number, hxl_mode_record* out)
{
    // For an unknown number only this field is set; the caller must have filled the rest, as
    // hxl_enable does by zeroing the record.
    out->mode_number = mode_number;
    if (mode_number < 0 || mode_number > 4)
        return 0;
    const mode_row& m = k_modes[mode_number];
    out->planes = m.planes;
    out->bits_per_plane = m.bits;
    out->width = m.width;
    out->height = m.height;
    return 0;
}

void hxl_enable(int on)
{
    // Only the value 1 switches on; other non-zero values switch off.
    if (on != 1) {
        hxl_set_mode(-1, -1, -1);
        return;
    }
    hxl_mode_record m{};
    hxl_mode_info(g_hxl.selected_mode, &m);
    hxl_set_mode(m.width, m.height, m.planes * m.bits_per_plane);
}

// Palette -------------------------------------------------------------------

int32_t hxl_get_palette(int index)
{
    int r, g, b;
    vga_get_palette(index, &r, &g, &b);
    // Packs red, green and blue from high to low: 255, 128, 0 gives 0xFF8000.
    return (r << 16) | (g << 8) | b;
}

void hxl_set_palette(int index, int32_t rgb)
{
    vga_set_palette(index, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Viewport ------------------------------------------------------------------

void hxl_set_viewport(int x1, int y1, int x2, int y2)
{
    // Origin and clip must change together, or shapes would be shifted against the area they may
    // touch. The corners are taken as they come, without a check of order or range.
    g_hxl.ox = x1;
    g_hxl.oy = y1;
    g_hxl.vx1 = x1;
    g_hxl.vy1 = y1;
    g_hxl.vx2 = x2;
    g_hxl.vy2 = y2;
    vga_set_clip(x1, y1, x2, y2);
}

void hxl_get_viewport(int* x1, int* y1, int* x2, int* y2)
{
    *x1 = g_hxl.vx1;
    *y1 = g_hxl.vy1;
    *x2 = g_hxl.vx2;
    *y2 = g_hxl.vy2;
}

// This is the distance between the edges, one less than the number of columns: 639 for the full
// screen.
int hxl_viewport_width() { return g_hxl.vx2 - g_hxl.vx1; }
int hxl_viewport_height() { return g_hxl.vy2 - g_hxl.vy1; }

// Drawing -------------------------------------------------------------------

void hxl_put_pixel(int x, int y, int32_t colour)
{
    vga_set_colour(colour);
    vga_put_pixel(x + g_hxl.ox, y + g_hxl.oy);
}

int hxl_get_pixel(int x, int y) { return vga_get_pixel(x + g_hxl.ox, y + g_hxl.oy); }

namespace {

// A line in absolute coordinates in the selected colour: a span when level,
// else a DDA along the major axis that stops before the second end point.
void line_abs(int x1, int y1, int x2, int y2)
{
    if (y1 == y2) {
        vga_hline(x1, x2, y1);
        return;
    }
    const int dx = x2 - x1, dy = y2 - y1;
    const int adx = std::abs(dx), ady = std::abs(dy);
    double xs, ys;
    int n;
    // Level lines have returned above, so ady is at least 1 in the else branch and neither
    // division can be by zero. From (0,0) to (4,2) the loop plots (0,0), (1,1), (2,1) and (3,2);
    // the end point is left out.
    if (ady < adx) {
        n = adx;
        xs = dx > 0 ? 1.0 : -1.0;
        ys = static_cast<double>(dy) / adx;
    } else {
        n = ady;
        ys = dy > 0 ? 1.0 : -1.0;
        xs = static_cast<double>(dx) / ady;
    }
    double x = x1, y = y1;
    for (int i = 0; i < n; ++i) {
        // floor, not truncation: a point left of or above the screen must
        // not be rounded onto its first column or row.
        plot(static_cast<int>(std::floor(x + 0.5)), static_cast<int>(std::floor(y + 0.5)));
        x += xs;
        y += ys;
    }
}

}  // namespace

void hxl_line(int x1, int y1, int x2, int y2)
{
    vga_set_colour(g_hxl.line_colour);
    line_abs(x1 + g_hxl.ox, y1 + g_hxl.oy, x2 + g_hxl.ox, y2 + g_hxl.oy);
}

void hxl_rect(int x1, int y1, int x2, int y2, int filled)
{
    vga_set_colour(g_hxl.line_colour);
    x1 += g_hxl.ox;
    x2 += g_hxl.ox;
    y1 += g_hxl.oy;
    y2 += g_hxl.oy;
    if (filled) {
        // The filled form uses the line colour too, not the fill colour.
        vga_box(x1, y1, x2, y2);
        return;
    }
    vga_hline(x1, x2, y1);
    // The sides stop one row before y2, and the bottom span then supplies both lower corners.
    line_abs(x1, y1, x1, y2);
    line_abs(x2, y1, x2, y2);
    vga_hline(x1, x2, y2);
}

void hxl_fill_rect(int x1, int y1, int x2, int y2)
{
    vga_set_colour(g_hxl.bg_colour);
    vga_box(x1 + g_hxl.ox, y1 + g_hxl.oy, x2 + g_hxl.ox, y2 + g_hxl.oy);
}

void hxl_clear_viewport()
{
    vga_set_colour(g_hxl.bg_colour);
    vga_box(g_hxl.ox, g_hxl.oy, g_hxl.ox + (g_hxl.vx2 - g_hxl.vx1), g_hxl.oy + (g_hxl.vy2 - g_hxl.vy1));
}

void hxl_circle(int x, int y, int radius, int filled)
{
    vga_set_colour(g_hxl.line_colour);
    x += g_hxl.ox;
    y += g_hxl.oy;
    if (radius <= 0) {
        plot(x, y);
        return;
    }
    // The added half lets the truncated values reach the full radius: for radius 10, 10.5 is cut
    // to 10.
    const double R = radius + 0.5;
    // Half the angle that one pixel takes at this radius, so no row or column is jumped over.
    const double step = 0.5 * std::atan2(1.0, static_cast<double>(radius));
    bool have_prev = false;
    int prev_row = 0, prev_adx = 0;
    int row_widest = -1;  // widest |dx| drawn on prev_row (filled)
    // Walks the left half from top to bottom; dx is zero or negative here, and each point is
    // mirrored with -dx.
    for (double t = k_pi / 2; t < 3 * k_pi / 2; t += step) {
        const int row = y - static_cast<int>(std::trunc(std::sin(t) * R));
        const int dx = static_cast<int>(std::trunc(std::cos(t) * R));
        const int adx = std::abs(dx);
        const bool same_row = have_prev && row == prev_row;
        if (!filled) {
            // The steps are shorter than a pixel, so the same point comes up repeatedly and is
            // skipped.
            if (!(same_row && adx == prev_adx)) {
                plot(x + dx, row);
                plot(x - dx, row);
            }
        } else if (!same_row) {
            vga_hline(x + dx, x - dx, row);
            row_widest = adx;
        } else if (adx > row_widest) {
            plot(x + dx, row);
            plot(x - dx, row);
            row_widest = adx;
        }
        have_prev = true;
        prev_row = row;
        prev_adx = adx;
    }
}

void hxl_arc_box(int x1, int y1, int x2, int y2, double start_deg, double end_deg)
{
    vga_set_colour(g_hxl.line_colour);
    const int cx = (x1 + x2) / 2 + g_hxl.ox;
    const int cy = (y1 + y2) / 2 + g_hxl.oy;
    // Half the shorter side, so the result is a circular arc even in an oblong box: 100 by 60
    // gives radius 30.
    const int r = std::min(std::abs(x2 - x1), std::abs(y2 - y1)) / 2;
    // With an infinite or NaN end angle the loop below would not reach its end.
    if (!std::isfinite(start_deg) || !std::isfinite(end_deg))
        return;
    // Adds whole turns until the end is not before the start: 350 to 10 becomes 350 to 370, an arc
    // of 20 degrees.
    if (start_deg > end_deg)
        end_deg += 360.0 * std::ceil((start_deg - end_deg) / 360.0);
    if (r <= 0) {
        plot(cx, cy);
        return;
    }
    const double R = r + 0.5;
    const double step = 0.75 * std::atan2(1.0, static_cast<double>(r));
    const double te = end_deg * k_pi / 180.0;
    double t = start_deg * k_pi / 180.0;
    // A value that no real point has, so the first point is drawn.
    int px = std::numeric_limits<int>::min(), py = 0;
    for (;;) {
        const int ax = cx + static_cast<int>(std::trunc(std::cos(t) * R));
        const int ay = cy - static_cast<int>(std::trunc(std::sin(t) * R));
        if (ax != px || ay != py) {
            plot(ax, ay);
            px = ax;
            py = ay;
        }
        if (t >= te)
            break;
        // The last step is cut to the end angle, so the end point itself is plotted before the
        // loop stops.
        t = std::min(t + step, te);
    }
}

// Colours -------------------------------------------------------------------

void hxl_set_color(int32_t colour)
{
    // Replaces the colour and keeps the write mode in the top byte. A word from hxl_get_color can
    // be passed back; its mode byte is ignored.
    g_hxl.line_colour = (g_hxl.line_colour & k_mode_byte) | (colour & k_low_24);
}

int32_t hxl_get_color() { return g_hxl.line_colour; }

void hxl_set_bg_color(int32_t colour)
{
    g_hxl.bg_colour = (g_hxl.bg_colour & k_mode_byte) | (colour & k_low_24);
}

int32_t hxl_get_bg_color() { return g_hxl.bg_colour; }

void hxl_set_fill(int32_t colour, int32_t style)
{
    g_hxl.fill_colour = (g_hxl.fill_colour & k_mode_byte) | (colour & k_low_24);
    g_hxl.fill_style = style;
}

void hxl_set_write_mode(int32_t mode)
{
    // An unknown mode counts as plain copying.
    if (mode != HXL_AND && mode != HXL_OR && mode != HXL_XOR)
        mode = HXL_COPY;
    g_hxl.write_mode = mode;
    // The mode constants are merged without a shift, so they must lie in the top byte. The
    // background colour is left out, so hxl_fill_rect and hxl_clear_viewport do not follow the
    // mode.
    g_hxl.line_colour = (g_hxl.line_colour & k_low_24) | mode;
    g_hxl.fill_colour = (g_hxl.fill_colour & k_low_24) | mode;
}

int32_t hxl_get_write_mode() { return g_hxl.write_mode; }

void hxl_get_line_style(int32_t* pattern, int32_t* thickness)
{
    if (pattern)
        *pattern = 0xFFFF;
    if (thickness)
        *thickness = 1;
}

void hxl_set_line_style(int32_t) {}

// State and regions -----------------------------------------------------------

void hxl_state_save(hxl_state* s)
{
    *s = {g_hxl.line_colour, g_hxl.bg_colour, g_hxl.fill_colour, g_hxl.fill_style,
          g_hxl.vx1,         g_hxl.vy1,       g_hxl.vx2,         g_hxl.vy2,
          g_hxl.write_mode};
}

void hxl_state_restore(const hxl_state* s)
{
    // The words are assigned directly because the setters would keep the current mode byte instead
    // of the saved one.
    g_hxl.line_colour = s->line_colour;
    g_hxl.bg_colour = s->bg_colour;
    g_hxl.fill_colour = s->fill_colour;
    g_hxl.fill_style = s->fill_style;
    g_hxl.write_mode = s->write_mode;
    // Goes through the setter so that the driver's clip follows the restored viewport.
    hxl_set_viewport(s->vx1, s->vy1, s->vx2, s->vy2);
}

namespace {
int g_region_fail_at = 0;  // the n-th allocation from now fails (0: none)
}  // namespace

void hxl_region_fail_at(int n)
{
    g_region_fail_at = n > 0 ? n : 0;
}

int hxl_region_alloc(hxl_region* region, int width, int height)
{
    // The old buffer goes first, so a failed call leaves the region without pixels though its size
    // is set. Saving and restoring then do nothing.
    region->pixels.reset();
    region->width = width;
    region->height = height;
    // With 2 set, the first call goes through and the second fails; the counter is then 0 and
    // later calls are normal.
    if (g_region_fail_at > 0 && --g_region_fail_at == 0)
        return HXL_NO_MEMORY;
    // Must come before the casts, which would turn a negative size into a huge one.
    if (width < 0 || height < 0)
        return HXL_NO_MEMORY;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (count > k_region_max_pixels)
        return HXL_NO_MEMORY;
    // An empty region still gets one element, so that its pointer is not null and it does not
    // count as a failure.
    region->pixels.reset(new (std::nothrow) int32_t[count == 0 ? 1 : count]());
    return region->pixels ? 0 : HXL_NO_MEMORY;
}

void hxl_region_free(hxl_region* region) { region->pixels.reset(); }

namespace {

// Runs fn(x, y, index) over the region with the viewport at the full screen,
// then puts the remembered viewport back.
template <typename Fn>
void region_walk(hxl_region* region, int x, int y, Fn fn)
{
    if (!region->pixels)
        return;  // a buffer that could not be allocated: nothing to do
    const int vx1 = g_hxl.vx1, vy1 = g_hxl.vy1, vx2 = g_hxl.vx2, vy2 = g_hxl.vy2;
    // The caller's viewport would shift and clip the copy; x and y are screen coordinates here.
    hxl_set_viewport(0, 0, 639, 479);
    // Pixels are stored row by row: column c of row r is at r * width + c.
    size_t i = 0;
    for (int r = 0; r < region->height; ++r)
        for (int c = 0; c < region->width; ++c)
            fn(x + c, y + r, i++);
    hxl_set_viewport(vx1, vy1, vx2, vy2);
}

}  // namespace

void hxl_region_save(hxl_region* region, int x, int y)
{
    int32_t* px = region->pixels.get();
    region_walk(region, x, y, [px](int ax, int ay, size_t i) { px[i] = vga_get_pixel(ax, ay); });
}

void hxl_region_restore(hxl_region* region, int x, int y)
{
    const int32_t* px = region->pixels.get();
    region_walk(region, x, y, [px](int ax, int ay, size_t i) {
        // Keeps the four bits of a 16-colour pixel and leaves the mode byte empty, so the current
        // write mode is not applied to the restored picture.
        vga_set_colour(px[i] & 0x0F);
        vga_put_pixel(ax, ay);
    });
}
