// man_lasr.cpp - the manual compensation editor.
#include "control/setup/man_lasr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "control/motion/varnlead.h"
#include "control/motion/varnline.h"
#include "control/varn/varn.h"
#include "shared/bcshim.h"
#include "shared/config/cfgfile.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/str_util.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/grid/varnmenu.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/text/text.h"

// Lets the operator type the forward and backward corrections of one axis's lead-screw table, ten
// points to a screen. The edit loop prepares an axis, draws its grid and puts each accepted entry
// into the shared working arrays screw_comp_work_forward and screw_comp_work_backward; an entry
// reaches the file when the table is written. The scroll routine runs from inside the grid through
// a services callback, so it finds the axis, the point count and the first line in these globals.
// An axis must be prepared before its screen is drawn, because preparation sets the point count
// and the units.
int manual_comp_points = 0;
int manual_comp_offset = 0;
int manual_comp_axis = 0;

namespace {

constexpr int AXES = 5;
constexpr int LINES = 10;
constexpr int SCROLL_UP = 100;
constexpr int SCROLL_DOWN = 101;
// The largest value just fits the %+9.4f cells: +999.9999 is nine characters. A higher limit would
// need a wider format.
constexpr double CORRECTION_LIMIT = 999.9999;
constexpr double INCH_TO_MM_UNITS = 2.54;  // 0.0001 inch in 0.001 mm
constexpr int EV_NEXT_AXIS = 13;

bool g_fail = false;

char* cell(int col, int row) { return grid_state.cell[col - 1][row - 1]; }

bool mm_machine() { return cfg_general.machine_units == UNITS_MM; }

// The table's point k: a point of the table of the editor's axis.
bool is_point(int index) { return index >= 0 && index < manual_comp_points; }

double point_position(int axis, int index)
{
    // The first point lies at the interval rounded to the axis's increment. manual_laser_write
    // stores the same expression as the table's start, so the two must change together. With a
    // first point at 25 and an interval of 25, index 3 lies at 100.
    return round_to_increment(axis, manual_comp_interval) + index * manual_comp_interval;
}

// The ten lines from the table; position_format "%10.4f" first, "%11.4f"
// after a scroll.  Lines past the table are blank.
void lines_fill(int axis, const char* position_format)
{
    for (int k = 0; k < LINES; ++k) {
        const int i = manual_comp_offset + k;
        const int r = k + 1;
        if (!is_point(i) || static_cast<size_t>(i) >= screw_comp_work_forward.size() ||
            static_cast<size_t>(i) >= screw_comp_work_backward.size()) {
            cell(1, r)[0] = cell(2, r)[0] = cell(3, r)[0] = '\0';
            continue;
        }
        std::snprintf(cell(1, r), GRID_CELL_SIZE, position_format, point_position(axis, i));
        std::snprintf(cell(2, r), GRID_CELL_SIZE, "%+9.4f", screw_comp_work_forward[static_cast<size_t>(i)]);
        std::snprintf(cell(3, r), GRID_CELL_SIZE, "%+9.4f", screw_comp_work_backward[static_cast<size_t>(i)]);
    }
}

// Returns the working array itself, so callers write through the reference. Column 1, the
// position, has no array and must not be passed.
std::vector<double>& column_values(int col)
{
    return col == 2 ? screw_comp_work_forward : screw_comp_work_backward;
}

void box_until_key(const std::string& text)
{
    msg_box_wait_key(text.c_str());
}

void grid_build(int axis)
{
    grid_state_record& g = grid_state;
    g = grid_state_record{};
    g.rows = LINES;
    g.columns = 3;
    g.kind = 14;
    g.left_margin = 15;
    const int widths[3] = {20, 12, 12};
    for (int c = 1; c <= 3; ++c) {
        g.column_width[c - 1] = widths[c - 1];
        g.column_kind[c - 1] = c == 1 ? GRID_SKIPPED : GRID_EDITABLE;
        if (c > 1)
            std::snprintf(g.column_mask[c - 1], GRID_MASK_SIZE, "%s", "###########");
    }
    lines_fill(axis, "%10.4f");
    const bool mm = manual_comp_units == UNITS_MM;
    const std::string interval = tmsg_fmt(mm ? "@INTERVAL_MM_FMT" : "@INTERVAL_INCHES_FMT", manual_comp_interval);
    // Held in a named string because header3 keeps only its pointer, which must stay valid until
    // grid_menu_draw returns.
    const std::string interval_line = tmsg_fmt("@MANUAL_COMP_INTERVAL_LABEL", interval.c_str());
    const char* unit = tmsg(mm ? "@MANUAL_LASER_MICRON_LABEL" : "@MANUAL_LASER_INCH_LABEL");
    const char* titles[3] = {tmsg("@MACHINE_LABEL"), tmsg("@LASER_FOREWARD_MSG"), tmsg("@LASER_BACKWARD_MSG")};
    const char* header2[3] = {tmsg("@POSITION_LABEL"), tmsg("@CORRECTION"), tmsg("@CORRECTION")};
    const char* header3[3] = {interval_line.c_str(), unit, unit};
    const view_rect saved = work_rect;
    work_rect = menu_work_area();
    grid_menu_draw(nullptr, 0, titles, header2, header3);
    work_rect = saved;
}

void screen_draw(int axis)
{
    // Each full draw starts again at the first point. The offset must be 0 before grid_build,
    // which fills the lines from it.
    manual_comp_offset = 0;
    gr_set_viewport(&menu_work_area());
    text_scheme_select(0);
    gr_clear_viewport();
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    text_draw_centered(tmsg("@MANUAL_LASER_TITLE"), 0);
    text_draw(tmsg("@AXIS_LABEL"), 20, 20);
    char letter[2] = {axis_table[axis].label, '\0'};
    text_draw(letter, 120, 20);
    grid_build(axis);
    fkey_esc_exit();
    if (config_unlocked) {
        const char* labels[2] = {tmsg("@NEXT_AXIS_BUTTON"), tmsg("@SAVE_BUTTON")};
        const char* names[2] = {softkey_names[0], softkey_names[9]};
        fkey_set_labels(labels, names, 2);
    }
}

// The edit field is wider than the correction it leaves: its area is
// cleared before the cell shows the value.
void edit_area_clear(int col, int row)
{
    view_rect saved;
    gr_get_viewport(&saved);
    gr_set_viewport(&grid_state.rect);
    text_scheme_select(1);
    const int x = grid_state.column_x[col - 1], y = grid_state.row_y[row - 1];
    const int w = text_width(grid_state.column_mask[col - 1]) + text_char_width('#');
    const int32_t bg = hxl_get_bg_color();
    hxl_set_bg_color(clr_screen_bg);
    hxl_fill_rect(x, y, x + w - 1, y + text_height() - 1);
    hxl_set_bg_color(bg);
    gr_set_viewport(&saved);
}

// Checks and stores an edited correction: 1 stored, 0 refused with its
// message (edit again), -1 a line past the table (nothing stored).
int correction_take(const char* text, int row, int col)
{
    // Rows count from 1: with the offset at 20, row 3 is point 22.
    const int i = manual_comp_offset + row - 1;
    std::vector<double>& values = column_values(col);
    if (!is_point(i) || static_cast<size_t>(i) >= values.size()) {
        msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300);
        return -1;
    }
    double v = 0;
    // A text that is no number is refused like one out of range, before the array is touched, so
    // the old correction stands until a valid one is typed. The two limits themselves are
    // accepted.
    if (!str_to_number(text, &v) || v < -CORRECTION_LIMIT || v > CORRECTION_LIMIT) {
        char lo[32], hi[32];
        std::snprintf(lo, sizeof lo, "%9.4f", -CORRECTION_LIMIT);
        std::snprintf(hi, sizeof hi, "%9.4f", CORRECTION_LIMIT);
        msg_box_timed(tmsg_fmt("@INVALID_VALUE_FMT", lo, hi).c_str(), 3000);
        return 0;
    }
    edit_area_clear(col, row);
    std::snprintf(cell(col, row), GRID_CELL_SIZE, "%+9.4f", v);
    values[static_cast<size_t>(i)] = v;
    return 1;
}

// The question before typed corrections are left: a yes key writes them.
void offer_write(int axis, int* changed)
{
    // The question comes only when something was typed. A refusal leaves *changed as it was, and
    // so does a failed write.
    if (*changed && key_is_yes(msg_box_wait_key(tmsg("@PROMPT_SAVE_CHANGES"))))
        manual_laser_write(axis, changed);
}

int first_axis()
{
    for (int a = 0; a < AXES; ++a)
        if (axis_table[a].label != 'N')
            return a;
    return -1;
}

}  // namespace

int manual_laser_save(int axis)
{
    if (axis < 0 || axis >= AXES)
        return 0;
    const char letter = axis_table[axis].label;
    // 1.
    const double minus = travel_limit_table[0][axis], plus = travel_limit_table[1][axis];
    if (geo_eq(std::fabs(plus - minus), 0)) {
        box_until_key(tmsg_fmt("@MANUAL_LASER_TRAVEL_LIMIT_ERROR", letter));
        return 0;
    }
    // 2.
    const std::string path = cfg_file_path(home_dir, screw_comp_file_name(axis).c_str());
    // Mode 0 asks only whether the file exists. A new table is saved and then read back below, so
    // new and existing tables reach the editor by the same load.
    if (file_access(path.c_str(), 0) != 0) {
        const double interval = mm_machine() ? 25 : 0.5;
        const double start = round_to_increment(axis, interval);
        const double length = std::fabs(plus - start);
        screw_comp_free_axis(axis);
        screw_comp_table& tb = screw_comp_tables[axis];
        // Only whole intervals count. A length of 500 with an interval of 25 gives n = 20, the
        // last index, hence 21 points. The 1e-9 keeps a quotient such as 19.9999999999 from being
        // cut to 19.
        tb.n = static_cast<int32_t>(std::trunc(length / interval + 1e-9));
        tb.spacing = interval;
        tb.start = start;
        const double counts = std::trunc(length * axis_counts_per_unit(axis));
        // Converting a double beyond the int32 range is undefined in C++, so a length that large
        // is stored as 0.
        tb.length_counts = static_cast<int32_t>(std::fabs(counts) < 2147483647.0 ? counts : 0);
        // Each shows its own message when it fails.
        if (!screw_comp_alloc_axis(axis))
            return 0;
        manual_comp_interval = interval;
        if (!screw_comp_save(axis))
            return 0;
    }
    // 3.
    if (!screw_comp_load(axis) || !screw_comp_tables[axis].allocated())
        return 0;  // the loader has said why
    // manual_laser_units toggles, so it may be called only when the units differ. The point count
    // is set after it and may still be the previous axis's while it runs.
    if (manual_comp_units != cfg_general.machine_units)
        manual_laser_units(axis);
    manual_comp_points = screw_comp_tables[axis].n + 1;
    return 1;
}

int manual_laser_next_axis(int* axis)
{
    int a = *axis;
    // At most five steps, so the search ends even when no other axis qualifies, back at the
    // starting one. From axis 3 with axis 4 labelled 'N' it passes 4 and wraps to 0. *axis is
    // updated even when the preparation then fails.
    for (int step = 0; step < AXES; ++step) {
        a = a >= AXES - 1 ? 0 : a + 1;
        if (axis_table[a].label != 'N')
            break;
    }
    *axis = a;
    return manual_laser_save(a);
}

void manual_laser_units(int axis)
{
    if (axis < 0 || axis >= AXES)
        return;
    // The direction follows from the present unit, so a second call undoes the first: 10 in 0.0001
    // inch becomes 25.4 in 0.001 mm, then 10 again.
    const bool to_mm = manual_comp_units != UNITS_MM;
    const double factor = to_mm ? INCH_TO_MM_UNITS : 1 / INCH_TO_MM_UNITS;
    const size_t points = static_cast<size_t>(manual_comp_points > 0 ? manual_comp_points : 0);
    // The larger count is taken because manual_comp_points may belong to another axis; the size
    // test in the loop keeps the index within the arrays.
    const size_t n = std::max(points, static_cast<size_t>(screw_comp_tables[axis].n + 1));
    for (std::vector<double>* values : {&screw_comp_work_forward, &screw_comp_work_backward})
        for (size_t i = 0; i < n && i < values->size(); ++i)
            (*values)[i] *= factor;
    manual_comp_units = to_mm ? UNITS_MM : UNITS_INCH;
}

void manual_laser_write(int axis, int* changed)
{
    if (axis < 0 || axis >= AXES)
        return;
    screw_comp_table& tb = screw_comp_tables[axis];
    tb.spacing = manual_comp_interval;
    tb.start = round_to_increment(axis, manual_comp_interval);
    // On failure *changed stays set, so the editor still asks about the unsaved corrections at Esc
    // or a change of axis.
    if (!screw_comp_save(axis))
        return;  // the writer has said why
    if (changed)
        *changed = 0;
    screw_comp_load(axis);
}

void manual_laser_scroll_lines(int direction, int count, int32_t* scrolled)
{
    int32_t result = 1;
    // 1.
    for (int k = 0; k < LINES; ++k) {
        const int i = manual_comp_offset + k;
        if (!is_point(i))
            continue;
        for (int col = 2; col <= 3; ++col) {
            std::vector<double>& values = column_values(col);
            double v = 0;
            if (static_cast<size_t>(i) < values.size() && str_to_number(cell(col, k + 1), &v))
                values[static_cast<size_t>(i)] = v;
        }
    }
    // 2.
    if (direction == SCROLL_UP) {
        if (manual_comp_offset - count < 0)
            result = 0;
        else
            --manual_comp_offset;
    } else if (direction == SCROLL_DOWN) {
        // The last screen ends at the last point. With 21 points and a count of 1 the offset can
        // rise to 11, showing points 11 to 20; there 11 < 12 refuses. With ten points or fewer the
        // same test refuses at once.
        if (manual_comp_points - LINES < count + manual_comp_offset)
            result = 0;
        else
            ++manual_comp_offset;
    } else {
        result = 0;
    }
    // 3.
    if (result) {
        // The callback receives no axis, so the positions come from manual_comp_axis, which the
        // editor must set whenever it changes axis.
        lines_fill(manual_comp_axis, "%11.4f");
        grid_menu_cells();
    }
    if (scrolled)
        *scrolled = result;
}

void manual_laser_edit()
{
    // 1.
    std::unique_ptr<grid_state_record> copy;
    if (!g_fail)
        copy.reset(new (std::nothrow) grid_state_record());
    g_fail = false;
    if (!copy) {
        msg_box_timed(tmsg("@OUT_OF_MEMORY"), 3000);
        return;
    }
    idle_prompt_kind = 0;
    services().manual_laser_scroll = manual_laser_scroll_lines;
    // 2.
    int axis = first_axis();
    if (axis < 0) {
        box_until_key(tmsg("@MANUAL_LASER_NO_AXIS_MSG"));
        return;
    }
    manual_comp_axis = axis;
    if (!manual_laser_save(axis))
        return;
    // 3.
    int changed = 0;
    bool redraw = true;
    char text[GRID_CELL_SIZE + 2] = {};
    int32_t row = 1, col = 2, event = GRID_EV_SETUP;
    for (;;) {
        if (redraw) {
            screen_draw(axis);
            *copy = grid_state;
            event = GRID_EV_SETUP;
            redraw = false;
        }
        idle_prompt_kind = 1;
        grid_menu_loop(text, &row, &col, &event);
        // An edited cell comes back as one of two events. A refused text, say 1000, sends the grid
        // back into the same edit. Otherwise GRID_EV_EDIT_ACCEPT becomes GRID_EV_ACCEPT, which
        // leaves this loop and writes the table below. An entry on a blank line stores nothing and
        // does not set changed.
        while (event == GRID_EV_CHANGED || event == GRID_EV_EDIT_ACCEPT) {
            const int taken = correction_take(text, row, col);
            if (taken == 0) {
                event = GRID_EV_EDIT_AGAIN;
            } else {
                if (taken > 0)
                    changed = 1;
                if (event == GRID_EV_EDIT_ACCEPT)
                    event = GRID_EV_ACCEPT;
            }
            if (event != GRID_EV_ACCEPT)
                grid_menu_loop(text, &row, &col, &event);
            cycle_start_flags[0] = 0;
        }
        if (event == GRID_EV_ACCEPT) {
            manual_laser_write(axis, &changed);
            event = GRID_EV_AT_CURSOR;
        } else if (event == GRID_EV_ESC) {
            offer_write(axis, &changed);
            break;
        } else if (event == EV_NEXT_AXIS) {
            offer_write(axis, &changed);
            // A no to the question leaves changed set; cleared here, it cannot make the next axis
            // ask about corrections typed for this one. The unsaved ones go when the next table is
            // loaded into the same arrays.
            changed = 0;
            if (!manual_laser_next_axis(&axis))
                break;
            manual_comp_axis = axis;
            redraw = true;
        } else if (event == GRID_EV_REDRAW_KEY) {
            // Unsaved corrections survive this redraw, because the lines are filled again from the
            // working arrays and not from the file.
            redraw = true;
        } else {
            msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300);
            event = GRID_EV_AT_CURSOR;
        }
    }
    // 4. (the copy goes with the editor)
}

void manual_laser_alloc_fail(bool fail)
{
    g_fail = fail;
}
