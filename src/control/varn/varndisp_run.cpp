// varndisp_run.cpp - the running displays of the work area: the program lines
// around the executing line with the manual Z prompt, the listing around the
// last program error, the servo information per axis and the PLC I/O
// display with its cursor.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/interp/varnerr.h"
#include "control/interp/varnstat.h"
#include "control/interp/varnvars.h"
#include "control/interp/varnword.h"
#include "control/link/bgserv.h"
#include "control/link/dpram.h"
#include "control/machine/varnplc.h"
#include "control/run/cardstat.h"
#include "control/run/varnlbuf.h"
#include "control/varn/varn.h"
#include "control/varn/varnbprt.h"
#include "control/varn/varncfg.h"
#include "control/varn/varndisp.h"
#include "control/varn/varndro.h"
#include "control/varn/varndro.h"
#include "control/varn/varnhw.h"
#include "control/varn/varnrun.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/text/text.h"

// Draws the program lines, the servo values and the PLC points in the work area and remembers in
// one shared state what was last shown. These three displays take a request number, where 0 closes
// and 1 opens; opening one calls others with 0, which opens nothing in turn, so the calls cannot
// circle. Program text comes through a line buffer kept between refreshes, while the error listing
// uses a buffer of its own and frees it at the end. With the run-time graph active the three put
// no rows on the screen, and the executing line goes to the graph instead.
running_display_state running_display;

namespace {

running_display_state& rd = running_display;

constexpr int ROWS = 11;        // lines (line - 5) to (line + 5)
// Puts the executing line at row 5; the line buffers below are created with the same 11 and 5.
constexpr int ROWS_BEFORE = 5;
constexpr int ROWS_TOP = 20;
constexpr int NUMBER_RIGHT = 75;  // the line number ends here
constexpr int TEXT_X = 82;
constexpr int ERROR_ARROW = 26;   // the arrow glyph of the fonts

// The caller's text scheme, viewport, colours and interpreter context, given
// back on leaving.
class drawing_scope {
public:
    // The context number is captured in the initialisers, before ctx_select(0) can change it.
    explicit drawing_scope(bool machine_context) : saved_(gr_drawing_save()), ctx_(interp_context), machine_(machine_context)
    {
        hxl_state_save(&hxl_);
        if (machine_)
            ctx_select(0);
    }
    ~drawing_scope()
    {
        // Undone in the reverse order of the constructor, on early returns of a display too.
        if (machine_)
            ctx_select(ctx_);
        hxl_state_restore(&hxl_);
        gr_drawing_restore(saved_);
    }
    // A copy would restore the saved state a second time when destroyed.
    drawing_scope(const drawing_scope&) = delete;
    drawing_scope& operator=(const drawing_scope&) = delete;

private:
    gr_drawing_state saved_;
    hxl_state hxl_{};
    int ctx_;
    bool machine_;
};

// Justification is set after the scheme so that x is the left edge of a text, which
// draw_line_number relies on when it subtracts the width.
void scheme(int s)
{
    text_scheme_select(s);
    gr_apply_scheme_style();
    text_set_justify(-1, -1);
}

// Width of the viewport's drawing area (its right edge, relative).
int right_edge()
{
    return hxl_viewport_width();
}

// gr_fill_rect paints with the background colour, which stays selected afterwards.
void fill(int x1, int y1, int x2, int y2, int32_t colour)
{
    hxl_set_bg_color(colour);
    gr_fill_rect(x1, y1, x2, y2);
}

// A closing display leaves its area empty, unless the run-time graph is
// on it.
void clear_unless_graph()
{
    if (runtime_graph_active)
        return;
    hxl_set_bg_color(clr_screen_bg);
    gr_clear_viewport();
}

// ---- program lines ----------------------------------------------------------------

int row_y(int row, int h)
{
    // One pixel separates the rows: with a text height of 10, row 0 starts at 20 and row 5 at 75.
    return ROWS_TOP + row * (h + 1);
}

// The number of a row's line, right-aligned at x 75.
void draw_line_number(int32_t n, int y)
{
    char number[24];
    std::snprintf(number, sizeof number, "%7ld.", static_cast<long>(n));
    text_draw(number, NUMBER_RIGHT - text_width(number), y);
}

// The level whose line the display follows: the executing level, or the
// level that called a running M-code macro (P10 bit 0, or bit 1 in single
// block, keep the executing one).
int shown_level()
{
    const exec_status& e = *cur.exec;
    // -1 stands for no macro, also when there is no card block.
    const int32_t macro = cur.card_block ? cur.card_block->i32(CB_MACRO_DEPTH) : -1;
    const int p10 = static_cast<int>(param_value(10));
    int level = e.levels;
    // A macro at depth 2 was called from level 1, so that level's line is shown unless parameter
    // 10 keeps the executing one.
    if (!(macro < 0 || (p10 & 1) || ((p10 & 2) && single_block)))
        level = macro - 1;
    // Clamped because the result indexes exec->program and exec->line; a macro depth of 0 would
    // give -1.
    return level < 0 ? 0 : level >= INTERP_DEPTHS ? INTERP_DEPTHS - 1 : level;
}

// Shows the manual Z prompt of the executing line in a box left up.
void manual_z_prompt(const char* line)
{
    // Without a card block the prompt falls back to 90, the wording for a target position.
    const int32_t mode = cur.card_block ? cur.card_block->i32(CB_DISTANCE) : 90;
    const std::string text = manual_z_prompt_text(line, mode);
    if (text.empty())
        return;
    // program_lines_refresh returns early while the line stays the same, so the box is raised once
    // per executing line and not on each pass.
    msg_box_timed(tmsg_fmt("@MOVE_AXIS_MSG", text.c_str(), press_start_text.c_str()).c_str(), 0);
}

// Step 2 to 5 of a refresh: false when a line could not be read (the next
// refresh tries again).
bool program_lines_refresh()
{
    if (!interp)
        return false;
    // 2.
    const int level = shown_level();
    const int32_t program = cur.exec->program[level];
    const int32_t line = cur.exec->line[level];
    // Both must match, since the same line number occurs in different programs.
    if (program == rd.program_drawn && line == rd.line_drawn)
        return true;
    int st = 0;
    // Only another program needs opening. A failure leaves program_drawn as it was, so the next
    // refresh opens it again.
    if (program != rd.program_drawn) {
        line_buffer_open(rd.lines, program, &st);
        if (st != 0)
            return false;
    }
    // 3.
    const bool graph = runtime_graph_active != 0;
    const int h = text_height();
    const int right = right_edge();
    std::string executing;
    bool executing_read = false;
    for (int row = 0; row < ROWS; ++row) {
        const int32_t n = line - ROWS_BEFORE + row;
        const int y = row_y(row, h);
        if (!graph)
            fill(row == ROWS_BEFORE ? 1 : 0, y, row == ROWS_BEFORE ? right - 1 : right, y + h, clr_screen_bg);
        if (n <= 0)
            continue;
        int32_t offset = 0;
        const char* text = program_line(rd.lines, n, &offset, &st);
        if (!text) {
            // Rows past the last line stay blank. Another status ends the pass with line_drawn
            // unchanged, so the next refresh draws all rows again.
            if (st == CS_FILE_END)
                continue;
            return false;
        }
        if (row == ROWS_BEFORE) {
            // Kept as a copy, so that it does not depend on the buffer while the later rows are
            // read.
            executing = text;
            executing_read = true;
        }
        if (!graph) {
            draw_line_number(n, y);
            text_draw(text, TEXT_X, y);
        }
    }
    // The rows are read even with the graph on, because the executing line is handed over here.
    if (graph) {
        if (executing_read)
            runtime_block_line(executing.c_str(), line);
    } else if (executing_read && executing.find('@') != std::string::npos) {
        // 4.
        manual_z_prompt(executing.c_str());
    }
    // 5.
    if (!graph) {
        hxl_set_color(clr_field_text);
        // The frame comes last, since the fill of row 4 ends at 5h + 24 and that of row 5 at 6h +
        // 25, its top and bottom edges. With h = 10 it runs from 74 to 85.
        gr_rect(0, 5 * h + 24, right, 6 * h + 25, 0);
    }
    // Marked only after a complete pass, which is what makes the retry after a failed read work.
    rd.program_drawn = program;
    rd.line_drawn = line;
    return true;
}

// ---- servo information --------------------------------------------------------------

int16_t drive_word(int axis, int i)
{
    // Low byte first; the cast makes the result signed, so the bytes FE FF read as -2.
    return static_cast<int16_t>(dp_drive_byte(axis, i) | (dp_drive_byte(axis, i + 1) << 8));
}

// Starts with byte 3 and shifts it up, so byte 0 ends as the lowest. The value is built unsigned
// and made signed at the end.
int32_t drive_long(int axis)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint32_t>(dp_drive_byte(axis, i));
    return static_cast<int32_t>(v);
}

std::string format(const char* f, long v)
{
    char s[32];
    std::snprintf(s, sizeof s, f, v);
    return s;
}

// Skips the bytes that continue a UTF-8 sequence (10xxxxxx), so a two-byte character counts once.
size_t code_points(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// The width is in characters, not bytes, so a translated text with accented letters still gets
// enough blanks.
void pad_to(std::string* s, size_t width)
{
    while (code_points(*s) < width)
        *s += ' ';
}

const int k_label_x[8] = {28, 100, 170, 213, 265, 367, 457, 547};
const char* const k_labels[8] = {"@AXIS_LABEL",   "@ERROR_LABEL",   "@SUM_LABEL", "@DELTA_LABEL",
                                 "@PID_OUT_LABEL", "@ABS_POS_LABEL", "Max Error",  "Min Error"};
const int k_cell_x[8] = {40, 85, 145, 220, 285, 350, 475, 565};

// ---- PLC I/O display ----------------------------------------------------------------

constexpr int PLC_COLUMNS = 80;
const char* const k_row_labels[4] = {"Inputs", "Outputs", "Memory", "Stages"};
const char* const k_name_formats[4] = {"INP%d: %s", "OUT%d: %s", "MEM%d: %s", "STG%d: %s"};

// The fourth row, Stages, is there only while plcrun_base is set.
int plc_rows()
{
    return plcrun_base != 0 ? 4 : 3;
}

// Each row takes 33 pixels; in row 0 the label is at 11, the unit digits at 23 and the dot centres
// at 39.
int plc_label_y(int row)
{
    return 11 + 33 * row;
}

// Lies just outside the dot of radius 3, so painting it in the background colour removes the
// cursor and leaves the dot.
void plc_cursor_rect(int row, int col, int32_t colour)
{
    hxl_set_color(colour);
    gr_rect(8 * col - 1, 33 * row + 34, 8 * col + 7, 33 * row + 44, 0);
}

// Step 2: the row labels and the rulers.
void plc_fixed_parts()
{
    const int rows = plc_rows();
    for (int row = 0; row < rows; ++row) {
        const int y = plc_label_y(row);
        const char* label = tmsg(k_row_labels[row]);
        text_draw(label, plc_label_x(label), y);
        for (int j = 0; j < PLC_COLUMNS; ++j) {
            char digit[8];
            // Column 10 shows 0 here and gets its 1 on the label line above.
            std::snprintf(digit, sizeof digit, "%d", (j + 1) % 10);
            text_draw(digit, 8 * j + 1, y + 12);
            if ((j + 1) % 10 == 0) {
                std::snprintf(digit, sizeof digit, "%d", (j + 1) / 10);
                text_draw(digit, 8 * j + 1, y);
            }
        }
    }
}

}  // namespace

int plc_label_x(const char* label)
{
    // The tens digits of the ruler share the labels' line: "3" at column
    // 30 and "4" at column 40.
    constexpr int k_x = 260, k_gap = 3;
    constexpr int k_tens_3 = 8 * 29 + 1, k_tens_4 = 8 * 39 + 1;
    const int room_left = k_tens_3 + text_width("3") + k_gap;
    const int end = k_tens_4 - k_gap;
    // Prefers x 260 and moves left so that the label ends before the 4, but not into the 3. If the
    // 3 is 8 wide, a label of 60 goes to 250, while one of 80 stops at 244 and runs past 310.
    return std::max(room_left, std::min(k_x, end - text_width(label)));
}

namespace {

// Step 3: the dots of every point.
void plc_points()
{
    const int rows = plc_rows();
    for (int row = 0; row < rows; ++row)
        for (int k = 0; k < PLC_COLUMNS; ++k) {
            hxl_set_color(plc_point_active(row, k) ? clr_status_text_2 : clr_status_text_3);
            gr_circle(8 * k + 3, 39 + 33 * row, 3, 1);
        }
}

// Step 4: the cursor and its name line, on opening or after a move.
void plc_cursor(bool full)
{
    if (!full && plc_cursor_row == rd.cursor_row && plc_cursor_col == rd.cursor_col)
        return;
    // The old frame goes first: neighbouring frames share the edge at 8 * col + 7, so erasing it
    // afterwards would cut into the new one.
    if (rd.cursor_row >= 0 && rd.cursor_col >= 0)
        plc_cursor_rect(rd.cursor_row, rd.cursor_col, clr_screen_bg);
    int32_t fg = 0, bg = 0;
    text_get_colors(&fg, &bg);
    plc_cursor_rect(plc_cursor_row, plc_cursor_col, fg);
    fill(0, 145, 200, 157, clr_screen_bg);
    text_draw(plc_cursor_name_text(plc_cursor_row, plc_cursor_col).c_str(), 0, 145);
    rd.cursor_row = plc_cursor_row;
    rd.cursor_col = plc_cursor_col;
}

// Step 5: the executor's words W1-W12 that changed.
void plc_words(bool full)
{
    for (int i = 0; i < 12; ++i) {
        const int32_t w = plcrun_w_register(i);
        if (!full && w == rd.words[i])
            continue;
        // Six cells of 100 pixels on two lines: W8 (i = 7) comes to x 100, y 175.
        const int x = (i % 6) * 100;
        const int y = i < 6 ? 160 : 175;
        fill(x, y, x + 100, y + 15, clr_screen_bg);
        char text[40];
        // Eleven places hold the longest 32-bit value, -2147483648, so the number keeps its
        // length.
        std::snprintf(text, sizeof text, "W%d=%011ld", i + 1, static_cast<long>(w));
        text_draw(text, x, y);
        rd.words[i] = w;
    }
}

}  // namespace

// ==== the program lines ======================================================================

void program_lines_display(int request)
{
    drawing_scope scope(true);
    gr_set_viewport(&menu_work_area());
    scheme(0);
    // While the background service is busy the status is not read anew, and the display works with
    // what the context holds.
    if (!background_service_busy) {
        read_card_status();
        match_executing_block();
    }
    // 1.
    switch (request) {
    case 0:
        // With the pointer cleared, later refreshes draw nothing until request 1 makes a new
        // buffer.
        line_buffer_free(rd.lines);
        rd.lines = nullptr;
        return;
    case 1:
        servo_info_display(0);
        gr_set_viewport(&menu_work_area());
        scheme(0);
        if (!rd.lines) {
            int st = 0;
            rd.lines = line_buffer_new(11, 5, &st);
        }
        [[fallthrough]];
    case 2:
        // Marks nothing as drawn, so the refresh opens the program again and draws every row.
        rd.program_drawn = -1;
        rd.line_drawn = -1;
        break;
    default: break;
    }
    if (rd.lines)
        program_lines_refresh();
}

void program_error_listing()
{
    drawing_scope scope(true);
    gr_set_viewport(&menu_work_area());
    scheme(1);
    int st = 0;
    // A separate buffer, so the one held by the running display keeps its program.
    line_buffer* lines = line_buffer_new(11, 5, &st);
    if (lines) {
        const int32_t program = prog_number_of_file(error_file.c_str());
        line_buffer_open(lines, program, &st);
    }
    if (lines && st == 0) {
        hxl_set_bg_color(clr_screen_bg);
        gr_clear_viewport();
        const int h = text_height();
        const int right = right_edge();
        int32_t fg = 0, bg = 0;
        text_get_colors(&fg, &bg);
        int y = row_y(0, h);
        for (int row = 0; row < ROWS; ++row) {
            const int32_t n = error_line - ROWS_BEFORE + row;
            y = row_y(row, h);
            fill(1, y, right - 1, y + h, clr_screen_bg);
            if (n <= 0)
                continue;
            int32_t offset = 0;
            const char* text = program_line(lines, n, &offset, &st);
            if (!text) {
                if (st == CS_FILE_END)
                    continue;
                // st keeps the read error, which also leaves out the error text below the listing.
                break;
            }
            draw_line_number(n, y);
            if (n != error_line) {
                text_draw(text, TEXT_X, y);
                continue;
            }
            gr_char(ERROR_ARROW, NUMBER_RIGHT, y);
            const std::string line = text;
            // A column below 0 inverts the whole line, one past the end nothing; column 4 of "G01
            // X5" leaves G01 normal and inverts X5.
            const size_t column = error_column < 0 ? 0 : std::min<size_t>(error_column, line.size());
            const std::string good = line.substr(0, column);
            text_draw(good.c_str(), TEXT_X, y);
            text_set_colors(bg, fg);
            text_draw(line.substr(column).c_str(), TEXT_X + text_width(good.c_str()), y);
            text_set_colors(fg, bg);
        }
        // Reaching the end of the program is no failure: the error text still goes one row below
        // the listing.
        if (st == 0 || st == CS_FILE_END) {
            text_set_colors(bg, fg);
            text_draw(error_text.c_str(), TEXT_X, row_y(ROWS, h));
            text_set_colors(fg, bg);
        }
    }
    line_buffer_free(lines);
    if (interp) {
        // The parser's buffer is released as well, and its pointer cleared so that the freed one
        // is not used again.
        line_buffer_free(cur.parse->lines);
        cur.parse->lines = nullptr;
    }
}

// ==== the servo information ==================================================================

void servo_info_display(int request)
{
    drawing_scope scope(false);
    gr_set_viewport(&menu_work_area());
    const bool graph = runtime_graph_active != 0;
    // 1.
    if (request == 0) {
        rd.servo_closed = 1;
        clear_unless_graph();
    } else if (request == 1) {
        rd.servo_closed = 0;
        // Request 0 frees the program lines' buffer, so their refreshes cannot draw over the
        // table.
        program_lines_display(0);
        plc_io_display(0);
        gr_set_viewport(&menu_work_area());
    }
    // 2.
    if (!rd.servo_closed && !graph) {
        if (request == 1) {
            scheme(0);
            for (int i = 0; i < 8; ++i)
                text_draw(tmsg(k_labels[i]), k_label_x[i], 40);
        } else if (request == 4) {
            scheme(1);
            // Bit 3 of parameter 143, the same bit that dro_option(3) tests.
            const bool by_magnitude = (std::lround(param_value(143)) & 8) != 0;
            for (int axis = 0; axis < 5; ++axis) {
                // Must run before servo_row_text, which reads the extremes for its last two cells.
                // They are gathered only while the table is open and the graph is off.
                servo_extremes_update(drive_word(axis, 4), by_magnitude, &rd.servo_max[axis], &rd.servo_min[axis]);
                const servo_row_texts row = servo_row_text(axis);
                for (int i = 0; i < 8; ++i)
                    text_draw(row.cell[i].c_str(), k_cell_x[i], 60 + 20 * axis);
            }
        }
    }
    // 3.
    if (servo_minmax_reset == 1) {
        // Comes after the drawing, so the zeros appear with the next request 4. A reset is also
        // carried out while the display is closed.
        for (int axis = 0; axis < 5; ++axis)
            rd.servo_max[axis] = rd.servo_min[axis] = 0;
        servo_minmax_reset = 0;
    }
}

// By magnitude the maximum keeps its sign: from 30, an error of -50 makes it -50, while the plain
// comparison leaves 30. The minimum is signed in both cases. std::abs works on int here, so -32768
// does not overflow.
void servo_extremes_update(int16_t error, bool by_magnitude, int16_t* max, int16_t* min)
{
    if (by_magnitude ? std::abs(error) > std::abs(*max) : error > *max)
        *max = error;
    if (error < *min)
        *min = error;
}

servo_row_texts servo_row_text(int axis)
{
    servo_row_texts r;
    const unsigned bit = 1u << axis;
    // A star follows the letter when the axis's bit is clear.
    char letter[4] = {axis_letter(axis), (dp_get_byte967() & bit) ? ' ' : '*', 0, 0};
    r.cell[0] = letter;
    r.cell[1] = format("%6d", drive_word(axis, 4));
    r.cell[2] = format("%6d", drive_word(axis, 6));
    r.cell[3] = format("%4d", drive_word(axis, 8));
    const std::string off = tmsg("@CAPITAL_OFF_SYMBOL");
    const int b899 = dp_get_byte899();
    // Bit 7 must be set as well as the axis's own bit; otherwise the off text replaces the number.
    if ((b899 & 0x80) && (b899 & bit)) {
        // The byte is offset by 128, so 128 shows 0 and 28 shows -100. Both branches pad to the
        // longer of four characters and the off text, so one covers the other completely.
        r.cell[4] = format("%4d", dp_drive_byte(axis, 10) - 128);
        pad_to(&r.cell[4], code_points(off));
    } else {
        r.cell[4] = off;
        pad_to(&r.cell[4], 4);
    }
    r.cell[5] = format("%9ld", drive_long(axis));
    r.cell[6] = format("%6d", running_display.servo_max[axis]);
    r.cell[7] = format("%6d", running_display.servo_min[axis]);
    return r;
}

// ==== the PLC I/O display ====================================================================

void plc_io_display(int request)
{
    drawing_scope scope(false);
    gr_set_viewport(&std_work_area);
    scheme(6);
    const bool graph = runtime_graph_active != 0;
    // 1.
    if (request == 0) {
        rd.plc_closed = 1;
        clear_unless_graph();
        // Brings back the small read-out, which opening this display had cleared.
        dro_small(2, 20);
    } else if (request == 1) {
        rd.plc_closed = 0;
        program_lines_display(0);
        servo_info_display(0);
        dro_small(0, 20);
        gr_set_viewport(&std_work_area);
        scheme(6);
    }
    // 2.
    if (rd.plc_closed || (screen_id != SCREEN_MAIN_MENU && screen_id != SCREEN_RUN) || graph)
        return;
    // Only an opening draws the labels and rulers; other requests renew the dots, a moved cursor
    // and changed words.
    const bool full = request == 1;
    if (full)
        plc_fixed_parts();
    // 3.
    if (plcrun_base != 0)
        plcrun_copy_area();
    plc_points();
    // 4.
    plc_cursor(full);
    // 5.
    if (plcrun_base != 0)
        plc_words(full);
}

// Ten bytes per row, lowest bit first: output 14 (row 1, k 13) is bit 5 of byte 11. Inputs 1 to 32
// and 59 to 62 count as active when their bit is 0. Stages come from the executor, not from the
// image.
bool plc_point_active(int row, int k)
{
    if (k < 0 || k >= PLC_COLUMNS)
        return false;
    if (row == 3)
        return plcrun_stage_flag(k) != 0;
    if (row < 0 || row > 3)
        return false;
    const bool set = (plc_image_byte(10 * row + k / 8) >> (k % 8)) & 1;
    if (row == 0 && (k < 32 || (k >= 58 && k <= 61)))
        return !set;
    return set;
}

std::string plc_cursor_name_text(int row, int col)
{
    // Guards the indexing of the formats and plc_names; on the screen columns count from 1.
    if (row < 0 || row > 3 || col < 0 || col >= PLC_COLUMNS)
        return "";
    char text[80];
    std::snprintf(text, sizeof text, k_name_formats[row], col + 1, plc_names[row][col]);
    return text;
}

// ==== the manual Z prompt =====================================================================

std::string manual_z_prompt_text(const char* line, int32_t distance_mode)
{
    if (!line)
        return "";
    // Cut at 119 characters, then at the first semicolon and colon, so an @ behind either of them
    // raises no prompt.
    std::string text(line, strnlen(line, 119));
    const size_t semicolon = text.find(';');
    if (semicolon != std::string::npos)
        text.resize(semicolon);
    const size_t colon = text.find(':');
    if (colon != std::string::npos)
        text.resize(colon);
    const size_t at = text.find('@');
    if (at == std::string::npos)
        return "";
    const bool drill = at + 1 < text.size() && text[at + 1] == '@';
    // Steps over one or two @ signs to the number; two select the drill wording.
    const char* cursor = text.c_str() + at + (drill ? 2 : 1);
    double value = 0;
    int st = 0;
    read_word_value(&cursor, &value, &st);
    if (st != 0)
        return "";
    // Mode 91 words the value as a distance, other modes as a target: @@-2.5 in mode 90 gives
    // "Drill to" with -2.5000.
    const char* what = distance_mode == 91 ? (drill ? "Drill " : "Move Z axis ") : (drill ? "Drill to" : "Move Z axis to");
    char out[200];
    std::snprintf(out, sizeof out, "%s %9.4f", tmsg(what), value);
    return out;
}

// The buffer is freed first, since the assignment overwrites the pointer to it.
void varndisp_run_reset()
{
    line_buffer_free(running_display.lines);
    running_display = running_display_state{};
}
