// tsl_fmenu_screen.cpp - the module's file menu: the listing of part files
// and folders in window 11, its modes and their actions.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "shared/bcshim.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/dirlist.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/forms/dlg_box.h"
#include "shared/ui/forms/menuboss.h"
#include "shared/ui/forms/menuloop.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/text/text.h"
#include "shared/varntime.h"
#include "control/run/varnfc.h"
#include "tesselon/tesselon.h"
#include "tesselon/tsl_edit.h"
#include "tesselon/tsl_file.h"
#include "tesselon/tsl_fmenu.h"
#include "tesselon/tsl_form.h"
#include "tesselon/tsl_op.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_scrn.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsl_walk.h"

namespace {

constexpr int TYPED_MAX = 300;
// Bounds g_cells; build() clamps the row count to it, and fill_cells() relies on that.
constexpr int ROWS_MAX = 40;
// Grid rows take the ids from ROW_GRID up, at most 10 + 39 = 49, and so stay clear of ROW_PROMPT.
// A larger ROWS_MAX must keep that gap.
constexpr int32_t ROW_TITLE = 1, ROW_DIR = 2, ROW_HEAD = 3, ROW_GRID = 10, ROW_PROMPT = 90;
constexpr int32_t F_NAME = 2;
// Posted before the form runs in modes 1 and 3: the name's edit starts.
constexpr key_code KEY_START_EDIT = 0x7F01;

struct entry {
    std::string name;  // as listed ("..": the parent)
    bool dir = false;
    uint16_t date = 0;
    // Set before the Header is read, so a file that cannot be read is not tried again at each idle
    // call. A new listing starts with it false.
    bool peeked = false;
    std::string programmer, description;
};

// What the screen keeps from one pass of its form to the next. Key handlers do not redraw a
// changed layout themselves: they change mode, dir or grid, set rebuild and leave the form, and
// the loop in tsl_file_screen() builds it anew. Modes are 0 menu, 1 new, 2 load, 3 save as and 4
// delete.
struct state {
    int mode = 0;
    // Kept with its closing backslash; read_listing(), is_root() and parent_name() depend on it.
    std::string dir;
    std::vector<entry> entries;
    // False makes the next pass read the directory again; a mere change of mode leaves it true and
    // keeps the entries.
    bool listed = false;
    char name[TYPED_MAX + 1] = {};
    tsl_grid grid;
    bool rebuild = false;
    // While set, show_cursor() leaves the name and the prompt alone, so a typed name is not
    // overwritten by the entry under the cursor.
    bool typing = false;
    bool drive_change = false;
    bool start_edit = false;
    bool busy = false;  // an action holds the part aside in slot 3
    std::string read_text;  // the reader's message of the last listing
};
state g;

// The cells as drawn: the grid's four columns or the details' four texts.
char g_cells[ROWS_MAX][4][48];
// The form gets the addresses of these buffers in build(), so they have to outlive that call.
char g_title[64], g_dir_label[32], g_dir_text[TYPED_MAX + 1], g_prompt[48];
char g_heads[4][32];

const char* mode_title(int mode)
{
    // Indexed by the mode, so the order must follow the mode numbers.
    static const char* const titles[] = {"Tesselon File Menu", "New Part", "Load Part", "Save Part", "Delete File"};
    return tmsg(titles[mode]);
}

const char* mode_prompt(int mode)
{
    static const char* const prompts[] = {"", "@TSL_NEW_FILE_PROMPT", "File to load:", "Save part as:",
                                          "File to delete:"};
    return mode == 0 ? "" : tmsg(prompts[mode]);
}

// Just Load and Delete pick an entry. In the other modes the grid keys scroll the listing without
// a cursor.
bool has_cursor() { return g.mode == 2 || g.mode == 4; }
bool details() { return job_record && job_record->file_menu_details; }

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string with_slash(std::string d)
{
    if (d.empty() || d.back() != '\\')
        d += '\\';
    return d;
}

bool is_root(const std::string& d) { return d.size() <= 3; }

// The folder's name above the current one ("" at the root or one below it).
std::string parent_name(const std::string& d)
{
    std::string p = d.substr(0, d.size() - 1);
    const size_t last = p.rfind('\\');
    if (last == std::string::npos)
        return {};
    p = p.substr(0, last);
    const size_t above = p.rfind('\\');
    return above == std::string::npos ? std::string() : p.substr(above + 1);
}

std::string file_part(const std::string& path)
{
    const size_t at = path.find_last_of("\\:");
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string without_ext(const std::string& file)
{
    const size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

// ---- the listing ----------------------------------------------------------------

// The entries of the directory list as read, first to last.
void take_listed(bool dirs, std::vector<entry>* out)
{
    const dir_entry* e = dir_current();
    // The current entry may lie anywhere in the list, so the walk goes back to the first one
    // before it copies.
    while (e && e->prev)
        e = e->prev;
    for (; e; e = e->next) {
        // The parent is added by read_listing(), which would otherwise list it twice.
        if (std::strcmp(e->name, "..") == 0 || std::strcmp(e->name, ".") == 0)
            continue;
        entry n;
        n.name = e->name;
        n.dir = dirs;
        n.date = e->date;
        out->push_back(n);
    }
    dir_free();
}

// "*.HXE" and "*.TSL" files and the subdirectories of the listed folder:
// the parent first, the folders, then the files, each by name.
void read_listing()
{
    g.entries.clear();
    g.read_text.clear();
    msg_box_timed(tmsg("@READING_DIR_MSG"), 0);
    // Drops a list left from before, since its entries would be taken as part files.
    dir_free();
    bool memory = false;
    std::vector<entry> files, dirs;
    // Both patterns gather in one list, which take_listed() copies and frees. The files must be
    // taken before the folders are read, because the two go through the same list and are told
    // apart just by that order.
    for (const char* pattern : {"*.HXE", "*.TSL"})
        memory |= dir_read((g.dir + pattern).c_str(), 0, 0) == 2;
    take_listed(false, &files);
    memory |= dir_read((g.dir + "*.*").c_str(), 0, DOS_ATTR_DIRECTORY) == 2;
    take_listed(true, &dirs);
    auto by_name = [](const entry& a, const entry& b) { return a.name < b.name; };
    std::sort(files.begin(), files.end(), by_name);
    std::sort(dirs.begin(), dirs.end(), by_name);
    if (!is_root(g.dir)) {
        entry p;
        p.name = "..";
        p.dir = true;
        g.entries.push_back(p);
    }
    g.entries.insert(g.entries.end(), dirs.begin(), dirs.end());
    g.entries.insert(g.entries.end(), files.begin(), files.end());
    // When memory runs short, the entries read so far are still listed and the message is kept for
    // the screen to show.
    if (memory)
        g.read_text = tmsg("@OUT_OF_MEMORY");
    msg_box_timed("", -1);
    g.listed = true;
    g.grid.n = static_cast<int>(g.entries.size());
}

std::string cell_name(const entry& e)
{
    if (e.name == "..") {
        const std::string above = parent_name(g.dir);
        return above.empty() ? "[..]" : "[^" + above + "]";
    }
    if (e.dir)
        return "[" + e.name + "]";
    return " " + without_ext(e.name).substr(0, 12);
}

std::string date_text(uint16_t date)
{
    char t[32];
    // The DOS packed date: the day in the low 5 bits, the month in the next 4, the years since
    // 1980 in the upper 7. A year field of 20 gives 2000.
    std::snprintf(t, sizeof t, "%02d-%s-%04d", date & 31, month_name((date >> 5) & 15), 1980 + (date >> 9));
    return t;
}

void fill_cells()
{
    // Cells behind the last entry are skipped below, so the clearing is what blanks them after
    // scrolling or deleting.
    std::memset(g_cells, 0, sizeof g_cells);
    const tsl_grid& gr = g.grid;
    auto put = [](char* cell, const std::string& s) { std::snprintf(cell, 48, "%s", s.c_str()); };
    for (int col = 0; col < gr.k; ++col)
        for (int row = 0; row < gr.r; ++row) {
            // The same column-by-column order as tsl_grid_cursor_entry(); the two must agree, or
            // the marked cell is not the entry acted on.
            const int i = gr.t + col * gr.r + row;
            if (i >= gr.n)
                continue;
            const entry& e = g.entries[static_cast<size_t>(i)];
            if (gr.k == 4) {
                put(g_cells[row][col], cell_name(e));
                continue;
            }
            put(g_cells[row][0], cell_name(e));
            if (e.dir) {
                put(g_cells[row][2], tmsg(e.name == ".." ? "Parent directory" : "Sub-directory"));
            } else {
                // Left blank until peek_details() has been at the file, which then fills in the
                // texts or "--".
                put(g_cells[row][1], e.peeked ? e.programmer.substr(0, 20) : "");
                put(g_cells[row][2], e.peeked ? e.description.substr(0, 25) : "");
                put(g_cells[row][3], date_text(e.date));
            }
        }
}

// ---- the name check -------------------------------------------------------------

bool floppy_enters(char letter)
{
    const int n = letter - 'A';
    // Drive B counts just when the equipment list reports more than one floppy drive; with one,
    // the check fails before the drive is touched.
    if (n == 1) {
        int floppies = 0;
        equipment_list(nullptr, nullptr, nullptr, &floppies, nullptr);
        if (floppies <= 1)
            return false;
    }
    int st = 0;
    floppy_ready(n, &st);
    return st == 0 && dos_is_dir((std::string(1, letter) + ":\\").c_str());
}

}  // namespace

int tsl_file_name_check(const char* typed, const char* listed_dir, std::string* resolved, bool* is_dir)
{
    *is_dir = false;
    std::string s(typed ? typed : "");
    const size_t b = s.find_first_not_of(" \t");
    const size_t e = s.find_last_not_of(" \t");
    // Upper case from here on, which the comparisons with drive letters and extensions below
    // depend on.
    s = b == std::string::npos ? std::string() : upper(s.substr(b, e - b + 1));
    for (char& c : s)
        if (c == '/')
            c = '\\';
    if (s.empty() || s.find(' ') != std::string::npos || s.find('\t') != std::string::npos)
        return 4;
    // A bare drive means tsl_dir() when that lies on the same drive, otherwise the root: D:
    // becomes D:\.
    if (s.size() == 2 && s[1] == ':')
        s = s[0] == tsl_dir()[0] ? std::string(tsl_dir()) : s + "\\";
    const bool absolute = s.size() >= 2 && s[1] == ':';
    if (!absolute)
        s = (s[0] == '\\' ? std::string(listed_dir).substr(0, 2) : std::string(listed_dir)) + s;
    // The floppy is tested before the directory calls below go to the drive, so an empty drive
    // gets its own message.
    const bool floppy = (s[0] == 'A' || s[0] == 'B') && s[1] == ':';
    if (floppy && !floppy_enters(s[0]))
        return 1;
    char full[DOS_MAX_PATH];
    if (!full_path(full, s.c_str(), sizeof full))
        return 2;
    std::string p = full;
    // A closing backslash demands a directory. Without one, an existing directory still wins over
    // a file of that name.
    if (s.back() == '\\' || dos_is_dir(p.c_str())) {
        if (!dos_is_dir(p.c_str()))
            return 2;
        *resolved = with_slash(p);
        *is_dir = true;
        return 0;
    }
    const size_t slash = p.rfind('\\');
    if (slash == std::string::npos || !dos_is_dir(p.substr(0, slash + 1).c_str()))
        return 2;
    std::string file = p.substr(slash + 1);
    if (!file.empty() && file.back() == '.')
        file.pop_back();
    // Split at the first dot, so A.B.TSL has the extension .B.TSL and is refused as a bad name.
    const size_t dot = file.find('.');
    std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
    if (stem.empty() || stem.size() > 8)
        return 3;
    for (char c : stem)
        if (!filename_char_ok(c))
            return 4;
    const std::string folder = p.substr(0, slash + 1);
    // Without an extension an existing .TSL is preferred, then an existing .HXE. When neither
    // exists the name gets .TSL, which is what a new part needs.
    if (ext.empty()) {
        ext = ".TSL";
        for (const char* try_ext : {".TSL", ".HXE"})
            if (dos_exists((folder + stem + try_ext).c_str())) {
                ext = try_ext;
                break;
            }
    } else if (ext != ".TSL" && ext != ".HXE") {
        return 4;
    }
    *resolved = folder + stem + ext;
    return 0;
}

const char* tsl_file_name_message(int result)
{
    // Indexed by the result of the name check, so the order must follow its codes.
    static const char* const texts[] = {"", "Unable to read floppy", "Invalid drive or directory",
                                        "File name is too long", "Invalid file or directory"};
    return result > 0 && result < 5 ? texts[result] : "";
}

namespace {

// ---- drawing ----------------------------------------------------------------------

void set_name(const char* text)
{
    // Both copies are set: action_key() reads g.name, and the form shows its own field.
    std::snprintf(g.name, sizeof g.name, "%s", text);
    menu_set_string(F_NAME, ROW_PROMPT, g.name);
}

void set_prompt(const char* text)
{
    std::snprintf(g_prompt, sizeof g_prompt, "%s", text);
    menu_set_string(1, ROW_PROMPT, g_prompt);
}

// The cursor's cell inverse (the grid) or its row framed (the details);
// the entry's name and the prompt follow the cursor.
void show_cursor()
{
    const tsl_grid& gr = g.grid;
    // The old mark is taken off all rows first, as the cursor may have moved or the mode may have
    // lost it.
    for (int row = 0; row < gr.r; ++row)
        menu_clear_flags(MENU_ANY, ROW_GRID + row, FF_INVERSE | FF_FRAMED);
    if (!has_cursor() || gr.n == 0) {
        set_prompt(mode_prompt(g.mode));
        return;
    }
    const int i = tsl_grid_cursor_entry(gr);
    if (i < 0 || i >= gr.n)
        return;
    const entry& e = g.entries[static_cast<size_t>(i)];
    if (gr.k == 1)
        menu_set_flags(MENU_ANY, ROW_GRID + gr.row, FF_FRAMED);
    else
        menu_set_flags(gr.col + 1, ROW_GRID + gr.row, FF_INVERSE);
    if (!g.typing) {
        set_name(e.name.c_str());
        set_prompt(e.dir ? tmsg("Go to:") : mode_prompt(g.mode));
    }
}

void redraw_cells()
{
    // The order matters: the form reloads the filled cells, show_cursor() then sets marks and
    // prompt on them, and the refresh draws the result.
    fill_cells();
    menu_reload_all();
    show_cursor();
    menu_refresh(MENU_UPDATE, MENU_PART_FIELDS);
}

// The idle hook: the programmer and the description of the first shown
// file without them, read from its Header.
void peek_details()
{
    // While an action is busy slot 3 may hold the user's part, and the read below would overwrite
    // it.
    if (!details() || g.busy)
        return;
    const tsl_grid& gr = g.grid;
    for (int i = gr.t; i < std::min(gr.n, gr.t + gr.r); ++i) {
        entry& e = g.entries[static_cast<size_t>(i)];
        if (e.dir || e.peeked)
            continue;
        e.peeked = true;
        e.programmer = e.description = "--";
        const std::string path = g.dir + e.name;
        if (path.size() < TSL_PATH_SIZE) {
            // The reader takes its file from tsl_part_path and reports in tsl_error_text. Both
            // belong to the loaded part, so they are saved here and put back after the read.
            const std::string part = tsl_part_path, text = tsl_error_text;
            tsl_part_path_set(path.c_str());
            // One operation is enough for the Header, and a limited read does not set a damaged
            // file aside.
            tsl_read_program(3, 1);
            const tsl_op_node* s = tsl_slot(3);
            // The slot is a ring with its own node as the end mark: next pointing back to it means
            // no operation was read.
            if (tsl_error_text.empty() && s->next != s && s->next->type == OP_HEADER) {
                auto field = [](const char* t) {
                    std::string v(t);
                    const size_t b = v.find_first_not_of(' ');
                    return b == std::string::npos ? std::string() : v.substr(b);
                };
                const std::string who = field(op_rec_text(s->next, TF_HEADER_PROGRAMMER));
                const std::string what = field(op_rec_text(s->next, TF_HEADER_DESCRIPTION));
                if (!who.empty())
                    e.programmer = who;
                if (!what.empty())
                    e.description = what;
            }
            tsl_slot_clear(3);
            tsl_part_path_set(part.c_str());
            tsl_error_text = text;
        }
        redraw_cells();
        // One file for each idle call, so keys are not held up while a page of files is read.
        return;
    }
}

// ---- keys ---------------------------------------------------------------------------

void grid_key(key_code k)
{
    menu_clear_key();
    if (g.entries.empty())
        return;
    tsl_grid_move(&g.grid, k, has_cursor());
    // Moving in the grid gives up a typed name; the prompt line follows the cursor again.
    g.typing = false;
    redraw_cells();
}

void printable_key(key_code k)
{
    // In the menu mode there is no name to type, and keys outside 32 to 127 are no text; the key
    // is then left uncleared.
    if (g.mode == 0 || k < 32 || k > 127)
        return;
    menu_clear_key();
    g.typing = true;
    menu_goto_field(F_NAME, ROW_PROMPT);
    menu_request_edit(k);
}

void start_edit_key(key_code)
{
    menu_clear_key();
    g.typing = true;
    menu_goto_field(F_NAME, ROW_PROMPT);
    menu_request_edit(MENU_EDIT_VALUE);
}

void to_mode(int mode)
{
    g.mode = mode;
    g.typing = false;
    // The cursor goes back to the first shown cell, while t stays, so the listing does not jump
    // when the mode changes.
    g.grid.col = g.grid.row = 0;
    if (mode == 1)
        g.name[0] = 0;
    // Save As starts from the present part's name: C:\PARTS\PLATE.TSL gives PLATE, which the name
    // check completes from the listed folder.
    if (mode == 3)
        std::snprintf(g.name, sizeof g.name, "%s", without_ext(file_part(tsl_part_path)).c_str());
    g.start_edit = mode == 1 || mode == 3;
    g.rebuild = true;
    menu_exit();
}

void leave(key_code k)
{
    menu_clear_key();
    // Esc first leads from a mode back to the menu. In the menu rebuild is still false, so leaving
    // the form ends the screen.
    if (g.mode != 0) {
        to_mode(0);
        return;
    }
    tsl_file_screen_key = k;
    menu_exit();
}

void new_key(key_code) { menu_clear_key(), to_mode(1); }
void load_key(key_code) { menu_clear_key(), to_mode(2); }
void save_as_key(key_code) { menu_clear_key(), to_mode(3); }
void delete_key(key_code) { menu_clear_key(), to_mode(4); }

void save_key(key_code k)
{
    menu_clear_key();
    // After a failed save the screen stays open; tsl_save_part() has shown the reason.
    if (tsl_save_part() == 0) {
        tsl_file_screen_key = k;
        menu_exit();
    }
}

void details_key(key_code)
{
    menu_clear_key();
    // The switch must come before the rebuild, as it works out the entry from the old layout.
    // build() then sets k from the job record's flag, so without a job record the view goes back
    // to the grid.
    tsl_grid_switch_view(&g.grid, has_cursor());
    if (job_record)
        job_record->file_menu_details = job_record->file_menu_details ? 0 : 1;
    g.rebuild = true;
    menu_exit();
}

void enter_typed(const char* text)
{
    set_name(text);
    // The posted Enter leads to action_key(), so the drive buttons go through the same name check
    // as a typed folder.
    menu_post_key(KEY_ENTER);
}

void floppy_key(key_code)
{
    menu_clear_key();
    if (!floppy_enters('A')) {
        msg_box_timed(tmsg("Unable to read floppy"), 2000);
        return;
    }
    g.drive_change = true;
    enter_typed("A:\\");
}

void hard_drive_key(key_code)
{
    menu_clear_key();
    g.drive_change = true;
    enter_typed(tsl_dir());
}

// The name field's check hook: the name made absolute, or the edit goes on
// after the refusal's message.
void name_check(int32_t field, int32_t row)
{
    char typed[TYPED_MAX + 1];
    menu_get_string(field, row, typed);
    std::string resolved;
    bool is_dir = false;
    const int r = tsl_file_name_check(typed, g.dir.c_str(), &resolved, &is_dir);
    if (r != 0) {
        msg_box_timed(tmsg(tsl_file_name_message(r)), 2000);
        // Returning without menu_clear_edit() is what keeps the edit open.
        return;
    }
    menu_set_string(field, row, resolved.c_str());
    // The absolute path also goes into g.name, from which the Enter action takes it.
    std::snprintf(g.name, sizeof g.name, "%s", resolved.c_str());
    menu_clear_edit();
}

// "Save changes to %s?": false when the action stops.
bool save_changes_first(bool leave_on_failure)
{
    if (!tsl_part_modified)
        return true;
    const int answer = dlg_yes_no(tmsg_fmt("Save changes to %s?", tsl_part_path).c_str());
    // 1 is yes and 0 is no; another answer stops the action. No drops the mark and the crash
    // backup at once, before the caller goes on.
    if (answer == 1) {
        if (tsl_save_part() != 0) {
            if (leave_on_failure)
                menu_exit();
            return false;
        }
        return true;
    }
    if (answer == 0) {
        tsl_part_modified = 0;
        tsl_backup_delete();
        return true;
    }
    return false;
}

void put_back_for_editing(const std::string& path)
{
    set_name(without_ext(file_part(path)).c_str());
    g.typing = true;
    // The edit is opened by a posted key, so it begins after the running handler has returned to
    // the form.
    menu_post_key(KEY_START_EDIT);
}

// The new part's folder takes a file: a temporary written there and removed.
bool folder_writable(const std::string& path)
{
    const std::string probe = path.substr(0, path.rfind('\\') + 1) + "$TSLNEW$.TMP";
    FILE* f = dos_fopen(probe.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fputc(0, f) != EOF;
    // The close is checked as well, because a buffered byte may reach the disk, and fail, just
    // then.
    const bool closed = std::fclose(f) == 0;
    dos_remove(probe.c_str());
    return ok && closed;
}

void new_part(const std::string& path, bool exists)
{
    if (exists && dlg_yes_no(tmsg("File already exists. Overwrite?")) != 1) {
        put_back_for_editing(path);
        return;
    }
    if (!save_changes_first(true))
        return;
    tsl_modal_defaults_reset();
    g.busy = true;
    // The present part waits in slot 3 until the new one is certain. The failure paths below clear
    // slot 0, move it back and restore the old path; all three belong together.
    tsl_slot_move(0, 3);
    const std::string old = tsl_part_path;
    tsl_part_path_set(path.c_str());
    if (!tsl_add_header_and_end(0)) {
        tsl_slot_clear(0);
        tsl_slot_move(3, 0);
        tsl_part_path_set(old.c_str());
        msg_box_timed(tmsg("@OUT_OF_MEMORY"), 3000);
        return;
    }
    msg_box_timed(tmsg_fmt("Creating %s", tsl_part_path).c_str(), 0);
    // Tests just the folder. The part itself is not written here; that happens at its first save.
    const bool ok = folder_writable(path);
    msg_box_timed("", -1);
    if (!ok) {
        msg_box_timed(tmsg("Error occurred while opening file"), 1000);
        tsl_slot_clear(0);
        tsl_slot_move(3, 0);
        tsl_part_path_set(old.c_str());
        return;
    }
    // From here there is no way back: the former part is gone, and the new one starts as
    // unmodified, without a crash backup.
    tsl_slot_clear(3);
    tsl_renumber(0, 10);
    tsl_edit_request_redraw();
    tsl_edit_request_insert();
    tsl_part_modified = 0;
    tsl_backup_delete();
    tsl_job_state_sync();
    tsl_file_screen_key = KEY_ENTER;
    menu_exit();
}

bool away_from_disk(const std::string& path)
{
    const char d = path.empty() ? 0 : path[0];
    // A part on a floppy, or on a cached drive with parameter 4 set to 1, is worked on as a copy
    // in tsl_dir(). The letters compare in upper case, as the name check delivers them.
    return d == 'A' || d == 'B' || (is_cached_drive(path.c_str()) && param_value(4) == 1);
}

void load_part(const std::string& path, bool exists)
{
    if (!exists) {
        msg_box_timed(tmsg("File does not exist"), 1000);
        return;
    }
    // With false a failed save keeps the user in the Load mode; new_part() leaves the form
    // instead.
    if (!save_changes_first(false))
        return;
    const bool copy = away_from_disk(path);
    const std::string target = std::string(tsl_dir()) + file_part(path);
    // Asked before the read, so a refusal leaves the loaded part and its path as they were.
    if (copy && dos_exists(target.c_str()) && dlg_yes_no(tmsg("File already exists. Overwrite?")) != 1)
        return;
    tsl_part_path_set(path.c_str());
    msg_box_timed(tmsg_fmt("Loading %s", tsl_part_path).c_str(), 0);
    tsl_modal_defaults_reset();
    // Reads over slot 0 without keeping the former part aside. A failed read leaves the slot
    // empty, which is why the path is emptied too.
    tsl_read_program(0, TSL_NO_LIMIT);
    msg_box_timed("", -1);
    if (!tsl_error_text.empty()) {
        msg_box_timed(tsl_error_text.c_str(), 1000);
        tsl_part_path_set("");
        g.listed = false;  // a damaged file has left the listing
        g.rebuild = true;
        menu_exit();
        return;
    }
    if (copy) {
        // The read used the source path; changing it now makes the save write the copy:
        // A:\PLATE.TSL is stored as PLATE.TSL in tsl_dir().
        tsl_part_path_set(target.c_str());
        tsl_save_part();
    }
    tsl_part_modified = 0;
    tsl_backup_delete();
    tsl_edit_request_redraw();
    tsl_job_state_sync();
    tsl_file_screen_key = KEY_ENTER;
    menu_exit();
}

void save_as(const std::string& path, bool exists)
{
    if (exists && dlg_yes_no(tmsg("File already exists. Overwrite?")) != 1) {
        put_back_for_editing(path);
        return;
    }
    const std::string old = tsl_part_path;
    // The path is changed before the save because the writer takes its target from there; a
    // failure puts the old one back.
    tsl_part_path_set(path.c_str());
    if (tsl_save_part() != 0) {
        tsl_part_path_set(old.c_str());
        return;
    }
    // tsl_save_part() syncs before it redirects a floppy path to tsl_dir(), so this second call is
    // the one that sees the final path.
    tsl_job_state_sync();
    tsl_file_screen_key = KEY_ENTER;
    menu_exit();
}

void delete_file(const std::string& path, bool exists)
{
    if (!exists) {
        msg_box_timed(tmsg("File does not exist"), 1000);
        return;
    }
    if (dlg_yes_no(tmsg("Are you sure?")) != 1)
        return;
    msg_box_timed(tmsg_fmt("Deleting %s", path.c_str()).c_str(), 0);
    dos_remove(path.c_str());
    msg_box_timed("", -1);
    // Success is judged by whether the file is still there, not by a result of the removal.
    if (dos_exists(path.c_str())) {
        msg_box_timed(tmsg("Could not delete file"), 1000);
        return;
    }
    msg_box_timed(tmsg_fmt("File deleted - %s", path.c_str()).c_str(), 750);
    const tsl_grid kept = g.grid;
    read_listing();
    g.grid.t = kept.t;
    g.grid.col = kept.col;
    g.grid.row = kept.row;
    // Deleting the last entry leaves the kept cursor one past the end, so it goes to the start.
    // Otherwise it stays in its cell, which now shows the following entry.
    if (tsl_grid_cursor_entry(g.grid) >= g.grid.n)
        g.grid.t = g.grid.col = g.grid.row = 0;
    g.typing = false;
    redraw_cells();
}

void graph_file(const std::string& path, bool exists)
{
    if (!exists) {
        msg_box_timed(tmsg("File does not exist"), 1000);
        return;
    }
    const std::string old = tsl_part_path;
    g.busy = true;
    // The loaded part is only lent out of slot 0: it comes back with its path after the graph, on
    // success and on failure, so there is no question about saving. busy keeps peek_details() away
    // from slot 3 meanwhile.
    tsl_slot_move(0, 3);
    tsl_part_path_set(path.c_str());
    tsl_read_program(0, TSL_NO_LIMIT);
    if (tsl_error_text.empty())
        tsl_graph(0);
    else
        msg_box_timed(tsl_error_text.c_str(), 1000);
    tsl_slot_clear(0);
    tsl_slot_move(3, 0);
    tsl_part_path_set(old.c_str());
    g.busy = false;
    // The graph or the message may have covered the window; the listing itself is still valid and
    // is not read again.
    g.rebuild = true;
    menu_exit();
}

void action_key(key_code k)
{
    menu_clear_key();
    if (g.mode == 0)
        return;
    std::string path;
    bool is_dir = false;
    const int r = tsl_file_name_check(g.name, g.dir.c_str(), &path, &is_dir);
    const bool drive_change = g.drive_change;
    // Cleared before the error return, so a refused drive change does not turn the next file name
    // into a folder.
    g.drive_change = false;
    if (r != 0) {
        msg_box_timed(tmsg(tsl_file_name_message(r)), 2000);
        return;
    }
    if (is_dir || drive_change) {
        // Graph on a folder does nothing; Enter and F10 open it.
        if (k == KEY_F8)
            return;
        g.dir = path;
        g.listed = false;
        g.grid.t = g.grid.col = g.grid.row = 0;
        g.typing = false;
        // The name holds the chosen folder at this point, so Save As gets the part's name back and
        // its edit is started again.
        if (g.mode == 3)
            std::snprintf(g.name, sizeof g.name, "%s", without_ext(file_part(tsl_part_path)).c_str());
        g.start_edit = g.mode == 3;
        g.rebuild = true;
        menu_exit();
        return;
    }
    const bool exists = dos_exists(path.c_str());
    // Clears busy when the handler returns, whichever way the action ended; new_part() returns
    // with it set.
    struct not_busy {
        ~not_busy() { g.busy = false; }
    } after;
    switch (g.mode) {
    case 1: new_part(path, exists); break;
    case 2: k == KEY_F8 ? graph_file(path, exists) : load_part(path, exists); break;
    case 3: save_as(path, exists); break;
    case 4: delete_file(path, exists); break;
    default: break;
    }
}

void ignore_key(key_code) { menu_clear_key(); }

// ---- the form -----------------------------------------------------------------------

void add_text(int32_t id, int width, int align, char* buffer, int length)
{
    menu_add_field(id, width, align, FF_NO_SELECT);
    menu_field_string(buffer, length);
}

void bind_mode_keys()
{
    menu_bind_key(0, nullptr, printable_key);
    for (key_code k : {KEY_UP, KEY_LEFT, KEY_DOWN, KEY_RIGHT, KEY_PGUP, KEY_PGDN, KEY_HOME, KEY_END})
        menu_bind_key(k, nullptr, grid_key);
    menu_bind_key(KEY_F12, nullptr, ignore_key);
    menu_bind_key(KEY_ESC, nullptr, leave);
    menu_bind_key(KEY_START_EDIT, nullptr, start_edit_key);
    if (g.mode == 0) {
        menu_bind_key(KEY_F1, tmsg("New"), new_key);
        menu_bind_key(KEY_F2, tmsg("Load"), load_key);
        // Save and Save As are offered just when slot 0 holds operations.
        if (!tsl_slot_empty(0)) {
            menu_bind_key(KEY_F3, tmsg("Save"), save_key);
            menu_bind_key(KEY_F4, tmsg("\\Save\\As"), save_as_key);
        }
        menu_bind_key(KEY_F5, tmsg("@DELETE_BUTTON"), delete_key);
    } else {
        menu_bind_key(KEY_ENTER, nullptr, action_key);
        menu_bind_key(KEY_F10, tmsg("Accept"), action_key);
        if (g.mode != 1) {
            menu_bind_key(KEY_F1, tmsg("@FLOPPY_BUTTON"), floppy_key);
            menu_bind_key(KEY_F2, tmsg("@HARD_DRIVE_BUTTON"), hard_drive_key);
        }
        if (g.mode == 2)
            menu_bind_key(KEY_F8, tmsg("Graph"), action_key);
    }
    menu_bind_key(KEY_F9, tmsg("\\Details\\On/Off"), details_key);
}

// The whole body cleared before the form draws.
void clear_body() { tsl_clear_rect(module_body_rect); }

void build()
{
    menu_select(TSL_WIN_FILE);
    const view_rect& v = module_body_rect;
    const int width = v.x2 - v.x1 + 1;
    menu_init(&v, 8, 4, 0, 2, clr_module_bg);
    menu_set_live_hook(peek_details);
    menu_set_before_draw_hook(clear_body);
    form_slot* s = menu_slot();
    // At least 1, because the row count below is divided by it.
    const int lh = std::max(1, s ? s->short_line_height : 16);
    std::snprintf(g_title, sizeof g_title, "%s", mode_title(g.mode));
    menu_add_row(ROW_TITLE);
    form_label_field(1, width - 16, FA_CENTRE, FF_LABEL | FF_NO_SELECT, g_title);
    std::snprintf(g_dir_label, sizeof g_dir_label, "%s", tmsg("@LOAD_DIR_MSG"));
    std::snprintf(g_dir_text, sizeof g_dir_text, "%s", g.dir.c_str());
    menu_add_row(ROW_DIR);
    add_text(1, 100, FA_LEFT, g_dir_label, 31);
    add_text(2, width - 116, FA_LEFT, g_dir_text, TYPED_MAX);
    const bool det = details();
    const int widths[4] = {110, 170, 210, 120};
    if (det) {
        static const char* const heads[4] = {"File", "Programmer", "Description", "Date Modified"};
        menu_add_row(ROW_HEAD);
        for (int c = 0; c < 4; ++c) {
            std::snprintf(g_heads[c], sizeof g_heads[c], "%s", tmsg(heads[c]));
            add_text(c + 1, widths[c], FA_LEFT, g_heads[c], 31);
        }
    }
    // Height taken by the title, directory and prompt lines, and the heading in the details view.
    // A body of 400 with lines of 16 leaves 400 - 60 = 340, so 21 rows in the grid, and 324, so 20
    // rows, in the details.
    const int used = 4 + (det ? 4 : 3) * lh + 8;
    const int rows = std::clamp((v.y2 - v.y1 + 1 - used) / lh, 1, ROWS_MAX);
    g.grid.k = det ? 1 : 4;
    g.grid.r = rows;
    // The row count may differ from the last pass, and t must be a multiple of it in the grid
    // view: t 17 with 5 rows becomes 15.
    if (g.grid.k == 4)
        g.grid.t -= g.grid.t % rows;
    for (int r = 0; r < rows; ++r) {
        menu_add_row(ROW_GRID + r);
        for (int c = 0; c < 4; ++c)
            add_text(c + 1, det ? widths[c] : (width - 16) / 4, FA_LEFT, g_cells[r][c], 47);
    }
    int prompt_width = text_width(tmsg("Go to:"));
    // The widest of the prompts sets the width, since show_cursor() changes the prompt without
    // laying out the form again.
    for (int m = 1; m < 5; ++m)
        prompt_width = std::max(prompt_width, text_width(mode_prompt(m)));
    prompt_width += 8;
    std::snprintf(g_prompt, sizeof g_prompt, "%s", mode_prompt(g.mode));
    menu_add_row(ROW_PROMPT);
    add_text(1, prompt_width, FA_LEFT, g_prompt, 47);
    menu_add_field(F_NAME, width - 16 - prompt_width, FA_LEFT, g.mode == 0 ? FF_NO_SELECT : 0);
    menu_field_string(g.name, TYPED_MAX);
    menu_field_check_hook(name_check);
    bind_mode_keys();
    tsl_form_keys_register();
    // Comes after k, r and t are settled, as the cells are chosen by them.
    fill_cells();
    menu_reload_all();
}

// The Header in front and the End of Program at the end of slot 0.
void make_sure_of_ends()
{
    const tsl_op_node* s = tsl_slot(0);
    // In the ring next is the first and prev the last operation; either pointing to the slot's own
    // node means it is empty.
    const bool header = s->next != s && s->next->type == OP_HEADER;
    const bool end = s->prev != s && s->prev->type == OP_END_PROGRAM;
    if (header && end)
        return;
    tsl_add_header_and_end(0);
    tsl_edit_request_redraw();
}

}  // namespace

void tsl_file_screen()
{
    g = state{};
    tsl_file_screen_key = 0;
    if (tsl_part_path[0]) {
        const std::string p = tsl_part_path;
        // C:\PARTS\PLATE.TSL gives C:\PARTS\. A path without a separator gives an empty text, as
        // npos + 1 wraps to 0, and tsl_dir() is used.
        g.dir = p.substr(0, p.find_last_of("\\:") + 1);
    }
    if (g.dir.empty())
        g.dir = tsl_dir();
    g.grid.k = details() ? 1 : 4;
    // One pass for each layout. The window is pushed and popped within the pass, so a rebuild does
    // not stack windows.
    do {
        g.rebuild = false;
        tsl_window_push(TSL_WIN_FILE, TSL_WHOLE_AREA);
        if (!g.listed) {
            read_listing();
            if (!g.read_text.empty())
                msg_box_timed(g.read_text.c_str(), 1000);
        }
        build();
        tsl_redraw(MENU_FULL);
        show_cursor();
        if (g.start_edit) {
            g.start_edit = false;
            // Posted after the form is built, as its handler is bound there and menu_run() then
            // picks the key up.
            menu_post_key(KEY_START_EDIT);
        }
        menu_run();
        // An action may have left another window selected, so this one is selected again before it
        // is closed.
        menu_select(TSL_WIN_FILE);
        menu_close();
        tsl_window_pop(TSL_WIN_FILE);
    } while (g.rebuild);
    // With neither a path nor operations there is no part, and slot 0 stays empty.
    if (tsl_part_path[0] || !tsl_slot_empty(0))
        make_sure_of_ends();
    // With a redraw request the editor that called rebuilds.
    if (!tsl_edit_redraw_requested())
        tsl_redraw(MENU_FULL);
}

std::vector<std::string> tsl_file_menu_listed()
{
    // The entries outlive the screen: they are reset when it is opened the next time.
    std::vector<std::string> v;
    for (const entry& e : g.entries)
        v.push_back(e.name);
    return v;
}

std::vector<std::string> tsl_file_menu_cells()
{
    std::vector<std::string> v;
    for (int row = 0; row < g.grid.r && row < ROWS_MAX; ++row) {
        std::string line;
        for (int c = 0; c < 4; ++c)
            line += std::string(c ? "|" : "") + g_cells[row][c];
        // Empty cells at the end leave no bars: a file with three empty texts gives its name
        // alone, and a row with no text is left out.
        while (!line.empty() && line.back() == '|')
            line.pop_back();
        if (!line.empty())
            v.push_back(line);
    }
    return v;
}
