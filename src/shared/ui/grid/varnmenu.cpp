// varnmenu.cpp - the grid menu: layout, drawing, navigation, editing and the
// owners' events.
#include "shared/ui/grid/varnmenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "shared/config/varnsetj.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/editor/editfld.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/text/text.h"

// Runs a keyboard-driven table on a global record that a screen fills. The layout step turns
// character widths into pixel positions, the cell drawing uses these, and the run function turns
// keys into cursor moves or into an event for the screen. The layout must come before the run,
// because column_x, row_y and rect are computed there. The cursor lives in grid_menu between
// calls, so the screen can act on an event and call again. Cells are not written here: an edited
// text goes out in the caller's buffer and the screen stores it.
grid_state_record grid_state;
grid_menu_globals grid_menu;

namespace {

constexpr int SCROLL_UP = 100;
constexpr int SCROLL_DOWN = 101;

// Screens write the record directly, so the count is clamped before it bounds a loop or an index:
// 0 gives 1, 12 gives 10.
int rows()
{
    return std::clamp<int32_t>(grid_state.rows, 1, GRID_MAX);
}

int columns()
{
    return std::clamp<int32_t>(grid_state.columns, 1, GRID_COLUMNS_MAX);
}

int kind()
{
    return grid_state.kind;
}

bool kind_in(std::initializer_list<int> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind()) != kinds.end();
}

// The tables that scroll their data (single rows: also kind 14).
bool scrolls_pages()
{
    return kind_in({6, 7, 10, 11});
}

bool scrolls_rows()
{
    return kind_in({6, 7, 10, 11, 14});
}

// The job-record word that keeps the kind's current row, or null.
int16_t* kept_row()
{
    // Without a job record no row is kept, and setup starts at row 1.
    if (!job_record)
        return nullptr;
    switch (kind()) {
    case 6: return &job_record->edit_rows[1];
    // Kinds 7 and 10 share one word, so the row left in one table is where the other starts.
    case 7:
    case 10: return &job_record->edit_rows[3];
    case 11: return &job_record->edit_rows[5];
    default: return nullptr;
    }
}

// The owner's scroll; true when the data scrolled.
bool owner_scroll(int direction, int count)
{
    // Stays 0 for a kind that has no scroll function, which then reports that nothing moved.
    int32_t scrolled = 0;
    if (kind() == 6)
        tool_table_display(direction, count, &scrolled);
    else if (kind_in({7, 10, 11}))
        offset_grid_callback(direction, count, &scrolled);
    else if (kind() == 14)
        manual_laser_scroll(direction, count, &scrolled);
    // After a scroll the cursor may stand on the same cell with other data in it. Comparing
    // positions would not notice that, so the redraw is forced.
    if (scrolled)
        grid_menu.redraw_cursor = 1;
    return scrolled != 0;
}

int32_t column_kind(int col)
{
    return grid_state.column_kind[col - 1];
}

std::string mask_of(int col)
{
    // The length is bounded by the array, so a mask that fills it without a terminator is cut at
    // 25 characters.
    const char* m = grid_state.column_mask[col - 1];
    return std::string(m, strnlen(m, GRID_MASK_SIZE - 1));
}

std::string cell_text(int col, int row)
{
    const char* c = grid_state.cell[col - 1][row - 1];
    return std::string(c, strnlen(c, GRID_CELL_SIZE - 1));
}

// Gives 1 when all columns are skipped, so the result can still be used as an index.
int first_column()
{
    for (int c = 1; c <= columns(); ++c)
        if (column_kind(c) != GRID_SKIPPED)
            return c;
    return 1;
}

int last_column()
{
    for (int c = columns(); c >= 1; --c)
        if (column_kind(c) != GRID_SKIPPED)
            return c;
    return columns();
}

// A cursor position and whether moving it made the owner scroll.
struct cursor {
    int col = 1, row = 1;
};

// Steps down inside the grid. On the last row the scrolling kinds keep the cursor there and ask
// the owner to move the data; the others wrap to row 1. True means the data moved under the
// cursor, so a row number noted before the call now belongs to other data.
bool move_down(cursor* k)
{
    if (k->row < rows()) {
        ++k->row;
        return false;
    }
    if (scrolls_rows())
        return owner_scroll(SCROLL_DOWN, 1);
    k->row = 1;
    return false;
}

bool move_up(cursor* k)
{
    if (k->row > 1) {
        --k->row;
        return false;
    }
    if (scrolls_rows())
        return owner_scroll(SCROLL_UP, 1);
    k->row = rows();
    return false;
}

// Takes the next column that is not skipped. Past the last one it goes to the first usable column
// and one row down, so it can scroll as well. With column 2 of 3 skipped, column 3 in row 4 leads
// to column 1 in row 5.
bool move_right(cursor* k)
{
    for (int c = k->col + 1; c <= columns(); ++c)
        if (column_kind(c) != GRID_SKIPPED) {
            k->col = c;
            return false;
        }
    k->col = first_column();
    return move_down(k);
}

bool move_left(cursor* k)
{
    for (int c = k->col - 1; c >= 1; --c)
        if (column_kind(c) != GRID_SKIPPED) {
            k->col = c;
            return false;
        }
    // The column is set before the row moves, so leaving the first column ends on the last usable
    // cell of the row above.
    k->col = last_column();
    return move_up(k);
}

int scheme0_height()
{
    return text_height_in(0);
}

// The unit that turns the record's widths in characters into pixels.
int w_width()
{
    return text_char_width_in(1, 'W');
}

// The pixels a cell covers when cleared: to the next column's x, or to the
// grid's right edge for the last column.
void clear_cell_area(int col, int row)
{
    int x1 = grid_state.column_x[col - 1];
    // The index col is the next column, since the array starts at 0. With column 2 at 100 and
    // column 3 at 180, clearing column 2 covers 100 to 179.
    int x2 = col < columns() ? grid_state.column_x[col] - 1
                             : grid_state.rect.x2 - grid_state.rect.x1;
    int y = grid_state.row_y[row - 1];
    int32_t bg = hxl_get_bg_color();
    hxl_set_bg_color(clr_screen_bg);
    hxl_fill_rect(x1, y, x2, y + text_height_in(1) - 1);
    hxl_set_bg_color(bg);
}

// Fills only the width of the text it draws. A shorter text therefore leaves the end of a longer
// one standing unless the area is cleared before.
void draw_cell(int col, int row, int32_t fg, int32_t bg)
{
    std::string t = cell_text(col, row);
    text_scheme_select(1);
    text_set_justify(-1, -1);
    int x = grid_state.column_x[col - 1], y = grid_state.row_y[row - 1];
    int w = text_width(t.c_str());
    if (w > 0) {
        hxl_set_bg_color(bg);
        hxl_fill_rect(x, y, x + w - 1, y + text_height() - 1);
    }
    text_set_colors(fg, bg);
    text_draw(t.c_str(), x, y);
}

void set_grid_viewport()
{
    gr_set_viewport(&grid_state.rect);
}

void prompt_show(bool show)
{
    // The run loop calls this before each key it reads from the table, so nothing is drawn while
    // the state stays the same.
    if (show == (grid_menu.prompt_shown != 0))
        return;
    view_rect saved;
    gr_get_viewport(&saved);
    // The prompt lies in screen coordinates outside the grid, so the viewport is switched for it
    // and put back at the end.
    gr_set_viewport(&screen_rect);
    const view_rect& r = grid_menu.prompt_rect;
    hxl_set_bg_color(clr_screen_bg);
    hxl_fill_rect(r.x1, r.y1, r.x2, r.y2);
    if (show) {
        text_scheme_select(1);
        text_set_justify(-1, -1);
        text_set_colors(clr_text, clr_screen_bg);
        text_draw(tmsg("@TOGGLE_PROMPT_MESSAGE"), r.x1, r.y1);
    }
    grid_menu.prompt_shown = show ? 1 : 0;
    gr_set_viewport(&saved);
}

void prompt_rect_set()
{
    text_scheme_select(1);
    int w = text_width(tmsg("@TOGGLE_PROMPT_MESSAGE"));
    view_rect& r = grid_menu.prompt_rect;
    r.y1 = work_rect.y2 - 19;
    r.y2 = work_rect.y2;
    // Centres the text: with a screen x2 of 639 and a width of 200 it covers 220 to 419.
    r.x1 = (screen_rect.x2 + 1 - w) / 2;
    r.x2 = r.x1 + std::max(w, 1) - 1;
}

void invalid_key()
{
    msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300);
}

bool typed_key(int32_t key)
{
    return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9') ||
           key == '.' || key == '-' || key == '#' || key == '@';
}

// The event of a function key for the kind and column; -1 when it has none.
// measure: set for F2, F3, Shift-F3 in the measure column of kinds 7 and 10.
int32_t function_event(int32_t key, int col, bool editing, bool* measure, bool* refused)
{
    *measure = *refused = false;
    bool offsets = kind_in({7, 10});
    // These keys work only in the measure column. Elsewhere refused is set, so the caller shows a
    // message instead of ignoring the key. Both ways return here, so the switch below does not see
    // them for kinds 7 and 10.
    if (offsets && (key == KEY_F2 || key == KEY_F3 || key == KEY_SHIFT_F3)) {
        if (col != offset_measure_column) {
            *refused = true;
            return -1;
        }
        *measure = true;
        return key == KEY_F2 ? 12 : key == KEY_F3 ? 24 : 25;
    }
    switch (key) {
    case KEY_F1:
        if (offsets) return 11;
        if (kind_in({8, 9, 14})) return 13;
        if (kind() == 6 && col == 2) return 31;
        return -1;
    case KEY_F2:
        if (kind() == 11) return 316;
        if (kind() == 6 && col == 2) return 32;
        return -1;
    case KEY_F3:
        if (kind() == 6 && col == 2) return 33;
        return -1;
    case KEY_F4:
        if (kind() == 7) return 318;
        if (kind() == 8) return 24;
        return -1;
    case KEY_F5:
        if (kind_in({7, 10, 11})) return 319;
        if (kind() == 8) return 27;
        return -1;
    case KEY_F6:
        if (kind_in({7, 10, 11})) return 320;
        if (kind_in({8, 9})) return 14;
        return -1;
    case KEY_F7:
        if (kind_in({7, 10, 11})) return 321;
        if (kind_in({8, 9})) return 15;
        return -1;
    case KEY_F8:
        return kind() == 8 ? 322 : -1;
    case KEY_F9:
        if (kind_in({1, 5})) return editing ? 10 : 9;
        if (kind() == 8) return 23;
        return -1;
    default:
        return -1;
    }
}

// F10 is left out because the run loop treats it as accept, not as an event of the kind.
bool is_function_key(int32_t key)
{
    return (key >= KEY_F1 && key <= KEY_F9) || key == KEY_SHIFT_F3;
}

// What an end key of the editor does.
enum class edit_end { EDITED, TO_TABLE, NAVIGATE, AGAIN };

// Sorts the key that ended the editor. EDITED takes the text and moves the cursor, TO_TABLE takes
// the text and lets the table handle the key, NAVIGATE drops the text, and AGAIN reopens the
// editor.
edit_end edit_end_of(int32_t key)
{
    switch (key) {
    case KEY_ENTER:
    case KEY_UP:
    case KEY_DOWN: return edit_end::EDITED;
    case KEY_ESC: return edit_end::NAVIGATE;
    case KEY_F1:
    case KEY_ALT_S:
    case KEY_PANEL_START: return edit_end::TO_TABLE;
    case KEY_F2:
    case KEY_F3:
    case KEY_F4: return edit_end::TO_TABLE;
    case KEY_F5: return kind_in({7, 8, 10, 11}) ? edit_end::TO_TABLE : edit_end::AGAIN;
    case KEY_F6:
    case KEY_F7: return kind_in({7, 10, 11}) ? edit_end::TO_TABLE : edit_end::AGAIN;
    case KEY_F9: return kind_in({1, 5}) ? edit_end::TO_TABLE : edit_end::AGAIN;
    case KEY_F10:
    case KEY_REDRAW: return edit_end::TO_TABLE;
    default: return edit_end::AGAIN;
    }
}

// The target must hold GRID_CELL_SIZE bytes; a longer text is cut at 29 characters.
void copy_text(char* out, const std::string& s)
{
    std::snprintf(out, GRID_CELL_SIZE, "%s", s.c_str());
}

}  // namespace

void grid_row_gaps_clear()
{
    for (int32_t& g : grid_state.row_gap)
        g = 0;
}

void grid_menu_draw(const char* const* titles, int title_count, const char* const* column_titles,
                    const char* const* header2, const char* const* header3)
{
    int h = scheme0_height();
    int W = w_width();
    int ncol = columns();
    gr_set_viewport(&work_rect);
    text_set_colors(clr_text, clr_screen_bg);
    int titles_height = h + 5;
    if (titles && title_count > 0) {
        text_scheme_select(0);
        text_set_justify(0, -1);
        for (int i = 0; i < title_count; ++i)
            text_draw_centered(titles[i], i * h);
        titles_height = title_count * h;
    }
    int32_t* x = grid_state.column_x;
    x[0] = W * grid_state.left_margin;
    // Left edges add up from the margin. With W 8, margin 2 and widths 10 and 6, the columns start
    // at 16 and 96.
    for (int c = 1; c < ncol; ++c)
        x[c] = x[c - 1] + W * grid_state.column_width[c - 1];

    view_rect r = work_rect;
    r.y1 += titles_height;
    // Kinds 2 and 3 share the screen side by side, split at 380, and both start six text lines
    // further down.
    switch (kind()) {
    case 2: r.x2 = 380; r.y1 += 6 * h + 8; break;
    case 3: r.x1 = 380; r.y1 += 6 * h + 8; break;
    case 9:
    case 12: r.x1 = 100; break;
    case 13: r.y1 = work_rect.y1 + titles_height + 7 * h + 10; break;
    default: break;
    }
    grid_state.rect = r;
    // From here on coordinates count from the top left corner of the grid's own rectangle.
    set_grid_viewport();

    text_scheme_select(1);
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    auto centred_over = [&](const char* t, int first, int last, int y) {
        int x1 = x[first];
        int x2 = x[last] + W * grid_state.column_width[last];
        text_draw(t, x1 + (x2 - x1 - text_width(t)) / 2, y);
    };
    int y = 0;
    if (column_titles) {
        // A title also spans the untitled columns before it: with the first two titles empty, the
        // third is centred over columns 1 to 3.
        int start = 0;
        for (int c = 0; c < ncol; ++c) {
            if (column_titles[c] && column_titles[c][0]) {
                centred_over(column_titles[c], start, c, y);
                start = c + 1;
            }
        }
    }
    for (const char* const* header : {header2, header3}) {
        if (!header)
            continue;
        // Only a header that is given takes a line, so a null one leaves no gap above the rows.
        y += h + 2;
        for (int c = 0; c < ncol; ++c)
            if (header[c] && header[c][0])
                centred_over(header[c], c, c, y);
    }
    // Moves each column from its left edge to where its text starts, so that the text is centred:
    // width 10, mask length 6 and W 8 give 16 pixels. This must follow the titles, which are
    // centred over the unshifted edges.
    for (int c = 0; c < ncol; ++c) {
        int n = static_cast<int>(mask_of(c + 1).size());
        // A column without a mask is measured by its text in the first row.
        if (n == 0)
            n = static_cast<int>(cell_text(c + 1, 1).size());
        if (kind() == 6 && c < 3)
            --n;
        x[c] += (grid_state.column_width[c] - n) * W / 2;
    }
    for (int row = 0; row < rows(); ++row)
        grid_state.row_y[row] = y + h * (row + 1) + grid_state.row_gap[row];
    grid_menu_cells();
}

void grid_menu_cells()
{
    view_rect saved;
    gr_get_viewport(&saved);
    set_grid_viewport();
    for (int c = 1; c <= columns(); ++c)
        for (int r = 1; r <= rows(); ++r) {
            // A toggle text can be shorter than the one it replaces, and draw_cell would leave the
            // rest of the old one.
            if (column_kind(c) == GRID_TOGGLE)
                clear_cell_area(c, r);
            draw_cell(c, r, clr_text, clr_screen_bg);
        }
    gr_set_viewport(&saved);
}

void grid_menu_run(char* text, int32_t* row, int32_t* column, int32_t* event)
{
    // The viewport is not put back on return; it stays on the grid.
    set_grid_viewport();
    if (*event == GRID_EV_REDRAW) {
        grid_menu_cells();
        return;
    }
    cursor cur;
    bool editing = false;
    if (*event == GRID_EV_SETUP) {
        kb_tsr_set_arrow_mode(rows() == 1 ? 3 : 0);
        // Nothing counts as drawn yet, so the first pass highlights the cursor without repainting
        // a cell of an earlier table.
        grid_menu.redraw_cursor = 1;
        grid_menu.prompt_shown = 0;
        grid_menu.drawn_col = grid_menu.drawn_row = 0;
        prompt_rect_set();
        int16_t* kept = kept_row();
        // The kept row may come from a table with more rows, so it is clamped to this one.
        cur.row = kept ? std::clamp<int>(*kept, 1, rows()) : 1;
        cur.col = 0;
        for (int c = 1; c <= columns(); ++c)
            if (column_kind(c) != GRID_SKIPPED) {
                cur.col = c;
                break;
            }
        if (cur.col == 0)
            cur.col = 1;
        grid_menu.remembered_col = cur.col;
        grid_menu.remembered_row = cur.row;
        // These kinds return the starting cell at once, with the event still at setup and no
        // cursor drawn. The screen has to call again to get keys handled.
        if (kind_in({1, 5})) {
            *row = cur.row;
            *column = cur.col;
            copy_text(text, cell_text(cur.col, cur.row));
            return;
        }
    } else if (*event == GRID_EV_AT_CURSOR || *event == GRID_EV_EDIT_AGAIN) {
        // A drawn position of 0 means that no cursor was drawn since setup, so the remembered cell
        // is used.
        cur.col = grid_menu.drawn_col > 0 ? grid_menu.drawn_col : grid_menu.remembered_col;
        cur.row = grid_menu.drawn_row > 0 ? grid_menu.drawn_row : grid_menu.remembered_row;
        // After its own action the owner names the cell to continue at through row and column.
        editing = *event == GRID_EV_EDIT_AGAIN;
    } else if (*event >= 318 && *event <= 321) {
        cur.col = *column;
        cur.row = *row;
    } else {
        cur.col = grid_menu.remembered_col;
        cur.row = grid_menu.remembered_row;
    }
    // A remembered or passed position may lie outside the current table.
    cur.col = std::clamp(cur.col, 1, columns());
    cur.row = std::clamp(cur.row, 1, rows());

    int32_t decided = -1;
    // The two positions differ after an edit: returned names the cell that the event is about,
    // next the cell where the cursor goes on.
    cursor returned = cur;   // the position returned with the event
    cursor next = cur;       // the remembered cell afterwards
    bool typed_start = false;
    while (decided < 0) {
        int32_t key = 0;
        bool was_editing = false;
        if (!editing) {
            prompt_show(column_kind(cur.col) == GRID_TOGGLE);
            if (grid_menu.redraw_cursor || cur.col != grid_menu.drawn_col ||
                cur.row != grid_menu.drawn_row) {
                // Puts the old cell back to normal colours, unless its position lies outside the
                // current table.
                if (grid_menu.drawn_col > 0 && grid_menu.drawn_row > 0 &&
                    grid_menu.drawn_col <= columns() && grid_menu.drawn_row <= rows())
                    draw_cell(grid_menu.drawn_col, grid_menu.drawn_row, clr_text, clr_screen_bg);
                draw_cell(cur.col, cur.row, clr_screen_bg, clr_text);
                kb_tsr_set_alpha(mask_of(cur.col)[0] == '#' ? 0 : 1);
                copy_text(text, cell_text(cur.col, cur.row));
                grid_menu.drawn_col = cur.col;
                grid_menu.drawn_row = cur.row;
                grid_menu.redraw_cursor = 0;
            }
            key = get_key();
        } else {
            std::string mask = mask_of(cur.col);
            char edit[GRID_CELL_SIZE + GRID_MASK_SIZE] = {};
            // A typed character replaces the old text, so the field starts as blanks of the mask's
            // length. The terminator is there from the zeroed buffer.
            if (typed_start)
                std::memset(edit, ' ', mask.size());
            else
                copy_text(edit, cell_text(cur.col, cur.row));
            // A number's unit sign after it (the degree sign of an angle)
            // is no part of what a '#' mask edits.
            if (mask[0] == '#')
                for (size_t n = std::strlen(edit); n > 0 && static_cast<unsigned char>(edit[n - 1]) >= 0x80; --n)
                    edit[n - 1] = '\0';
            text_scheme_select(1);
            text_set_justify(-1, -1);
            text_set_colors(clr_field_text, clr_field_bg);
            key = edit_field(edit, mask.c_str(), grid_state.column_x[cur.col - 1],
                             grid_state.row_y[cur.row - 1]);
            edit[GRID_CELL_SIZE - 1] = '\0';
            text_set_colors(clr_text, clr_screen_bg);
            edit_end end = edit_end_of(key);
            // Editing stays on, and the next pass fills the field afresh, so what was typed before
            // this key is gone.
            if (end == edit_end::AGAIN)
                continue;
            editing = false;
            typed_start = false;
            grid_menu.redraw_cursor = 1;
            // Esc leaves only the editor. The text is dropped, the stored cell is shown again, and
            // a further Esc leaves the grid.
            if (end == edit_end::NAVIGATE)
                continue;
            // Lets F10 below report that the buffer holds an edited text.
            was_editing = true;
            copy_text(text, edit);
            if (key == KEY_F9 && kind() == 5)
                key = KEY_F10;  // as F10
            if (end == edit_end::EDITED) {
                returned = cur;
                next = cur;
                bool scrolled = key == KEY_ENTER ? move_right(&next)
                                : key == KEY_UP  ? move_up(&next)
                                                 : move_down(&next);
                // The edited row moved with the data: in a table of ten rows, row 10 is row 9
                // after scrolling down by one, and row 1 is row 2 after scrolling up.
                if (scrolled)
                    returned.row = key == KEY_UP ? 2 : 9;
                decided = GRID_EV_CHANGED;
                // The key is used up; neither hot_key nor the table may act on it again.
                key = 0;
            } else if (kind() == 9 && (key == KEY_ALT_S || key == KEY_PANEL_START)) {
                returned = next = cur;
                // The key stays set so that hot_key still gets it. If the cycle-start flag is set
                // afterwards, the event changes to GRID_EV_CYCLE_AFTER and the edited text is
                // kept.
                decided = GRID_EV_CHANGED;
            }
        }
        if (key != 0)
            hot_key(&key, 29, nullptr);
        // hot_key gets the key by pointer and can change it, hence the second test for 0.
        if (key != 0 && decided < 0) {
            bool measure = false, refused = false;
            int32_t fe = is_function_key(key) ? function_event(key, cur.col, was_editing, &measure, &refused)
                                              : -1;
            if (refused) {
                msg_box_timed(tmsg(kind() == 10 ? "@ERR_MEAS_NO_AXIS" : "@ERR_MEAS_DIA_OFFSET"), 2000);
            } else if (fe >= 0) {
                returned = next = cur;
                if (measure) {
                    int axis = offset_measure_axis;
                    // The tests before move_down guard the table index and keep the cursor in
                    // place for an axis that does not advance.
                    if (axis >= 0 && axis < 5 && offset_measure_advance[axis] && move_down(&next))
                        returned.row = 9;
                }
                decided = fe;
            } else if (is_function_key(key)) {
                // no event for this kind
            } else if (key == KEY_ENTER) {
                if (column_kind(cur.col) == GRID_TOGGLE)
                    move_right(&cur);
                else
                    editing = true;
            } else if (key == KEY_ESC) {
                returned = next = cur;
                decided = GRID_EV_ESC;
            } else if (key == KEY_SPACE) {
                if (column_kind(cur.col) == GRID_TOGGLE) {
                    // The screen will store the new text, which may be shorter, so the old one is
                    // wiped now. The buffer returns the value from before the toggle.
                    clear_cell_area(cur.col, cur.row);
                    copy_text(text, cell_text(cur.col, cur.row));
                    returned = next = cur;
                    grid_menu.redraw_cursor = 1;
                    decided = GRID_EV_CHANGED;
                }
            } else if (key == KEY_F10) {
                returned = next = cur;
                decided = was_editing ? GRID_EV_EDIT_ACCEPT : GRID_EV_ACCEPT;
            } else if (key == KEY_REDRAW) {
                returned = next = cur;
                decided = GRID_EV_REDRAW_KEY;
            } else if (typed_key(key)) {
                if (column_kind(cur.col) == GRID_EDITABLE) {
                    // The key goes back into the queue so that the editor receives it as its first
                    // character.
                    key_push(key);
                    editing = true;
                    typed_start = true;
                } else {
                    invalid_key();
                }
            } else {
                switch (key) {
                case KEY_RIGHT: move_right(&cur); break;
                case KEY_LEFT: move_left(&cur); break;
                case KEY_DOWN: move_down(&cur); break;
                case KEY_UP: move_up(&cur); break;
                case KEY_PGDN:
                    // When nothing scrolls, because of the kind or because the owner reports no
                    // movement, the cursor goes to the last row instead.
                    if (!scrolls_pages() || !owner_scroll(SCROLL_DOWN, rows()))
                        cur.row = rows();
                    break;
                case KEY_PGUP:
                    if (!scrolls_pages() || !owner_scroll(SCROLL_UP, rows()))
                        cur.row = 1;
                    break;
                case KEY_END:
                    // Only the page-scrolling kinds change the row here; in the others End moves
                    // within the current row.
                    if (scrolls_pages()) {
                        owner_scroll(SCROLL_DOWN, 300);
                        cur.row = rows();
                    }
                    cur.col = last_column();
                    break;
                case KEY_HOME:
                    if (scrolls_pages()) {
                        owner_scroll(SCROLL_UP, 300);
                        cur.row = 1;
                    }
                    cur.col = first_column();
                    break;
                default: invalid_key(); break;
                }
            }
        }
        // The flag is cleared for every kind, but only kind 9 reports it. A start without another
        // event returns the cursor's cell. With one, the new number replaces that event's, while
        // its row and column stay.
        if (cycle_start_flags[0]) {
            if (kind() == 9) {
                if (decided < 0) {
                    returned = next = cur;
                    decided = GRID_EV_CYCLE_START;
                } else {
                    decided = GRID_EV_CYCLE_AFTER;
                }
            }
            cycle_start_flags[0] = 0;
        }
    }
    if (decided == GRID_EV_ACCEPT || decided == GRID_EV_ESC || decided == GRID_EV_CYCLE_START)
        prompt_show(false);
    // The events left out carry their text in the buffer already. For the others the text is read
    // again, since returned may not be the cell last drawn.
    if (decided != GRID_EV_CHANGED && decided != GRID_EV_EDIT_ACCEPT && decided != GRID_EV_CYCLE_AFTER)
        copy_text(text, cell_text(returned.col, returned.row));
    // The caller gets the changed cell and the grid remembers the next one: Enter after editing
    // column 2 in row 3 returns (2, 3), and the next call starts at column 3 if that is usable.
    grid_menu.remembered_col = next.col;
    grid_menu.remembered_row = next.row;
    *row = returned.row;
    *column = returned.col;
    *event = decided;
    if (int16_t* kept = kept_row())
        *kept = static_cast<int16_t>(next.row);
}

// For screens that do not act on a cycle start: the event goes back in as it is, which resumes at
// the remembered cell.
void grid_menu_loop(char* text, int32_t* row, int32_t* column, int32_t* event)
{
    do {
        grid_menu_run(text, row, column, event);
        cycle_start_flags[0] = 0;
    } while (*event == GRID_EV_CYCLE_START || *event == GRID_EV_CYCLE_AFTER);
}

// Leaves grid_state alone; only the cursor and prompt state return to their start.
void varnmenu_reset()
{
    grid_menu = grid_menu_globals{};
}
