// varndp.cpp - the data plotter: its data file, DP.CFG, the ranges and
// zoom, the drawing, the three forms; and the cross-hair.
#include "control/setup/varndp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "control/motion/varnlook.h"
#include "control/run/runframe.h"
#include "control/setup/varncoll.h"
#include "control/setup/varnpcfg.h"
#include "control/varn/statwin.h"
#include "control/varn/varnbp.h"
#include "control/varn/varnbp2.h"
#include "control/varn/varncfg.h"
#include "control/varn/varnscrn.h"
#include "pc/dos/dos.h"
#include "shared/config/le_io.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/forms/menuboss.h"
#include "shared/ui/forms/menuloop.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/text/text.h"
#include "shared/varntime.h"

// Written by cursor_readout while the cross-hair moves and read afterwards by dp_cursor_row and
// dp_recentre. The active flag decides whether dp_crosshair fills it in at all, so data_plot sets
// the flag before calling and dp_close clears it.
dp_cursor_record dp_cursor;
// The forms bind their fields straight to these members, and DP.CFG is their saved copy. The set
// names are an exception in that dp_load_data overwrites them from the column headings of the data
// file.
dp_config_record dp_config;
// Filled by dp_load_data and emptied by dp_free_data. With rows at 0 the column vectors are empty
// too, so code that indexes a row has to test rows or empty() first.
dp_data_record dp_data;

namespace {

constexpr const char* DP_CONFIG_FILE = "DP.CFG";
constexpr int SLOT_DATA = 0, SLOT_RANGES = 2, SLOT_INFO = 3;

// The file of the last successful load ("" before the first use).
std::string g_file;

// Both corners belong to the graph, hence the + 1: x1 = 100 and x2 = 599 give 500 pixels, numbered
// 0 to 499 inside the graph's viewport.
int graph_w() { return graph_area.x2 - graph_area.x1 + 1; }
int graph_h() { return graph_area.y2 - graph_area.y1 + 1; }
// Shared by dp_draw and dp_cursor_values, so that the names and the values under them stay lined
// up; both step 35 pixels per plotted set from here.
int label_top() { return graph_area.y1 + 20; }

int32_t frame_colour() { return clr_bright_text; }
int32_t axis_colour() { return palette_colour[8]; }

// ---- the data file -------------------------------------------------------------------

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

// Reads the heading block: lines up to and with the first blank one.
void heading_skip(FILE* f, std::vector<std::string>* keep)
{
    // The blank line is kept as well, since it is pushed before the test that ends the loop. Lines
    // beyond DP_HEADING_LINES are still read, just not kept, because the caller needs the file
    // placed at the column headings.
    std::string line;
    while (dos_read_line(f, &line)) {
        if (keep && static_cast<int>(keep->size()) < DP_HEADING_LINES)
            keep->push_back(line.substr(0, 99));
        if (blank(line))
            break;
    }
}

// The words and numbers of what follows the heading block, as a stream.
struct scanner {
    std::string text;
    size_t at = 0;
    void skip_space()
    {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
    }
    std::string word()
    {
        skip_space();
        const size_t b = at;
        while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        return text.substr(b, at - b);
    }
    // A whole number as the C reader takes it: false (nothing taken) when none stands there.
    bool number(int32_t* v)
    {
        // strtol would skip the space itself; it is done here so that the end of the text is
        // recognised before a pointer is formed.
        skip_space();
        if (at >= text.size())
            return false;
        const char* b = text.c_str() + at;
        char* end = nullptr;
        // Reading stops at the first character that is not a digit: "1.5" gives 1 and leaves ".5",
        // on which the next call returns false. strtol holds an overflowing number at the limit of
        // long, and the clamp below brings it into 32 bits where long is wider.
        const long n = std::strtol(b, &end, 10);
        if (end == b)
            return false;
        at += static_cast<size_t>(end - b);
        *v = static_cast<int32_t>(std::clamp<long>(n, INT32_MIN, INT32_MAX));
        return true;
    }
};

// Counting stops at most, so a longer line reports exactly that number.
int words_in(const std::string& line, int most)
{
    scanner s{line};
    int n = 0;
    while (n < most && !s.word().empty())
        ++n;
    return n;
}

void load_failed(const char* text) { msg_box_timed(tmsg(text), 800); }

// ---- DP.CFG --------------------------------------------------------------------------

void config_defaults(dp_config_record* c)
{
    // The names are left as they are, because dp_load_data sets them from the data file. A scale
    // of 1 and an offset of 0 draw the column values unchanged.
    for (dp_data_set& d : c->set) {
        d.plot = 1;
        d.scale = 1.0f;
        d.offset = 0.0f;
    }
    c->x_max = 2000;
    c->x_min = 0;
    c->y_max = 200;
    c->y_min = -200;
    c->plot_vs = 0;
}

// Guards the factors read from DP.CFG: an infinity or a NaN there would spoil each curve point
// computed from it.
float finite_or(float v, float dflt) { return std::isfinite(v) ? v : dflt; }

// ---- drawing -------------------------------------------------------------------------

// Liang-Barsky: the part of a line within [0, w] x [0, h]; false when none.
bool clip(double* x1, double* y1, double* x2, double* y2, double w, double h)
{
    double t0 = 0, t1 = 1;
    const double dx = *x2 - *x1, dy = *y2 - *y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {*x1, w - *x1, *y1, h - *y1};
    // Each pass narrows the kept part t0..t1 against one edge: left, right, top, bottom. A line
    // from (-10, 5) to (10, 5) with w = h = 9 gets t0 = 10/20 = 0.5 from the left edge and t1 =
    // 19/20 = 0.95 from the right, so x runs from 0 to 9.
    for (int i = 0; i < 4; ++i) {
        // The line runs parallel to this edge, so there is no crossing to compute and a division
        // would fail; it is either wholly outside, with q negative, or not limited by this edge. A
        // single point passes through here four times.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1)
            return false;
    }
    // Both ends are computed from the old start point, so it is copied before the first assignment
    // overwrites it.
    const double ax = *x1, ay = *y1;
    *x1 = ax + t0 * dx;
    *y1 = ay + t0 * dy;
    *x2 = ax + t1 * dx;
    *y2 = ay + t1 * dy;
    return true;
}

// A curve value: (v + offset) x scale truncated, beyond the 32-bit range at its end.
int32_t curve_value(int32_t v, const dp_data_set& d)
{
    // The offset is added before scaling: 100 with offset -20 and scale 0.5 gives 40. Doubles hold
    // the intermediate result, which may lie far outside 32 bits.
    const double y = std::trunc((static_cast<double>(v) + d.offset) * d.scale);
    // True for NaN alone, which the clamp would pass on to a conversion with no defined result.
    if (!(y == y))
        return 0;
    return static_cast<int32_t>(std::clamp(y, -2147483648.0, 2147483647.0));
}

// Everything along the x axis goes through this choice: the curves, the automatic range and, by
// the same test on plot_vs, the axis name and the cursor's row. A plot_vs other than 1 means the
// first lead column.
const std::vector<int32_t>& x_column() { return dp_data.lead[dp_config.plot_vs == 1 ? 1 : 0]; }

void text_at(const char* t, int x, int y)
{
    text_set_justify(-1, -1);
    text_draw(t, x, y);
}

// ---- the forms -----------------------------------------------------------------------

enum { F_NAME = 1, F_PLOT = 2, F_SCALE = 3, F_OFFSET = 4, F_VS = 5, F_RANGE = 6 };
// Kept clear of the data set rows, which are numbered from 1 to DP_SETS, because plot_toggle tells
// the rows apart by these numbers.
constexpr int ROW_VS = 100;
enum { ROW_X_MAX = 201, ROW_X_MIN, ROW_Y_MAX, ROW_Y_MIN };

void label(int width, int align, const char* text)
{
    const char* t = text ? text : "";
    menu_add_field(menu_temp_id_next(), width, align, FF_LABEL | FF_NO_SELECT);
    const int length = static_cast<int>(std::strlen(t));
    // The field is made without a variable behind it and the text is then copied into the field
    // record itself, so callers may pass a temporary string. An empty text stops here and leaves a
    // spacer of the given width.
    if (menu_field_string(nullptr, length) != 0 || length == 0)
        return;
    if (form_field* f = menu_current_field_record())
        std::memcpy(f->text.data(), t, f->text.size() - 1);
}

void empty_row() { menu_add_row(menu_temp_id_next()); }

void form_accept(key_code)
{
    // The order matters: the edited fields must be stored in dp_config before dp_config_save
    // writes it to DP.CFG.
    menu_clear_key();
    menu_store_all();
    dp_config_save();
    menu_exit();
}

void form_cancel(key_code)
{
    menu_clear_key();
    menu_reload_all();
    menu_exit();
}

void plot_toggle(key_code key)
{
    // The row decides what is toggled, not the field the user stands on: in a data set row both F2
    // and Space switch its Plot choice. In the "Plot vs" row Space alone does so, and F2 is
    // swallowed there and in other rows.
    int32_t field = 0, row = 0;
    menu_current_field(&field, &row);
    if (row >= 1 && row <= DP_SETS) {
        menu_clear_key();
        menu_field_next_choice(F_PLOT, row);
        menu_refresh(MENU_UPDATE, MENU_PART_FIELDS);
    } else if (key == KEY_SPACE && row == ROW_VS) {
        menu_clear_key();
        menu_field_next_choice(F_VS, ROW_VS);
        menu_refresh(MENU_UPDATE, MENU_PART_FIELDS);
    } else if (key == KEY_F2) {
        menu_clear_key();
    }
}

void ranges_accept(key_code)
{
    menu_clear_key();
    // The fields are compared before they are stored, so a refused entry leaves dp_config and the
    // form as they were. Equal limits would give a zero span, with which dp_pixel can place
    // nothing. A maximum below the minimum is accepted and draws the axis mirrored.
    if (menu_get_int(F_RANGE, ROW_X_MAX) == menu_get_int(F_RANGE, ROW_X_MIN) ||
        menu_get_int(F_RANGE, ROW_Y_MAX) == menu_get_int(F_RANGE, ROW_Y_MIN)) {
        msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 2000);
        return;
    }
    menu_store_all();
    dp_config_save();
    menu_exit();
}

void info_close(key_code)
{
    menu_clear_key();
    menu_exit();
}

// The common end of the three forms, called once their rows, fields and keys are in place. It
// returns after a key handler has called menu_exit, and by then the fields have been stored or
// discarded by that handler.
void form_run(int slot)
{
    menu_select(slot);
    menu_refresh(MENU_FULL, MENU_PART_ALL);
    menu_dispatch_key();
    menu_run();
    menu_close();
}

void clear_screen()
{
    gr_set_viewport(&screen_rect);
    hxl_set_bg_color(clr_screen_bg);
    gr_clear_viewport();
}

}  // namespace

// ---- the data file -------------------------------------------------------------------------

int dp_load_data(const char* path)
{
    // 1.
    FILE* f = dos_fopen(path, "r");
    // Returns without a message, unlike the later failures. Data loaded earlier stays in place
    // until the second pass has read the file, so the failures up to there leave it untouched.
    if (!f)
        return 0;
    // 2. to 5.
    std::vector<std::string> heading;
    heading_skip(f, &heading);
    std::string line;
    if (!dos_read_line(f, &line)) {
        std::fclose(f);
        load_failed("Error reading column headings.");
        return 0;
    }
    if (!dos_read_line(f, &line)) {
        std::fclose(f);
        load_failed("Error reading first row of data.");
        return 0;
    }
    // The first data row fixes the number of columns for the whole file. The limit of 11 stands
    // for the two lead columns and at most nine data sets.
    const int words = words_in(line, 11);
    if (words == 0) {
        std::fclose(f);
        load_failed("File missing data.");
        return 0;
    }
    // A row of five words gives three sets; a row of one or two words gives none, which still
    // loads as lead columns without curves.
    const int sets = std::max(words - 2, 0);
    int rows = 1;
    // This pass does nothing but count the rows, so that the columns can be allocated at full
    // length before the numbers are read.
    while (dos_read_line(f, &line))
        ++rows;
    std::fclose(f);
    // 6.
    f = dos_fopen(path, "r");
    if (!f)
        return 0;
    // The second pass skips the heading block again and then treats the rest as one run of words,
    // ignoring line ends. The column headings come first in it, so there must be one word per
    // column: a name with a space in it would push the numbers out of step.
    heading_skip(f, nullptr);
    scanner sc;
    {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            sc.text.append(buf, n);
    }
    std::fclose(f);
    // The old data goes only now, when the new file has been read into memory. It also sets sets
    // and rows to 0, so the new counts have to be assigned after it.
    dp_free_data();
    dp_data.sets = sets;
    dp_data.rows = rows;
    dp_data.heading = heading;
    for (int i = 0; i < 2; ++i)
        std::snprintf(dp_data.lead_name[i], sizeof dp_data.lead_name[i], "%.8s", sc.word().c_str());
    for (int i = 0; i < sets; ++i)
        std::snprintf(dp_config.set[i].name, sizeof dp_config.set[i].name, "%.8s", sc.word().c_str());
    // 7.
    try {
        for (int i = 0; i < 2; ++i)
            dp_data.lead[i].assign(static_cast<size_t>(rows), 0);
        for (int i = 0; i < sets; ++i)
            dp_data.column[i].assign(static_cast<size_t>(rows), 0);
    } catch (const std::bad_alloc&) {
        dp_free_data();
        load_failed("Not enough memory.");
        return 0;
    }
    // 8.
    for (int r = 0; r < rows; ++r) {
        // A lead value that cannot be read keeps the 0 it was allocated with; a missing set value,
        // in contrast, ends the load below.
        sc.number(&dp_data.lead[0][r]);
        sc.number(&dp_data.lead[1][r]);
        for (int i = 0; i < sets; ++i)
            if (!sc.number(&dp_data.column[i][r])) {
                // Columns are reported as the user counts them in the file, from 1 with the two
                // lead columns included: the first set, i = 0, is column 3.
                msg_box_timed(tmsg_fmt("Row %d is missing data in column %d", r + 1, i + 3).c_str(), 800);
                dp_free_data();
                return 0;
            }
    }
    // 9.
    rise_when_not_rising(dp_data.lead[1].data(), rows);
    dp_data.file = path;
    // 10.
    msg_box_timed(tmsg_fmt("%d rows and %d columns read", rows, sets + 2).c_str(), 500);
    return 1;
}

// Swapping with an empty vector gives the memory back, which clear() would not promise. The
// heading, the lead names and the file name are left alone. Calling it with nothing loaded does no
// harm.
void dp_free_data()
{
    const std::vector<std::string> none;
    for (auto& c : dp_data.lead)
        std::vector<int32_t>().swap(c);
    for (auto& c : dp_data.column)
        std::vector<int32_t>().swap(c);
    dp_data.sets = 0;
    dp_data.rows = 0;
}

// ---- DP.CFG ------------------------------------------------------------------------------------

void dp_config_load()
{
    std::string bytes;
    FILE* f = dos_fopen(DP_CONFIG_FILE, "rb");
    if (!f) {
        config_defaults(&dp_config);
        return;
    }
    char buf[512];
    size_t n;
    // Reading ends soon after 4096 bytes, so a wrongly large file is not pulled in whole. Bytes
    // beyond the record are ignored; too few are treated as damage.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() < 4096)
        bytes.append(buf, n);
    std::fclose(f);
    if (bytes.size() < static_cast<size_t>(DP_CONFIG_SIZE)) {
        // A damaged file: kept aside, the defaults taken.
        dos_keep_aside(DP_CONFIG_FILE);
        config_defaults(&dp_config);
        return;
    }
    le_reader r(bytes);
    // The leading word is written as 0 by dp_config_save and is skipped here. From this point the
    // reads must follow the order and widths of the writes there, since the file carries no field
    // names.
    r.i16();
    for (dp_data_set& d : dp_config.set) {
        r.text(d.name, sizeof d.name, 10);
        d.plot = r.i16();
        d.scale = finite_or(r.f32(), 1.0f);
        d.offset = finite_or(r.f32(), 0.0f);
    }
    dp_config.x_max = r.i32();
    dp_config.x_min = r.i32();
    dp_config.y_max = r.i32();
    dp_config.y_min = r.i32();
    dp_config.plot_vs = r.i16();
}

void dp_config_save()
{
    le_writer w;
    w.i16(0);
    for (const dp_data_set& d : dp_config.set) {
        w.text(d.name, 10);
        w.i16(d.plot);
        w.f32(d.scale);
        w.f32(d.offset);
    }
    w.i32(dp_config.x_max);
    w.i32(dp_config.x_min);
    w.i32(dp_config.y_max);
    w.i32(dp_config.y_min);
    w.i16(dp_config.plot_vs);
    // Failure is reported but not returned, so the callers go on with the new settings in memory.
    if (dos_safe_save(DP_CONFIG_FILE, w.data()) != 0)
        msg_box_timed(tmsg("Unable to save settings."), 1000);
}

// ---- ranges and zoom ---------------------------------------------------------------------

void dp_auto_range(int keep)
{
    // With keep set, a range that overlaps the data anywhere is left alone: for data from 0 to
    // 999, a range of -500 to 100 stays, while 2000 to 3000 becomes 0 to 999. With keep 0 the
    // range is always replaced when there is data. The y range is not touched in either case.
    const std::vector<int32_t>& x = x_column();
    if (x.empty())
        return;
    const int32_t first = x.front(), last = x.back();
    if (keep && dp_config.x_min <= last && dp_config.x_max >= first)
        return;
    dp_config.x_min = first;
    dp_config.x_max = last;
}

namespace {

void zoom(double factor, bool limited)
{
    // Half the change goes to each end, so the middle stays put: 0 to 2000 with 0.8333333 gives a
    // span of 1666, d = -334 and a new range of 167 to 1833. The sums are done in 64 bits because
    // the span of two 32-bit limits may not fit in 32.
    const int64_t span = static_cast<int64_t>(dp_config.x_max) - dp_config.x_min;
    const int64_t now = static_cast<int64_t>(static_cast<double>(span) * factor);
    const int64_t d = now - span;
    const int64_t x_max = dp_config.x_max + d / 2, x_min = dp_config.x_min - d / 2;
    if (limited && (x_max <= x_min || x_max - x_min <= 1)) {
        msg_box_timed(tmsg("Cannot zoom in any further."), 1000);
        return;
    }
    dp_config.x_max = static_cast<int32_t>(std::clamp<int64_t>(x_max, INT32_MIN, INT32_MAX));
    dp_config.x_min = static_cast<int32_t>(std::clamp<int64_t>(x_min, INT32_MIN, INT32_MAX));
}

}  // namespace

void dp_zoom_in() { zoom(0.8333333, true); }
void dp_zoom_out() { zoom(1.2, false); }

void dp_recentre()
{
    // The part cut off by halving goes to the lower side, so the span is preserved: with a span of
    // 5 and the cursor at 10, the half is 2 and the range becomes 7 to 12. This needs dp_cursor as
    // left by a cross-hair run with the active flag set.
    const int64_t span_x = static_cast<int64_t>(dp_config.x_max) - dp_config.x_min;
    const int64_t half_x = static_cast<int64_t>(span_x / 2.0);
    const int64_t span_y = static_cast<int64_t>(dp_config.y_max) - dp_config.y_min;
    const int64_t half_y = static_cast<int64_t>(span_y / 2.0);
    const int64_t cy = static_cast<int64_t>(dp_cursor.y);
    auto fit = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    dp_config.x_max = fit(dp_cursor.x + half_x);
    dp_config.x_min = fit(dp_cursor.x - (span_x - half_x));
    dp_config.y_max = fit(cy + half_y);
    dp_config.y_min = fit(cy - (span_y - half_y));
}

// ---- drawing -------------------------------------------------------------------------------

bool dp_pixel(double x, double y, double* px, double* py)
{
    // Maps 0 to 2000 on a graph 500 pixels wide so that 1000 lands on 250. The y axis is turned
    // over, as pixel rows count downwards. The results are not limited to the graph; points off
    // the screen come out as large or negative doubles, and dp_data_line clips them.
    const double span_x = static_cast<double>(dp_config.x_max) - dp_config.x_min;
    const double span_y = static_cast<double>(dp_config.y_max) - dp_config.y_min;
    if (span_x == 0 || span_y == 0)
        return false;
    *px = std::trunc((x - dp_config.x_min) * graph_w() / span_x);
    *py = std::trunc((dp_config.y_max - y) * graph_h() / span_y);
    return true;
}

void dp_data_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour)
{
    double px1, py1, px2, py2;
    if (!dp_pixel(x1, y1, &px1, &py1) || !dp_pixel(x2, y2, &px2, &py2))
        return;
    // Clipping happens on doubles, before rounding to int, because a point far outside a narrow
    // range could exceed what an int holds.
    if (!clip(&px1, &py1, &px2, &py2, graph_w() - 1, graph_h() - 1))
        return;
    // Viewport and colour are put back afterwards, so callers can mix text on the full screen with
    // lines in the graph.
    const gr_drawing_state saved = gr_drawing_save();
    const int32_t saved_colour = hxl_get_color();
    gr_set_viewport(&graph_area);
    hxl_set_color(colour);
    gr_line(static_cast<int>(std::lround(px1)), static_cast<int>(std::lround(py1)),
            static_cast<int>(std::lround(px2)), static_cast<int>(std::lround(py2)));
    hxl_set_color(saved_colour);
    gr_drawing_restore(saved);
}

void dp_curve_colours(int32_t out[DP_SETS])
{
    static const int first[DP_SETS] = {14, 10, 12, 11, 13, 9, 15, 6, 2};
    static const int second[DP_SETS] = {14, 2, 4, 11, 13, 1, 5, 3, 7};
    // Rounds the parameter to the nearest whole number: 0.5 and above selects the second order,
    // anything lower the first.
    const bool alt = static_cast<int>(param_value(7) + 0.5) > 0;
    for (int i = 0; i < DP_SETS; ++i) {
        // Positions 2, 3, 6, 7, 8 and 9 of the order come from the second set.
        const bool from_second = alt && (i == 1 || i == 2 || i >= 5);
        out[i] = palette_colour[from_second ? second[i] : first[i]];
    }
}

void dp_draw_axes()
{
    const view_rect& g = graph_area;
    gr_set_viewport(&screen_rect);
    text_scheme_select(1);
    text_set_colors(frame_colour(), clr_screen_bg);
    text_at(dp_data.lead_name[dp_config.plot_vs == 1 ? 1 : 0], (g.x1 + g.x2) / 2 - 10, g.y2 + 5);
    const std::string& f = dp_data.file;
    // Shows the bare file name by starting after the last backslash, slash or colon; a name
    // without one is shown whole.
    const size_t cut = f.find_last_of("\\/:");
    text_at(cut == std::string::npos ? f.c_str() : f.c_str() + cut + 1, g.x1 + 50, 2);
    char t[24];
    std::snprintf(t, sizeof t, "%ld", static_cast<long>(dp_config.y_max));
    text_at(t, g.x1 - 2 - text_width(t), g.y1);
    std::snprintf(t, sizeof t, "%ld", static_cast<long>(dp_config.y_min));
    text_at(t, g.x1 - 2 - text_width(t), g.y2 - text_height() + 1);
    std::snprintf(t, sizeof t, "%ld", static_cast<long>(dp_config.x_min));
    text_at(t, g.x1, g.y2 + 2);
    std::snprintf(t, sizeof t, "%ld", static_cast<long>(dp_config.x_max));
    text_at(t, g.x2 - 1 - text_width(t), g.y2 + 2);
    // The zero lines are drawn as ordinary data lines, so they vanish by clipping when zero lies
    // outside the range.
    dp_data_line(dp_config.x_min, 0, dp_config.x_max, 0, axis_colour());
    dp_data_line(0, dp_config.y_min, 0, dp_config.y_max, axis_colour());
}

void dp_draw()
{
    int32_t colours[DP_SETS];
    dp_curve_colours(colours);
    dp_draw_axes();
    gr_set_viewport(&screen_rect);
    text_scheme_select(1);
    // k counts the plotted sets and not the columns, so colours and labels close up: with sets 1
    // and 3 plotted, set 3 takes the second colour and the second label place. dp_cursor_values
    // has to count in the same way to print beneath the right name.
    int k = 0;
    int plotted[DP_SETS], count = 0;
    for (int i = 0; i < dp_data.sets; ++i)
        if (dp_config.set[i].plot == 1) {
            text_set_colors(colours[k], clr_screen_bg);
            text_at(dp_config.set[i].name, 0, label_top() + 35 * k);
            plotted[count++] = i;
            ++k;
        }
    const std::vector<int32_t>& x = x_column();
    // Each step joins a row to the next, so a file of one row draws no curve. Going row by row
    // lets the curves grow side by side instead of one after the other.
    for (int j = 0; j + 1 < dp_data.rows; ++j)
        for (int n = 0; n < count; ++n) {
            const int i = plotted[n];
            const dp_data_set& d = dp_config.set[i];
            dp_data_line(x[j], curve_value(dp_data.column[i][j], d), x[j + 1], curve_value(dp_data.column[i][j + 1], d),
                         colours[n]);
        }
}

void dp_softkeys()
{
    fkey_clear();
    const char* labels[8] = {tmsg("File"), tmsg("Data"), tmsg("Ranges"), tmsg("Info"),
                             tmsg("@PAN_BUTTON"), tmsg("@ZOOM_IN_BUTTON"), tmsg("@ZOOM_OUT_BUTTON"), tmsg("@AUTO")};
    // Index 4 is left out to match data_plot, which has no case for F5. The labels and names are
    // paired by position, so a change to one list needs the same change in the other.
    const char* names[8] = {softkey_names[0], softkey_names[1], softkey_names[2], softkey_names[3],
                            softkey_names[5], softkey_names[6], softkey_names[7], softkey_names[8]};
    fkey_set_labels(labels, names, 8);
}

int dp_cursor_row()
{
    const int rows = dp_data.rows;
    const int32_t cx = dp_cursor.x;
    if (rows <= 0)
        return -1;
    // Plotted against the first column, the cursor's x is itself used as the row index, counted
    // from 0, and is not looked up in the column.
    if (dp_config.plot_vs != 1)
        return cx >= 0 && cx < rows ? cx : -1;
    const std::vector<int32_t>& t = dp_data.lead[1];
    if (cx < t.front() || cx > t.back())
        return -1;
    int r = 1;
    while (r < rows && t[r] < cx)
        ++r;
    if (r >= rows)
        return rows - 1;
    // Picks the nearer of the two rows around the cursor, the earlier one on a tie. With times 0,
    // 10 and 20, a cursor at 14 or 15 gives row 1 and one at 16 gives row 2.
    return static_cast<int64_t>(t[r]) - cx < static_cast<int64_t>(cx) - t[r - 1] ? r : r - 1;
}

void dp_cursor_values()
{
    const int row = dp_cursor_row();
    gr_set_viewport(&screen_rect);
    text_scheme_select(1);
    text_set_colors(frame_colour(), clr_screen_bg);
    int k = 0;
    for (int i = 0; i < dp_data.sets; ++i) {
        if (dp_config.set[i].plot != 1)
            continue;
        char t[24];
        // The value is shown as it stands in the file, without the set's offset and scale. When
        // the cursor is on no row, spaces are printed in its place.
        if (row >= 0)
            std::snprintf(t, sizeof t, "%7ld", static_cast<long>(dp_data.column[i][row]));
        else
            std::snprintf(t, sizeof t, "       ");
        // The old value cleared first: the form background behind it.
        const int y = label_top() + 35 * k + 17;
        hxl_set_bg_color(clr_screen_bg);
        gr_fill_rect(0, y, graph_area.x1 - 2, y + text_height() - 1);
        text_at(t, 0, y);
        ++k;
    }
}

// ---- the forms ---------------------------------------------------------------------------

void dp_data_sets_form()
{
    clear_screen();
    menu_select(SLOT_DATA);
    menu_init(&work_rect, 60, 10, 0, 1, clr_screen_bg);
    menu_add_row(0);
    label(100, FA_CENTRE, tmsg("Data Sets"));
    label(20, FA_CENTRE, "");
    label(60, FA_CENTRE, tmsg("Plot"));
    label(20, FA_CENTRE, "");
    label(120, FA_CENTRE, tmsg("Scale Factor"));
    label(20, FA_CENTRE, "");
    label(120, FA_CENTRE, tmsg("Offset"));
    empty_row();
    // The row numbers are the set index plus 1, which is what plot_toggle expects. The fields
    // point into dp_config, so that record must stay in place while the form runs.
    for (int i = 1; i <= dp_data.sets; ++i) {
        dp_data_set& d = dp_config.set[i - 1];
        menu_add_row(i);
        menu_add_field(F_NAME, 100, FA_LEFT, 0);
        menu_field_string(d.name, 9);
        label(20, FA_CENTRE, "");
        menu_add_field(F_PLOT, 60, FA_RIGHT, 0);
        menu_choice_short(&d.plot);
        menu_add_choice_short(1, tmsg("Yes"));
        menu_add_choice_short(0, tmsg("No"));
        label(20, FA_CENTRE, "");
        menu_add_field(F_SCALE, 120, FA_RIGHT, 0);
        menu_field_float(&d.scale, 15, 5);
        label(20, FA_CENTRE, "");
        menu_add_field(F_OFFSET, 120, FA_RIGHT, 0);
        menu_field_float(&d.offset, 15, 5);
    }
    empty_row();
    menu_add_row(ROW_VS);
    label(60, FA_LEFT, tmsg("Plot vs: "));
    menu_add_field(F_VS, 60, FA_RIGHT, FF_LIVE);
    menu_choice_short(&dp_config.plot_vs);
    menu_add_choice_short(0, dp_data.lead_name[0]);
    menu_add_choice_short(1, dp_data.lead_name[1]);
    menu_default_keys();
    menu_bind_key(KEY_F10, tmsg("Accept"), form_accept);
    menu_bind_key(KEY_ESC, nullptr, form_cancel);
    menu_bind_key(KEY_F2, tmsg("\\Plot\\on/off"), plot_toggle);
    menu_bind_key(KEY_SPACE, nullptr, plot_toggle);
    // Without data sets there is no row 1 to go to.
    if (dp_data.sets > 0)
        menu_goto_field(F_NAME, 1);
    form_run(SLOT_DATA);
}

void dp_ranges_form()
{
    clear_screen();
    menu_select(SLOT_RANGES);
    menu_init(&work_rect, 100, 10, 0, 1, clr_screen_bg);
    empty_row();
    menu_add_row(menu_temp_id_next());
    label(200, FA_LEFT, tmsg("Edit Axes Ranges "));
    empty_row();
    struct row_def {
        int row;
        const char* text;
        int32_t* value;
    };
    // The row numbers tie these fields to ranges_accept, which reads them back by F_RANGE and row
    // before anything is stored.
    const row_def rows[4] = {{ROW_X_MAX, "X max: ", &dp_config.x_max},
                             {ROW_X_MIN, "X min: ", &dp_config.x_min},
                             {ROW_Y_MAX, "Y max: ", &dp_config.y_max},
                             {ROW_Y_MIN, "Y min: ", &dp_config.y_min}};
    for (int i = 0; i < 4; ++i) {
        if (i == 2)
            empty_row();
        menu_add_row(rows[i].row);
        label(100, FA_LEFT, tmsg(rows[i].text));
        menu_add_field(F_RANGE, 100, FA_RIGHT, 0);
        menu_field_int(rows[i].value, 8);
    }
    menu_default_keys();
    menu_bind_key(KEY_F10, tmsg("Accept"), ranges_accept);
    menu_bind_key(KEY_ESC, nullptr, form_cancel);
    menu_goto_field(F_RANGE, ROW_X_MAX);
    form_run(SLOT_RANGES);
}

void dp_info_form()
{
    clear_screen();
    menu_select(SLOT_INFO);
    menu_init(&screen_rect, 100, 10, 0, 1, clr_screen_bg);
    for (const std::string& line : dp_data.heading) {
        menu_add_row(menu_temp_id_next());
        const std::string t = line.substr(0, 100);
        label(screen_rect.x2 - screen_rect.x1 - 100, FA_LEFT, t.c_str());
    }
    menu_bind_key(KEY_F10, tmsg("Close"), info_close);
    form_run(SLOT_INFO);
}

// ---- the screen ----------------------------------------------------------------------------

void dp_close()
{
    // g_file is kept, so the next data_plot opens the same file again. The calls at the end bring
    // back the status window that data_plot hid on entry, which is why the failure path there also
    // leaves through here.
    dp_free_data();
    dp_cursor.active = 0;
    cycle_start_flags[0] = 0;
    gr_set_viewport(&work_rect);
    hxl_set_bg_color(clr_screen_bg);
    gr_clear_viewport();
    op_message(OP_CLEAR, "");
    status_display(2);
    status_window_draw(1);
}

void data_plot()
{
    // 1.
    dro_update(0);
    status_window_draw(0);
    op_message(0, "");
    clear_screen();
    dp_config_load();
    dp_free_data();
    // 2.
    std::string name;
    // On first use the collection's file is tried, and the load menu is opened if that fails.
    // Later a newly written collection file takes precedence over the file shown last.
    if (g_file.empty()) {
        name = collection_file_name;
        if (name.empty() || !dp_load_data(name.c_str())) {
            job_load_menu();
            name = job_file.program_path;
            status_window_draw(2);
        }
    } else {
        name = collection_file_written ? std::string(collection_file_name) : g_file;
    }
    // Cleared before the load, so a collection file is offered once even if it turns out to be
    // unreadable.
    collection_file_written = 0;
    // 3.
    if (!dp_load_data(name.c_str())) {
        // Forgetting the name makes the next call start again from the collection file or the menu
        // instead of repeating the same failure.
        g_file.clear();
        dp_close();
        return;
    }
    g_file = name;
    // 4.
    enum { DRAW, KEYS, LEAVE } state = DRAW;
    int32_t next = 0;  // a key the cross-hair left
    // DRAW paints the whole screen and passes on to KEYS, which handles one key per turn. An
    // action that changes what is shown just sets DRAW, so several changes are not painted twice.
    while (state != LEAVE) {
        if (state == DRAW) {
            clear_screen();
            const view_rect& g = graph_area;
            gr_set_viewport(&screen_rect);
            hxl_set_color(frame_colour());
            gr_rect(g.x1 - 1, g.y1 - 1, g.x2 + 1, g.y2 + 1, 0);
            gr_set_viewport(&graph_area);
            hxl_set_bg_color(clr_graph_bg);
            gr_clear_viewport();
            dp_softkeys();
            dp_auto_range(1);
            dp_draw();
            state = KEYS;
            continue;
        }
        int32_t key = 0;
        // A key left by the cross-hair comes first, then a pending graph_stop_key, and the
        // keyboard is read when there is neither. Both sources are cleared as they are taken, or
        // the key would repeat without end.
        if (next) {
            key = next;
            next = 0;
        } else if (graph_stop_key) {
            key = graph_stop_key;
            graph_stop_key = 0;
        } else {
            key = get_key();
        }
        hot_key(&key, HOT_KEY_ELSEWHERE);
        switch (key) {
        case 0: break;
        case KEY_ESC: state = LEAVE; break;
        case KEY_F1:
            // Leaving the menu without a choice redraws the present data. A file that fails to
            // load ends the plotter, as dp_load_data may already have released the old data.
            if (job_load_menu() != 0) {
                if (!dp_load_data(job_file.program_path)) {
                    g_file.clear();
                    state = LEAVE;
                    break;
                }
                g_file = job_file.program_path;
            }
            status_window_draw(2);
            state = DRAW;
            break;
        case KEY_F2: dp_data_sets_form(); state = DRAW; break;
        case KEY_F3: dp_ranges_form(); state = DRAW; break;
        case KEY_F4: dp_info_form(); state = DRAW; break;
        case KEY_F6:
        case KEY_UP:
        case KEY_LEFT:
        case KEY_RIGHT:
        case KEY_DOWN: {
            // Must be set before dp_crosshair: without it cursor_readout is not called, and
            // dp_recentre would work from an old position. An arrow key that opens the cross-hair
            // is used up by that and does not move it.
            dp_cursor.active = 1;
            for (;;) {
                const int end = dp_crosshair();
                if (end == KEY_ENTER) {
                    dp_recentre();
                    state = DRAW;
                } else if (end == KEY_F6) {
                    // The screen is redrawn first and the saved F6 then opens the cross-hair again
                    // in the middle of the graph.
                    state = DRAW;
                    next = KEY_F6;
                } else {
                    next = end;  // Esc (0): nothing
                }
                break;
            }
            break;
        }
        case KEY_F7: dp_zoom_in(); state = DRAW; break;
        case KEY_F8: dp_zoom_out(); state = DRAW; break;
        case KEY_F9: dp_auto_range(0); state = DRAW; break;
        case KEY_REDRAW: state = DRAW; break;
        default: msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300); break;
        }
    }
    dp_close();
}

// Assigning fresh records also drops the heading and names that dp_free_data leaves behind; with
// g_file empty, data_plot behaves as on first use.
void varndp_reset()
{
    dp_free_data();
    dp_data = dp_data_record{};
    dp_config = dp_config_record{};
    dp_cursor = dp_cursor_record{};
    g_file.clear();
}


namespace {

// The last cross-hair position in graph pixels, kept after dp_crosshair returns so that
// dp_crosshair_point can hand it out.
int g_point_x = 0, g_point_y = 0;

void draw_cross(int x, int y, int w, int h)
{
    gr_line(x, 0, x, h);
    gr_line(0, y, w, y);
}

bool is_arrow(int32_t key) { return key == KEY_UP || key == KEY_DOWN || key == KEY_LEFT || key == KEY_RIGHT; }

// The cursor's values of the cross-hair's point, printed over the graph.
void cursor_readout(int x, int y, int w, int h)
{
    int32_t fg = 0, bg = 0;
    text_get_colors(&fg, &bg);
    const int32_t saved_mode = hxl_get_write_mode();
    // The cross is drawn in XOR mode, in which text and fills would mix with what is already on
    // the screen. The old mode is put back at the end because the cross still has to be drawn and
    // erased with it.
    hxl_set_write_mode(HXL_COPY);
    gr_set_viewport(&screen_rect);
    const double span_x = static_cast<double>(dp_config.x_max) - dp_config.x_min;
    const double span_y = static_cast<double>(dp_config.y_max) - dp_config.y_min;
    const int gw = graph_area.x2 - graph_area.x1 + 1, gh = graph_area.y2 - graph_area.y1 + 1;
    // The reverse of dp_pixel: on a graph 500 pixels wide with a range of 0 to 2000, pixel 250
    // gives 1000. For y the pixel is counted up from the bottom edge, so y = h gives y_min.
    dp_cursor.x = static_cast<int32_t>(std::clamp(std::trunc(span_x * x / gw + dp_config.x_min), -2147483648.0, 2147483647.0));
    dp_cursor.y = static_cast<float>((h - y) * span_y / gh + dp_config.y_min);
    char t[48];
    std::snprintf(t, sizeof t, "(%4d,%8.2f)", dp_cursor.x, static_cast<double>(dp_cursor.y));
    const int mid = (graph_area.x1 + graph_area.x2) / 2;
    text_set_colors(clr_bright_text, clr_screen_bg);
    text_set_justify(-1, -1);
    hxl_set_bg_color(clr_screen_bg);
    gr_fill_rect(graph_area.x1, 1, graph_area.x2, 1 + text_height() - 1);
    text_draw(t, mid - text_width(t) / 2, 1);
    dp_cursor_values();
    (void)w;
    text_scheme_select(1);
    text_set_colors(fg, bg);
    gr_set_viewport(&graph_area);
    hxl_set_write_mode(saved_mode);
}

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
        // Holding an arrow speeds up the cross: the step grows by 1.3 per repeat up to 20, and its
        // whole part is used, so the first moves are 1, 1, 1, 2, 2, 3 pixels. Another key, or 300
        // ms or more without one, starts again at 1.
        if (is_arrow(key) && key == last && waited >= 0 && waited <= 299)
            step = std::min(step * 1.3, 20.0);
        else
            step = 1.0;
        last = key;
        // Drawing the same cross a second time in XOR mode restores the pixels beneath it. It must
        // therefore happen before x and y change.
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
        // 3.
        if (dp_cursor.active)
            cursor_readout(x, y, w, h);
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
    // Esc becomes 0, which data_plot takes as no key waiting, so it closes the cross-hair without
    // leaving the plotter.
    return key == KEY_ESC ? 0 : key;
}
