// edscreen.cpp - NCEDIT's start-up, screen, keys, cursor rules and main loop.
#include "ncedit/edscreen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ncedit/edbuf.h"
#include "ncedit/edfile.h"
#include "pc/bios/clock.h"
#include "pc/bios/machine.h"
#include "pc/conio/conio.h"
#include "pc/dos/dos.h"
#include "pc/kbd/kbd.h"
#include "pc/vga/vgadev.h"
#include "shared/bcshim.h"
#include "shared/config/cfgfile.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/reporter.h"
#include "shared/ui/keys/keypad.h"

// Runs the editor's screen and keyboard. ncedit_main loads the settings, allocates page buffers,
// opens the file and enters edit_main_loop, which waits for a key and then either runs a command
// from k_commands or inserts a character. Commands move the view held here (top_line and h_offset
// for the window, cur_row and cur_col for the cursor) and change the text through the buf_ calls;
// view_refill then fetches the visible rows into edit_lines and draws them. Typed characters
// gather in edit_pending, and the main loop flushes them before a command runs, because commands
// work on text positions.
edit_screen_state edit_scr;

namespace {

constexpr const char* k_version = "8.23";

// What the status line shows now, to redraw only what changed.
struct status_fields {
    // No real line, column or flag equals -1, so a fresh status_fields makes the next
    // status_line_update write these fields again.
    int32_t line = -1, column = -1;
    int mode = -1, modified = -1;
    std::string name;
};
status_fields g_status;

bool g_running = false;
// The keyboard interrupt handler found at start-up. kbd_break_filter passes on to it what it does
// not swallow, and remove_filter puts it back.
kbd_irq_vector g_old_irq1{nullptr, nullptr};
bool g_filter_installed = false;
// Owns the page buffers. The same pointers go to page_pool_set, so free_pool clears edit_pages
// together with this list.
std::vector<void*> g_pool;
companion_reporter g_companion;

// Page row 0 is screen row 2, below the status line. With 25 screen rows the page has 21 rows and
// fills rows 2 to 22, which leaves 23 to 25 for the key bar.
int text_row_screen(int i) { return i + 2; }
int prompt_row() { return edit_scr.rows; }

edit_line& cur_line() { return edit_lines[static_cast<size_t>(edit_scr.cur_row)]; }
// The cursor's column in the line, counted from 1 and independent of scrolling: h_offset 6 with
// cur_col 5 gives column 10.
int32_t cur_p() { return edit_scr.h_offset + edit_scr.cur_col - 1; }
int32_t cur_line_number() { return edit_scr.top_line + edit_scr.cur_row; }

void put_text(int col, int row, const std::string& s, uint8_t attr)
{
    for (size_t i = 0; i < s.size() && col + static_cast<int>(i) <= edit_scr.cols; ++i)
        con_put_at(col + static_cast<int>(i), row, static_cast<uint8_t>(s[i]), attr);
}

void clear_row(int row, uint8_t attr, int from = 1, int to = 0)
{
    if (to == 0)
        to = edit_scr.cols;
    for (int c = from; c <= to; ++c)
        con_put_at(c, row, ' ', attr);
}

void cursor_shape()
{
    con_set_cursor_type(edit_insert_mode ? CON_CURSOR_NORMAL : CON_CURSOR_SOLID);
}

bool is_movement(int k)
{
    switch (k) {
    case EK_LEFT: case EK_RIGHT: case EK_UP: case EK_DOWN: case EK_HOME: case EK_END:
    case EK_PGUP: case EK_PGDN: case EK_FILE_START: case EK_FILE_END:
        return true;
    default:
        return false;
    }
}

// The selection's ends, lower first.
void selection_range(int32_t* lo, int32_t* hi)
{
    // The upper end is exclusive: draw_row marks positions from lo up to but not including hi, so
    // an anchor equal to the cursor marks nothing.
    int32_t a = edit_scr.select_anchor, b = cursor_position();
    *lo = std::min(a, b);
    *hi = std::max(a, b);
}

// ---- drawing ----

void draw_row(int i)
{
    const edit_line& l = edit_lines[static_cast<size_t>(i)];
    const int row = text_row_screen(i);
    int32_t lo = 0, hi = 0;
    if (edit_scr.select_on)
        selection_range(&lo, &hi);
    // Rows below the file's last line have no text and are drawn as blanks.
    const bool real = l.line_number >= 1 && l.line_number <= edit_file.line_count;
    for (int c = 1; c <= edit_scr.cols; ++c) {
        uint8_t ch = ' ';
        uint8_t attr = edit_scr.text_attr;
        int32_t column = edit_scr.h_offset + c - 1;  // column in the line
        if (real && column < l.end_position) {
            // l.text starts at column h_offset, so it is indexed by screen column, while the file
            // position on the next line needs the column in the line. With line_start 101,
            // h_offset 6 and c 3, the column is 8 and the position 108.
            ch = static_cast<uint8_t>(l.text[c - 1]);
            int32_t pos = l.line_start + column - 1;
            if (edit_scr.select_on && pos >= lo && pos < hi)
                attr = edit_scr.select_attr;
            if (edit_scr.found_len > 0 && pos >= edit_scr.found_at && pos < edit_scr.found_at + edit_scr.found_len)
                attr = edit_scr.select_attr;
        }
        // Tested last, so the row a goto landed on is marked over its full width, blanks included,
        // whatever the selection or a found text chose above.
        if (i == edit_scr.goto_row)
            attr = edit_scr.status_attr;
        con_put_at(c, row, ch, attr);
    }
}

std::string mode_text() { return std::string(edit_insert_mode ? "Insert    " : "Overwrite ").substr(0, 9); }

void put_field(int col, int width, const std::string& s)
{
    // Cutting and padding to the field's width lets a shorter value wipe out a longer one: 99
    // written after 100 leaves no stray digit.
    std::string t = s.substr(0, static_cast<size_t>(width));
    t.resize(static_cast<size_t>(width), ' ');
    put_text(col, 1, t, edit_scr.status_attr);
}

std::string number_text(int32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%ld", static_cast<long>(v));
    return b;
}

// ---- the keypad driver's corner and the key wait ----

bool g_keypad_state_known = false;

// Codes of BIOS scan codes of extended keys.
struct scan_map {
    uint8_t scan;
    int code;
};
// edit_map_key takes the first match and returns EK_OTHER for a scan code not listed. Two scan
// codes may share a command: F7 (0x41) and PgUp (0x49) both page up.
constexpr scan_map k_scan_codes[] = {
    {0x14, EK_TEXT_COLOUR}, {0x30, EK_BACK_COLOUR}, {0x3B, EK_HELP},      {0x3C, EK_SAVE},
    {0x3D, EK_FIND},        {0x3E, EK_FIND_NEXT},   {0x3F, EK_REPLACE},   {0x40, EK_GOTO},
    {0x41, EK_PGUP},        {0x49, EK_PGUP},        {0x42, EK_PGDN},      {0x51, EK_PGDN},
    {0x43, EK_LOAD},        {0x44, EK_QUIT},        {0x47, EK_HOME},      {0x48, EK_UP},
    {0x4B, EK_LEFT},        {0x4D, EK_RIGHT},       {0x4F, EK_END},       {0x50, EK_DOWN},
    {0x52, EK_INS},         {0x53, EK_DEL},         {0x75, EK_FILE_END},  {0x76, EK_FILE_END},
    {0x77, EK_FILE_START},  {0x84, EK_FILE_START},  {0x92, EK_COPY},
};

// ---- commands ----

void refill_and_draw() { view_refill(); }

void cursor_left()
{
    if (edit_scr.cur_col > 1) {
        --edit_scr.cur_col;
        return;
    }
    // At the left edge the window jumps five columns, so that not each further step needs a
    // redraw. From h_offset 11 and cur_col 1 (column 11) it goes to h_offset 6 and cur_col 5,
    // which is column 10.
    if (edit_scr.h_offset > 5) {
        edit_scr.h_offset -= 5;
        edit_scr.cur_col = 5;
        refill_and_draw();
    } else if (edit_scr.h_offset >= 2) {
        edit_scr.cur_col = edit_scr.h_offset;
        edit_scr.h_offset = 1;
        refill_and_draw();
    }
}

void cursor_right()
{
    // end_position is the column just after the last character. The cursor may stand there but not
    // beyond.
    const int32_t p = cur_p(), e = cur_line().end_position;
    const int w = edit_scr.cols;
    if (p >= e)
        return;
    if (edit_scr.cur_col < w) {
        ++edit_scr.cur_col;
        return;
    }
    // Scrolls by five while enough of the line lies to the right. With 80 columns, h_offset 1,
    // cur_col 80 and a line end at 90, the result is h_offset 6 and cur_col 76, so the cursor
    // moves from column 80 to 81.
    if (edit_scr.h_offset + w + 5 <= e) {
        edit_scr.h_offset += 5;
        edit_scr.cur_col = w - 4;
    } else {
        // Near the line's end the window is set so that the end falls on screen column w - 4. With
        // w 80, the cursor at column 80 and the end at 82, h_offset becomes 7 and cur_col 75,
        // again column 81.
        edit_scr.h_offset = e - w + 5;
        edit_scr.cur_col = static_cast<int>(p + 1 - edit_scr.h_offset + 1);
    }
    refill_and_draw();
}

void cursor_end()
{
    const int32_t e = cur_line().end_position;
    const int w = edit_scr.cols;
    int32_t col = e - edit_scr.h_offset + 1;
    if (col >= 1 && col <= w) {
        edit_scr.cur_col = static_cast<int>(col);
        return;
    }
    cursor_to_column(e);
}

// Up and Down keep the column, never beyond the line's end.
void keep_column_on_line()
{
    // The column left behind is not remembered: after passing through a shorter line the cursor
    // stays at that line's end column when it moves on to longer ones.
    const int32_t e = cur_line().end_position;
    if (cur_p() > e)
        cursor_to_column(e);
}

void cursor_up()
{
    if (cur_line_number() <= 1)
        return;
    if (edit_scr.cur_row > 0) {
        --edit_scr.cur_row;
    } else {
        // The refill must come before keep_column_on_line, which reads the new line's end from
        // edit_lines. cursor_down depends on the same order.
        --edit_scr.top_line;
        refill_and_draw();
    }
    keep_column_on_line();
}

void cursor_down()
{
    if (cur_line_number() >= edit_file.line_count)
        return;
    if (edit_scr.cur_row < edit_scr.page_size - 1) {
        ++edit_scr.cur_row;
    } else {
        ++edit_scr.top_line;
        refill_and_draw();
    }
    keep_column_on_line();
}

void to_column_one()
{
    edit_scr.cur_col = 1;
    if (edit_scr.h_offset != 1) {
        edit_scr.h_offset = 1;
        refill_and_draw();
    }
}

void page_up()
{
    if (edit_scr.cur_row == 0 && cur_p() == 1) {
        int32_t top = std::max<int32_t>(1, edit_scr.top_line - edit_scr.page_size);
        if (top != edit_scr.top_line) {
            edit_scr.top_line = top;
            refill_and_draw();
        }
        return;
    }
    edit_scr.cur_row = 0;
    to_column_one();
}

void page_down()
{
    edit_scr.h_offset = 1;
    edit_scr.cur_col = 1;
    if (edit_scr.top_line + edit_scr.page_size <= edit_file.line_count) {
        edit_scr.top_line += edit_scr.page_size;
        int last_row = static_cast<int>(edit_file.line_count - edit_scr.top_line);
        edit_scr.cur_row = std::min(edit_scr.cur_row, last_row);
    } else {
        edit_scr.cur_row = static_cast<int>(edit_file.line_count - edit_scr.top_line);
    }
    refill_and_draw();
}

void file_start() { view_goto(1, 1, true); }

void file_end()
{
    int32_t top = std::max<int32_t>(1, edit_file.line_count - edit_scr.page_size + 5);
    edit_scr.top_line = top;
    edit_scr.cur_row = static_cast<int>(edit_file.line_count - top);
    edit_scr.h_offset = 1;
    edit_scr.cur_col = 1;
    refill_and_draw();
    cursor_end();
}

void delete_line()
{
    // A copy, so the loop's limit and the line ending stay those of the line as it was before the
    // deletes.
    const edit_line l = cur_line();
    // Each delete is made at line_start, because the rest of the line moves up to it. An
    // end_position of 4 means three characters and so three deletes; the line break, if there is
    // one, takes one more call at the same place.
    for (int32_t i = 1; i < l.end_position; ++i)
        buf_delete(l.line_start);
    if (l.end_kind == LINE_END_CRLF)
        buf_delete(l.line_start);
    edit_scr.h_offset = 1;
    edit_scr.cur_col = 1;
    refill_and_draw();
}

void delete_char()
{
    if (edit_scr.select_on) {
        int32_t lo, hi;
        selection_range(&lo, &hi);
        // Shift+Del cuts to the clipboard, while Del alone removes the selected text without
        // copying it. edit_get_key lets the selection survive both keys.
        if (edit_scr.selecting) {
            if (clipboard_cut(lo, hi) != 0) {
                refill_and_draw();  // a failed copy keeps the selection
                return;
            }
        } else {
            edit_delete_range(lo, hi);
        }
        // Cleared before view_goto redraws, since the anchor may lie in text that is gone. The
        // cursor then goes to lo, where the text closed up: lo 105 in a line starting at 101 is
        // column 5.
        edit_scr.select_on = false;
        int32_t line = line_of_position(lo);
        view_goto(line, lo - line_start_position(line) + 1, false);
        return;
    }
    buf_delete(cursor_position());
    refill_and_draw();
}

void backspace()
{
    const int32_t p = cur_p();
    if (p > 1) {
        int32_t pos = cursor_position() - 1;
        cursor_to_column(p - 1);
        buf_delete(pos);
        refill_and_draw();
        return;
    }
    if (cur_line_number() <= 1)
        return;
    // At column 1 the character before the cursor is the previous line's break. The cursor goes to
    // that line's end first, and deleting there joins the two lines.
    cursor_up();
    cursor_end();
    buf_delete(cursor_position());
    refill_and_draw();
}

void toggle_insert()
{
    // Ins and Shift+Ins arrive as the same key code; the Shift state noted by edit_get_key tells a
    // paste from the mode switch.
    if (edit_scr.selecting) {
        clipboard_paste();
        return;
    }
    edit_insert_mode = !edit_insert_mode;
    cursor_shape();
}

void copy_selection()
{
    if (!edit_scr.select_on)
        return;
    int32_t lo, hi;
    selection_range(&lo, &hi);
    clipboard_copy(lo, hi);
}

void load_file()
{
    int r = edit_load_file();
    if (r == 1) {
        // The anchor is a position in the previous file, so the selection is dropped before
        // view_goto draws the new one.
        edit_scr.select_on = false;
        view_goto(1, 1, true);
        edit_scr.status_dirty = true;
    } else if (r < 0) {
        g_running = false;
    }
}

void save_file() { edit_save_file(); }

void quit()
{
    if (edit_file.modified) {
        std::string q = "Save changes to " + edit_display_name() + " Y/N?";
        int a = ask_yes_no(q.c_str());
        // Esc (-1) returns to the editor, and so does a save that fails or is cancelled, so
        // changes are given up only after a plain no.
        if (a < 0)
            return;
        if (a == 1 && edit_save_file() != 0)
            return;
    }
    buf_close_text();
    edit_command(EK_END_LOOP);
}

void end_loop() { g_running = false; }
void find_new() { edit_find(1); }
void find_next() { edit_find(0); }

void next_text_colour()
{
    uint8_t a = edit_scr.text_attr;
    // Steps the low four bits and wraps from 15 to 0, keeping the background: 0x1F becomes 0x10.
    edit_scr.text_attr = static_cast<uint8_t>((a & 0xF0) | (((a & 0x0F) + 1) & 0x0F));
    screen_restore();
}

void next_back_colour()
{
    uint8_t a = edit_scr.text_attr;
    // Steps bits 4 to 6 only, wrapping from 7 to 0; the mask 0x8F keeps the foreground and bit 7.
    // 0x1F becomes 0x2F, and 0x7F becomes 0x0F.
    edit_scr.text_attr = static_cast<uint8_t>((a & 0x8F) | ((((a >> 4) + 1) & 0x07) << 4));
    screen_restore();
}

void ignore() {}

struct edit_command_row {
    int key;
    void (*fn)();
};
// Searched from the top by edit_command; a key without a row does nothing. EK_END_LOOP has no
// entry in k_scan_codes: quit sends it once the text is closed.
const edit_command_row k_commands[] = {
    {EK_ENTER, edit_split_line},  {EK_DELETE_LINE, delete_line}, {EK_OTHER, ignore},
    {EK_INS, toggle_insert},      {EK_LEFT, cursor_left},        {EK_RIGHT, cursor_right},
    {EK_UP, cursor_up},           {EK_DOWN, cursor_down},        {EK_HOME, to_column_one},
    {EK_END, cursor_end},         {EK_PGUP, page_up},            {EK_PGDN, page_down},
    {EK_FILE_START, file_start},  {EK_FILE_END, file_end},       {EK_COPY, copy_selection},
    {EK_DEL, delete_char},        {EK_BACKSPACE, backspace},     {EK_LOAD, load_file},
    {EK_SAVE, save_file},         {EK_QUIT, quit},               {EK_END_LOOP, end_loop},
    {EK_HELP, show_help},         {EK_FIND, find_new},           {EK_FIND_NEXT, find_next},
    {EK_REPLACE, edit_replace},   {EK_GOTO, edit_goto_line},     {EK_ESC, quit},
    {EK_TAB, ignore},             {EK_TEXT_COLOUR, next_text_colour},
    {EK_BACK_COLOUR, next_back_colour},
};

// ---- help ----

struct help_row {
    const char* pc_left;
    const char* pc_right;
    const char* pad_left;
    const char* pad_right;
};
// The 19 rows fill screen rows 3 to 21, and show_help draws the frame's bottom on row 22, so
// another row would be overwritten by it. The blank after an arrow code such as \x1B also ends the
// escape; a hexadecimal digit there would become part of it.
const help_row k_help[] = {
    {"CURSOR CONTROL", "FILE COMMANDS", "CURSOR CONTROL", "FILE COMMANDS"},
    {"", "", "", ""},
    {"Ins key       Insert/Overwrite toggle", "F2 key   Save file", "\x18 arrow       One character up", "F2 key   Save file"},
    {"\x18 arrow       One character up", "F9 key   New/Load file", "\x19 arrow       One character down", "F9 key   New/Load file"},
    {"\x19 arrow       One character down", "F10 key  Exit editor", "\x1B arrow       One character left", "F10 key  Exit editor"},
    {"\x1B arrow       One character left", "", "\x1A arrow       One character right", ""},
    {"\x1A arrow       One character right", "SEARCH AND REPLACE COMMANDS", "F7 key        Move one page up", "SEARCH AND REPLACE COMMANDS"},
    {"Home key      Move to line beginning", "", "F8 key        Move one page down", ""},
    {"End key       Move to line end", "F3 key   Search forward", "", "F3 key   Search forward"},
    {"PgUp key      Move up a page", "F4 key   Search again", "", "F4 key   Search again"},
    {"PgDn key      Move down a page", "F5 key   Search and replace", "", "F5 key   Search and replace"},
    {"Ctrl+PgUp key Move to file beginning", "F6 key   Goto line #", "", "F6 key   Goto line #"},
    {"Ctrl+PgDn key Move to file end", "", "DELETE COMMANDS", ""},
    {"", "BLOCK COMMANDS", "", ""},
    {"DELETE COMMANDS", "", "Back key      Delete character before cursor", ""},
    {"", "Shift+(any Cursor key) Select", "", ""},
    {"Del key       Delete character above cursor", "Ctrl+Ins               Copy", "", ""},
    {"Back key      Delete character before cursor", "Shift+Ins              Paste",
     "Arrow Direction and Alpha/Numeric State are displayed in screen", ""},
    {"Ctrl+Y key    Delete line", "Shift+Del              Cut", "upper right corner.", ""},
};

// ---- start-up and exit ----

void install_filter()
{
    // The old vector must be read before the new one is set, or the filter would pass keys on to
    // itself.
    g_old_irq1 = kbd_get_irq1();
    kbd_set_irq1({kbd_break_filter, nullptr});
    g_filter_installed = true;
}

void remove_filter()
{
    // The flag lets this run more than once: only the first call after an install puts the old
    // vector back.
    if (g_filter_installed)
        kbd_set_irq1(g_old_irq1);
    g_filter_installed = false;
}

void free_pool()
{
    for (void* p : g_pool)
        far_free(p);
    g_pool.clear();
    edit_pages.clear();
}

// Step 7: 0, or -1 with fewer than 4 pages.
int allocate_pool()
{
    std::vector<uint8_t*> buffers;
    for (int attempt = 0; attempt < EDIT_PAGES_MAX; ++attempt) {
        // A page is requested only while at least 24576 bytes are free, so the pool does not use
        // up the memory the rest of the program needs.
        void* p = far_coreleft() > 24575 ? far_malloc(EDIT_PAGE_BYTES) : nullptr;
        if (!p) {
            // Buffers obtained before a failure stay in g_pool; the caller releases them with
            // free_pool.
            if (buffers.size() < EDIT_PAGES_MIN)
                return -1;
            break;
        }
        g_pool.push_back(p);
        buffers.push_back(static_cast<uint8_t*>(p));
    }
    page_pool_set(buffers);
    return 0;
}

void print_banner()
{
    std::string pad(24, ' ');
    for (int i = 0; i < 11; ++i)
        dos_print("\n");
    std::string bar(25, '\xCD');
    char version[40];
    // The text must come to 25 characters to meet the frame: 15 before the number, 4 for it and 6
    // after. A version longer than four characters would push the right border out.
    std::snprintf(version, sizeof version, "       Version %4s      ", k_version);
    dos_printf("%s\xC9%s\xBB\n", pad.c_str(), bar.c_str());
    dos_printf("%s\xBA  Unlimited file editor  \xBA\n", pad.c_str());
    dos_printf("%s\xBA%s\xBA\n", pad.c_str(), version);
    dos_printf("%s\xC8%s\xBC\n", pad.c_str(), bar.c_str());
    dos_print("Please wait, reading given file\n");
}

void exit_sequence()
{
    con_set_cursor_type(CON_CURSOR_NORMAL);
    if (edit_file.handle)
        buf_close_text();
    free_pool();
    remove_filter();
    con_textattr(0x07);
    con_clrscr();
    // Puts colour 7 back to the usual VGA light grey, which the monochrome setting changes to full
    // white.
    set_dac_colour7(42, 42, 42);
    clipboard_delete();
    std::string job = edit_home_dir + "VARN.JOB";
    if (edit_scr.started_with_file && edit_scr.job_read_ok && !edit_file_name.empty() &&
        dos_exists(job.c_str())) {
        char edited[EDIT_NAME_MAX + 1], current[sizeof job_file.program_path + 1];
        std::snprintf(edited, sizeof edited, "%s", edit_file_name.c_str());
        // program_path is read with its size as the limit, so a field filled to its last byte
        // without a NUL does not run on into what follows it.
        std::snprintf(current, sizeof current, "%.*s", static_cast<int>(sizeof job_file.program_path),
                      job_file.program_path);
        // Both names are normalised before the comparison, so that two spellings of one path do
        // not count as a change of program.
        path_normalize(edited);
        path_normalize(current);
        // The job's path ends with its NUL inside its 80 bytes: a longer
        // name is not cut into the name of another file.
        if (std::strcmp(edited, current) != 0 && std::strlen(edited) < sizeof job_file.program_path) {
            std::memcpy(job_file.program_path, edited, std::strlen(edited) + 1);
            job_file.part_count = 0;
            save_job_file(edit_home_dir.c_str());
        }
    }
    // Removed last, so that the clipboard and job file work above still runs with the handler in
    // place.
    dos_set_critical_handler(nullptr);
}

}  // namespace

// ==== settings ==============================================================

void load_editor_settings()
{
    int st = CFG_FAIL_OPEN;
    load_parameter_file(edit_home_dir.c_str(), &st);
    int p7 = 0;
    int console = 0;
    if (st == CFG_OK) {
        // Adding 0.5 before the cut rounds a positive parameter to the nearest whole number:
        // 0.9999 counts as 1.
        p7 = static_cast<int>(param_value(7) + 0.5);
        int cst = CFG_FAIL_OPEN;
        load_setup_file(edit_home_dir.c_str(), &cst);
        if (cst == CFG_OK)
            console = cfg_general.console;
    }
    // The number indexes console_table, so one outside the table falls back to 0. The same default
    // applies when either settings file could not be read.
    if (console < 0 || console >= CONSOLE_MODEL_COUNT)
        console = 0;
    cfg_general.console = static_cast<uint8_t>(console);
    const console_info& row = console_table[console];
    edit_scr.keypad = row.keyboard_jog != 0;
    edit_scr.bar_layout = std::clamp<int>(row.screen_size, 0, 2);
    edit_scr.keypad_help = row.card_keys != 0;
    if (edit_scr.keypad) {
        kb_tsr_set_alpha(1);
        keypad_state_show();
    }
    edit_scr.mono = p7 == 1;
    if (edit_scr.mono) {
        // Black on colour 7, with the status line and the selection reversed. Raising colour 7 to
        // 63, the top of the DAC's range, turns its grey into full white.
        edit_scr.text_attr = 0x70;
        edit_scr.status_attr = 0x07;
        edit_scr.select_attr = 0x07;
        set_dac_colour7(63, 63, 63);
    } else {
        edit_scr.text_attr = 0x1F;
        edit_scr.status_attr = 0x30;
        edit_scr.select_attr = 0x71;
    }
}

void set_dac_colour7(uint8_t red, uint8_t green, uint8_t blue)
{
    // Interrupts are off while the three values go out (nothing runs
    // between port writes here).
    vgadev_outb(0x3C8, 7);
    // After the colour number has gone to port 0x3C8, the DAC takes the next three bytes at 0x3C9
    // as red, green and blue, so this order is fixed.
    vgadev_outb(0x3C9, red);
    vgadev_outb(0x3C9, green);
    vgadev_outb(0x3C9, blue);
}

// ==== keys ==================================================================

int edit_map_key(uint16_t word)
{
    const uint8_t ascii = static_cast<uint8_t>(word & 0xFF), scan = static_cast<uint8_t>(word >> 8);
    // Extended keys arrive with an ASCII byte of 0, or of 0xE0 on the enhanced keyboard's grey
    // keys: both 0x4800 and 0x48E0 are the up arrow. 0xE0 with a scan code of 0 is a typed
    // character and is returned as such.
    if (ascii != 0 && !(ascii == 0xE0 && scan != 0)) {
        switch (ascii) {
        case 8: return EK_BACKSPACE;
        case 9: return EK_TAB;
        case 27: return EK_ESC;
        default: return ascii;
        }
    }
    for (const scan_map& m : k_scan_codes)
        if (m.scan == scan)
            return m.code;
    return EK_OTHER;
}

int edit_get_key()
{
    uint16_t word;
    uint32_t shown_tick = 0;
    bool first = true;
    for (;;) {
        if (edit_scr.keypad) {
            // While no key is waiting, the corner is redrawn at most once per clock tick, so it
            // follows changes of the keypad state without being redrawn on each pass.
            uint32_t t = bios_tick_count();
            if (first || t != shown_tick)
                keypad_state_show();
            shown_tick = t;
        }
        first = false;
        if (bios_kbd_peek(&word))
            break;
    }
    word = bios_kbd_read();
    const uint8_t shifts = bios_kbd_shift_flags() & (KBD_LSHIFT | KBD_RSHIFT);
    const int key = edit_map_key(word);
    // True with exactly one Shift key down; holding both does not select.
    edit_scr.selecting = shifts == KBD_LSHIFT || shifts == KBD_RSHIFT;
    bool redraw = false;
    // The marks of a found text and of a goto last until the next key, whichever it is, also when
    // a prompt reads that key.
    if (edit_scr.found_len > 0 || edit_scr.goto_row >= 0) {
        edit_scr.found_len = 0;
        edit_scr.found_at = -1;
        edit_scr.goto_row = -1;
        redraw = true;
    }
    if (edit_scr.selecting && is_movement(key)) {
        if (!edit_scr.select_on) {
            // Typed text still waiting must be in the pages before the anchor is taken, since the
            // anchor is a position in the text.
            pending_flush();
            edit_scr.select_on = true;
            edit_scr.select_anchor = cursor_position();
        }
    } else if (!edit_scr.selecting && key != EK_DEL && key != EK_COPY && edit_scr.select_on) {
        edit_scr.select_on = false;
        redraw = true;
    }
    // Start-up prompts can call this before there are rows to draw.
    if (redraw && !edit_lines.empty())
        draw_text_rows();
    return key;
}

namespace {
int upper_key(int key) { return key >= 'a' && key <= 'z' ? key - 32 : key; }
}  // namespace

// strchr finds the closing NUL for key 0 and compares only the low byte, so without the range test
// a code such as 313 (256 + 57) would pass for '9'. The same holds for the two tests below.
int edit_key_is_yes(int key) { return std::strchr("9SXYZ", upper_key(key)) && key > 0 && key < 256 ? 1 : 0; }
int edit_key_is_no(int key) { return std::strchr("5MNO", upper_key(key)) && key > 0 && key < 256 ? 1 : 0; }
int edit_key_is_all(int key) { return std::strchr("1ABC", upper_key(key)) && key > 0 && key < 256 ? 1 : 0; }

void kbd_break_filter(void*)
{
    const uint8_t scan = kbd_port_in(0x60);
    // Swallows Ctrl+C (0x2E) and Ctrl+Break (0x46) on the press. Their release codes have bit 7
    // set and go on to the old handler.
    if ((bios_kbd.flags & KBD_CTRL) && (scan == 0x2E || scan == 0x46)) {
        uint8_t b = kbd_port_in(0x61);
        // The old handler is skipped here, so its duties are done in its place: a pulse on bit 7
        // of port 0x61 acknowledges the key, and 0x20 to port 0x20 ends the interrupt. Without the
        // latter no further keyboard interrupt would come.
        kbd_port_out(0x61, static_cast<uint8_t>(b | 0x80));
        kbd_port_out(0x61, b);
        kbd_port_out(0x20, 0x20);
        return;
    }
    if (g_old_irq1.fn)
        g_old_irq1.fn(g_old_irq1.ctx);
}

// ==== screen pieces ===========================================================

void show_key_bar()
{
    const int r = edit_scr.rows;
    const uint8_t a = edit_scr.text_attr;
    static const int k_pc_cols[] = {8, 16, 24, 32, 40, 48, 56, 64, 72};
    static const int k_pad_cols[] = {4, 12, 19, 26, 33, 41, 48, 55, 62, 69, 76};
    const bool pad = edit_scr.bar_layout == 2;
    std::string labels = pad ? "     Help    Save   Find  Fndnxt Replace  Goto   PgUp   PgDn   New    Quit      "
                             : "  Help   Save    Find   Findnxt Replace   Goto    PgUp    PgDn    New     Quit  ";
    std::string keys = edit_scr.bar_layout == 0
                           ? "   F1     F2      F3       F4     F5       F6      F7      F8     F9      F10  "
                           : "";
    // The three strings are brought to the screen's width before the separators are set, so one
    // index serves them all; a separator beyond a narrower screen is left out.
    labels.resize(static_cast<size_t>(edit_scr.cols), ' ');
    keys.resize(static_cast<size_t>(edit_scr.cols), ' ');
    std::string sep(static_cast<size_t>(edit_scr.cols), '\xC4');
    const int* cols = pad ? k_pad_cols : k_pc_cols;
    const size_t n = pad ? std::size(k_pad_cols) : std::size(k_pc_cols);
    for (size_t i = 0; i < n; ++i) {
        size_t c = static_cast<size_t>(cols[i] - 1);
        if (c >= sep.size())
            continue;
        sep[c] = '\xC2';
        labels[c] = '\xB3';
        keys[c] = '\xB3';
    }
    put_text(1, r - 2, sep, a);
    put_text(1, r - 1, labels, a);
    put_text(1, r, keys, a);
    edit_scr.bar_dirty = false;
}

void status_line_show()
{
    // With a keypad the last two columns hold the arrow and alpha state, which is drawn
    // separately.
    clear_row(1, edit_scr.status_attr, 1, edit_scr.cols - (edit_scr.keypad ? 2 : 0));
    put_text(1, 1, "Line", edit_scr.status_attr);
    put_text(19, 1, "Column", edit_scr.status_attr);
    g_status = status_fields{};
    // Must be cleared before status_line_update, which calls this function while the flag is set;
    // otherwise the two would call each other without end.
    edit_scr.status_dirty = false;
    status_line_update();
    if (edit_scr.keypad) {
        g_keypad_state_known = false;
        keypad_state_show();
    }
}

void status_line_update()
{
    if (edit_scr.status_dirty) {
        status_line_show();
        return;
    }
    const int32_t line = cur_line_number(), column = cur_p();
    const int mode = edit_insert_mode ? 1 : 0, modified = edit_file.modified ? 1 : 0;
    // On 80 columns the name gets 25 cells, columns 53 to 77, and so stays clear of the keypad
    // state in 79 and 80.
    const std::string name = status_line_name(edit_file_name, edit_scr.cols - 55);
    if (line != g_status.line)
        put_field(6, 13, number_text(line));
    if (column != g_status.column)
        put_field(26, 7, number_text(column));
    if (mode != g_status.mode)
        put_field(33, 9, mode_text());
    if (modified != g_status.modified)
        put_field(43, 8, modified ? "Modified" : "");
    if (name != g_status.name)
        put_field(53, edit_scr.cols - 55, name);
    g_status = {line, column, mode, modified, name};
}

void show_message(int row, const char* text)
{
    // Clears the message's row and the two above it. For the bottom row these are the key bar's
    // three rows, hence the flag that has the bar drawn again.
    for (int r = std::max(1, row - 2); r <= row; ++r)
        clear_row(r, edit_scr.text_attr);
    put_text(1, row, text, edit_scr.text_attr);
    edit_scr.bar_dirty = true;
}

void show_message_wait(const char* text)
{
    show_message(prompt_row(), text);
    con_gotoxy(std::min<int>(static_cast<int>(std::strlen(text)) + 1, edit_scr.cols), prompt_row());
    edit_get_key();
    show_key_bar();
}

int prompt_line(const char* prompt, int max, std::string* buffer)
{
    buffer->clear();
    const int row = prompt_row();
    show_message(row, prompt);
    // One blank separates prompt and answer. max is a limit on the screen column, not on the
    // answer's length: with max 80 and a prompt of 18 characters the answer starts at column 20
    // and may hold 60 characters.
    const int start = static_cast<int>(std::strlen(prompt)) + 2;
    const int room = std::max(0, std::min(max, edit_scr.cols) - start);
    size_t at = 0;
    for (;;) {
        clear_row(row, edit_scr.text_attr, start);
        put_text(start, row, *buffer, edit_scr.text_attr);
        con_gotoxy(std::min(start + static_cast<int>(at), edit_scr.cols), row);
        int k = edit_get_key();
        if (k == EK_ENTER)
            return 0;
        if (k == EK_ESC) {
            buffer->clear();
            return -1;
        }
        switch (k) {
        case EK_LEFT: if (at > 0) --at; break;
        case EK_RIGHT: if (at < buffer->size()) ++at; break;
        case EK_HOME: at = 0; break;
        case EK_END: at = buffer->size(); break;
        case EK_DEL: if (at < buffer->size()) buffer->erase(at, 1); break;
        case EK_BACKSPACE:
            if (at > 0)
                buffer->erase(--at, 1);
            break;
        default:
            if (k > 0 && k <= 256) {
                // Inside the text a key replaces the character under the cursor, whatever
                // edit_insert_mode says; only at the end does the answer grow, up to the room
                // left.
                if (at < buffer->size())
                    (*buffer)[at++] = static_cast<char>(k);
                else if (static_cast<int>(buffer->size()) < room) {
                    *buffer += static_cast<char>(k);
                    ++at;
                }
            }
            break;
        }
    }
}

namespace {
int ask(const char* text, bool with_all)
{
    show_message(prompt_row(), text);
    con_gotoxy(std::min<int>(static_cast<int>(std::strlen(text)) + 2, edit_scr.cols), prompt_row());
    for (;;) {
        int k = edit_get_key();
        // -2 means the key was no answer, and the question keeps waiting. "All" counts only when
        // the caller offers it.
        int r = -2;
        if (edit_key_is_yes(k))
            r = 1;
        else if (edit_key_is_no(k))
            r = 0;
        else if (with_all && edit_key_is_all(k))
            r = 2;
        else if (k == EK_ESC)
            r = -1;
        if (r != -2) {
            show_key_bar();
            return r;
        }
    }
}
}  // namespace

int ask_yes_no(const char* text) { return ask(text, false); }
int ask_yes_no_all(const char* text) { return ask(text, true); }

void show_please_wait()
{
    int r, c;
    // The cursor is put back afterwards, so the notice can appear in the middle of other output.
    // Setting status_dirty has the next status update rebuild the line.
    bios_video_get_cursor(&r, &c);
    clear_row(1, edit_scr.status_attr, 1, edit_scr.cols - 2);
    const std::string text = std::string(35, ' ') + "Please wait" + std::string(30, ' ');
    put_text(1, 1, text, static_cast<uint8_t>(edit_scr.status_attr | 0x80));
    bios_video_set_cursor(r, c);
    edit_scr.status_dirty = true;
}

void show_help()
{
    con_set_cursor_type(CON_CURSOR_NONE);
    con_textattr(edit_scr.text_attr);
    con_clrscr();
    const uint8_t a = edit_scr.text_attr;
    const int inner = edit_scr.cols - 2;
    put_text(1, 2, "\xC9" + std::string(static_cast<size_t>(inner), '\xCD') + "\xBB", a);
    for (int i = 0; i < static_cast<int>(std::size(k_help)); ++i) {
        std::string line(static_cast<size_t>(edit_scr.cols), ' ');
        line.front() = '\xBA';
        line.back() = '\xBA';
        const help_row& h = k_help[i];
        std::string left = edit_scr.keypad_help ? h.pad_left : h.pc_left;
        std::string right = edit_scr.keypad_help ? h.pad_right : h.pc_right;
        // The left text starts at column 3 and the right one at column 50, both cut so that the
        // border in the last column survives. Where the right text is empty, a long left text may
        // run across the middle.
        line.replace(2, std::min(left.size(), line.size() - 3), left.substr(0, line.size() - 3));
        if (!right.empty())
            line.replace(49, std::min(right.size(), line.size() - 50), right.substr(0, line.size() - 50));
        put_text(1, 3 + i, line, a);
    }
    put_text(1, 22, "\xC8" + std::string(static_cast<size_t>(inner), '\xCD') + "\xBC", a);
    put_text(1, 23, "Press any key to return to editor screen.", a);
    con_gotoxy(42, 23);
    edit_get_key();
    screen_restore();
}

void keypad_state_show()
{
    if (!edit_scr.keypad)
        return;
    static const uint8_t k_arrows[4] = {0x19, 0x1B, 0x18, 0x1A};
    int mode = kb_tsr_get_arrow_mode();
    int alpha = kb_tsr_get_alpha();
    con_put_at(edit_scr.cols - 1, 1, k_arrows[std::clamp(mode, 0, 3)], edit_scr.text_attr);
    con_put_at(edit_scr.cols, 1, alpha ? 'A' : '1', edit_scr.text_attr);
    g_keypad_state_known = true;
}

// ==== the view ===============================================================

int32_t cursor_position()
{
    // Before the line table exists there is no position to give. Later, a cursor beyond the line's
    // end counts as standing at the end.
    if (edit_lines.empty())
        return 0;
    const edit_line& l = cur_line();
    return l.line_start + std::min(cur_p(), l.end_position) - 1;
}

namespace {
// The pending insertion shown in its row, which the pages do not hold yet.
void pending_overlay(edit_line& l)
{
    const int32_t n = edit_pending.count;
    // With the line starting at 101, the insertion at 105 and three characters waiting, columns 5
    // to 7 show the new text. In insert mode column 8 then shows what the pages hold at column 5.
    const int32_t first = edit_pending.position - l.line_start + 1;  // its column in the line
    const int32_t end = l.end_position;
    for (int i = 0; i < EDIT_LINE_TEXT; ++i) {
        const int32_t column = edit_scr.h_offset + i;
        if (column >= first && column < first + n) {
            l.text[i] = edit_pending.text[column - first];
            continue;
        }
        // When overwriting, the waiting characters only cover their own columns; the rest stays as
        // line_fetch delivered it and the line keeps its length.
        if (!edit_insert_mode)
            continue;
        const int32_t from = column < first ? column : column - n;
        l.text[i] = from < end ? static_cast<char>(buf_byte_at(l.line_start + from - 1)) : from == end ? '\n' : ' ';
    }
    if (edit_insert_mode)
        l.end_position += n;
}
}  // namespace

void view_refill()
{
    for (int i = 0; i < edit_scr.page_size; ++i)
        line_fetch(edit_scr.top_line + i, edit_scr.h_offset, edit_scr.cols, &edit_lines[static_cast<size_t>(i)]);
    // line_fetch reads the pages, which lack the waiting characters, so a refill during typing,
    // such as a sideways scroll, would lose them from view without this.
    if (edit_pending.count > 0 && edit_pending.row >= 0 && edit_pending.row < edit_scr.page_size)
        pending_overlay(edit_lines[static_cast<size_t>(edit_pending.row)]);
    draw_text_rows();
}

void draw_text_rows()
{
    con_set_cursor_type(CON_CURSOR_NONE);
    for (int i = 0; i < edit_scr.page_size; ++i)
        draw_row(i);
    place_cursor();
}

void place_cursor()
{
    con_gotoxy(edit_scr.cur_col, text_row_screen(edit_scr.cur_row));
    cursor_shape();
}

void screen_restore()
{
    con_set_cursor_type(CON_CURSOR_NONE);
    con_textattr(edit_scr.text_attr);
    con_clrscr();
    edit_scr.status_dirty = true;
    status_line_update();
    view_refill();
    show_key_bar();
    place_cursor();
}

void cursor_to_column(int32_t column)
{
    const int w = edit_scr.cols;
    const int32_t old = edit_scr.h_offset;
    // A visible column only moves the cursor. On 80 columns, a target to the left, say 40, gives
    // h_offset 35 and cur_col 6, and one to the right, say 100, gives h_offset 25 and cur_col 76.
    // The line's end is not checked here; callers limit the column.
    if (column >= edit_scr.h_offset && column - edit_scr.h_offset + 1 <= w) {
        edit_scr.cur_col = static_cast<int>(column - edit_scr.h_offset + 1);
    } else if (column < edit_scr.h_offset) {
        edit_scr.h_offset = std::max<int32_t>(1, column - 5);
        edit_scr.cur_col = static_cast<int>(column - edit_scr.h_offset + 1);
    } else {
        edit_scr.h_offset = column - w + 5;
        edit_scr.cur_col = w - 4;
    }
    if (edit_scr.h_offset != old)
        refill_and_draw();
}

void view_goto(int32_t line, int32_t column, bool make_top)
{
    // line_count must be at least 1, as std::clamp needs a lower bound not above the upper.
    line = std::clamp<int32_t>(line, 1, edit_file.line_count);
    if (make_top || line < edit_scr.top_line || line >= edit_scr.top_line + edit_scr.page_size)
        edit_scr.top_line = line;
    edit_scr.cur_row = static_cast<int>(line - edit_scr.top_line);
    edit_scr.h_offset = 1;
    edit_scr.cur_col = 1;
    // The refill comes first because the column is then limited by the target line's end, read
    // from edit_lines.
    refill_and_draw();
    cursor_to_column(std::min(column, cur_line().end_position));
}

// ==== typing and commands =====================================================

void edit_put_char(char c)
{
    edit_line& l = cur_line();
    const int idx = edit_scr.cur_col - 1;
    const int32_t pos = cursor_position();
    const bool at_end = cur_p() >= l.end_position;
    edit_file.modified = true;
    // Overwriting at the line's end would run into the line break, so the character is inserted
    // instead, straight into the text and after the waiting ones.
    if (!edit_insert_mode && at_end) {
        pending_flush();
        buf_insert(pos, 1, &c);
        view_refill();
    } else {
        // Only the first character records where the batch belongs. The others follow it directly,
        // since the main loop flushes before a command can move the cursor or switch the mode.
        if (edit_pending.count == 0) {
            edit_pending.position = pos;
            edit_pending.row = edit_scr.cur_row;
        }
        edit_pending.text[edit_pending.count++] = c;
        if (edit_insert_mode) {
            // Moves the visible rest of the line one cell right, dropping the last cell so the
            // move stays inside the row's buffer.
            std::memmove(l.text + idx + 1, l.text + idx, static_cast<size_t>(EDIT_LINE_TEXT - idx - 1));
            ++l.end_position;
        }
        l.text[idx] = c;
        draw_row(edit_scr.cur_row);
        // Flushing as soon as the buffer is full leaves room for the next character.
        if (edit_pending.count >= EDIT_PENDING_MAX)
            pending_flush();
    }
    // Comes last because cursor_right stops at end_position: after typing at the line's end it can
    // move only once the end has grown.
    cursor_right();
}

void edit_split_line()
{
    buf_insert_crlf(cursor_position());
    // The cursor follows the split-off text to the next row; on the page's last row the view
    // scrolls by one line instead.
    if (edit_scr.cur_row < edit_scr.page_size - 1)
        ++edit_scr.cur_row;
    else
        ++edit_scr.top_line;
    edit_scr.h_offset = 1;
    edit_scr.cur_col = 1;
    refill_and_draw();
}

void edit_command(int key)
{
    for (const edit_command_row& c : k_commands)
        if (c.key == key) {
            c.fn();
            return;
        }
}

void edit_main_loop()
{
    g_running = true;
    while (g_running) {
        status_line_update();
        if (edit_scr.bar_dirty)
            show_key_bar();
        place_cursor();
        int k = edit_get_key();
        // Noted before the command runs, so the rows are redrawn once more when the command itself
        // drops the selection.
        const bool selected = edit_scr.select_on;
        if (k > 256 || k == EK_ENTER || k == EK_DELETE_LINE) {
            pending_flush();
            edit_command(k);
        } else if (k >= 32 && k <= 126) {
            edit_put_char(static_cast<char>(k));
        }
        if (selected || edit_scr.select_on)
            draw_text_rows();
    }
}

// ==== the program ==============================================================

int ncedit_main(int argc, const char* const* argv)
{
    // 1. The home folder from the program's path.
    std::string prog = argc > 0 && argv[0] ? argv[0] : "C:\\VARN\\NCEDIT.EXE";
    // Keeps the path up to and including its last backslash: C:\VARN\NCEDIT.EXE gives C:\VARN\.
    // Without a backslash, rfind's npos plus 1 is 0 and the folder is empty. The loads below use
    // this folder, so it is set first.
    edit_home_dir = prog.substr(0, prog.rfind('\\') + 1);
    cfg_policy_set(cfg_policy_companion());
    reporter_set(&g_companion);
    con_console_to_screen();
    buf_set_autosave(edit_save_file);

    // 2. - 4.
    load_editor_settings();
    int job_status = CFG_FAIL_OPEN;
    load_job_file(edit_home_dir.c_str(), &job_status);
    // Kept for exit_sequence, which writes the job file back only if it could be read here.
    edit_scr.job_read_ok = job_status == CFG_OK;
    if (edit_scr.keypad) {
        kb_tsr_set_alpha(1);
        keypad_state_show();
    }

    // 5.
    install_filter();
    dos_set_critical_handler(critical_error_handler);

    // 6.
    edit_scr.rows = con_screen_rows();
    edit_scr.cols = con_screen_cols();
    edit_scr.page_size = edit_scr.rows - 4;
    line_table_init(edit_scr.page_size);
    edit_insert_mode = true;
    con_textattr(edit_scr.text_attr);
    con_clrscr();
    con_set_cursor_type(CON_CURSOR_NONE);

    // 7.
    if (allocate_pool() != 0) {
        dos_print("not enough memory \n");
        free_pool();
        remove_filter();
        dos_set_critical_handler(nullptr);
        return 0;
    }

    // 8.
    print_banner();

    // 9.
    edit_scr.started_with_file = argc > 1 && argv[1];
    std::string name;
    if (edit_scr.started_with_file) {
        std::string full;
        // A name that cannot be used does not stop the editor: after the message it starts without
        // a file.
        if (!edit_full_path(argv[1], &full) || file_name_valid(full) != 0) {
            show_message_wait("Inadmissible file name specified...press any key");
            full.clear();
        }
        name = full;
    }
    int r = edit_open_file(name);
    if (r == EDIT_OPEN_CRLF) {
        dos_print("\n");
        dos_print("Warning:  CRLF inconsistency in the file...continue Y/N?");
        int k;
        do
            k = edit_get_key();
        while (!edit_key_is_yes(k) && !edit_key_is_no(k) && k != EK_ESC);
        // No and Esc both leave, closing the file before the editing screen is drawn.
        if (!edit_key_is_yes(k)) {
            buf_close_text();
            exit_sequence();
            return 0;
        }
    }

    // 10.
    edit_scr.top_line = 1;
    edit_scr.cur_row = 0;
    edit_scr.cur_col = 1;
    edit_scr.h_offset = 1;
    edit_file.modified = false;
    screen_restore();
    edit_main_loop();
    exit_sequence();
    return 0;
}

void edit_keyboard_restore() { remove_filter(); }

void edscreen_reset()
{
    // The interrupt vector and the page buffers are given back first; after that the state can
    // return to its defaults.
    remove_filter();
    free_pool();
    edit_scr = edit_screen_state{};
    g_status = status_fields{};
    g_running = false;
    g_keypad_state_known = false;
    reporter_set(nullptr);
}
