// varndro.cpp - the position read-out: request handling, the two layouts, the
// value texts, the character-by-character refresh, the small read-out and the
// drive-load bars.
#include "control/varn/varndro.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/link/bgserv.h"
#include "control/link/dpram.h"
#include "control/motion/varnlead.h"
#include "control/run/cardstat.h"
#include "control/varn/varncfg.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnunit.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/text/text.h"

// Shows the axis values in a large read-out and the counterpart of the selected quantity in a
// small one. Requests enter through varndro_update; those that choose coordinates, quantity or
// mode only change dro_state, and the next drawing request acts on them. A drawing pass computes
// five values, compares them with the last ones held per axis and repaints just the characters
// that differ. A full redraw has to come first, as it supplies the unit factors and the empty last
// texts that later passes build on; a change of units needs another one.
dro_state_rec dro_state;
dro_axis_rec dro_axes[5];
dro_axis_rec dro_small_axes[5];
const char* unit_names[4] = {};
dro_hooks_rec dro_hooks;

// scheme, pitch, letter, partner, number x/dy, value, rotary, bar x/dy/width/height, rotation x/y
const dro_layout_rec dro_layouts[2] = {
    {3, 45, 0, 25, 10, 31, 52, 26, 321, 36, -272, 5, 20, 32},
    {8, 36, 3, 28, 13, 23, 74, 52, 305, 28, -234, 4, 36, 30},
};

namespace {

// Two bytes but one character, which is why texts are compared by code points and not by bytes.
constexpr const char* k_degree = "\xC2\xB0";  // U+00B0
// Stands for the text of an empty row, so draw_changed has something to compare with after a
// redraw.
constexpr const char* k_blanks = "           ";  // 11

// The linear-format bit wins: a rotary axis that carries it is shown like a linear one.
bool is_rotary(int bits)
{
    return (bits & DRO_AXIS_ROTARY) && !(bits & DRO_AXIS_LINEAR_FORMAT);
}

// Millimetres ignore the parameter; for inches its bit 2 (value 4) adds a fifth decimal.
int decimals_of(int units, int p143)
{
    if (units == UNITS_MM)
        return 3;
    return (p143 >> 2) & 1 ? 5 : 4;
}

std::string format_value(const char* format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// A linear value: the zero threshold of the units, the format, and the
// overflow text when the result is longer than 11 characters.
std::string linear_text(double v, int units, const char* format)
{
    const double zero = units == UNITS_MM ? 0.0005 : 0.00005;
    // Small values become a positive 0, so -0.0004 mm shows as +0.000 and not as -0.000.
    // Infinities and NaN are shown as 0 too.
    if (std::fabs(v) < zero || !std::isfinite(v))
        v = 0;
    std::string t = format_value(format, v);
    // In millimetres +999999.999 just fits; 1000000 needs 12 characters and gives the stars.
    if (t.size() > 11)
        t = units == UNITS_MM ? "*******.***" : "******.****";
    return t;
}

// Each form has 12 characters before the degree sign, so the columns stay in place. With wrap the
// angle is brought into one positive turn; otherwise whole turns are split off, and 725 becomes
// +2R005.00.
std::string rotary_text(double v, bool wrap)
{
    if (std::fabs(v) < 0.005 || !std::isfinite(v))
        v = 0;
    const double s = v < 0 ? -1.0 : 1.0;
    const double a = std::fabs(v);
    double t = std::floor(a / 360.0);
    double r = a - 360.0 * t;
    char buf[64];
    if (wrap) {
        // -90 gives 270. A full multiple such as -720 gives 360 here and is turned into 0 by the
        // next test.
        if (v < 0)
            r = 360.0 - r;
        // Two decimals would round 359.996 up to 360.00.
        if (r + 0.005 > 360.0)
            r = 0;
        std::snprintf(buf, sizeof buf, "      %6.2f", r);
        return std::string(buf) + k_degree;
    }
    // The rounding carries into the turns: 719.998 becomes +2R000.00 instead of +1R360.00.
    if (r + 0.005 > 360.0) {
        r = 0;
        t += 1;
    }
    // Within the first turn the sign stands at the angle, beyond it at the turns: -45.5 shows
    // -45.50, and -725 shows -2R005.00.
    if (t == 0)
        std::snprintf(buf, sizeof buf, "     %+7.2f", s * r);
    else if (t > 9999)
        std::snprintf(buf, sizeof buf, s < 0 ? "-****R%06.2f" : "+****R%06.2f", r);
    else
        std::snprintf(buf, sizeof buf, "%+5.0fR%06.2f", s * t, r);
    return std::string(buf) + k_degree;
}

// The code points of a UTF-8 text, as the text layer draws them.
std::vector<int32_t> codes_of(const std::string& text)
{
    std::vector<int32_t> v;
    const char* p = text.c_str();
    while (*p)
        v.push_back(utf8_decode(&p));
    return v;
}

// Draws text at (x, y) over last, in the current scheme: a character is
// drawn (its cell cleared first) where it differs from the one at the same
// place of last, or where it comes to stand at another x than that one; the
// rest of a longer last text is cleared.
void draw_changed(const std::string& last, const std::string& text, int x, int y)
{
    const std::vector<int32_t> was = codes_of(last), now = codes_of(text);
    const int h = text_height();
    int x_was = x, x_now = x;
    for (size_t i = 0; i < now.size(); ++i) {
        const int w = text_char_width(now[i]);
        // Equal characters may still need drawing: from 1.5 to 115 the 5 keeps its index but moves
        // if the point is narrower than a digit.
        const bool same = i < was.size() && was[i] == now[i] && x_was == x_now;
        if (!same) {
            // A glyph without width has no cell, and w - 1 would turn the rectangle round.
            if (w > 0)
                gr_fill_rect(x_now, y, x_now + w - 1, y + h - 1);
            text_draw_glyph(now[i], x_now, y);
        }
        if (i < was.size())
            x_was += text_char_width(was[i]);
        x_now += w;
    }
    // Adds the old characters beyond the new text, so x_was becomes the right end of the old one.
    for (size_t i = now.size(); i < was.size(); ++i)
        x_was += text_char_width(was[i]);
    if (x_was > x_now)
        gr_fill_rect(x_now, y, x_was - 1, y + h - 1);
}

void draw_text_at(const char* text, int x, int y)
{
    text_set_justify(-1, -1);
    text_draw(text, x, y);
}

// The small read-out's colours: the read-out's text on the screen.
void small_colours()
{
    text_set_colors(clr_dro_text, clr_screen_bg);
}

// The two states in which cur.exec->positions holds a target rather than a copy of the machine
// position.
bool running()
{
    return run_state == 1 || run_state == 2;
}

// The distance still to go of an axis: while a job or MDI runs the target
// less the machine position; otherwise the target follows the machine
// position, and the distance is 0.
double distance_to_go(int a)
{
    const char letter = axis_letter(a);
    // Axes that are neither in use nor lettered @ show 0, and their target is left alone.
    if (!cur.exec || !(axis_in_use(a) || letter == '@'))
        return 0;
    if (running())
        return cur.exec->positions[a] - machine_position[a];
    // Drawing the read-out writes to the context here, so context 0 must be selected before;
    // drawing_step and dro_small do that.
    cur.exec->positions[a] = machine_position[a];
    return 0;
}

double part_position(int a)
{
    return cur.exec ? cur.exec->axis_positions[a] : 0.0;
}

// A setting other than millimetres counts as inches, so the result is one of the two values
// unit_name can index.
int units_now()
{
    return cfg_general.dro_units == UNITS_MM ? UNITS_MM : UNITS_INCH;
}

// Rounded, so that a stored 7.9999 counts as 8 and does not lose its bit by truncation.
int p143_now()
{
    return static_cast<int>(std::lround(param_value(143)));
}

// Each read-out keeps its own factors, taken at its full redraw and not on later passes.
void factors_compute(dro_axis_rec* axes)
{
    double f[5];
    axis_unit_factors(nullptr, f);
    for (int a = 0; a < 5; ++a)
        axes[a].factor = f[a];
}

void unit_names_fetch()
{
    unit_names[0] = tmsg("@INCHES_LABEL");
    unit_names[1] = tmsg("@MM_LABEL");
    unit_names[2] = tmsg("@INCHES_ABBREV");
    unit_names[3] = tmsg("@MM_LABEL");
}

// units must be inches or millimetres. A name that has not been fetched yet gives an empty text,
// not a null pointer.
const char* unit_name(int units)
{
    const char* n = unit_names[units - UNITS_INCH];
    return n ? n : "";
}

// System 1 is assumed without a context block; 0 is kept for the label of the machine coordinates.
int active_wcs()
{
    return cur.context_block ? cur.context_block->wcs() : 1;
}

bool rotation_active()
{
    return cur.context_block && cur.context_block->i32(CB_ROT_ACTIVE) != 0;
}

// ---- the large read-out -----------------------------------------------------------

void full_redraw(const dro_layout_rec& L)
{
    unit_names_fetch();
    dro_state.redraw_request = 0;
    // Requests 2 and 33 thereby switch the large read-out on.
    dro_state.drawn = 1;
    // Matches neither 20 nor 21, so the header is drawn again later in the same pass.
    dro_state.header_quantity = -1;
    gr_clear_viewport();
    axis_partners_update();
    const bool fixed = dro_option(5);
    int y = DRO_FIRST_ROW_Y;
    for (int i = 0; i < 5; ++i) {
        const int a = dro_state.row_order[i];
        // With option 5 a hidden axis leaves its gap, 45 pixels in the first layout; otherwise the
        // rows close up.
        int step = fixed ? L.pitch : 0;
        if (dro_axis_shown(a)) {
            step = L.pitch;
            const char letter[2] = {axis_letter(a), 0};
            draw_text_at(letter, L.letter_x, y);
            // An index outside 0 to 4 means there is no partner letter to draw.
            const int p = axis_pairs[a].partner_axis;
            if (p >= 0 && p < 5) {
                const char partner[2] = {axis_letter(p), 0};
                draw_text_at(partner, L.partner_x, y);
            }
            if (dro_option(4)) {
                text_scheme_select(6);
                const char number[2] = {static_cast<char>('1' + a), 0};
                draw_text_at(number, L.number_x, y + L.number_dy);
                text_scheme_select(L.scheme);
            }
        }
        dro_axes[a].last_text = k_blanks;
        // NaN equals nothing, so the next comparison counts the row as changed even when its value
        // is 0.
        dro_axes[a].last_value = std::numeric_limits<double>::quiet_NaN();
        y += step;
    }
    dro_state.label_drawn = 255;
    factors_compute(dro_axes);
}

// The label of the work system (or "machine") and the rotation indicator.
void label_draw(const dro_layout_rec& L, int label)
{
    hxl_set_bg_color(clr_screen_bg);
    // Ends at 124 and the header's field starts at 125, so either can be repainted alone.
    gr_fill_rect(5, 2, 124, 20);
    text_scheme_select(0);
    char text[80];
    if (label == 0)
        std::snprintf(text, sizeof text, "%s", tmsg("@MACHINE_LABEL"));
    else
        dro_local_wcs_label(label, text, sizeof text);
    draw_text_at(text, 5, 2);
    text_scheme_select(L.scheme);
    text_set_justify(-1, -1);
    if (label != 0 && rotation_active()) {
        text_draw_glyph(DRO_ROTATION_CHAR, L.rotation_x, L.rotation_y);
    } else {
        // Its place is cleared: the glyph drawn in the background colour.
        text_set_colors(clr_screen_bg, clr_screen_bg);
        text_draw_glyph(DRO_ROTATION_CHAR, L.rotation_x, L.rotation_y);
        text_scheme_select(L.scheme);
    }
}

void header_draw(int quantity, int units)
{
    unit_names_fetch();
    hxl_set_bg_color(clr_screen_bg);
    gr_fill_rect(125, 2, hxl_viewport_width(), 20);
    text_scheme_select(0);
    const std::string text = quantity == 21 ? tmsg_fmt("Distance to Go (%s)", unit_name(units))
                                            : tmsg_fmt("@CURRENT_POSITION_FMT", unit_name(units));
    draw_text_at(text.c_str(), 125, 2);
}

// Both ways out must give back the drawing state and the context. The order matters: positions are
// brought up to date before a value is read, and a pending full redraw runs before the rows are
// compared.
void drawing_step(int request)
{
    const int old_ctx = interp_context;
    ctx_select(0);
    const gr_drawing_state saved = gr_drawing_save();
    const int five = dro_five_axis_layout();
    const dro_layout_rec& L = dro_layouts[five];
    text_scheme_select(L.scheme);
    text_set_justify(-1, -1);
    gr_set_viewport(&dro_rect);
    hxl_set_bg_color(clr_screen_bg);
    update_axis_positions(21);
    if (request == 31 || runtime_graph_active) {
        // With the graph on, the work goes to the hook, if one is set, and neither the large nor
        // the small rows are drawn.
        if (dro_hooks.runtime_graph_dro)
            dro_hooks.runtime_graph_dro(4);
        gr_drawing_restore(saved);
        ctx_select(old_ctx);
        return;
    }
    // A layout other than the one drawn cannot be refreshed in place.
    if (dro_state.drawn && five != dro_state.five_axis)
        dro_state.redraw_request = 1;
    // A redraw asked for by request 30 waits while the read-out is off; 2 and 33 redraw at once.
    if (request == 2 || request == 33 || (dro_state.redraw_request && dro_state.drawn)) {
        dro_state.five_axis = five;
        full_redraw(L);
    }
    // 4. Values and the label number.
    const int units = units_now();
    const int p143 = p143_now();
    const bool work = dro_state.coordinates == 21;
    double value[5];
    for (int a = 0; a < 5; ++a) {
        // Distance to go appears only with work coordinates; machine coordinates show positions
        // whatever the quantity.
        double v;
        if (!work)
            v = machine_position[a];
        else if (dro_state.quantity == 20)
            v = part_position(a);
        else
            v = distance_to_go(a);
        value[a] = v * dro_axes[a].factor;
    }
    const int label = work ? active_wcs() : 0;
    // The doubled percent sign survives this call, so 3 decimals give %+11.3f.
    std::snprintf(dro_state.format, sizeof dro_state.format, "%%+11.%df", decimals_of(units, p143));
    // 5. Rows.
    const bool fixed = dro_option(5);
    const bool bars = dro_option(0);
    const int frame = dro_option(1) ? 1 : 0;
    int y = DRO_FIRST_ROW_Y;
    for (int i = 0; i < 5; ++i) {
        const int a = dro_state.row_order[i];
        int step = fixed ? L.pitch : 0;
        if (!dro_axis_shown(a)) {
            y += step;
            continue;
        }
        step = L.pitch;
        dro_axis_rec& r = dro_axes[a];
        // A new mode or label repaints all shown rows even with equal values. The negated == lets
        // the NaN of a redraw count as a change, which != would do as well.
        const bool changed = !(value[a] == r.last_value) || dro_state.menu_mode != dro_state.menu_mode_drawn ||
                             label != dro_state.label_drawn;
        if (changed) {
            r.last_value = value[a];
            if (dro_state.drawn) {
                const int bits = axis_param_word(a);
                std::string text;
                if (dro_state.menu_mode == 27 && !is_rotary(bits))
                    text = linear_text(value[a], units, dro_state.format);
                else
                    text = dro_value_text(value[a], bits, units, dro_state.menu_mode, p143);
                hxl_set_bg_color(clr_screen_bg);
                // Rotary texts are two characters longer than linear ones and start further left,
                // at 26 instead of 52 in the first layout.
                draw_changed(r.last_text, text, is_rotary(bits) ? L.rotary_x : L.value_x, y);
                r.last_text = text;
            }
        }
        // The load is not compared with the last one, so bars are drawn again on every pass.
        if (bars && dro_state.drawn && axis_in_use(a))
            load_bar_draw(L.bar_x, y + L.bar_dy, L.bar_width, L.bar_height, frame, drive_load_percent(a), a);
        y += step;
    }
    // 6. Header and label; the small read-out.
    dro_state.menu_mode_drawn = dro_state.menu_mode;
    // 33 is passed on as 5, a number that dro_small ignores, so that request does not redraw the
    // small read-out.
    dro_small(request == 33 ? 5 : request, dro_state.quantity);
    gr_set_viewport(&dro_rect);
    text_scheme_select(L.scheme);
    if (label != dro_state.label_drawn) {
        // Marked after the rows, which compare with the old number to notice the change.
        dro_state.label_drawn = label;
        if (dro_state.drawn)
            label_draw(L, label);
    }
    // The header names what the rows show: machine coordinates are
    // positions whatever the quantity.
    const int shown_quantity = work ? dro_state.quantity : 20;
    if (dro_state.drawn && shown_quantity != dro_state.header_quantity) {
        dro_state.header_quantity = shown_quantity;
        header_draw(shown_quantity, units);
    }
    gr_drawing_restore(saved);
    ctx_select(old_ctx);
}

// ---- the small read-out ------------------------------------------------------------

void small_draw(int request, int large_quantity)
{
    const bool fixed = dro_option(5);
    const int units = units_now();
    if (request == 2) {
        gr_clear_viewport();
        // The cleared viewport has lost its header, so the mark is reset and the end of the pass
        // draws it again.
        dro_state.small_header_quantity = -1;
        int y = DRO_SMALL_FIRST_ROW_Y;
        for (int i = 0; i < 5; ++i) {
            const int a = dro_state.small_row_order[i];
            int step = fixed ? DRO_SMALL_PITCH : 0;
            if (dro_axis_shown(a)) {
                step = DRO_SMALL_PITCH;
                // An axis lettered M keeps its row but shows neither letter nor value.
                if (axis_letter(a) != 'M') {
                    const char letter[2] = {axis_letter(a), 0};
                    draw_text_at(letter, 2, y);
                }
            }
            dro_small_axes[a].last_text = k_blanks;
            dro_small_axes[a].last_value = std::numeric_limits<double>::quiet_NaN();
            y += step;
        }
        factors_compute(dro_small_axes);
    }
    // Inches have four decimals here even when the large read-out shows five.
    std::snprintf(dro_state.small_format, sizeof dro_state.small_format, "%%+9.%df", units == UNITS_MM ? 3 : 4);
    int y = DRO_SMALL_FIRST_ROW_Y;
    for (int i = 0; i < 5; ++i) {
        const int a = dro_state.small_row_order[i];
        int step = fixed ? DRO_SMALL_PITCH : 0;
        if (!dro_axis_shown(a)) {
            y += step;
            continue;
        }
        step = DRO_SMALL_PITCH;
        if (axis_letter(a) != 'M') {
            dro_axis_rec& r = dro_small_axes[a];
            // With distance to go (21) selected for the large read-out, the part position is shown
            // here; otherwise the distance to go.
            const double v = (large_quantity == 21 ? part_position(a) : distance_to_go(a)) * r.factor;
            if (!(v == r.last_value)) {
                r.last_value = v;
                const std::string text = linear_text(v, units, dro_state.small_format);
                hxl_set_bg_color(clr_screen_bg);
                draw_changed(r.last_text, text, DRO_SMALL_VALUE_X, y);
                r.last_text = text;
            }
        }
        y += step;
    }
    if (large_quantity != dro_state.small_header_quantity) {
        dro_state.small_header_quantity = large_quantity;
        hxl_set_bg_color(clr_screen_bg);
        gr_fill_rect(6, 5, hxl_viewport_width(), 20);
        text_scheme_select(0);
        draw_text_at(tmsg(large_quantity == 21 ? "Current Pos" : "Dist to Go "), 6, 5);
    }
}

}  // namespace

// ---- texts -------------------------------------------------------------------------

std::string dro_value_text(double value, int axis_bits, int units, int menu_mode, int p143)
{
    const bool rotary = is_rotary(axis_bits);
    // Mode 26 shows dashes in the shape of the rotary or linear format, whatever the value.
    if (menu_mode == 26) {
        if (rotary)
            return std::string("---------.--") + k_degree;
        return units == UNITS_MM ? "-------.---" : "------.----";
    }
    if (rotary)
        return rotary_text(value, (axis_bits & DRO_AXIS_WRAP) != 0);
    char format[8];
    std::snprintf(format, sizeof format, "%%+11.%df", decimals_of(units, p143));
    return linear_text(value, units, format);
}

std::string dro_small_value_text(double value, int units)
{
    // Zero threshold and overflow limit are those of the large read-out: -0.0003 mm gives +0.000
    // with three blanks before it.
    return linear_text(value, units, units == UNITS_MM ? "%+9.3f" : "%+9.4f");
}

// ---- axes, options, layout ----------------------------------------------------------

bool dro_option(int bit)
{
    // Bits used for drawing are 0 for load bars, 1 for their frame, 3 for the small read-out, 4
    // for axis numbers and 5 for fixed rows. A parameter of 33 turns on 0 and 5.
    return (p143_now() >> bit) & 1;
}

// The index is tested first, so the lookups after it get 0 to 4. Without a handwheel hook no axis
// is hidden on that account.
bool dro_axis_shown(int axis)
{
    if (axis < 0 || axis > 4 || !axis_present(axis) || axis_letter(axis) == 'N')
        return false;
    if (axis_pairs[axis].display_flag != 0)
        return false;
    return !(dro_hooks.handwheel_hidden && dro_hooks.handwheel_hidden(axis));
}

int dro_axes_shown_count()
{
    int n = 0;
    for (int a = 0; a < 5; ++a)
        n += dro_axis_shown(a);
    return n;
}

// With fixed rows a hidden axis still takes its place, so the fifth axis alone decides; otherwise
// more than four shown axes are needed.
int dro_five_axis_layout()
{
    if (dro_option(5))
        return dro_axis_shown(4) ? 1 : 0;
    return dro_axes_shown_count() > 4 ? 1 : 0;
}

void dro_local_wcs_label(int n, char* buffer, size_t size)
{
    // Systems 1 to 6 get 54 to 59 as their second number; from 7 on the text has only the system's
    // own number.
    const std::string text = n <= 6 ? tmsg_fmt("@LOCAL_WCS_FMT", n, n + 53) : tmsg_fmt("@LOCAL_EXTENDED_WCS_FMT", n);
    std::snprintf(buffer, size, "%s", text.c_str());
}

// ---- drive load ------------------------------------------------------------------------

int drive_load_percent(int axis)
{
    if (axis < 0 || axis > 4)
        return 0;
    // 128 is the zero point and deviations count either way: 64 and 192 give 50, 0 gives 100 and
    // 255 gives 99.
    const int b = dp_drive_byte10(axis);
    return std::abs(b - 128) * 100 / 128;
}

// A negative width makes the bar grow leftwards from x. With x 321 and width -272 it covers 49 to
// 321, and 50 percent fills 185 to 321.
void load_bar_draw(int x, int y, int width, int height, int frame, int percent, int axis)
{
    int32_t fg = 0, bg = 0;
    text_get_colors(&fg, &bg);
    int x1 = std::min(x, x + width), x2 = std::max(x, x + width);
    int y1 = y, y2 = y + height;
    // Either kind of frame leaves one pixel free on all sides, so the fill does not paint over it.
    const int inset = frame != 0 ? 1 : 0;
    hxl_set_bg_color(clr_screen_bg);
    gr_fill_rect(x1 + inset, y1 + inset, x2 - inset, y2 - inset);
    hxl_set_color(clr_dro_text);
    if (frame == 1)
        gr_rect(x1, y1, x2, y2, 0);
    else if (frame == 2)
        gr_line(x1, y2, x2, y2);
    const int b899 = dp_get_byte899();
    // Bit 7 must be set for a load to be shown, and bits 0 to 6 belong to one axis each. A
    // negative axis needs bit 7 alone, and the limit of 7 keeps that bit from being read as an
    // axis.
    const bool valid = (b899 & 0x80) && (axis < 0 || (axis < 7 && ((b899 >> axis) & 1)));
    const int pct = std::clamp(percent, 0, 100);
    if (valid && pct > 0) {
        const int part = width * pct / 100;
        // One colour below 70, a second from 70 to 89 and a third from 90.
        const int32_t colour = pct >= 90 ? clr_status_text_3 : pct < 70 ? clr_status_text_2 : clr_status_text_1;
        int f1 = std::min(x, x + part), f2 = std::max(x, x + part);
        f1 = std::max(f1, x1 + inset);
        f2 = std::min(f2, x2 - inset);
        // A tiny load can round to no width: width -50 at 1 percent gives part 0, and inside a
        // frame f1 then passes f2.
        if (f1 <= f2) {
            hxl_set_bg_color(colour);
            gr_fill_rect(f1, y1 + inset, f2, y2 - inset);
        }
    }
    text_set_colors(fg, bg);
}

// ---- the entries --------------------------------------------------------------------------

int varndro_update(int request)
{
    // Cases that return merely change the state, apart from 0, which also clears the small
    // read-out. Those that break go on to drawing_step, as do numbers not listed here, such as 2,
    // 4 and 33.
    switch (request) {
    case 0:
        dro_small(0, dro_state.quantity);
        dro_state.drawn = 0;
        return 0;
    case 1: dro_state.drawn = 1; return 0;
    // 21 selects work and 22 machine coordinates; the rows follow at the next drawing request.
    case 21:
    case 22: dro_state.coordinates = request; return 0;
    case 23: dro_state.coordinates = dro_state.coordinates == 21 ? 22 : 21; return 0;
    case 24: dro_state.quantity = dro_state.quantity == 20 ? 21 : 20; return 0;
    case 26:
    case 27: dro_state.menu_mode = request; return 0;
    case 30: dro_state.redraw_request = 1; return 0;
    case 31:
        // drawing_step then takes its short way out, calling the hook once more with 4.
        dro_state.drawn = 0;
        if (dro_hooks.runtime_graph_dro)
            dro_hooks.runtime_graph_dro(2);
        break;
    case 32:
        dro_state.drawn = 1;
        // Goes on as a plain 2, which redraws the large read-out in full and the small one if
        // option 3 is set.
        request = 2;
        break;
    default: break;
    }
    drawing_step(request);
    return 0;
}

void dro_small(int request, int large_quantity)
{
    // With option 3 off the read-out counts as closed, but its area is not cleared here.
    if (!dro_option(3)) {
        dro_state.small_shown = 0;
        return;
    }
    // 0 clears, 2 shows and redraws, 4 refreshes. A 4 draws nothing until a 2 has set small_shown.
    if (request != 0 && request != 2 && request != 4)
        return;
    const int old_ctx = interp_context;
    ctx_select(0);
    const gr_drawing_state saved = gr_drawing_save();
    gr_set_viewport(&dro_small_rect);
    text_scheme_select(1);
    small_colours();
    text_set_justify(-1, -1);
    hxl_set_bg_color(clr_screen_bg);
    if (request == 0) {
        gr_clear_viewport();
        dro_state.small_shown = 0;
    } else {
        if (request == 2)
            dro_state.small_shown = 1;
        // small_shown stays set while the PLC display is on, though nothing is painted during that
        // time.
        if (dro_state.small_shown && !plc_display_on)
            small_draw(request, large_quantity);
    }
    gr_drawing_restore(saved);
    ctx_select(old_ctx);
}

// The hooks are cleared as well, so they have to be set again after a reset.
void varndro_reset()
{
    dro_state = dro_state_rec{};
    for (int a = 0; a < 5; ++a)
        dro_axes[a] = dro_small_axes[a] = dro_axis_rec{};
    for (const char*& n : unit_names)
        n = nullptr;
    dro_hooks = dro_hooks_rec{};
}
