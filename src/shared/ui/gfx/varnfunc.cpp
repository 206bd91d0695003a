// varnfunc.cpp - the softkey bar.
#include "shared/ui/gfx/varnfunc.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "shared/ui/gfx/gfx.h"
#include "shared/ui/text/text.h"
#include "shared/ui/text/text_links.h"

// Draws the softkey bar at the bottom of the screen and keeps the button texts in fkey_labels. The
// functions that set labels match key names to button numbers and pass them to fkey_draw_button,
// which stores the text, paints the button and gives back the caller's viewport and text scheme.
// fkey_clear empties both the table and the bar. Positions come from softkey_rect and the console
// screen size, so the screen layout must be computed first.
char fkey_labels[FKEY_COUNT][FKEY_LABEL_MAX + 1];

// Positions matter: button n is named by entry n - 1, while fkey_std_set starts at entry 10 and
// fkey_esc_exit uses entry 12.
const char* const softkey_names[13] = {"F1", "F2", "F3", "F4",  "F5",  "F6", "F7",
                                       "F8", "F9", "F10", "F10", "ESC", "ESC"};

namespace {

// Rows of the rounded outline's corners: how far the outline stands in from
// the side, from the top row down and from the bottom row up.
const int top_inset[] = {3, 1, 0, 0};
const int bottom_inset[] = {7, 4, 2, 1, 1, 0, 0, 0};
constexpr int TOP_ROWS = sizeof top_inset / sizeof top_inset[0];
constexpr int BOTTOM_ROWS = sizeof bottom_inset / sizeof bottom_inset[0];

int bar_width()
{
    return softkey_rect.x2 - softkey_rect.x1 + 1;
}

int bar_height()
{
    return softkey_rect.y2 - softkey_rect.y1 + 1;
}

// The number of bytes of a label that fit the table, cut on a character
// boundary.
size_t label_cut(const char* label)
{
    size_t n = strlen(label);
    if (n <= FKEY_LABEL_MAX)
        return n;
    const char* p = label;
    size_t keep = 0;
    // Steps over whole characters and keeps the last end that fits, so a two-byte character
    // starting one byte before the limit is dropped entirely.
    while (*p) {
        const char* q = p;
        utf8_decode(&q);
        if (static_cast<size_t>(q - label) > FKEY_LABEL_MAX)
            break;
        p = q;
        keep = static_cast<size_t>(p - label);
    }
    return keep;
}

// A negative right selects the whole bar. Otherwise only the right edge moves, so x coordinates
// stay relative to the bar.
void set_bar_viewport(int right)
{
    view_rect v = softkey_rect;
    if (right >= 0)
        v.x2 = softkey_rect.x1 + right;
    gr_set_viewport(&v);
}

void fill(int x1, int y1, int x2, int y2, int32_t colour)
{
    // gr_fill_rect paints in the background colour, so that colour is swapped for the fill and
    // then put back.
    int32_t fg, bg;
    text_get_colors(&fg, &bg);
    hxl_set_bg_color(colour);
    gr_fill_rect(x1, y1, x2, y2);
    hxl_set_bg_color(bg);
}

// Inset of the rounded outline at row y of the inner rectangle iy1..iy2.
int inset_at(int y, int iy1, int iy2)
{
    // For a bar 45 rows high the inner rows are 1 to 43: row 1 gives 3, row 2 gives 1, row 43
    // gives 7 and row 20 gives 0.
    if (y - iy1 < TOP_ROWS)
        return top_inset[y - iy1];
    if (iy2 - y < BOTTOM_ROWS)
        return bottom_inset[iy2 - y];
    return 0;
}

void rounded_outline(int x1, int x2, int h, int32_t colour, bool paint_outside)
{
    const int ix1 = x1 + 1, ix2 = x2 - 1, iy1 = 1, iy2 = h - 2;
    // The caller has filled the whole button, so the border and the corners outside the curve are
    // painted back to the screen background.
    if (paint_outside) {
        fill(x1, 0, x2, 0, clr_screen_bg);
        fill(x1, h - 1, x2, h - 1, clr_screen_bg);
        for (int y = iy1; y <= iy2; ++y) {
            int in = inset_at(y, iy1, iy2);
            fill(x1, y, ix1 + in - 1, y, clr_screen_bg);
            fill(ix2 - in + 1, y, x2, y, clr_screen_bg);
        }
    }
    for (int y = iy1; y <= iy2; ++y) {
        int in = inset_at(y, iy1, iy2);
        int reach = in;  // the outline runs on to the row nearer the edge
        // The end rows are drawn as full lines and skipped, which also keeps the look at row y - 1
        // or y + 1 below inside the inset tables.
        if (y == iy1 || y == iy2) {
            for (int x = ix1 + in; x <= ix2 - in; ++x)
                gr_put_pixel(x, y, colour);
            continue;
        }
        if (y - iy1 < TOP_ROWS)
            reach = std::max(in, inset_at(y - 1, iy1, iy2) - 1);
        else if (iy2 - y < BOTTOM_ROWS)
            reach = std::max(in, inset_at(y + 1, iy1, iy2) - 1);
        // The extra pixels close the gap to the next row's inset: one row above the bottom the
        // inset is 4 and the bottom row's is 7, so 4, 5 and 6 are drawn.
        for (int x = in; x <= reach; ++x) {
            gr_put_pixel(ix1 + x, y, colour);
            gr_put_pixel(ix2 - x, y, colour);
        }
    }
}

// A neighbour counts as drawn when the pixel half a button into it on the
// top row is not the screen background.
bool button_drawn(int n)
{
    if (n < 1 || n > FKEY_COUNT)
        return false;
    int x1, x2;
    fkey_button_span(n, &x1, &x2);
    fkey_layout l = fkey_layout_current();
    // The pixel is read relative to the viewport, so the whole bar must be the viewport when this
    // is called.
    return (gr_get_pixel(x1 + l.width / 2, 0) & 15) != (clr_screen_bg & 15);
}

void draw_label_line(const char* line, int x1, int x2, int y)
{
    int tw = text_width(line);
    int bw = x2 - x1 + 1;
    int x = tw > bw ? x1 : x1 + (bw - tw) / 2;
    text_draw(line, x, y);
}

}  // namespace

fkey_layout fkey_layout_current()
{
    int W = bar_width();
    switch (text_console_screen_size()) {
    case 1:
        return {W / 10, 0, 0, 0};
    case 2: {
        // With a bar 640 wide, w is 64 * 29 / 32 = 58, and the row of buttons starts at 30 to
        // centre it.
        int w = (W / 10) * 29 / 32;
        return {w, (W - 10 * w + 1) / 2, 0, 0};
    }
    default:
        return {W / 10, 0, 9, 1};
    }
}

void fkey_button_span(int n, int* x1, int* x2)
{
    // Neighbours share a column: at width 64 and no left margin, button 1 spans 0 to 64 and button
    // 2 starts at 64. The last button ends one column earlier to stay inside the bar.
    fkey_layout l = fkey_layout_current();
    *x1 = (n - 1) * l.width + l.left;
    *x2 = *x1 + l.width - (n == FKEY_COUNT ? 1 : 0);
}

// A null label erases the button and its stored text; a number out of range does nothing.
void fkey_draw_button(int n, const char* label, int32_t text_colour, int32_t bg_colour,
                      int32_t name_colour)
{
    if (n < 1 || n > FKEY_COUNT)
        return;
    view_rect saved_view;
    gr_get_viewport(&saved_view);
    int saved_scheme = text_scheme_current();
    set_bar_viewport(-1);
    text_scheme_select(0);
    int hj, vj;
    text_get_justify(&hj, &vj);

    int x1, x2;
    fkey_button_span(n, &x1, &x2);
    const int h = bar_height();
    fkey_layout l = fkey_layout_current();

    if (!label) {
        fkey_labels[n - 1][0] = 0;
        // The edge columns are shared, so a side next to a drawn button is left alone to keep that
        // neighbour's frame whole.
        int ex1 = x1, ex2 = x2;
        if (n >= 2 && button_drawn(n - 1))
            ++ex1;
        if (n <= FKEY_COUNT - 1 && button_drawn(n + 1))
            --ex2;
        fill(ex1, 0, ex2, h - 1, clr_screen_bg);
    } else {
        size_t keep = label_cut(label);
        memcpy(fkey_labels[n - 1], label, keep);
        fkey_labels[n - 1][keep] = 0;
        const char* text = fkey_labels[n - 1];

        fill(x1, 0, x2, h - 1, bg_colour);
        if (l.rounded) {
            rounded_outline(x1, x2, h, text_colour, (bg_colour & 15) != (clr_screen_bg & 15));
        } else {
            int32_t fg, bg;
            text_get_colors(&fg, &bg);
            hxl_set_color(text_colour);
            gr_rect(x1, 0, x2, h - 1, 0);
            hxl_set_color(fg);
        }

        // Ending the viewport at the button's right edge bounds a label too wide for it, while x1
        // and x2 stay valid.
        set_bar_viewport(x2);
        if (l.rounded) {
            text_scheme_select(6);
            text_set_colors(name_colour, bg_colour);
            text_set_justify(-1, -1);
            const char* name = softkey_names[n - 1];
            text_draw(name, (x1 + x2) / 2 - text_width(name) / 2, h - 10);
            text_scheme_select(0);
        }
        text_set_colors(text_colour, bg_colour);
        text_set_justify(-1, -1);
        // Text before the first backslash is not drawn: A\B\C shows B above C, A\B shows only B,
        // and a label without a backslash is shown whole.
        std::string first = text, second;
        bool two = false;
        const char* bs = strchr(text, '\\');
        if (bs) {
            first = bs + 1;
            size_t k = first.find('\\');
            if (k != std::string::npos) {
                second = first.substr(k + 1);
                first.resize(k);
                two = true;
            }
        }
        // With h 45, no name row and text 10 high, mid is 22: two lines start at rows 13 and 23, a
        // single one at 18.
        int mid = (h - l.name_row) / 2;
        int th = text_height();
        if (two) {
            draw_label_line(first.c_str(), x1, x2, mid - th + 1);
            draw_label_line(second.c_str(), x1, x2, mid + 1);
        } else {
            draw_label_line(first.c_str(), x1, x2, mid - th / 2 + 1);
        }
    }

    // hj and vj were read with scheme 0 selected, so they are put back before the caller's scheme
    // is selected again.
    text_set_justify(hj, vj);
    text_scheme_select(saved_scheme);
    gr_set_viewport(&saved_view);
}

int fkey_set_labels(const char* const* labels, const char* const* names, int count, int)
{
    for (int i = 0; i < count; ++i) {
        // A missing or empty label leaves its button unchanged; it does not erase it. The returned
        // count includes skipped entries.
        if (!labels || !names || !labels[i] || !names[i] || !labels[i][0])
            continue;
        for (int n = 1; n <= FKEY_COUNT; ++n)
            if (strcmp(names[i], softkey_names[n - 1]) == 0) {
                fkey_draw_button(n, labels[i], clr_text, clr_screen_bg, clr_bright_text);
                break;
            }
    }
    return count;
}

void fkey_clear()
{
    for (auto& l : fkey_labels)
        l[0] = 0;
    // The bar is still the viewport on return, so a caller that needs its own must set it again,
    // as gr_clear_viewport does.
    set_bar_viewport(-1);
    int32_t fg, bg;
    text_get_colors(&fg, &bg);
    hxl_set_bg_color(clr_screen_bg);
    hxl_clear_viewport();
    hxl_set_bg_color(bg);
}

void fkey_std_set(int set)
{
    static const char* const keys[3] = {"@ACCEPT_BUTTON", "@SAVE_BUTTON", "@SET_BUTTON"};
    // An unknown set falls back to the accept label.
    if (set < 0 || set > 2)
        set = 0;
    fkey_clear();
    const char* labels[2] = {text_msg(keys[set]), text_msg("@CANCEL")};
    fkey_set_labels(labels, &softkey_names[10], 2);
}

void fkey_esc_exit()
{
    fkey_clear();
    const char* labels[1] = {text_msg("@ESC_EXIT_BUTTON")};
    fkey_set_labels(labels, &softkey_names[12], 1);
}

void fkey_reset()
{
    // Only the stored texts are emptied; nothing is drawn.
    for (auto& l : fkey_labels)
        l[0] = 0;
}
