// varnolem.cpp - the offset library editor: the height and diameter offsets
// in a table of ten rows (grid kind 7) over two edit copies that reach the
// library and varn.ol on Save, the Z reference, the manual, automatic and
// batch measures of tool heights, the steps of F5 and F6 and the tool
// change of F7.
#include "control/varn/varnolem.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "control/interp/varnctx.h"
#include "control/motion/varnline.h"
#include "control/motion/varnmodl.h"
#include "control/probe/varnprob.h"
#include "control/run/cardstat.h"
#include "control/run/runframe.h"
#include "control/varn/varn.h"
#include "control/varn/varnhome.h"
#include "control/varn/varnoled.h"
#include "control/varn/varnscrn.h"
#include "control/varn/varntlem.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/grid/varnmenu.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/pictures/pic.h"
#include "shared/ui/text/text.h"

// Edits tool height and diameter offsets on private copies, and writes them to the library and its
// file just when the operator saves. Values pass through three stages: the text in the grid's
// cells, the edit copies, then the library; take_cells and fill_rows move the visible rows between
// the first two. The editor allocates the copies, installs the grid callback and then serves the
// grid's events until accept or Esc. Measured heights are the difference between the present
// machine Z and the stored Z reference, so that reference has to be set first. The hooks, when
// filled in, replace the Z reading and the probe move.
offset_measure_hooks_rec offset_measure_hooks;

namespace {

constexpr int ROWS = 10;
// The last page shows rows 191 to 200. Index 0 exists in the arrays but is not shown, as the top
// row starts at 1.
constexpr int TOP_MAX = OFFSET_ROWS - ROWS;  // 191
constexpr int Z = 2;
constexpr int MEASURE_COLUMN = 2;
constexpr int BATCH_MAX = 100;

using offsets = std::array<float, OFFSET_ROWS>;

// Both copies exist together or not at all, and live from allocate to the end of the editor. The
// changed flag decides whether Esc asks about saving; step is the amount F5 and F6 add or
// subtract.
struct editor_state {
    std::unique_ptr<offsets> heights, diameters;
    bool changed = false;
    double step = 0;
} g_ed;

// A parameter that is infinite or not a number counts as 0, so the tests and arithmetic that use
// it get an ordinary value.
double param_p(int n)
{
    const double v = param_value(n);
    return std::isfinite(v) ? v : 0;
}

// Truncates toward zero, so 3.9 gives 3 with its two lowest bits set. Magnitudes from 2e9 up
// become 0, which keeps the cast within int.
int param_bits(int n)
{
    const double v = param_p(n);
    return std::fabs(v) < 2e9 ? static_cast<int>(std::trunc(v)) : 0;
}

// The softkeys and the events for batch measuring and tool change share this test, so a key that
// is not offered does not act either.
bool batch_offered()
{
    return param_p(6) != 0;
}

// Returns a reference into the job record, so scrolling writes the position there directly and it
// outlasts the editor.
int16_t& table_top()
{
    return job_record->edit_rows[2];
}

// Callers count columns and rows from 1, the grid's array from 0. An index of 0 would reach before
// the array.
char* cell(int col, int row)
{
    return grid_state.cell[col - 1][row - 1];
}

void value_cell(int col, int row, double v)
{
    std::snprintf(cell(col, row), GRID_CELL_SIZE, "%9.4f", v);
}

// Overwrites the visible cells from the copies, so cell text not yet taken over is lost. With top
// row 11, the rows run from H011 to H020.
void fill_rows()
{
    for (int r = 1; r <= ROWS; ++r) {
        const int n = table_top() + r - 1;
        std::snprintf(cell(1, r), GRID_CELL_SIZE, "H%3.3d ", n);
        value_cell(2, r, (*g_ed.heights)[n]);
        std::snprintf(cell(3, r), GRID_CELL_SIZE, "D%3.3d ", n);
        value_cell(4, r, (*g_ed.diameters)[n]);
    }
}

// Converts the cells back to numbers for the rows now on view. It must run before table_top
// changes, or the values would be stored under the wrong offset numbers. The copies then hold what
// was displayed, to four decimals.
void take_cells()
{
    for (int r = 1; r <= ROWS; ++r) {
        const int n = table_top() + r - 1;
        (*g_ed.heights)[n] = static_cast<float>(std::atof(cell(2, r)));
        (*g_ed.diameters)[n] = static_cast<float>(std::atof(cell(4, r)));
    }
}

// The machine's Z now; false when it cannot be read.
bool z_machine_position(double* z)
{
    int st = 0;
    if (offset_measure_hooks.z_position)
        *z = offset_measure_hooks.z_position(&st);
    else
        axis_position(z, Z, &st);
    return st == 0;
}

bool reference_set()
{
    return job_file.ref_state[Z] != 0;
}

void z_reference_value()
{
    view_rect saved;
    gr_get_viewport(&saved);
    gr_set_viewport(&work_rect);
    char text[40];
    std::snprintf(text, sizeof text, "%s", z_reference_text().c_str());
    text_scheme_select(1);
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    const int32_t bg = hxl_get_bg_color();
    hxl_set_bg_color(clr_screen_bg);
    // The erased width covers at least "-9999.9999", so a short new text leaves no digits of a
    // longer old one behind. The background colour is changed just for the fill and then put back.
    gr_fill_rect(65, 190, 65 + std::max(text_width(text), text_width("-9999.9999")) + 8, 190 + text_height() - 1);
    hxl_set_bg_color(bg);
    text_draw(text, 65, 190);
    gr_set_viewport(&saved);
}

void z_reference_line()
{
    view_rect saved;
    gr_get_viewport(&saved);
    gr_set_viewport(&work_rect);
    text_scheme_select(0);
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    text_draw(tmsg("@Z_REF_LABEL"), 20, 190);
    gr_set_viewport(&saved);
    z_reference_value();
}

// Coordinates are relative to the picture's own panel, not to the work area.
struct picture_label {
    const char* text;
    int x, y;
};

void picture_panel(const char* name, int x, int y, int w, int h, const picture_label* labels, int count)
{
    view_rect saved;
    gr_get_viewport(&saved);
    // The far corner is x + w - 1, so a panel 155 wide starting at 5 ends at 159 within the work
    // area.
    view_rect box{work_rect.x1 + x, work_rect.y1 + y, work_rect.x1 + x + w - 1, work_rect.y1 + y + h - 1};
    gr_set_viewport(&box);
    const int32_t bg = hxl_get_bg_color();
    hxl_set_bg_color(clr_picture_bg);
    gr_clear_viewport();
    draw_pic_entry(name, 0, 0, w - 1, h - 1, 1);
    text_scheme_select(1);
    text_set_justify(-1, -1);
    text_set_colors(clr_picture_text, clr_picture_bg);
    for (int i = 0; i < count; ++i)
        text_draw(tmsg(labels[i].text), labels[i].x, labels[i].y);
    hxl_set_bg_color(bg);
    text_set_colors(clr_text, clr_screen_bg);
    gr_set_viewport(&saved);
}

void pictures()
{
    static const picture_label height[] = {{"Ref", 2, 145},   {"Pos", 2, 160},  {"Height", 35, 120},
                                           {"Offset", 35, 135}, {"Tool #", 35, 6}, {"Ref", 112, 1},
                                           {"Tool", 109, 19}};
    static const picture_label diameter[] = {{"Dia", 29, 104}};
    picture_panel("toolheight1.bmp", 5, 20, 155, 180, height, 7);
    picture_panel("tooldiam1.bmp", 465, 20, 80, 140, diameter, 1);
}

// The table drawn from the edit copies (after the library was copied in,
// or as it stands for a redraw request).
void table_draw()
{
    grid_state.rows = ROWS;
    grid_state.columns = 4;
    grid_state.kind = 7;
    grid_state.left_margin = 19;
    // The stored top row may come from an earlier session, so it is limited before use: 0 becomes
    // 1 and 195 becomes 191. This keeps ten rows inside the arrays.
    table_top() = static_cast<int16_t>(std::clamp<int>(table_top(), 1, TOP_MAX));
    static const int widths[4] = {4, 11, 7, 10};
    static const char* const masks[4] = {"", "#########", "", "#########"};
    // The label columns are skipped by the cursor; just columns 2 and 4 take typing, and
    // typed_value and step write back to the column they are given.
    static const int32_t kinds[4] = {GRID_SKIPPED, GRID_EDITABLE, GRID_SKIPPED, GRID_EDITABLE};
    for (int c = 0; c < 4; ++c) {
        grid_state.column_width[c] = widths[c];
        std::snprintf(grid_state.column_mask[c], GRID_MASK_SIZE, "%s", masks[c]);
        grid_state.column_kind[c] = kinds[c];
    }
    fill_rows();
    // The pictures first: the table and the reference line stay readable
    // where a picture reaches under them.
    pictures();
    const char* titles[1] = {tmsg("@OFFSET_LIBRARY_TITLE")};
    const char* headers[4] = {"", tmsg("@HEIGHT_OFFSET_LABEL"), "", tmsg("@DIAMETER_LABEL")};
    grid_menu_draw(titles, 1, headers, nullptr, nullptr);
    z_reference_line();
}

}  // namespace

void offset_table_callback(int action, int count, int32_t* done)
{
    // Set before the guard, so the caller gets an answer even when there is nothing to work on; a
    // scroll may replace it.
    if (done)
        *done = 1;
    // Outside an editing session the heights copy is null and the callback does nothing. Testing
    // the heights alone is enough, because allocate gives both copies or neither.
    if (!job_record || !offset_lib || !g_ed.heights)
        return;
    switch (action) {
    case TABLE_SET_UP:
        // Setting up replaces the edit copies with the library's values, so a plain redraw must
        // call table_draw instead.
        std::copy(std::begin(offset_lib->length_offset), std::end(offset_lib->length_offset), g_ed.heights->begin());
        std::copy(std::begin(offset_lib->diameter_offset), std::end(offset_lib->diameter_offset),
                  g_ed.diameters->begin());
        table_draw();
        break;
    case TABLE_COMMIT:
        // The last typed values may exist just as cell text, so they have to be taken over before
        // the copies go to the library.
        take_cells();
        std::copy(g_ed.heights->begin(), g_ed.heights->end(), std::begin(offset_lib->length_offset));
        std::copy(g_ed.diameters->begin(), g_ed.diameters->end(), std::begin(offset_lib->diameter_offset));
        break;
    case TABLE_SCROLL_UP:
    // Both row functions are handed over, so edits in the rows leaving the screen can be kept
    // before the new rows are filled in.
    case TABLE_SCROLL_DOWN: table_scroll(&table_top(), action, count, done, take_cells, fill_rows); break;
    default: break;
    }
}

std::string z_reference_text()
{
    if (!reference_set())
        return tmsg("@NOT_SET_SYMBOL");
    const card_param_block& b = *cur.context_block;
    // The system number is limited because it indexes the origins.
    const int wcs = std::clamp<int>(b.wcs(), 1, JOB_WCS_ROWS);
    char text[40];
    // The reference is stored as a machine position and shown relative to the active work origin:
    // a reference of -4 with an origin of -1.5 reads -2.5000. Changing the origin alters the text,
    // not the stored value.
    std::snprintf(text, sizeof text, "%9.4f", job_file.ref_position[Z] - b.origin(wcs, Z));
    return text;
}

const float* offset_edit_heights()
{
    // Points into the live edit copy, so a caller must not hold it past the editor, which frees
    // the copy on leaving.
    return g_ed.heights ? g_ed.heights->data() : nullptr;
}

// Reads the text left to right, holding a number back in pending until the next sign shows whether
// it stands alone or opens a range. "1,3-5" adds 1 at the comma, holds 3, and on reaching 5 adds
// 3, 4 and 5. A stray character, a number outside 1 to 200 or a misplaced comma or dash gives no
// list, which differs from the empty list of an empty text.
std::optional<std::vector<int>> batch_list_parse(const std::string& text)
{
    enum class last { NONE, COMMA, NUMBER, DASH, RANGE };
    std::vector<int> list;
    last state = last::NONE;
    int pending = 0;
    auto add = [&](int n) {
        if (static_cast<int>(list.size()) < BATCH_MAX)
            list.push_back(n);
    };
    size_t i = 0;
    while (i < text.size() && static_cast<int>(list.size()) < BATCH_MAX) {
        const char c = text[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            long n = 0;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
                // Holding the value at 1000 keeps a long run of digits from overflowing, and 1000
                // still fails the range test below.
                n = std::min(n * 10 + (text[i] - '0'), 1000L);
                ++i;
            }
            if (n < 1 || n > 200)
                return std::nullopt;
            if (state == last::DASH) {
                // Both ends are included and the range may run downward: 5-3 gives 5, 4, 3, and
                // 4-4 gives 4 once. The size test ends the loop when the list is full.
                for (int k = pending; static_cast<int>(list.size()) < BATCH_MAX; k += n >= pending ? 1 : -1) {
                    add(k);
                    if (k == n)
                        break;
                }
                state = last::RANGE;
            } else {
                // Two numbers with just blanks between them count as two entries: in "4 7" the 4
                // is added here and the 7 is held.
                if (state == last::NUMBER)
                    add(pending);
                pending = static_cast<int>(n);
                state = last::NUMBER;
            }
        } else if (c == ',') {
            // After a range there is nothing to add, since its numbers are already in the list. A
            // leading or doubled comma is refused.
            if (state == last::NUMBER)
                add(pending);
            else if (state != last::RANGE)
                return std::nullopt;
            state = last::COMMA;
            ++i;
        } else if (c == '-') {
            if (state != last::NUMBER)
                return std::nullopt;
            state = last::DASH;
            ++i;
        } else {
            return std::nullopt;
        }
    }
    // Adds the number still held at the end. An unfinished "7-" yields 7, and a trailing comma as
    // in "3," is accepted.
    if (state == last::NUMBER || state == last::DASH)
        add(pending);
    return list;
}

// Moves axes 0 and 1 to the return point chosen by parameter 17 and leaves the others at their
// planned position. Result 0 also covers the case without a valid choice, so callers then measure
// where the machine stands.
int move_to_measure_position()
{
    motion_run_scope run(4);
    const long k = std::lround(param_p(17));
    // Valid choices are 1 to 4 after rounding; the table itself counts from 0.
    if (k < 1 || k > 4)
        return 0;
    int st = 0;
    job_run_begin(1, 0, 0, &st);
    if (st != 0)
        return st;
    double target[5];
    for (int a = 0; a < 5; ++a)
        target[a] = motion_state.position[a];
    target[0] = return_point_table[k - 1][0];
    target[1] = return_point_table[k - 1][1];
    move_linear(0, target, &st);
    if (st != 0)
        return st;
    // The wait reports a normal end as 1, whereas callers of this function test for 0.
    return job_run_wait_end(&st) == 1 ? 0 : -1;
}

void z_return_after_measure()
{
    double z = 0;
    if (!z_machine_position(&z))
        return;
    // Z is moved just when the return point is not below the present position. A point at 0 with Z
    // at -3 moves; a point at -5 would drive further down, so the operator gets a message instead.
    if (return_point_table[0][Z] < z)
        msg_box_wait_key(tmsg("@MOVE_TO_Z_RETURN_ABORTED_MSG"));
    else
        home_return_move(1 << Z);
}

bool auto_detect_confirm()
{
    const int32_t key = msg_box_wait_key(tmsg("@AUTO_DETECT_MESSAGE"));
    return key == KEY_PANEL_START || key == KEY_ALT_S;
}

namespace {

// Z probed down with the tool setter (the presence check off meanwhile).
int probe_z(int mode)
{
    // The flag is cleared before the status is returned, so a failed probe does not leave the
    // check off.
    probe_check_off = 1;
    const int st = (offset_measure_hooks.probe ? offset_measure_hooks.probe : probe_axis_move)(Z, 1, mode);
    probe_check_off = 0;
    return st;
}

// The measured height of the tool at the current Z; false when Z cannot be read.
bool measured_height(double* h)
{
    double z = 0;
    if (!z_machine_position(&z))
        return false;
    *h = z - job_file.ref_position[Z];
    // With the lowest bit of parameter 43 set, parameter 71 is taken off the height: reference -5
    // and Z -3 give 2, less 0.5 makes 1.5.
    if (param_bits(43) & 1)
        *h -= param_p(71);
    return true;
}

void cells_redraw()
{
    grid_menu_cells();
    grid_menu.redraw_cursor = 1;
}

bool is_cycle_start(int32_t key)
{
    return key == KEY_PANEL_START || key == KEY_ALT_S;
}

// The start prompt after F10 or Enter; true on cycle start.
bool start_after(int32_t key)
{
    while (key == KEY_F10 || key == KEY_ENTER)
        key = msg_box_wait_key(press_start_text.c_str());
    return is_cycle_start(key);
}

// Stays in the instruction box until F10 takes the present Z or Esc gives up. F3 tries the probe
// first, and success is turned into F10 so both ways share the code that stores the reference. A
// failed try leaves the loop running.
void reference_take()
{
    const char* lines[7] = {tmsg("@Z_REF_INST_LINE1"), "", tmsg("@REF_INST_LINE3"), tmsg("@REF_INST_LINE4"),
                            tmsg("@REF_INST_LINE4B"),  tmsg("@REF_INST_LINE5"), ""};
    msg_box_lines(lines, 7, 1);
    bool automatic = false;
    int32_t key = 0;
    while (key != KEY_F10 && key != KEY_ESC) {
        key = get_key();
        // The order of the chain matters: nothing moves before the confirmation, and the probe
        // does not start unless the positioning succeeded.
        if (key == KEY_F3 && auto_detect_confirm() && move_to_measure_position() == 0 &&
            probe_z((param_bits(43) & 2) ? 4 : 2) == 0) {
            automatic = true;
            key = KEY_F10;
        }
        // The confirmation and the moves may have drawn over the instructions, so they are put up
        // again.
        if (key == KEY_F3 || automatic)
            msg_box_lines(lines, 7, 1);
    }
    msg_box_lines(nullptr, 0, 0);
    gr_set_viewport(&grid_state.rect);
    if (key == KEY_ESC) {
        msg_box_timed(tmsg("@MSG_Z_REF_NOT_SET"), 750);
        return;
    }
    double z = 0;
    if (!z_machine_position(&z))
        return;
    // The position must be stored before the text is redrawn, and the state with it, because
    // z_reference_text shows "not set" while the state is 0.
    job_file.ref_position[Z] = z;
    job_file.ref_state[Z] = 1;
    offset_measure_advance[Z] = 1;
    z_reference_value();
    save_job_file(home_dir);
    if (automatic)
        z_return_after_measure();
}

// Takes the height from where Z stands now, without motion. The result goes into the cell; it
// reaches the edit copy when the cells are next taken over.
void measure_manual(int row)
{
    if (!reference_set()) {
        msg_box_timed(tmsg("@MSG_Z_REF_NOT_SET"), 750);
        return;
    }
    double h = 0;
    if (!measured_height(&h))
        return;
    value_cell(MEASURE_COLUMN, row, h);
    g_ed.changed = true;
    cells_redraw();
}

void measure_auto(int row, bool move)
{
    if (!auto_detect_confirm())
        return;
    // Without the move request the tool is probed at the present position; a failed move ends the
    // measure before the probe runs.
    if (move && move_to_measure_position() != 0)
        return;
    if (probe_z(4) != 0 || !reference_set())
        return;
    double h = 0;
    if (!measured_height(&h))
        return;
    value_cell(MEASURE_COLUMN, row, h);
    g_ed.changed = true;
    cells_redraw();
    z_return_after_measure();
}

// Works through the typed tool list: change the tool, position, probe, store the height. A failed
// tool change ends the batch, while a failed move or an ordinary probe failure just passes on to
// the next tool. Heights already measured stay in the edit copies.
void batch_measure()
{
    if (!reference_set()) {
        msg_box_timed(tmsg("@MSG_Z_REF_NOT_SET"), 750);
        return;
    }
    const char* lines[3] = {tmsg("@BATCH_MEASURE_INST_LINE1"), tmsg("@BATCH_MEASURE_INST_LINE2"), "-->"};
    char entry[32] = {};
    int32_t key = 0;
    do {
        key = msg_box_input(lines, 3, "XXXXXXXXXXXXXXXXXXXXXXXXXXXXX", entry);
    } while (key != KEY_F10 && key != KEY_ENTER && key != KEY_ESC && !is_cycle_start(key));
    if (key == KEY_ESC)
        return;
    const std::optional<std::vector<int>> tools = batch_list_parse(entry);
    cells_redraw();
    // A list that cannot be read stops here. Cycle start pressed in the entry box begins at once,
    // while F10 or Enter leads to the start prompt first.
    if (!tools || !start_after(key))
        return;
    for (int tool : *tools) {
        if (atc_tool_change(tool) != 0) {
            msg_box_timed(tmsg("@ATC_ERROR_MSG"), 1000);
            return;
        }
        if (move_to_measure_position() != 0)
            continue;
        const int st = probe_z(4);
        // No probe at all, or the operator's abort, ends the batch: every
        // further tool would fail the same way.
        if (st == PROBE_STATUS_NO_PROBE || st == PROBE_STATUS_ABORTED)
            return;
        double h = 0;
        if (st != 0 || !measured_height(&h))
            continue;
        (*g_ed.heights)[tool] = static_cast<float>(h);
        // The copy was written directly because the tool may be off screen. If its row is visible
        // the cell needs the value too, or the next take_cells would put the old text back. With
        // top row 11, tool 15 gives row 4 and is written to cell row 5.
        const int row = tool - table_top();
        if (row >= 0 && row < ROWS)
            value_cell(MEASURE_COLUMN, row + 1, h);
        g_ed.changed = true;
        cells_redraw();
    }
    z_return_after_measure();
    cells_redraw();
}

void tool_change(int row)
{
    const char* label = cell(1, row) + 1;  // "H005 " without its letter
    char number[8];
    // Going through a number drops the leading zeros, so the entry box starts with 5 and not 005.
    std::snprintf(number, sizeof number, "%d", std::atoi(label));
    atc_tool_change_request(number);
}

// A typed value: one number within -999.9999 .. 999.9999.
bool typed_value(int col, int row, const char* text)
{
    double v = 0;
    // The range test is written as a negation so that a value that is not a number fails it as
    // well.
    if (std::sscanf(text, "%lf", &v) != 1 || !(v >= -999.9999 && v <= 999.9999))
        return false;
    value_cell(col, row, v);
    g_ed.changed = true;
    return true;
}

void step(int col, int row, int sign)
{
    // Works from the displayed text, so repeated steps add to the rounded value: 1.2500 with a
    // step of 0.001 becomes 1.2510.
    const double r = std::atof(cell(col, row)) + sign * g_ed.step;
    if (r > -1000 && r < 1000) {
        value_cell(col, row, r);
        g_ed.changed = true;
    } else {
        msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 1000);
    }
    cells_redraw();
}

// The step's text: "%.4f" without trailing zeros and a leading '0'.
std::string step_text(double p70)
{
    char text[40];
    // 0.001 prints as "0.0010" and ends as ".001"; 1 ends as "1." and 0 as "." because the decimal
    // point is kept.
    std::snprintf(text, sizeof text, "%.4f", p70);
    std::string s = text;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s[0] == '0')
        s.erase(0, 1);
    return s;
}

void softkeys()
{
    fkey_std_set(1);
    // Static because the label array holds pointers into these strings, which would dangle after
    // the return if they were locals. The next call replaces the text.
    static std::string plus, minus;
    plus = "+" + step_text(g_ed.step);
    minus = "-" + step_text(g_ed.step);
    // Seven slots hold the five fixed keys and the two that depend on batch_offered; another key
    // needs both arrays enlarged.
    const char* labels[7];
    const char* names[7];
    int n = 0;
    auto add = [&](int key, const char* text) {
        labels[n] = text;
        names[n] = softkey_names[key - 1];
        ++n;
    };
    add(1, tmsg("@Z_REF_BUTTON"));
    add(2, tmsg("@MANUAL_BUTTON"));
    add(3, tmsg("@AUTO"));
    if (batch_offered())
        add(4, tmsg("@BATCH_MEASURE_BUTTON"));
    add(5, plus.c_str());
    add(6, minus.c_str());
    if (batch_offered())
        add(7, tmsg("@AUTO_TOOL_CHANGE_BUTTON"));
    fkey_set_labels(labels, names, n);
}

// Tool length compensation off in the card block, the job told.
void length_compensation_off()
{
    card_param_block& b = *cur.context_block;
    for (int a = 0; a < 5; ++a) {
        // Each axis has its own four-byte words for sign and H number. They are cleared before the
        // calls below, so the tool state passed to the job no longer carries a compensation.
        b.set_i32(CB_LEN_SIGN + a * 4, 0);
        b.set_i32(CB_H + a * 4, 0);
    }
    modal_update_rotation();
    ctx_tool_state_load();
    save_job_file(home_dir);
}

// Gives both copies or none: if the second allocation fails the first is released, which the
// callback's single test relies on. The non-throwing new turns lack of memory into a false result
// that the editor can report.
bool allocate()
{
    if (!library_edit_alloc_fails())
        g_ed.heights.reset(new (std::nothrow) offsets{});
    if (g_ed.heights && !library_edit_alloc_fails())
        g_ed.diameters.reset(new (std::nothrow) offsets{});
    if (g_ed.heights && g_ed.diameters)
        return true;
    g_ed.heights.reset();
    g_ed.diameters.reset();
    return false;
}

}  // namespace

// Prepares the shared state, fills the table through the same callback the grid uses, then loops
// over grid events. Saving and discarding meet at one exit, where the final event alone decides
// whether the library is written.
void offset_library_editor()
{
    if (!allocate()) {
        msg_box_timed(tmsg("@OUT_OF_MEMORY"), 3000);
        return;
    }
    services().offset_grid_callback = offset_table_callback;
    offset_measure_column = MEASURE_COLUMN;
    offset_measure_axis = Z;
    g_ed.changed = false;
    idle_prompt_kind = 0;
    library_screen_take();
    g_ed.step = param_p(70);
    length_compensation_off();
    offset_measure_advance[Z] = reference_set() ? 1 : 0;
    softkeys();
    gr_set_viewport(&work_rect);
    text_scheme_select(0);
    gr_clear_viewport();
    int32_t done = 0;
    offset_table_callback(TABLE_SET_UP, 0, &done);

    char text[GRID_CELL_SIZE + GRID_MASK_SIZE] = {};
    int32_t row = 1, col = 1, event = GRID_EV_SETUP;
    for (;;) {
        // The variables go in and out: the loop reports an event with its row, column and text,
        // and the value a handler leaves in event is passed back on the next turn.
        grid_menu_loop(text, &row, &col, &event);
        if (event == GRID_EV_ACCEPT)
            break;
        if (event == GRID_EV_ESC) {
            if (!g_ed.changed)
                break;
            const int32_t key = msg_box_wait_key(tmsg("@PROMPT_SAVE_CHANGES"));
            if (key_is_yes(key)) {
                // Yes turns Esc into an accept, so the exit below saves. No leaves the event as
                // Esc and the edits are dropped; another key returns to the table.
                event = GRID_EV_ACCEPT;
                break;
            }
            if (key_is_no(key))
                break;
            continue;
        }
        switch (event) {
        case GRID_EV_CHANGED:
        case GRID_EV_EDIT_ACCEPT:
            // Both events check and store the typed text. A bad value sends the operator back to
            // editing, and a good one given with the accept event also ends the editor.
            if (!typed_value(col, row, text)) {
                msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 1000);
                event = GRID_EV_EDIT_AGAIN;
            } else if (event == GRID_EV_EDIT_ACCEPT) {
                event = GRID_EV_ACCEPT;
            }
            break;
        case 11: reference_take(); break;
        case 12: measure_manual(row); break;
        case 24:
        // Event 24 goes to the measuring position first; 25 probes where the machine stands.
        case 25: measure_auto(row, event == 24); break;
        case 318:
            if (batch_offered())
                batch_measure();
            break;
        case 319:
        case 320: step(col, row, event == 319 ? 1 : -1); break;
        case 321:
            if (batch_offered())
                tool_change(row);
            break;
        case GRID_EV_REDRAW_KEY:
            // Drawn again from the edit copies; nothing is lost.
            take_cells();
            softkeys();
            gr_set_viewport(&work_rect);
            text_scheme_select(0);
            gr_clear_viewport();
            // This refills the cells from the copies, which is why the cells were taken over
            // before the screen was cleared.
            table_draw();
            grid_menu.redraw_cursor = 1;
            event = GRID_EV_AT_CURSOR;
            break;
        default: break;
        }
        if (event == GRID_EV_ACCEPT)
            break;
    }
    if (event != GRID_EV_ESC) {
        // The commit has to come before the file is written, which would otherwise hold the old
        // offsets, and before the copies are freed, after which the callback does nothing.
        offset_table_callback(TABLE_COMMIT, 0, &done);
        offset_file_save(home_dir);
    }
    g_ed.heights.reset();
    g_ed.diameters.reset();
    // Undoes the setting made on entry or by taking a reference, so it does not stay in force
    // outside the editor.
    offset_measure_advance[Z] = 0;
    save_job_file(home_dir);
    library_screen_give_back();
}
