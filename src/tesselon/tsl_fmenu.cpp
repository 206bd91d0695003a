// tsl_fmenu.cpp - the module's file screen and the part of the job.
#include "tesselon/tsl_fmenu.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/dos/dos.h"
#include "shared/config/varnsetj.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/ui/boxes/msgbox.h"
#include "tesselon/tsl_file.h"
#include "tesselon/tsl_state.h"

namespace {

// The word after the '=' of a line naming TSL_PATH (upper case, before
// the blank, ';' or end that ends it); empty when the line names none or
// the word is 80 characters or longer (it could not be a part path).
std::string tsl_path_word(const char* line)
{
    // Matching is done on an upper-case copy, so the returned word is upper case too, however the
    // line was written.
    std::string up(line);
    for (char& c : up)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const size_t key = up.find("TSL_PATH");
    if (key == std::string::npos)
        return {};
    // The search for '=' starts behind the 8 letters of TSL_PATH, so an '=' earlier in the line is
    // not taken for the separator.
    const size_t eq = up.find('=', key + 8);
    if (eq == std::string::npos)
        return {};
    size_t b = eq + 1;
    while (b < up.size() && (up[b] == ' ' || up[b] == '\t'))
        ++b;
    size_t e = b;
    while (e < up.size() && !std::isspace(static_cast<unsigned char>(up[e])))
        ++e;
    if (e == b || e - b >= 80)
        return {};
    return up.substr(b, e - b);
}

}  // namespace

void tsl_part_file_for_job()
{
    const char* program = job_file.program_path;
    // The length is bounded by the array, so a path that fills it without a terminator is not read
    // past its end.
    const size_t n = strnlen(program, sizeof job_file.program_path);
    const std::string path(program, n);
    const size_t slash = path.find_last_of("\\/:");
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // The dot is looked for in the file name alone, so a dot in a folder name does not count.
    // C:\JOBS.OLD\PLATE has no extension and leaves the part path as it is.
    const size_t dot = file.rfind('.');
    const std::string name = dot == std::string::npos ? file : file.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
    if (strcasecmp(ext.c_str(), ".TSL") == 0) {
        tsl_part_path_set(path.c_str());
        return;
    }
    if (strcasecmp(ext.c_str(), ".CNC") != 0)
        return;
    // Emptied first, because the test after the scan uses the path to tell whether a line named
    // the part. It also stays empty when the fallback path would be too long.
    tsl_part_path_set("");
    if (FILE* f = dos_fopen(path.c_str(), "rb")) {
        char line[1025];
        for (int i = 0; i < 10 && std::fgets(line, sizeof line, f); ++i) {
            const std::string word = tsl_path_word(line);
            if (!word.empty()) {
                tsl_part_path_set(word.c_str());
                break;
            }
            // A line longer than the buffer is one line: its rest is skipped.
            if (!std::strchr(line, '\n')) {
                int c;
                while ((c = std::fgetc(f)) != EOF && c != '\n') {
                }
            }
        }
        std::fclose(f);
    }
    if (tsl_part_path[0])
        return;
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The 4 stands for ".TSL". A folder of 9 characters and a name of 8 give 21, and a total of 79
    // is the longest accepted.
    if (std::strlen(tsl_dir()) + name.size() + 4 < 80)
        tsl_part_path_set((std::string(tsl_dir()) + upper + ".TSL").c_str());
}

int tsl_save_part()
{
    const bool oneshot = tsl_oneshot_kind() != 0;
    if (!oneshot)
        msg_box_timed(tmsg_fmt("Saving %s", tsl_part_path).c_str(), 0);
    // The writer takes its target from tsl_part_path, so callers set the path before they call. On
    // failure the return below comes before the modified mark and the backup are touched, so
    // unsaved work keeps both.
    const int r = tsl_write_program(0);
    msg_box_timed("", -1);
    if (r != 0) {
        if (!tsl_error_text.empty())
            msg_box_timed(tsl_error_text.c_str(), 1000);
        return r;
    }
    if (!oneshot)
        msg_box_timed(tmsg_fmt("Current part saved to %s", tsl_part_path).c_str(), 750);
    tsl_part_modified = 0;
    tsl_backup_delete();
    tsl_job_state_sync();
    // After a save to a floppy just the path changes; no second file is written here. A:\PLATE.TSL
    // becomes tsl_dir() plus PLATE.TSL, and for A:PLATE.TSL, without a backslash, the two drive
    // characters are cut instead.
    if (strncasecmp(tsl_part_path, "A:", 2) == 0 || strncasecmp(tsl_part_path, "B:", 2) == 0) {
        const char* slash = std::strrchr(tsl_part_path, '\\');
        const std::string moved = std::string(tsl_dir()) + (slash ? slash + 1 : tsl_part_path + 2);
        tsl_part_path_set(moved.c_str());
    }
    return 0;
}

// ---- the grid ------------------------------------------------------------------

namespace {

// Division rounded up, for b above zero: 23 entries in columns of 5 need (23 + 4) / 5 = 5 columns.
int up_div(int a, int b) { return (a + b - 1) / b; }

// Page measures for the present t: s entries on a full page, u columns they take, l columns in use
// now, e the last used row of the last used column, last_page the t of the last page.
struct derived {
    int s, u, l, e, last_page;
};

// Example with r 5, k 4, n 23: s is 20, u is 4 and last_page is (5 - 4) * 5 = 5. At t 0 the page
// is full, so l is 4 and e is 4. At t 5 there are 18 entries left, so l is 4 and e is 17 % 5 = 2.
derived derive(const tsl_grid& g)
{
    derived d{};
    d.s = std::min(g.r * g.k, g.n);
    d.u = up_div(d.s, g.r);
    const int from = g.n - g.t;
    if (from < d.u * g.r) {
        d.l = up_div(from, g.r);
        d.e = (from - 1) % g.r;
    } else {
        d.l = d.u;
        d.e = g.r - 1;
    }
    d.last_page = std::max(0, (up_div(g.n, g.r) - d.u) * g.r);
    return d;
}

// After T moved: the cursor kept within the entries in use.
void limit_row(tsl_grid* g)
{
    const derived d = derive(*g);
    if (g->col > d.l - 1)
        g->col = std::max(0, d.l - 1);
    if (g->col == d.l - 1 && g->row > d.e)
        g->row = d.e;
}

// Without a cursor, or with it in the first column, the page scrolls back by one column of r
// entries and stops at 0.
void grid_left(tsl_grid* g, bool cursor)
{
    if (cursor && g->col > 0)
        --g->col;
    else
        g->t = std::max(0, g->t - g->r);
}

void grid_right(tsl_grid* g, bool cursor)
{
    const derived d = derive(*g);
    if (cursor && g->col != g->k - 1) {
        // The step is refused on the last used column and where the next column is too short. With
        // n 23, r 5 and t 5, column 2 row 3 would lead to entry 5 + 15 + 3 = 23, one past the
        // last.
        if (g->col == d.l - 1 || (g->col == d.l - 2 && g->row > d.e))
            return;
        ++g->col;
        return;
    }
    // Scrolls by a column just when the columns left after it still fill the page. With n 23, r 5
    // and k 4, t goes from 0 to 5, but not to 10, where 3 columns would remain.
    if (up_div(g->n - (g->t + g->r), g->r) >= g->k)
        g->t += g->r;
    if (cursor)
        limit_row(g);
}

void grid_move(tsl_grid* g, key_code key, bool cursor)
{
    const derived d = derive(*g);
    switch (key) {
    case KEY_HOME:
        // Home works in two steps: the cursor goes to the first cell of the page, and a second
        // press goes to the first page. End does the same towards the end.
        if (cursor && (g->col != 0 || g->row != 0))
            g->col = g->row = 0;
        else
            g->t = 0;
        break;
    case KEY_LEFT:
        grid_left(g, cursor);
        break;
    case KEY_UP:
        if (!cursor)
            grid_left(g, cursor);
        else if (g->col == 0 && g->row == 0 && g->t == 0)
            break;
        else if (g->row > 0)
            --g->row;
        else {
            // From the top of a column the cursor goes to the bottom of the one before. In column
            // 0 grid_left scrolls instead: with r 5, entry 5 at t 5 becomes entry 4 at t 0, row 4.
            g->row = g->r - 1;
            grid_left(g, cursor);
        }
        break;
    case KEY_PGUP:
        if (cursor && g->t == 0)
            g->col = g->row = 0;
        else
            g->t = std::max(0, g->t - d.s);
        break;
    case KEY_RIGHT:
        grid_right(g, cursor);
        break;
    case KEY_DOWN:
        if (!cursor)
            grid_right(g, cursor);
        else if (g->col == d.l - 1 && up_div(g->n - g->t, g->r) <= d.u)
            g->row = std::min(g->row + 1, d.e);
        else if (g->row == g->r - 1) {
            g->row = 0;
            grid_right(g, cursor);
        } else
            ++g->row;
        break;
    case KEY_END:
        if (!cursor || (g->col == d.l - 1 && g->row == d.e)) {
            g->t = std::max(g->t, d.last_page);
            if (cursor)
                limit_row(g);
        } else {
            g->col = d.l - 1;
            g->row = d.e;
        }
        break;
    case KEY_PGDN:
        if (cursor && g->t == d.last_page) {
            g->col = d.u - 1;
            g->row = g->n - g->t > d.u * g->r ? g->r - 1 : (g->n - g->t - 1) % g->r;
        } else {
            g->t = std::min(g->t + d.s, d.last_page);
            if (cursor)
                limit_row(g);
        }
        break;
    default:
        break;
    }
}

void details_move(tsl_grid* g, key_code key, bool cursor)
{
    // The single column shows s entries, fewer than r when the list is short, so n - s is the last
    // scroll position and not below 0.
    const int s = std::min(g->r, g->n);
    switch (key) {
    case KEY_HOME:
        if (cursor && g->row != 0)
            g->row = 0;
        else
            g->t = 0;
        break;
    case KEY_UP:
    case KEY_LEFT:
        if (cursor && g->row != 0)
            --g->row;
        else
            g->t = std::max(0, g->t - 1);
        break;
    case KEY_PGUP:
        if (cursor && g->t == 0)
            g->row = 0;
        else
            g->t = std::max(0, g->t + 1 - s);
        break;
    case KEY_DOWN:
    case KEY_RIGHT:
        if (cursor && g->row != s - 1)
            ++g->row;
        else if (g->n - (g->t + 1) >= s)
            ++g->t;
        break;
    case KEY_END:
        if (cursor && g->row < s - 1)
            g->row = s - 1;
        else
            g->t = g->n - s;
        break;
    case KEY_PGDN:
        if (cursor && g->t == g->n - s)
            g->row = s - 1;
        else
            g->t = std::min(g->t + s - 1, g->n - s);
        break;
    default:
        break;
    }
}

}  // namespace

void tsl_grid_move(tsl_grid* g, key_code key, bool cursor)
{
    // The movers divide by r and take the last used row from n, so an empty grid must not reach
    // them.
    if (g->n <= 0 || g->r <= 0)
        return;
    if (g->k == 1) {
        g->col = 0;
        details_move(g, key, cursor);
    } else {
        grid_move(g, key, cursor);
    }
}

// Entries run down the columns: with t 5 and r 5, column 2 row 1 is entry 5 + 10 + 1 = 16.
int tsl_grid_cursor_entry(const tsl_grid& g) { return g.t + g.col * g.r + g.row; }

void tsl_grid_switch_view(tsl_grid* g, bool cursor)
{
    const int entry = cursor ? tsl_grid_cursor_entry(*g) : g->t;
    g->k = g->k == 1 ? 4 : 1;
    if (g->k == 1) {
        g->t = entry;
        g->col = g->row = 0;
    } else {
        // t has to lie on a column boundary in the grid view. Entry 13 with r 5 gives t 10 and row
        // 3, which is entry 13 again.
        g->t = entry - entry % g->r;
        g->col = 0;
        g->row = entry % g->r;
    }
}

void tsl_grid_entry_removed(tsl_grid* g)
{
    if (g->n > 0)
        --g->n;
    if (tsl_grid_cursor_entry(*g) >= g->n)
        g->t = g->col = g->row = 0;
}
