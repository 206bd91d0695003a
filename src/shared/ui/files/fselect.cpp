// fselect.cpp - the file selector.
#include "shared/ui/files/fselect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "shared/dirlist.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/text/text.h"

namespace {

// Shows a directory listing as a grid of names and lets the operator pick one or mark several.
// file_select reads the list, layout sizes the grid, and the key loop sends cursor keys to move
// and mark keys to the list. The result is left in the shared directory list as marks: accepting
// leaves at least one entry marked, Esc leaves none. The list's current entry and the cell at col
// and row must stay the same entry, since marking acts on the first and drawing on the second;
// move keeps them together. Entries run down each column, then on to the next.
struct selector {
    int multi = 0;
    int no_ext = 0;
    int header = 0;
    int left = 0;
    int row_height = 0;
    int rows = 1;
    int columns = 1;
    int x_width = 0;
    int name_width = 12;
    int column_width = 0;
    int gap = 0;
    int col = 0, row = 0;  // the cursor cell
    int top = 0;           // the entry index in the top-left cell
    int marked = 0;
};

void layout(selector* s)
{
    s->header = 2 * text_height_in(0) + 2;
    s->left = prompt_x;
    s->row_height = text_height_in(1) + 3;
    int available = work_prompt_y - s->header;
    // One row fewer than would fit, but at least one: with 366 pixels and rows of 19, 366 / 19 - 1
    // gives 18.
    s->rows = std::max(1, available / s->row_height - 1);
    s->x_width = text_char_width_in(1, 'X');
    s->name_width = s->no_ext ? 8 : 12;
    // The two extra characters hold the mark and the blank before the name.
    s->column_width = s->x_width * (s->name_width + 2);
    s->gap = 3 * s->x_width;
    int width = work_rect.x2 - work_rect.x1 + 1;
    // n columns have only n - 1 gaps, hence the gap added to the width. For width 640, left 8,
    // columns of 112 and gaps of 24, 648 / 136 gives 4.
    s->columns = std::max(1, (width + s->gap - 2 * s->left) / (s->column_width + s->gap));
}

std::string shown_name(const selector& s, const dir_entry* e)
{
    std::string n = e->name;
    if (s.no_ext) {
        size_t dot = n.rfind('.');
        if (dot != std::string::npos)
            n.erase(dot);
    }
    // Pads short names and cuts long ones, so each highlight bar has the same width.
    n.resize(static_cast<size_t>(s.name_width), ' ');
    return n;
}

// The entry at a list index, or null.
dir_entry* entry_at(int index)
{
    dir_entry* e = dir_current();
    if (!e || index < 0)
        return nullptr;
    // Walks back from the current entry to the first, then forward, without moving the list's own
    // position. A negative index or one past the end gives null, which draw_cell shows as an empty
    // cell.
    while (e->prev)
        e = e->prev;
    for (int i = 0; e && i < index; ++i)
        e = e->next;
    return e;
}

void draw_cell(const selector& s, int col, int row, bool cursor)
{
    int x = s.left + col * (s.column_width + s.gap);
    int y = s.header + row * s.row_height;
    dir_entry* e = entry_at(s.top + col * s.rows + row);
    int32_t fg = cursor ? clr_screen_bg : clr_text, bg = cursor ? clr_text : clr_screen_bg;
    hxl_set_bg_color(clr_screen_bg);
    hxl_fill_rect(x, y, x + s.column_width - 1, y + s.row_height - 1);
    if (!e)
        return;
    text_scheme_select(1);
    text_set_justify(-1, -1);
    std::string name = shown_name(s, e);
    hxl_set_bg_color(bg);
    // The highlight covers just the text height, which leaves the spare pixels of the row as a gap
    // between bars.
    hxl_fill_rect(x, y, x + s.column_width - 1, y + text_height() - 1);
    text_set_colors(fg, bg);
    text_draw(e->mark ? "*" : " ", x, y);
    text_draw(name.c_str(), x + 2 * s.x_width, y);
    text_set_colors(clr_text, clr_screen_bg);
}

void draw_all(const selector& s)
{
    for (int c = 0; c < s.columns; ++c)
        for (int r = 0; r < s.rows; ++r)
            draw_cell(s, c, r, c == s.col && r == s.row);
}

void prompt_line_clear()
{
    hxl_set_bg_color(clr_screen_bg);
    hxl_fill_rect(0, work_prompt_y, work_rect.x2 - work_rect.x1, work_prompt_y + text_height_in(1) - 1);
}

int floor_div(int a, int b)
{
    // Rounds down for negative a as well, where plain division would round toward zero: -3 over 10
    // gives -1, so move gets row 7 in the column to the left. Needs b > 0.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Moves the cursor n entries, as far as the list goes.
void move(selector* s, int n, bool page)
{
    int done = dir_move(0, n);
    if (done == 0)
        return;
    // After a full page the grid scrolls and the cursor keeps its cell. A page cut short by the
    // end of the list is handled below like any other move.
    if (page && done == n) {
        s->top += done;
        draw_all(*s);
        return;
    }
    // The old cell has to be drawn without the cursor before col and row change.
    draw_cell(*s, s->col, s->row, false);
    int linear = s->col * s->rows + s->row + done;
    int col = floor_div(linear, s->rows);
    s->row = linear - col * s->rows;
    if (col >= 0 && col < s->columns) {
        s->col = col;
        draw_cell(*s, s->col, s->row, true);
        return;
    }
    s->col = col < 0 ? 0 : s->columns - 1;
    // Scrolls just enough to put the current entry in the edge column. With 4 columns of 18, going
    // down from entry 71 gives column 4, row 0; the cursor goes to column 3 and top becomes 72 -
    // 54 = 18. Going left near the start can make top negative, which leaves empty cells before
    // the first entry.
    s->top = dir_index() - (s->col * s->rows + s->row);
    draw_all(*s);
}

void mark_all(selector* s, int mark)
{
    dir_entry* e = entry_at(0);
    // Counted afresh, as some entries may have been marked already; mark must be 0 or 1 for the
    // sum to be a count.
    s->marked = 0;
    for (; e; e = e->next) {
        e->mark = mark;
        s->marked += mark;
    }
    draw_all(*s);
}

void clear_marks()
{
    for (dir_entry* e = entry_at(0); e; e = e->next)
        e->mark = 0;
}

void invalid_key()
{
    msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300);
}

}  // namespace

void file_select(const char* pattern, const char* prompt, int multi, int no_ext, int softkeys)
{
    selector s;
    s.multi = multi == 1;
    s.no_ext = no_ext == 1;
    fkey_std_set(softkeys);
    if (s.multi) {
        const char* labels[] = {tmsg("@TOGGLE_BUTTON"), tmsg("@SELECT_ALL_BUTTON"), tmsg("@SELECT_NONE_BUTTON")};
        const char* names[] = {"F1", "F2", "F3"};
        fkey_set_labels(labels, names, 3);
    }
    gr_set_viewport(&work_rect);
    hxl_set_bg_color(clr_screen_bg);
    hxl_clear_viewport();
    kbjog_indicator(2);
    gr_set_viewport(&work_rect);
    layout(&s);
    text_scheme_select(0);
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    char title[160];
    std::snprintf(title, sizeof title, "%s %s", tmsg("@DIRECTORY_OF_TEXT"), pattern);
    text_draw(title, s.left, 0);

    dir_free();
    // Time 0 leaves the box up during the read; the call with -1 takes it down whatever the
    // result.
    msg_box_timed(tmsg("@READING_DIR_MSG"), 0);
    int found = dir_read(pattern, 0, 0);
    msg_box_timed("", -1);
    gr_set_viewport(&work_rect);
    if (found == 2) {
        msg_box_timed(tmsg("@OUT_OF_MEMORY"), 2000);
        dir_free();
    } else if (found != 0 || dir_is_empty()) {
        msg_box_timed(tmsg("@NO_FILES_FOUND_MESSAGE"), 2000);
    } else {
        // The list must stand on its first entry here, because the cursor cell starts at col 0,
        // row 0 with top 0.
        dir_move(1, 0);
        draw_all(s);
        text_scheme_select(1);
        text_set_justify(-1, -1);
        text_set_colors(clr_text, clr_screen_bg);
        text_draw(prompt, prompt_x, work_prompt_y);
        for (bool done = false; !done;) {
            key_code key = get_key();
            gr_set_viewport(&work_rect);
            switch (key) {
            case KEY_ENTER:
            case KEY_F10:
                // With marks set, the list goes back to its start and the entry under the cursor
                // is not added. With none, that entry is marked and becomes the choice; in single
                // mode this is how every choice is made.
                if (s.marked > 0)
                    dir_move(1, 0);
                else
                    dir_mark();
                done = true;
                break;
            case KEY_ESC:
                // Removes marks made so far, so a cancelled selection can't be taken for a choice.
                clear_marks();
                done = true;
                break;
            case KEY_SPACE:
            case KEY_F1:
                if (!s.multi) {
                    invalid_key();
                    break;
                }
                if (dir_is_marked()) {
                    dir_unmark();
                    --s.marked;
                } else {
                    dir_mark();
                    ++s.marked;
                }
                draw_cell(s, s.col, s.row, true);
                break;
            case KEY_F2:
            case KEY_F3:
                if (s.multi)
                    mark_all(&s, key == KEY_F2 ? 1 : 0);
                else
                    invalid_key();
                break;
            case KEY_UP: move(&s, -1, false); break;
            case KEY_DOWN: move(&s, 1, false); break;
            case KEY_LEFT: move(&s, -s.rows, false); break;
            case KEY_RIGHT: move(&s, s.rows, false); break;
            case KEY_PGUP: move(&s, -s.rows * s.columns, true); break;
            case KEY_PGDN: move(&s, s.rows * s.columns, true); break;
            default: invalid_key(); break;
            }
        }
    }
    // prompt_line_clear works in coordinates of work_rect, and the message boxes above may have
    // left another viewport.
    gr_set_viewport(&work_rect);
    prompt_line_clear();
    fkey_clear();
}
