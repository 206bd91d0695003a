// varnbp_screen.cpp - the backplot screen: its passes, views, zoom, pan,
// range box and rotate box (graph_screen, varnscrn.h).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/link/dpram.h"
#include "control/link/setup_packets.h"
#include "control/setup/varndp.h"
#include "control/varn/statwin.h"
#include "control/varn/varnbp.h"
#include "control/varn/varnbp2.h"
#include "control/varn/varnrun.h"
#include "control/varn/varn.h"
#include "control/varn/varnscrn.h"
#include "pc/conio/conio.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/editor/editfld.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/text/text.h"

// Lets the operator view the tool path of a job: a first dry run measures the path, then each
// redraw is another dry run that draws it. The path runs from measured extents to a box, from the
// box to a scale, and from there to the draw pass. The view, scale, pan and range are shared
// globals, so a key handler changes them and then picks how much of that chain is redone. The box
// must be set before the scale is fitted, and the angles must be set up before anything is
// projected. The dialogs hand back the key that closed them, and the main loop may carry it out
// next.
double graph_box_min[5] = {}, graph_box_max[5] = {};
const char* const graph_softkey_names[9] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9"};

namespace {

constexpr int32_t SCREEN_GRAPH = 21;

// The screen's state machine: where the next turn of the loop starts.
enum { ST_VIEW = 0, ST_FIT = 1, ST_DRAW = 2, ST_KEY = 3 };

int32_t saturating_add(int32_t v, int32_t d)
{
    // The sum is formed in 64 bits and then clamped, so 2147483647 plus 1 stays 2147483647 instead
    // of overflowing.
    const int64_t r = static_cast<int64_t>(v) + d;
    return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

}  // namespace

// Takes the cutting extents when there are some, otherwise the extents of every point, so long
// rapids do not shrink the picture of the part. The context and tolerance are switched only for
// the work here and are put back before returning.
void graph_box_from_extents()
{
    // 1.
    const int saved_context = interp_context;
    const double saved_eps = geo_tolerance_eps;
    interp_context = 1;
    geo_tolerance_eps = cfg_general.machine_units == 21 ? 0.00254 : 0.0001;
    // 2.-4.
    const double* lo = graph_fit_valid ? graph_fit_min : graph_ext_min;
    const double* hi = graph_fit_valid ? graph_fit_max : graph_ext_max;
    for (int i = 0; i < 5; ++i) {
        graph_box_min[i] = lo[i];
        graph_box_max[i] = hi[i];
        graph_centre[i] = (hi[i] + lo[i]) / 2;
        // A flat axis gets a small width around its centre. With the 0.0001 tolerance, an axis
        // spanning 1.0000 to 1.0001 is below the 0.0002 limit and becomes 0.99905 to 1.00105.
        if (!(hi[i] - lo[i] > 2 * geo_tolerance_eps)) {
            graph_box_min[i] = graph_centre[i] - 0.001;
            graph_box_max[i] = graph_centre[i] + 0.001;
        }
    }
    geo_tolerance_eps = saved_eps;
    interp_context = saved_context;
}

// Finds the scale by trial: it projects the box at a fixed scale of 100000, measures how far the
// corners reach, and multiplies that scale by the ratio of available to measured size. It
// overwrites graph_scale, so any zoom is lost.
void graph_fit_scale()
{
    graph_scale = 100000;
    double big_x = 0, big_y = 0;
    // Each of the low three bits of c picks the low or high limit of one axis. For c = 5, X and Z
    // are at their maximum and Y is at its minimum; the last two axes stay at their minimum.
    for (int c = 0; c < 8; ++c) {
        double p[5];
        for (int i = 0; i < 5; ++i)
            p[i] = graph_box_min[i];
        for (int i = 0; i < 3; ++i)
            if (c & (1 << i))
                p[i] = graph_box_max[i];
        double out[2];
        graph_project(p, out);
        big_x = std::max(big_x, out[0]);
        big_y = std::max(big_y, out[1]);
    }
    // The 5 pixels taken off leave a margin. With a width of 605, half_w is 300; a corner
    // projected to 30300 lies 30000 from the middle, so sx is 0.01 and the final scale is 1000.
    const double half_w = (graph_width - 5) / 2.0, half_h = (graph_height - 5) / 2.0;
    const double sx = half_w / (big_x - half_w);
    const double sy = half_h / (big_y - half_h);
    // The smaller ratio wins so that both directions fit in the window.
    double s = std::min(sx, sy);
    // A path seen edge-on can reach no further than the middle in one direction, which makes that
    // ratio infinite or negative. The other direction then decides alone, and if neither is usable
    // the factor 1e-5 gives a scale of 1.
    if (!(s > 0) || !std::isfinite(s))
        s = std::isfinite(sx) && sx > 0 ? sx : (std::isfinite(sy) && sy > 0 ? sy : 1e-5);
    graph_scale = 100000 * s;
}

// The order of the labels is the order F1 to F9 and has to match the key switch in graph_screen.
// F2 is the only label that depends on the view, because in view 6 it opens the rotate box instead
// of changing the view.
void graph_softkeys(int view)
{
    fkey_clear();
    const char* keys[9] = {"@D2_D3_BUTTON",   view == 6 ? "@ROTATE_BUTTON" : "@VIEW_LABEL",
                           "@SET_RANGE_BUTTON", "@PART_TIME_EST_BUTTON",
                           "@REDRAW_BUTTON",  "@PAN_BUTTON",
                           "@ZOOM_IN_BUTTON", "@ZOOM_OUT_BUTTON",
                           "@ZOOM_ALL_BUTTON"};
    const char* labels[9];
    for (int i = 0; i < 9; ++i)
        labels[i] = tmsg(keys[i]);
    fkey_set_labels(labels, graph_softkey_names, 9);
}

// Draws the three axes for the given angles, either in the corner of the graph (where non-zero) or
// in the rotate box. With clear set it only fills the area and ignores the angles. Each way out
// restores the drawing state and leaves graph_area as the viewport, which callers rely on.
void graph_axis_cross(int elevation, int rotation, int clear, int erase, int where)
{
    const gr_drawing_state saved = gr_drawing_save();
    const view_rect& box = where ? graph_tripod_area : rotate_box_area;
    const int32_t bg = where ? normal_bg_colour : clr_box_bg;
    gr_set_viewport(&box);
    // 1.
    if (clear) {
        hxl_set_bg_color(bg);
        hxl_clear_viewport();
        gr_drawing_restore(saved);
        gr_set_viewport(&graph_area);
        return;
    }
    // 2.
    const int32_t saved_rot = graph_rotation, saved_elev = graph_elevation;
    // The angles are lent to the globals because the axis directions below are read from
    // graph_cos_rot and its companions. The view setup must therefore run once after this change
    // and again after the old angles return, or the path would be drawn with the cross's angles.
    graph_rotation = rotation;
    graph_elevation = elevation;
    graph_view_setup(-1);
    text_scheme_select(where ? 6 : 0);
    int32_t fg = where ? graph_text_colour : clr_box_text;
    if (erase)
        fg = bg;
    text_set_colors(fg, erase ? bg : bg);
    text_set_justify(0, 0);
    hxl_set_color(fg);
    // 3.
    const int t = text_height();
    // One text height is kept free on every side for the axis letters. With a box 100 wide and t =
    // 10, left is 11, right is 89, the centre is 50 and R is 39; the X letter then goes 45 from
    // the centre, at 95.
    const int w = box.x2 - box.x1, h = box.y2 - box.y1;
    const int left = t + 1, top = t + 1, right = w - t - 1, bottom = h - t - 1;
    const int r = (left + right) / 2, s = (top + bottom) / 2;
    const double R = right - r, U = s - top, D = bottom - s;
    // 4.
    auto axis = [&](double dx, double dy, double len, double label_len, const char* name) {
        // Both ends are measured from the centre in opposite directions, so each axis is a full
        // line through the middle, and only its positive end carries the letter.
        const int x1 = static_cast<int>(std::lround(r + dx * len)), y1 = static_cast<int>(std::lround(s + dy * len));
        const int x2 = static_cast<int>(std::lround(r - dx * len)), y2 = static_cast<int>(std::lround(s - dy * len));
        gr_line(x2, y2, x1, y1);
        text_draw(name, static_cast<int>(std::lround(r + dx * label_len)),
                  static_cast<int>(std::lround(s + dy * label_len)));
    };
    // With the rotation's cosine at 1 and its sine at 0, X is horizontal. Screen y grows
    // downwards, so the minus sign makes Y point up. Z shrinks to a point when the elevation's
    // sine is 0.
    axis(graph_cos_rot, -graph_sin_rot * graph_cos_elev, R, R + 1 + t / 2.0, "X");
    axis(-graph_sin_rot, -graph_cos_elev * graph_cos_rot, U, U + 1 + t / 2.0, "Y");
    axis(0, graph_sin_elev, D, D + 1 + t / 2.0, "Z");
    // 5.
    graph_rotation = saved_rot;
    graph_elevation = saved_elev;
    graph_view_setup(-1);
    gr_drawing_restore(saved);
    gr_apply_scheme_style();
    gr_set_viewport(&graph_area);
}

// Turns the view with the arrow keys until Enter, Esc or F1 to F9 closes the box. Esc and F6 put
// the old angles back; the other keys keep the new ones. Esc returns 0, so the caller has nothing
// further to carry out.
int graph_rotate_dialog()
{
    // 1.
    const int32_t rot = graph_rotation, elev = graph_elevation;
    hxl_region region;
    const view_rect& box = rotate_box_area;
    // If no memory is available for the covered pixels, the bell sounds and the dialog still runs,
    // but the area beneath is not put back on closing.
    const bool saved = hxl_region_alloc(&region, box.x2 - box.x1 + 1, box.y2 - box.y1 + 1) == 0;
    if (saved)
        hxl_region_save(&region, box.x1, box.y1);
    else
        con_bell();
    graph_axis_cross(0, 0, 1, 0, 0);
    // 2.
    int32_t key = 0;
    for (;;) {
        graph_axis_cross(graph_elevation, graph_rotation, 0, 0, 0);
        key = get_key();
        // The cross is erased by drawing it again in the background colour, so this has to happen
        // before the key changes the angles.
        graph_axis_cross(graph_elevation, graph_rotation, 0, 1, 0);
        if (key == KEY_UP)
            graph_elevation -= 5;
        else if (key == KEY_DOWN)
            graph_elevation += 5;
        else if (key == KEY_RIGHT)
            graph_rotation -= 5;
        else if (key == KEY_LEFT)
            graph_rotation += 5;
        // Keeps the angles within one turn in either direction: 355 plus 5 becomes 0, and so does
        // -355 minus 5.
        if (std::abs(graph_elevation) >= 360)
            graph_elevation %= 360;
        if (std::abs(graph_rotation) >= 360)
            graph_rotation %= 360;
        if (key == KEY_ENTER || key == KEY_ESC || (key >= KEY_F1 && key <= KEY_F9))
            break;
    }
    // 3.
    graph_axis_cross(0, 0, 1, 0, 0);
    if (saved) {
        hxl_region_restore(&region, box.x1, box.y1);
        hxl_region_free(&region);
    }
    // 4.
    if (key == KEY_ESC || key == KEY_F6) {
        graph_rotation = rot;
        graph_elevation = elev;
        graph_view_setup(-1);
        return key == KEY_ESC ? 0 : key;
    }
    graph_view_setup(-1);
    return key;
}

namespace {

// The range box's fields: the text of a value as the box shows it.
void range_field_text(int32_t value, bool start, int width, char* out, size_t size)
{
    // The two open-ended values are shown as blanks, so the operator never sees -1 or 2147483647.
    // The padding fills the whole field.
    if ((start && value == GRAPH_RANGE_FROM_START) || (!start && value == GRAPH_RANGE_TO_END)) {
        std::snprintf(out, size, "%*s", width, "");
        return;
    }
    // The letter takes one column of the width: N number 120 in a field of 11 becomes "N120" and
    // seven blanks. In the conversational graph the dialog draws the N beside the field, so it is
    // left out here.
    const bool n = graph_range_kind == 2 && !graph_tsl_mode;
    std::snprintf(out, size, "%s%-*ld", n ? "N" : "", n ? width - 1 : width, static_cast<long>(value));
}

bool starts_with_n(const char* t) { return t[0] == 'N' || t[0] == 'n'; }

// The number of a field's text after an 'N', made positive, saturated at
// 2147483647; digit: a digit was typed.
int32_t range_field_value(const char* t, bool* digit)
{
    const char* p = t;
    while (*p == ' ')
        ++p;
    if (*p == 'N' || *p == 'n')
        ++p;
    while (*p == ' ' || *p == '+' || *p == '-')
        ++p;
    int64_t v = 0;
    *digit = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        *digit = true;
        // Clamping after each digit keeps the 64-bit value small enough that a long entry cannot
        // overflow. "N-25" gives 25, and reading stops at the first character that is not a digit.
        v = std::min<int64_t>(v * 10 + (*p - '0'), INT32_MAX);
    }
    return static_cast<int32_t>(v);
}

}  // namespace

// Edits copies of the range and stores them only when the entry is accepted, so Esc leaves the old
// range in force. Returns 1 when the caller has to redraw with the new range, otherwise 0.
int graph_range_dialog()
{
    const bool tsl = graph_tsl_mode != 0;
    const char* mask = tsl ? "####" : "!##########";
    const int width = static_cast<int>(std::strlen(mask));
    const char* prompts[2] = {tmsg(tsl ? "@BP_RANGE_START_BLOCK_PROMPT" : "@BP_RANGE_START_PROMPT"),
                              tmsg(tsl ? "@BP_RANGE_END_BLOCK_PROMPT" : "@BP_RANGE_END_PROMPT")};
    text_scheme_select(0);
    const int prompt_w = std::max(text_width(prompts[0]), text_width(prompts[1]));
    const int n_w = tsl ? text_width("N") : 0;
    const int line_h = text_height() + 2;
    const int field_w = width * text_char_width_in(1, '0');
    const int field_x = 10 + prompt_w + 10 + n_w;
    const char* lines[3] = {tmsg("@SET_GRAPH_RANGE_TITLE"), " ", " "};
    const int extra = field_x + field_w + 10;
    char text[2][16];
    range_field_text(graph_range_start, true, width, text[0], sizeof text[0]);
    range_field_text(graph_range_end, false, width, text[1], sizeof text[1]);
    int32_t kind = graph_range_kind ? graph_range_kind : 1;
    int32_t start = graph_range_start, end = graph_range_end;
    fkey_std_set(2);
    int field = 0;
    int result = 0;
    for (;;) {
        msg_box_lines(lines, 3, extra);
        text_scheme_select(0);
        text_set_colors(clr_box_text, clr_box_bg);
        text_set_justify(-1, -1);
        for (int i = 0; i < 2; ++i) {
            text_draw(prompts[i], 10, 10 + line_h * (i + 1));
            if (tsl)
                text_draw("N", 10 + prompt_w + 10, 10 + line_h * (i + 1));
        }
        text_scheme_select(1);
        for (int i = 0; i < 2; ++i)
            if (i != field)
                text_draw(text[i], field_x, 10 + line_h * (i + 1));
        const key_code key = edit_field(text[field], mask, field_x, 10 + line_h * (field + 1));
        // 3.
        char* mine = text[field];
        const char* other = text[1 - field];
        // The field just edited decides between line numbers and N numbers; a blank one follows
        // the other field. "N100" followed by a blank end is a range of N numbers.
        if (tsl)
            kind = 2;
        else if (starts_with_n(mine) || ((mine[0] == 0 || mine[0] == ' ') && starts_with_n(other)))
            kind = 2;
        else
            kind = 1;
        bool digit = false;
        int32_t v = range_field_value(mine, &digit);
        // No digits means an open end, and in the conversational graph a typed 0 does too.
        // Otherwise a 0 as the first line becomes 1, and the field text is rewritten to match.
        if ((v == 0 && !digit) || (tsl && v == 0))
            v = field == 0 ? GRAPH_RANGE_FROM_START : GRAPH_RANGE_TO_END;
        else if (v == 0 && kind == 1 && field == 0) {
            v = 1;
            std::snprintf(mine, sizeof text[0], "%-*d", width, 1);
        }
        (field == 0 ? start : end) = v;
        // 4.
        if (key == KEY_ESC) {
            result = 0;
            break;
        }
        if (key == KEY_UP || key == KEY_DOWN) {
            field = 1 - field;
            continue;
        }
        if (key == KEY_ENTER && field == 0) {
            field = 1;
            continue;
        }
        if (key != KEY_ENTER && key != KEY_F10)
            continue;
        // The open-ended values are excluded by name because neither -1 nor 2147483647 is a
        // multiple of 10.
        if (tsl && ((start != GRAPH_RANGE_FROM_START && start % 10 != 0) ||
                    (end != GRAPH_RANGE_TO_END && end % 10 != 0))) {
            msg_box_timed(tmsg("@BP_RANGE_MULTIPLE_10_ERR"), 2000);
            continue;
        }
        // N numbers in a program need not rise, so an end below the start is refused only for
        // lines and conversational blocks. The open-ended values pass without special handling,
        // since -1 is below and 2147483647 above any entry.
        if ((tsl || kind == 1) && end < start) {
            msg_box_timed(tmsg("@BP_RANGE_START_EXCEEDS_END_ERR"), 2000);
            continue;
        }
        // 5.
        if (start == GRAPH_RANGE_FROM_START && end == GRAPH_RANGE_TO_END) {
            graph_range_kind = 0;
        } else {
            graph_range_kind = kind;
        }
        graph_range_start = start;
        graph_range_end = end;
        result = 1;
        break;
    }
    // The box had its own set of function keys, so the screen's labels are put back on both ways
    // out.
    msg_box_lines(nullptr, 0, 0);
    graph_softkeys(graph_view);
    return result;
}

namespace {

// One pan with the cross-hair; the next state and the key it leaves.
int pan(int32_t* pending, int* again)
{
    // Enter redraws, and F6 redraws and then starts another pan. Any other key is handed on as the
    // next key without a redraw.
    const int k = dp_crosshair();
    *again = 0;
    if (k == KEY_ENTER)
        return ST_DRAW;
    if (k == KEY_F6) {
        *again = KEY_F6;
        return ST_DRAW;
    }
    *pending = k;
    return ST_KEY;
}

int shifted_digit_percent(int32_t key)
{
    static const char shifted[] = "!@#$%^&*()";
    // The position in the string gives the percentage: '!' is 110 and ')' is 200. Key 0 must be
    // kept out, because strchr would find the string's terminator and report a match.
    const char* p = key > 0 && key < 128 ? std::strchr(shifted, static_cast<int>(key)) : nullptr;
    return p ? 110 + 10 * static_cast<int>(p - shifted) : -1;
}

}  // namespace

void graph_screen(int quiet, int search, int view)
{
    // 1.
    int32_t pending = 0;
    dp_cursor.active = 0;
    screen_id = SCREEN_GRAPH;
    // 2.
    dro_update(0);
    status_window_draw(0);
    op_message(0, "");
    // The whole panel, not only the status line: the rulers and the graph
    // cover the rest of the screen before, but not the strip right of the
    // graph, where the message area's frame would stay.
    gr_set_viewport(&graph_panel_area);
    gr_clear_viewport();
    kbjog_indicator(2);
    // 3.
    graph_softkeys(view);
    graph_screen_active = 1;
    graph_size_from_area();
    graph_view = view;
    // 4.-6.
    graph_pass_setup();
    // Each visit starts with no time estimate and the full program; F4 and F3 change these later.
    graph_time_on = 0;
    graph_range_kind = 0;
    graph_range_start = GRAPH_RANGE_FROM_START;
    graph_range_end = GRAPH_RANGE_TO_END;
    graph_show_rapids = 1;
    graph_stop_key = 0;
    // 7.
    gr_set_viewport(&graph_area);
    graph_dry_run(1, search);
    // Esc during the extents pass skips the drawing. The loop then picks the same key up from
    // graph_stop_key and leaves.
    int state = graph_stop_key == KEY_ESC ? ST_KEY : ST_VIEW;
    int32_t again = 0;  // a key carried out after the redraw (F2, F6)
    for (;;) {
        // The states are ordered by how much they redo, and each one runs on into those after it.
        // ST_VIEW starts with the angles, ST_FIT with the box and scale, ST_DRAW keeps scale and
        // pan, and ST_KEY draws nothing.
        if (state <= ST_VIEW) {
            graph_msg_latch = quiet;
            graph_warn_latch = 0;
            graph_view_setup(graph_view);
        }
        if (state <= ST_FIT) {
            graph_box_from_extents();
            graph_pan[0] = graph_pan[1] = 0;
            graph_fit_scale();
        }
        if (state <= ST_DRAW) {
            gr_set_viewport(&graph_area);
            hxl_set_bg_color(graph_bg_colour);
            hxl_clear_viewport();
            text_set_colors(graph_text_colour, normal_bg_colour);
            graph_rulers(2);
            if (graph_view == 6)
                graph_axis_cross(graph_elevation, graph_rotation, 0, 0, 1);
            graph_status_line(2);
            graph_dry_run(2, search);
            graph_status_line(4);
            graph_rulers(4);
            // A repeat of the rotate box or pan has to wait until the new picture is up, so it
            // becomes the pending key only after the draw pass.
            if (again) {
                pending = again;
                again = 0;
            }
        }
        state = ST_KEY;
        // 3.: the key.
        int32_t key = 0;
        // A key handed on by a dialog comes first, then the key that stopped the draw pass, and
        // only then is the keyboard read. This way a key pressed to interrupt a drawing also takes
        // effect.
        if (pending) {
            key = pending;
            pending = 0;
        } else if (graph_stop_key) {
            key = graph_stop_key;
            graph_stop_key = 0;
        } else {
            key = get_key();
        }
        if (key >= KEY_ALT_1 && key <= KEY_ALT_EQUALS)
            key = 0;
        // hot_key gets the key by address and may change it, so Esc and the switch are tested on
        // the value it leaves.
        hot_key(&key, 29);
        if (key == KEY_ESC)
            break;
        const bool line_range = graph_range_kind == 1;
        const int shifted = shifted_digit_percent(key);
        switch (key) {
        case 0: break;
        case KEY_F1:
            graph_view = graph_view == 6 ? 0 : 6;
            graph_softkeys(graph_view);
            state = ST_VIEW;
            break;
        case KEY_F2:
            if (graph_view == 6) {
                const int k = graph_rotate_dialog();
                graph_axis_cross(graph_elevation, graph_rotation, 0, 0, 1);
                if (k == KEY_ENTER) {
                    state = ST_DRAW;
                } else if (k == KEY_F2) {
                    // F2 inside the box shows the path at the new angles and then opens the box
                    // again.
                    state = ST_DRAW;
                    again = KEY_F2;
                } else {
                    pending = k;
                }
            } else {
                // The fixed views go round as 0, 3, 1 and back to 0. View 6 is reached and left
                // with F1.
                graph_view = graph_view == 0 ? 3 : graph_view == 3 ? 1 : 0;
                graph_softkeys(graph_view);
                state = ST_VIEW;
            }
            break;
        case KEY_F3:
            if (graph_range_dialog())
                state = ST_DRAW;
            break;
        case '-':
            if (line_range) {
                if (graph_range_start > 1) {
                    --graph_range_start;
                    if (graph_range_end != GRAPH_RANGE_TO_END)
                        --graph_range_end;
                }
                state = ST_DRAW;
            }
            break;
        case '+':
            if (line_range) {
                if (graph_range_start < GRAPH_RANGE_TO_END)
                    graph_range_start = saturating_add(graph_range_start, 1);
                // An open end stays open; adding 1 to 2147483647 would overflow.
                if (graph_range_end != GRAPH_RANGE_TO_END)
                    ++graph_range_end;
                state = ST_DRAW;
            }
            break;
        case '<':
            if (line_range) {
                // The end cannot drop below the start, so at least one line remains in the range.
                if (graph_range_end > graph_range_start)
                    --graph_range_end;
                state = ST_DRAW;
            }
            break;
        case '>':
            if (line_range) {
                if (graph_range_end != GRAPH_RANGE_TO_END)
                    ++graph_range_end;
                state = ST_DRAW;
            }
            break;
        case KEY_F4:
            graph_time_on = !graph_time_on;
            state = ST_DRAW;
            break;
        case KEY_F5: state = ST_DRAW; break;
        case KEY_F6:
        case KEY_UP:
        case KEY_LEFT:
        case KEY_RIGHT:
        case KEY_DOWN: {
            int a = 0;
            state = pan(&pending, &a);
            again = a;
            break;
        }
        case KEY_F7:
            // The limits here and in F8 keep repeated zooming within a usable number range. F9
            // returns to the fitted scale and clears the pan.
            if (graph_scale < 1e10)
                graph_scale *= 1.2;
            state = ST_DRAW;
            break;
        case KEY_F8:
            if (graph_scale > 1e-8)
                graph_scale /= 1.2;
            state = ST_DRAW;
            break;
        case KEY_F9: state = ST_FIT; break;
        case ' ': feed_hold_toggle(); break;
        default:
            // Digits set the feed override in tens: 5 gives 50 percent and 0 gives 100. Shifted
            // digits continue from 110 to 200. The state stays at ST_KEY, so the picture is not
            // redrawn.
            if (key >= '0' && key <= '9')
                feed_override_set(key == '0' ? 100 : (key - '0') * 10);
            else if (shifted > 0)
                feed_override_set(shifted);
            else
                msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300);
            break;
        }
    }
    // Leaving.
    cycle_start_flags[0] = 0;
    gr_set_viewport(&status_line_area);
    gr_clear_viewport();
    op_message(10, "");
}
