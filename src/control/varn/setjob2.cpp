// setjob2.cpp - the load screen: directory table, grid, picking, copy to the
// hard drive, and the name-clash question.
#include "control/varn/setjob2.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "control/run/runframe.h"
#include "control/run/varnfc.h"
#include "control/varn/statwin.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/varnscrn.h"
#include "pc/dos/dos.h"
#include "shared/bcshim.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "shared/pathm.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/editor/editfld.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/grid/varnmenu.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/text/text.h"
#include "tesselon/tsl_file.h"

// Runs the screen on which the operator picks a job file. job_load_menu resolves a path into a
// file or a listing, reads the listing into a sorted linked table, and lets the operator pick from
// a grid or type a name; the answer becomes the next path to resolve. Resolving works through the
// DOS current drive and directory, so the listing, the drawn path and the chosen file's full name
// all depend on it, and leaving puts the starting place back. load_list holds the table, page and
// selection for every step, in the order count, allocate, read, draw, pick.
load_list_state load_list;

namespace {

constexpr const char* k_nc_folder = "C:\\VARN\\NCFILES\\";
constexpr const char* k_edit_mask = "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";  // 50
constexpr int k_edit_chars = 50;
constexpr int k_job_path_max = 79;  // job_file.program_path holds 80 bytes
constexpr int32_t SCREEN_JOB_LOAD = 22;

int g_edit_x = 0;
// The one buffer behind load_entry_text. Each call overwrites it, so a text that must last has to
// be copied.
char g_text[64];
bool g_drive_told = false;  // drive_ready showed its own message

void msg(const char* key, int ms) { msg_box_timed(tmsg(key), ms); }

// src cut to size - 1 bytes.
void put(char* dst, size_t size, const char* src)
{
    // size must be at least 1. The move allows src and dst to overlap.
    const size_t n = strnlen(src, size - 1);
    std::memmove(dst, src, n);
    dst[n] = 0;
}

bool has_wildcard(const char* s) { return std::strpbrk(s, "*?") != nullptr; }

// "X:\..." of the current drive's current directory.
void current_dir(char* out)
{
    char cwd[DOS_MAX_PATH];
    if (drive_cwd(0, cwd) != 0)
        cwd[0] = 0;
    // dos_get_drive counts from 1, so 3 gives 'C'.
    out[0] = static_cast<char>('A' + dos_get_drive() - 1);
    out[1] = ':';
    out[2] = '\\';
    put(out + 3, DOS_MAX_PATH - 3, cwd);
}

// A root is exactly "X:\", three characters.
bool in_root() { char d[DOS_MAX_PATH]; current_dir(d); return std::strlen(d) == 3; }

bool is_tsl(const char* path)
{
    const size_t n = std::strlen(path);
    return n >= 4 && strcasecmp(path + n - 4, ".TSL") == 0;
}

void normal_colours() { text_set_colors(clr_text, clr_screen_bg); }
void edit_colours() { text_set_colors(clr_field_text, clr_field_bg); }

// The entries the two searches of a listing give, through fn(find, kind);
// true when either found an accepted entry.
template <typename Fn> bool for_each_listed(Fn fn)
{
    bool any = false;
    dos_find f;
    for (int rc = dos_findfirst(load_list.pattern, 0, &f); rc == 0; rc = dos_findnext(&f))
        if (load_entry_accept(f.attrib, f.name, LOAD_FILE)) {
            any = true;
            if (!fn(f, LOAD_FILE))
                return any;
        }
    dos_find d;
    for (int rc = dos_findfirst("*.*", DOS_ATTR_DIRECTORY, &d); rc == 0; rc = dos_findnext(&d))
        if (load_entry_accept(d.attrib, d.name, LOAD_DIR)) {
            any = true;
            if (!fn(d, LOAD_DIR))
                return any;
        }
    return any;
}

void set_pattern(const char* p) { put(load_list.pattern, sizeof load_list.pattern, p); }

// Step 6 of resolving: counts what the listing will hold.
void count_listing(const char* name, int* result)
{
    int n = 0;
    const bool found = for_each_listed([&](const dos_find&, int) { ++n; return true; });
    // The entry for the parent directory takes a place too, but doesn't count as found: a
    // subdirectory with nothing else in it is reported as empty.
    if (!in_root())
        ++n;
    if (!found) {
        *result = !name[0] ? RESOLVE_EMPTY : has_wildcard(name) ? RESOLVE_NO_MATCH : RESOLVE_INVALID;
        return;
    }
    load_list.count = n;
    *result = n > 0 ? RESOLVE_LIST : RESOLVE_EMPTY;
}

bool plain_file_exists(const char* name)
{
    // Attribute 0 asks for ordinary files, so a directory of that name doesn't count.
    dos_find f;
    return dos_findfirst(name, 0, &f) == 0;
}

void cell_draw(int col, int row, bool selected)
{
    gr_set_viewport(&body_rect);
    text_scheme_select(1);
    text_set_justify(-1, -1);
    if (selected)
        text_set_colors(clr_screen_bg, clr_text);
    else
        normal_colours();
    // The grid fills downwards, eight entries to a column. Column 2, row 3 is entry first + 19,
    // drawn at 335, 109.
    text_draw(load_entry_text(load_list.first + col * 8 + row, 1), 45 + 145 * col, 55 + 18 * row);
    normal_colours();
}

void edit_line_write(const char* text)
{
    gr_set_viewport(&body_rect);
    text_scheme_select(1);
    text_set_justify(-1, -1);
    edit_colours();
    char line[k_edit_chars + 1];
    // Padding to 50 characters paints over whatever longer text stood there.
    std::snprintf(line, sizeof line, "%-50s", text);
    text_draw(line, g_edit_x, body_prompt_y);
    normal_colours();
}

// The screen's own edit line, started with the buffer empty.
key_code edit_line_run(char* typed)
{
    typed[0] = 0;
    gr_set_viewport(&body_rect);
    text_scheme_select(1);
    text_set_justify(-1, -1);
    edit_colours();
    const key_code k = edit_field(typed, k_edit_mask, g_edit_x, body_prompt_y);
    normal_colours();
    return k;
}

bool starts_typing(int32_t k)
{
    // The range test guards both calls: isalnum takes no negative or large key codes, and strchr
    // would match 0 with the string's end.
    return k > 0 && k < 128 && (std::isalnum(k) || std::strchr("-._!*?$~\\", k) != nullptr);
}

int last_column() { return std::min(3, (load_list.count - 1) / 8); }
int highest_first()
{
    // The page start that puts the last column fourth. For 45 entries the last column holds 5, so
    // 45 - 5 - 24 = 16, and the columns begin at 16, 24, 32 and 40. Short lists give 0.
    const int r = load_list.count % 8 ? load_list.count % 8 : 8;
    return std::max(0, load_list.count - r - 24);
}
int last_row(int col)
{
    // Uses shown, which load_list_draw_page sets, so the page must be drawn first. With 29 shown,
    // column 3 ends at row 29 - 24 - 1 = 4.
    return col < last_column() ? 7 : std::max(0, load_list.shown - 8 * col - 1);
}

// Graphs or shows "@CANNOT_GRAPH_DIR_MSG" for the selected cell.
void graph_selected()
{
    const int n = load_list.first + load_list.sel_col * 8 + load_list.sel_row;
    // Only directories and the parent begin with '['; a file's cell text begins with a space.
    if (load_entry_text(n, 1)[0] == '[') {
        msg("@CANNOT_GRAPH_DIR_MSG", 1000);
        return;
    }
    char name[32];
    put(name, sizeof name, load_entry_text(n, 2));
    job_load_graph(name);
}

}  // namespace

// ---- the directory table ----------------------------------------------------

bool load_entry_accept(uint8_t attrib, const char* name, int kind)
{
    if (kind == LOAD_FILE)
        return !(attrib & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_VOLUME | DOS_ATTR_DIRECTORY));
    // "." and ".." are left out because load_list_read builds its own parent entry.
    return (attrib & DOS_ATTR_DIRECTORY) && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// path must hold DOS_MAX_PATH bytes and is overwritten with its absolute form. As a side effect
// the current directory, and for hard drives the current drive, moves to the place resolved. A
// result of RESOLVE_SKIP on entry leaves everything as it is.
void job_path_resolve(char* path, int* result)
{
    if (*result == RESOLVE_SKIP)
        return;
    // 1. Absolute, normalised, on a usable drive.
    char full[DOS_MAX_PATH];
    if (!full_path(full, path, sizeof full) || !drive_ready(full[0])) {
        *result = RESOLVE_SKIP;
        return;
    }
    put(path, DOS_MAX_PATH, full);
    // 2. A directory?
    bool is_dir = dos_chdir(full) == 0;
    const size_t n = std::strlen(full);
    // A trailing backslash can make the change fail for a directory that exists, so it is tried
    // again without it.
    if (!is_dir && n > 1 && full[n - 1] == '\\') {
        full[n - 1] = 0;
        is_dir = dos_chdir(full) == 0;
    }
    // 3. List it.
    if (is_dir) {
        set_pattern("*.*");
        count_listing("", result);
        return;
    }
    // 4. Directory part and name part.
    char* slash = std::strrchr(full, '\\');
    const char* name = slash ? slash + 1 : full;
    // An 8.3 name has at most 12 characters, so a longer one can't match and wouldn't fit nm.
    if (std::strlen(name) > 12) {
        *result = RESOLVE_NO_MATCH;
        return;
    }
    bool had_dir = false, dir_ok = false;
    if (slash) {
        had_dir = true;
        char dir[DOS_MAX_PATH];
        // The root keeps its backslash, since "X:" alone means the drive's current directory.
        if (slash == full + 2 && full[1] == ':')
            std::snprintf(dir, sizeof dir, "%.3s", full);  // "X:\"
        else
            std::snprintf(dir, sizeof dir, "%.*s", static_cast<int>(slash - full), full);
        dir_ok = dos_chdir(dir) == 0;
    }
    char nm[13];
    put(nm, sizeof nm, name);
    const bool pattern = has_wildcard(nm);
    const bool exists = !pattern && plain_file_exists(nm);
    // 5. Decision.
    if (exists) {
        // The pattern now holds the bare file name, which take_file joins to the current
        // directory.
        set_pattern(nm);
        *result = RESOLVE_FILE;
        return;
    }
    if (had_dir && !dir_ok) {
        *result = RESOLVE_INVALID;
        return;
    }
    set_pattern(nm);
    count_listing(nm, result);
}

void load_list_free()
{
    delete[] load_list.table;
    load_list.table = nullptr;
    load_list.allocated = 0;
}

// Relies on the count from count_listing and may lower it, so the reader must go by
// load_list.count and not by what the directory holds.
bool load_list_alloc()
{
    load_list_free();
    const int64_t capacity = largest_free_block() / sizeof(load_entry);
    if (capacity <= load_list.count) {
        // Ten entries' worth of memory is left over: with room for 50 and a count of 60, the list
        // is cut to 40.
        load_list.count = static_cast<int32_t>(capacity - 10);
        msg("@COULDNT_READ_ENTIRE_DIR_MSG", 2000);
        // A capacity of 10 entries or fewer leaves nothing to allocate.
        if (load_list.count <= 0) {
            load_list.count = 0;
            return false;
        }
    }
    load_list.table = new (std::nothrow) load_entry[load_list.count];
    if (!load_list.table)
        return false;
    load_list.allocated = 1;
    return true;
}

// Links a table slot already filled with kind and name. The slots stay in the order read and only
// the next indexes are sorted, files first, then directories, then the parent, by name within a
// kind.
void load_entry_insert(int index)
{
    load_entry* t = load_list.table;
    load_entry& e = t[index];
    int prev = -1;
    for (int i = load_list.head; i >= 0; prev = i, i = t[i].next) {
        const load_entry& o = t[i];
        // A new parent entry passes every file and directory and so ends up last.
        const bool before = o.kind == LOAD_PARENT || (e.kind == LOAD_FILE && o.kind == LOAD_DIR) ||
                            (e.kind == o.kind && std::strcmp(e.name, o.name) < 0);
        if (before)
            break;
    }
    // prev is the last entry that stays in front; -1 means the new one becomes the head.
    e.next = prev < 0 ? load_list.head : t[prev].next;
    if (prev < 0)
        load_list.head = index;
    else
        t[prev].next = index;
}

void load_list_read()
{
    msg_box_line(tmsg("@READING_DIR_MSG"), 1);
    load_list.head = -1;
    const bool parent = !in_root();
    // The parent keeps its place when the count was cut.
    const int room = load_list.count - (parent ? 1 : 0);
    int stored = 0;
    auto store = [&](int kind, const char* name) {
        load_entry& e = load_list.table[stored];
        e = load_entry{};
        e.kind = kind;
        put(e.name, sizeof e.name, name);
        load_entry_insert(stored);
        ++stored;
    };
    // store runs before the limit is checked, so with no room the search must not start, or it
    // would write past the table.
    if (room > 0)
        for_each_listed([&](const dos_find& f, int kind) {
            store(kind, f.name);
            return stored < room;
        });
    if (parent && stored < load_list.count) {
        char d[DOS_MAX_PATH];
        current_dir(d);
        *std::strrchr(d, '\\') = 0;  // the parent's path
        // From C:\VARN\NCFILES the cut leaves C:\VARN, and the entry reads VARN after the \x18
        // mark. From C:\VARN it leaves only C:, and the mark stands alone.
        const char* last = std::strrchr(d, '\\');
        char name[16];
        if (std::strlen(d) <= 2 || !last)
            std::snprintf(name, sizeof name, "\x18");
        else
            std::snprintf(name, sizeof name, "\x18%.11s", last + 1);
        store(LOAD_PARENT, name);
    }
    // The count becomes what was really stored, which can be lower if files went away since the
    // counting.
    load_list.count = stored;
    msg_box_line(nullptr, 0);
    load_list.first = 0;
    load_list.sel_col = load_list.sel_row = 0;
}

// n is the place in sorted order, not the table index. Past the end the result is null, which
// load_list_draw_page uses to find how many cells are filled.
const load_entry* load_entry_at(int n)
{
    if (n < 0 || !load_list.table)
        return nullptr;
    int i = load_list.head;
    for (; i >= 0 && n > 0; --n)
        i = load_list.table[i].next;
    return i >= 0 ? &load_list.table[i] : nullptr;
}

// Form 2 gives a name usable in a path, with ".." for the parent; otherwise the text is a grid
// cell of 14 characters. The result lasts until the next call, and a missing entry gives blanks or
// an empty text, not null.
const char* load_entry_text(int n, int form)
{
    const load_entry* e = load_entry_at(n);
    if (!e) {
        put(g_text, sizeof g_text, form == 1 ? "              " : "");
        return g_text;
    }
    if (form == 2) {
        put(g_text, sizeof g_text, e->kind == LOAD_PARENT ? ".." : e->name);
        return g_text;
    }
    if (e->kind != LOAD_FILE && e->name[0]) {
        char b[20];
        std::snprintf(b, sizeof b, "[%s]", e->name);
        // Brackets mark what is not a file, and both forms are padded to the same width so that a
        // redrawn cell covers the old one.
        std::snprintf(g_text, sizeof g_text, "%-14s", b);
    } else {
        std::snprintf(g_text, sizeof g_text, " %-12s ", e->name);
    }
    return g_text;
}

void load_list_draw_page()
{
    load_list.shown = 0;
    // shown is settled before drawing, because the cursor limits depend on it. Cells past the end
    // are drawn too, as blanks that erase the former page.
    while (load_list.shown < LOAD_PAGE_CELLS && load_entry_at(load_list.first + load_list.shown))
        ++load_list.shown;
    for (int i = 0; i < LOAD_PAGE_CELLS; ++i)
        cell_draw(i / 8, i % 8, false);
}

// ---- drawing -----------------------------------------------------------------

void job_load_draw(int what)
{
    if (what == 3) {
        gr_set_viewport(&body_rect);
        gr_clear_viewport();
        text_scheme_select(0);
        text_set_justify(-1, -1);
        normal_colours();
        text_draw(tmsg("@JOB_TO_LOAD_PROMPT"), prompt_x, body_prompt_y);
        text_draw(tmsg("@LOAD_DIR_MSG"), 30, 30);
    }
    if (what == 3 || what == 4) {
        gr_set_viewport(&body_rect);
        char d[DOS_MAX_PATH], line[DOS_MAX_PATH + 8];
        current_dir(d);
        text_scheme_select(0);
        // Measured in scheme 0, in which the label was drawn, before scheme 1 is chosen for the
        // path.
        const int x = text_width(tmsg("@LOAD_DIR_MSG")) + 40;
        text_scheme_select(1);
        text_set_justify(-1, -1);
        normal_colours();
        std::snprintf(line, sizeof line, "%-50s", d);
        text_draw(line, x, 30);
        const char letter = d[0];
        const char* title = "@LOAD_JOB_MSG";
        if (letter == 'A' || letter == 'B')
            title = "@LOAD_JOB_FROM_FLOPPY_MSG";
        else if (letter == 'C')
            title = "@LOAD_JOB_FROM_HARD_DISK_MSG";
        else if (nc_files_dir[1] == ':' && std::toupper(static_cast<unsigned char>(nc_files_dir[0])) == letter)
            title = "@LOAD_JOB_FROM_RS232_PORT_MSG";
        text_scheme_select(0);
        normal_colours();
        text_draw_centered(tmsg(title), 0);
        load_list_draw_page();
    }
    if (what == 3 || what == 5)
        edit_line_write(load_entry_text(load_list.first, 2));
    normal_colours();
}

void job_load_softkeys()
{
    fkey_std_set(0);
    const bool dig = fc_enabled();
    // Without digitizing the key keeps its place with a blank label, so the later labels don't
    // shift.
    const char* labels[6] = {tmsg("@FLOPPY_BUTTON"), tmsg("@HARD_DRIVE_BUTTON"), tmsg("@RS232_BUTTON"),
                             dig ? tmsg("@DIGITIZE_BUTTON") : "", tmsg("@TSL_BUTTON"), tmsg("@GRAPH_BUTTON")};
    const char* names[6] = {softkey_names[0], softkey_names[1], softkey_names[2], softkey_names[3],
                            softkey_names[4], softkey_names[7]};
    fkey_set_labels(labels, names, 6);
}

// ---- picking -------------------------------------------------------------------

void job_pick_entry(char* typed, int* result)
{
    auto take = [&](const char* text) {
        put(typed, k_edit_chars + 1, text);
        *result = 0;
    };
    if (load_list.count == 0) {
        const key_code k = edit_line_run(typed);
        if (k == KEY_ENTER || k == KEY_F10)
            *result = 0;
        else if (k == KEY_F1)
            take("A:\\");
        else
            *result = 2;
        return;
    }
    load_list_state& L = load_list;
    bool moved = true;
    int old_col = L.sel_col, old_row = L.sel_row;
    for (;;) {
        if (moved) {
            L.sel_row = std::min(L.sel_row, last_row(L.sel_col));
            cell_draw(old_col, old_row, false);
            cell_draw(L.sel_col, L.sel_row, true);
            edit_line_write("");
            edit_line_write(load_entry_text(L.first + L.sel_col * 8 + L.sel_row, 2));
            moved = false;
        }
        // The place before the key is kept, so that the end of the loop can tell whether the
        // cursor moved and which cell to draw unselected.
        old_col = L.sel_col;
        old_row = L.sel_row;
        const int old_first = L.first;
        const int hi = highest_first(), lc = last_column();
        int32_t key = get_key();
        switch (key) {
        case KEY_ENTER:
        case KEY_F10: take(load_entry_text(L.first + L.sel_col * 8 + L.sel_row, 2)); return;
        case KEY_ESC: *result = 2; return;
        case KEY_F1: take("A:\\"); return;
        case KEY_F2: take(k_nc_folder); return;
        case KEY_F3: take(nc_files_dir); return;
        case KEY_F4:
            if (fc_enabled()) {
                take(path_settings[PATH_DIGITIZE]);
                return;
            }
            msg("@ERR_INVALID_KEY", 300);
            break;
        case KEY_F5: take(path_settings[PATH_TESSELON]); return;
        case KEY_F8: graph_selected(); moved = true; break;
        case KEY_HOME:
            L.first = 0;
            L.sel_col = L.sel_row = 0;
            break;
        case KEY_END:
            L.first = std::max(L.first, hi);
            L.sel_col = lc;
            L.sel_row = 7;  // cut to the column's last row below
            break;
        case KEY_UP:
            if (L.sel_row > 0)
                --L.sel_row;
            else if (L.sel_col > 0) {
                // At the top of a column the cursor goes to the foot of the one before; in the
                // first column the page scrolls back by one column of eight instead.
                --L.sel_col;
                L.sel_row = 7;
            } else if (L.first > 0) {
                L.first -= 8;
                L.sel_row = 7;
            }
            break;
        case KEY_DOWN:
            if (L.sel_row < last_row(L.sel_col))
                ++L.sel_row;
            else if (L.sel_col < lc) {
                ++L.sel_col;
                L.sel_row = 0;
            } else if (L.first < hi) {
                L.first += 8;
                L.sel_row = 0;
            }
            break;
        case KEY_LEFT:
            if (L.sel_col > 0)
                --L.sel_col;
            else if (L.first > 0)
                L.first = std::max(0, L.first - 8);
            break;
        case KEY_RIGHT:
            if (L.sel_col < lc)
                ++L.sel_col;
            else if (L.first < hi)
                L.first += 8;
            break;
        case KEY_PGUP:
            if (L.first > 0)
                L.first = std::max(0, L.first - 32);
            break;
        case KEY_PGDN:
            if (L.first < hi)
                L.first = std::min(hi, L.first + 32);
            break;
        case 0: break;
        case KEY_REDRAW:
            job_load_draw(3);
            moved = true;
            break;
        default:
            if (starts_typing(key)) {
                // The key is put back so that the edit line receives it as its first character.
                key_push(key);
                cell_draw(L.sel_col, L.sel_row, false);
                const key_code k = edit_line_run(typed);
                if (k == KEY_ENTER || k == KEY_F10) {
                    *result = 0;
                    return;
                }
                if (k == KEY_F8)
                    job_load_graph(typed);
                // Leaving the edit line without Enter, F10 or a graph falls back to the grid with
                // its selection drawn again.
                load_list_draw_page();
                moved = true;
                break;
            }
            {
                int32_t redraw = 0;
                if (!char_key(key, &redraw))
                    msg("@ERR_INVALID_KEY", 300);
                if (redraw) {
                    job_load_draw(3);
                    moved = true;
                }
            }
            break;
        }
        // The page is drawn before the cursor is cut to size, because last_row needs the new value
        // of shown.
        if (L.first != old_first) {
            load_list_draw_page();
            moved = true;
        }
        L.sel_col = std::min(L.sel_col, last_column());
        L.sel_row = std::min(L.sel_row, last_row(L.sel_col));
        if (L.sel_col != old_col || L.sel_row != old_row)
            moved = true;
    }
}

// ---- graphing, drives, copying -------------------------------------------------

void job_load_graph(const char* name)
{
    char path[80];
    if (!full_path(path, name, sizeof path)) {
        msg("@INVALID_PATH_ERROR", 2000);
        job_load_draw(5);
        return;
    }
    // The graph screen takes its file from job_file, so the real job's path is set aside and put
    // back on both ways out.
    char old[sizeof job_file.program_path];
    std::memcpy(old, job_file.program_path, sizeof old);
    put(job_file.program_path, sizeof job_file.program_path, path);
    if (has_wildcard(path) || !dos_exists(path) || dos_is_dir(path)) {
        msg("@FILE_NOT_FOUND_MSG", 2000);
        job_load_draw(5);
        std::memcpy(job_file.program_path, old, sizeof old);
        return;
    }
    // Drive and directory are noted because the listing depends on them, and they are set again
    // after the graph.
    char dir[DOS_MAX_PATH];
    current_dir(dir);
    const int drive = dos_get_drive();
    graph_screen(1, 0, 0);
    cycle_start_flags[0] = 0;
    std::memcpy(job_file.program_path, old, sizeof old);
    dos_set_drive(drive);
    dos_chdir(dir);
    status_display(2);
    job_load_softkeys();
    job_load_draw(3);
}

// Returns 1 for a usable drive. For drives past B it also makes the drive current, even if the
// directory then can't be read. g_drive_told tells the caller whether a message was already shown.
int drive_ready(char letter)
{
    g_drive_told = false;
    auto tell = [](const char* key) {
        msg(key, 2000);
        g_drive_told = true;
    };
    const int n = std::toupper(static_cast<unsigned char>(letter)) - 'A';
    // An empty path passes a 0 character here and is turned away.
    if (n < 0)
        return 0;
    if (n == 1) {
        int floppies = 0;
        equipment_list(nullptr, nullptr, nullptr, &floppies, nullptr);
        if (floppies == 1) {
            tell("@INVALID_DRIVE_ERROR");
            return 0;
        }
    }
    if (n <= 1) {
        int st = 0;
        floppy_ready(n, &st);
        if (st == 0)
            return 1;
        // Status 128 gets no message here, which leaves g_drive_told false so that the caller can
        // show its own.
        if (st != 128)
            tell("@UNFORMATTED_DISK_ERROR");
        return 0;
    }
    dos_set_drive(n + 1);
    // Reading the drive back shows whether the change took effect.
    if (dos_get_drive() != n + 1) {
        const bool rs232 = std::toupper(static_cast<unsigned char>(nc_files_dir[0])) == 'A' + n;
        tell(rs232 ? "@RS232_NOT_ESTABLISHED_ERROR" : "@INVALID_DRIVE_ERROR");
        return 0;
    }
    char cwd[DOS_MAX_PATH];
    return drive_cwd(0, cwd) == 0 ? 1 : 0;
}

// The remembered number counts from 0 for A, one less than the DOS number, and saves switching to
// a drive already selected.
void drive_select(char letter, int* remembered)
{
    const int n = std::toupper(static_cast<unsigned char>(letter)) - 'A';
    if (n != *remembered) {
        dos_set_drive(n + 1);
        *remembered = n;
    }
}

// path must hold 80 bytes. Status stays 1 on every early return, and turns 0 only once the file is
// loaded or copied. After a copy, path names the new file; after fc_load_file it is left as it
// was.
void job_copy_to_disk(char* path, int* status)
{
    *status = 1;
    const char* slash = std::strrchr(path, '\\');
    const char* name = slash ? slash + 1 : path;
    const bool tsl = is_tsl(path);
    char target[DOS_MAX_PATH];
    std::snprintf(target, sizeof target, "%s%s", tsl ? path_settings[PATH_TESSELON] : k_nc_folder, name);
    // Checked before the copy into t80, which would otherwise cut the name short without notice.
    if (std::strlen(target) > k_job_path_max) {
        msg("@INVALID_PATH_ERROR", 2000);
        return;
    }
    char t80[80];
    put(t80, sizeof t80, target);
    // The question may put a new name into t80, so the copy below goes there and not to target.
    if (ask_new_file_name(t80, 0, nullptr) != 0)
        return;
    int ds = 0, free_bytes = 0;
    disk_free(3, &ds, &free_bytes);
    if (ds != 0 || free_bytes < file_size(path)) {
        msg("@HARD_DRIVE_FULL_ERROR", 2000);
        return;
    }
    int rc = 0;
    if (fc_enabled() && is_cached_drive(path) && !tsl) {
        rc = fc_load_file(path);
    } else {
        msg_box_line(tmsg("@COPYING_TO_HARD_DRIVE_MSG"), 1);
        copy_file(path, t80, &rc);
        msg_box_line(nullptr, 0);
        if (rc == 0)
            put(path, 80, t80);
    }
    gr_set_viewport(&body_rect);
    if (rc != 0) {
        msg("@FILE_NOT_FOUND_MSG", 2000);
        return;
    }
    *status = 0;
}

// ---- the clash question and the trim -------------------------------------------

int ask_new_file_name(char* path, int keep_ext, char* typed)
{
    for (;;) {
        if (!dos_exists(path))
            return 0;
        int32_t key = msg_box_wait_key(tmsg("@FILE_ALREADY_EXISTS_ERROR"));
        // Only plain characters are folded; special keys lie at 128 and above and must keep their
        // codes.
        if (key < 128)
            key = std::toupper(key);
        switch (key) {
        case KEY_ESC:
        case '1':
        case 'A':
        case 'B':
        case 'C': return 201;
        case '5':
        case 'M':
        case 'N':
        case 'O':
            // The writer replaces the file once its new content is complete;
            // a file that cannot be replaced is never half-overwritten.
            if (file_access(path, 2) != 0) {
                msg("@OVERWRITE_CANCELLED_MSG", 2000);
                return 3;
            }
            return 0;
        case '6':
        case 'P':
        case 'Q':
        case 'R': {
            const char* prompt = tmsg("@NEW_FILENAME_PROMPT");
            char name[13] = {};
            const key_code k = msg_box_input(&prompt, 1, keep_ext ? "!!!!!!!!" : "!!!!!!!!!!!!", name);
            if (typed)
                put(typed, 13, name);
            gr_set_viewport(&body_rect);
            if ((k != KEY_ENTER && k != KEY_F10) || !name[0])
                return 3;
            std::string p = path;
            const size_t cut = p.find_last_of("\\:");
            const std::string old_name = cut == std::string::npos ? p : p.substr(cut + 1);
            // Only the last part is replaced. With keep_ext, C:\VARN\NCFILES\PART.NC and the
            // answer NEW give C:\VARN\NCFILES\NEW.NC.
            std::string next = (cut == std::string::npos ? "" : p.substr(0, cut + 1)) + name;
            if (keep_ext) {
                const size_t dot = old_name.rfind('.');
                if (dot != std::string::npos)
                    next += old_name.substr(dot);
            }
            if (next.size() > k_job_path_max) {
                msg("@INVALID_PATH_ERROR", 2000);
                return 3;
            }
            put(path, 80, next.c_str());
            path_normalize(path);
            // Back to the top of the loop, since the new name may exist as well.
            break;
        }
        default: break;
        }
    }
}

void str_trim_field(char* dst, const char* src)
{
    while (*src == ' ')
        ++src;
    const size_t n = std::strlen(src);
    // n + 1 takes the terminator along. The move lets dst be the same buffer as src. Only spaces
    // are trimmed, not tabs.
    std::memmove(dst, src, n + 1);
    size_t m = n;
    while (m > 0 && dst[m - 1] == ' ')
        dst[--m] = 0;
}

// ---- the screen ------------------------------------------------------------------

namespace {

// What one visit to the screen remembers. start_drive and start_dir are put back on leaving, dir
// is the next path to resolve, and fallback is the directory returned to when that path leads
// nowhere.
struct load_session {
    char start_dir[DOS_MAX_PATH] = {};
    int start_drive = 3;
    char fallback[DOS_MAX_PATH] = {};
    char dir[DOS_MAX_PATH] = {};
    int drive = -1;  // the remembered current drive, 0 = A
    int loaded = 0;
};

void open_screen(load_session& s)
{
    set_pattern("*.*");
    text_scheme_select(0);
    g_edit_x = prompt_x + text_width(tmsg("@JOB_TO_LOAD_PROMPT")) + 10;
    load_list_free();
    // Only after the free, or the table's pointer would be lost.
    load_list = load_list_state{};
    idle_prompt_kind = 0;
    msg_box_line(tmsg("@READING_DIR_MSG"), 1);
    s.start_drive = dos_get_drive();
    current_dir(s.start_dir);
    put(s.fallback, sizeof s.fallback, k_nc_folder);
    put(s.dir, sizeof s.dir, job_file.program_path);
    char* slash = std::strrchr(s.dir, '\\');
    if (slash)
        slash[1] = 0;
    else
        s.dir[0] = 0;
    if (!drive_ready(s.dir[0]))
        put(s.dir, sizeof s.dir, k_nc_folder);
    char fb[DOS_MAX_PATH];
    put(fb, sizeof fb, s.fallback);
    int r = 0;
    // Resolving also moves to the job folder; if that folder is invalid, the directory current at
    // that moment becomes the fallback.
    job_path_resolve(fb, &r);
    if (r == RESOLVE_INVALID)
        current_dir(s.fallback);
    // drive starts at -1, which matches no drive letter, so this first call really sets the drive.
    drive_select(s.dir[0], &s.drive);
    msg_box_line(nullptr, 0);
    job_load_softkeys();
    gr_set_viewport(&body_rect);
    gr_clear_viewport();
    kb_tsr_set_arrow_mode(0);
    kb_tsr_set_alpha(1);
    screen_id = SCREEN_JOB_LOAD;
    grid_state.rect = body_rect;
}

// Result 4: the chosen file becomes the job; false when the screen stays.
bool take_file(load_session& s)
{
    char d[DOS_MAX_PATH], path[DOS_MAX_PATH + 16];
    current_dir(d);
    const size_t n = std::strlen(d);
    // A root already ends in a backslash, so none is added there.
    std::snprintf(path, sizeof path, "%s%s%s", d, n && d[n - 1] == '\\' ? "" : "\\", load_list.pattern);
    auto back_to_fallback = [&] {
        drive_select(s.fallback[0], &s.drive);
        dos_chdir(s.fallback);
        job_load_draw(5);
    };
    if (std::strlen(path) > k_job_path_max) {
        msg("@INVALID_PATH_ERROR", 2000);
        back_to_fallback();
        return false;
    }
    char p80[80];
    put(p80, sizeof p80, path);
    // Files on A or B are copied to the hard drive first, and those on drives past C when P4 is
    // not 0. Drive C itself is used in place.
    const bool slow = s.drive == 0 || s.drive == 1 || (s.drive > 2 && param_value(4) != 0);
    if (slow) {
        int st = 0;
        job_copy_to_disk(p80, &st);
        if (st != 0) {
            back_to_fallback();
            return false;
        }
    }
    // Set only after the copy has succeeded, so a failure keeps the former job. The calls that
    // follow work on the new path.
    std::memcpy(job_file.program_path, p80, sizeof p80);
    tsl_part_file_for_job();
    tsl_backup_delete();
    if (is_tsl(p80))
        tesselon_run();
    s.loaded = 1;
    return true;
}

void leave_screen(load_session& s)
{
    dos_set_drive(s.start_drive);
    dos_chdir(s.start_dir);
    gr_set_viewport(&body_rect);
    gr_clear_viewport();
    // Only a newly loaded job resets the part count and target and is saved; leaving without a
    // choice keeps the job's data.
    if (s.loaded) {
        job_file.part_count = 0;
        if (job_record)
            job_record->part_target = 0;
        save_job_file(home_dir);
        status_window_draw(2);
        if (!is_cached_drive(job_file.program_path))
            fc_discard();
    }
    load_list_free();
}

}  // namespace

// Returns 1 when a job was loaded and 0 otherwise. The outer loop resolves s.dir, and the inner
// one asks for input until it has another path on a ready drive.
int job_load_menu()
{
    load_session s;
    // 1. Opening.
    open_screen(s);
    int r = 0;
    for (;;) {
        // 6. Resolve the directory to list and act on the result.
        job_path_resolve(s.dir, &r);
        switch (r) {
        case RESOLVE_LIST:
            if (!load_list_alloc()) {
                msg("@MEM_ALLOC_ERROR", 2000);
                load_list_free();
                return 0;
            }
            load_list_read();
            job_load_draw(3);
            break;
        case RESOLVE_EMPTY:
        case RESOLVE_NO_MATCH:
        case RESOLVE_INVALID: {
            static const char* const k_msgs[3] = {"@NO_JOB_FILES_MSG", "@NO_MATCHING_FILES_MSG",
                                                  "@INVALID_PATH_ERROR"};
            // Relies on the three results being numbered 1 to 3 in the order of the messages.
            msg(k_msgs[r - 1], 2000);
            drive_select(s.fallback[0], &s.drive);
            // If even the fallback can't be entered, RESOLVE_SKIP keeps the next pass from taking
            // the current directory as s.dir.
            r = dos_chdir(s.fallback) == 0 ? 0 : RESOLVE_SKIP;
            job_load_draw(3);
            break;
        }
        case RESOLVE_FILE:
            if (take_file(s)) {
                leave_screen(s);
                return s.loaded;
            }
            break;
        default: break;
        }
        // Pick until a new directory is to be resolved.
        for (;;) {
            if (r != RESOLVE_SKIP)
                current_dir(s.dir);
            char typed[k_edit_chars + 1] = {};
            int pr = 2;
            job_pick_entry(typed, &pr);
            job_load_softkeys();
            for (char* c = typed; *c; ++c)
                *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
            if (pr == 2) {
                leave_screen(s);
                return s.loaded;
            }
            // The directory now on view becomes the fallback before the new path is tried, so a
            // bad path returns here.
            put(s.fallback, sizeof s.fallback, s.dir);
            char text[DOS_MAX_PATH];
            str_trim_field(text, typed);
            char full[DOS_MAX_PATH];
            if (!full_path(full, text, sizeof full)) {
                msg("@INVALID_DRIVE_ERROR", 2000);
                job_load_draw(3);
                continue;
            }
            const size_t n = std::strlen(full);
            // The trailing backslash goes, except in a root such as "C:\", where it is part of the
            // path.
            if (n > 3 && full[n - 1] == '\\')
                full[n - 1] = 0;
            if (drive_ready(full[0])) {
                drive_select(full[0], &s.drive);
                put(s.dir, sizeof s.dir, full);
                // A new path is resolved afresh, whatever the last result was.
                r = 0;
                break;
            }
            // One message for a drive: drive_ready's own when it showed one.
            if (!g_drive_told)
                msg("@INVALID_DRIVE_ERROR", 2000);
            job_load_draw(3);
        }
    }
}

void setjob2_reset()
{
    // Frees the table before the state is cleared, so that it can be called at any point and
    // leaves no memory behind.
    load_list_free();
    load_list = load_list_state{};
    g_edit_x = 0;
}
