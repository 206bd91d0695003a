// util_act.cpp - the utility actions: the command runner, the floppy
// format, the archives through ZPACK and ZUNPACK, the copies, views,
// deletes and conversions of part-program files.
#include "control/setup/util_act.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cfenv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "pc/conio/conio.h"
#include "pc/dos/dos.h"
#include "pc/dpmi/dpmi.h"
#include "shared/bcshim.h"
#include "shared/dirlist.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/files/fselect.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/pictures/blank.h"
#include "shared/ui/text/text.h"

// Carries out the file utilities: formatting a floppy, archiving and restoring, copying, viewing,
// deleting and converting. The actions on files work through a global file list, filled by the
// selector, a directory read or a name table; its marked entries are handled and the list is left
// empty for the next action. External programs need the text screen, so util_run_command gives up
// the graphics and rebuilds them afterwards. Archiving and restoring call their runner through the
// util_actions table, where it can be exchanged. Copies and conversions stop at the first failure
// and remove the incomplete target.
const backup_archive_set backup_archive_sets[6] = {
    {"A:\\CFG_ARC.CFP", "@CONFIG_BUTTON"}, {"A:\\CNC_ARC.CFP", "@CNC_BUTTON"},
    {"A:\\DGN_ARC.CFP", "@KADRIX_BUTTON"}, {"A:\\TSL_ARC.CFP", "@TSL_BUTTON"},
    {"A:\\HXE_ARC.CFP", "@TSL_BUTTON"},    {"A:\\GEO_ARC.CFP", "@GEO_BUTTON"},
};

// The second field tells how a backup looks a name up. Names with 1 go through a directory search,
// so they may match several files or none without complaint; names with 0 are listed unseen, and
// util_archive reports a missing one. The empty name ends the table and has to stay last, since
// the loops stop there.
const cfg_archive_name cfg_archive_names[15] = {
    {"VARN.CFG", 0},     {"VARN.JOB", 0},     {"VARN.OL", 1},      {"VARN.TL", 1},   {"VARN.PRM", 0},
    {"VARN.WCS", 0},     {"VARN.TTL", 1},     {"VARN.HOM", 1},     {"VARN.PLC", 0},  {"VARNCAMS.TXT", 1},
    {"VARNXMSG.TXT", 1}, {"VARN?.TAB", 1},    {"VARN.TCH", 1},     {"VARN.M*", 1},   {"", 0},
};

const translate_format translate_formats[1] = {{"@MC_SPLINE_FORMAT_LABEL", dig_to_cad, "DOC", "wt"}};

util_action_table util_actions;

namespace {

constexpr size_t k_buffer_first = 32768, k_buffer_least = 128;
size_t g_buffer_limit = 0;  // tests: allocations above it fail (0 none)

// A copy buffer: 32 KB, halved while the allocation fails, at least 128 bytes.
std::unique_ptr<char[]> copy_buffer(size_t* size)
{
    // Nine sizes at most are tried, 32768 down to 128. With a test limit of 1000, 512 is the first
    // one allocated.
    for (size_t n = k_buffer_first; n >= k_buffer_least; n /= 2) {
        if (g_buffer_limit && n > g_buffer_limit)
            continue;
        if (char* p = new (std::nothrow) char[n]) {
            *size = n;
            return std::unique_ptr<char[]>(p);
        }
    }
    *size = 0;
    return nullptr;
}

// The walk of every action over the directory list: each entry handled,
// then removed, so the list is empty afterwards.
template <class Fn>
void walk_marked(Fn fn)
{
    dir_move(1, 0);
    while (!dir_is_empty()) {
        dir_entry* e = dir_current();
        if (!e)
            break;
        // fn returns false to stop, and the rest of the list is then freed unhandled. Unmarked
        // entries are removed without a call. The entry goes as soon as fn returns, so fn must
        // copy what it wants to keep.
        if (e->mark && !fn(*e)) {
            dir_free();
            return;
        }
        dir_remove_current();
    }
}

void invalid_key() { msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300); }

}  // namespace

// ---- paths -------------------------------------------------------------------------------------

std::string util_pattern_dir(const char* pattern)
{
    // A pattern without a backslash is taken as a folder itself: C: gives C:\, while A:\*.CFP
    // gives A:\. A null pattern counts as empty and gives a lone backslash.
    const std::string p = pattern ? pattern : "";
    const size_t slash = p.rfind('\\');
    return slash == std::string::npos ? p + "\\" : p.substr(0, slash + 1);
}

std::string util_dir_slash(const char* dir)
{
    // Callers join a file name directly to the result. An empty or null folder becomes a lone
    // backslash, the root of the current drive.
    std::string d = dir ? dir : "";
    if (d.empty() || d.back() != '\\')
        d += '\\';
    return d;
}

const backup_archive_set* backup_archive_set_of(const char* archive)
{
    for (const backup_archive_set& s : backup_archive_sets)
        if (archive && strcasecmp(s.archive, archive) == 0)
            return &s;
    return nullptr;
}

// ---- commands ------------------------------------------------------------------------------------

int util_run_command(const char* message, const char* command)
{
    gr_set_viewport(&screen_rect);
    gr_clear_viewport();
    hxl_enable(0);
    // The text screen takes what the command prints.
    const dos_console_fn console = dos_get_console();
    con_console_to_screen();
    if (message && message[0]) {
        dos_print(message);
        dos_print("\n");
    }
    // The command may change the floating-point control state, so the environment is kept and put
    // back. feholdexcept also clears the exception flags and stops traps for the run, and fesetenv
    // restores the old state without raising what the command left.
    std::fenv_t saved;
    std::fegetenv(&saved);
    std::feholdexcept(&saved);
    const int status = dos_system(command);
    std::fesetenv(&saved);
    dos_set_console(console);
    graphics_init(2);
    gr_set_viewport(&screen_rect);
    gr_clear_viewport();
    screen_saver(2);
    // Callers take 0 as success. A DOS exit code lies in 0 to 255, so anything else is reported as
    // -1.
    return status >= 0 && status <= 255 ? status : -1;
}

void util_format_floppy(char drive, char type)
{
    type = static_cast<char>(std::toupper(static_cast<unsigned char>(type)));
    const char* size = type == 'H' ? "1.44" : "720";
    // The quick format is asked for only when both files are present; with either one missing the
    // command leaves out /Q.
    const bool quick = file_access("C:\\DOS\\FDOSDIST.ID", 0) == 0 && file_access("C:\\DOS\\FORMAT_A.BUG", 0) == 0;
    char line[80];
    std::snprintf(line, sizeof line, quick ? "FORMAT %c: /F:%s /U /Q /V:Q-Vantor" : "FORMAT %c: /F:%s /U /V:Q-Vantor",
                  drive, size);
    util_run_command(tmsg("@PRESS_CTRL_C_MESSAGE"), line);
}

void util_clear_softkeys()
{
    view_rect saved;
    gr_get_viewport(&saved);
    gr_set_viewport(&softkey_rect);
    gr_clear_viewport();
    gr_set_viewport(&saved);
}

// ---- archives ------------------------------------------------------------------------------------

std::vector<uint8_t> zpack_param_block(const char* archive, const std::vector<std::string>& paths, int* paragraphs)
{
    // The block is the archive name followed by the paths, each with its closing zero byte. The
    // size is rounded up to 16-byte paragraphs: a 14-character archive name and one 11-character
    // path take 15 + 12 = 27 bytes, and (27 + 15) / 16 gives 2.
    std::vector<uint8_t> block(archive, archive + std::strlen(archive) + 1);
    for (const std::string& p : paths)
        block.insert(block.end(), p.c_str(), p.c_str() + p.size() + 1);
    *paragraphs = static_cast<int>((block.size() + 15) / 16);
    return block;
}

void util_backup_config(const char* source_dir, const char* archive)
{
    dir_free();
    const std::string dir = util_dir_slash(source_dir);
    for (const cfg_archive_name* n = cfg_archive_names; n->name[0]; ++n) {
        if (n->wildcard) {
            dos_find f;
            for (int r = dos_findfirst((dir + n->name).c_str(), 0, &f); r == 0; r = dos_findnext(&f))
                if (dir_add(f.name, 1, f.attrib) != 0) {
                    // A failed dir_add drops the partly filled list, so that no incomplete backup
                    // is started.
                    dir_free();
                    return;
                }
        } else if (dir_add(n->name, 1, 0) != 0) {
            dir_free();
            return;
        }
    }
    util_clear_softkeys();
    util_archive(source_dir, archive);
}

void util_archive_prompt(const char* pattern, const char* archive)
{
    file_select(pattern, tmsg("@ARCHIVE_PROMPT_MESSAGE"), 1, 0, 0);
    util_archive(util_pattern_dir(pattern).c_str(), archive);
}

void util_archive(const char* source_dir, const char* archive)
{
    const std::string dir = util_dir_slash(source_dir);
    std::vector<std::string> paths;
    // Works on the list the caller has filled. A missing file gets a message and the others are
    // still archived; with none left no command runs.
    walk_marked([&](const dir_entry& e) {
        const std::string path = dir + e.name;
        if (file_access(path.c_str(), 0) == 0)
            paths.push_back(path);
        else
            msg_box_timed(tmsg_fmt("@FILE_MISSING_ERROR_MESSAGE", e.name).c_str(), 2000);
        return true;
    });
    dir_free();
    if (paths.empty())
        return;
    int paragraphs = 0;
    const std::vector<uint8_t> block = zpack_param_block(archive, paths, &paragraphs);
    uint16_t segment = 0;
    // The parameters go to ZPACK by segment address, which reaches only conventional memory, so
    // the block cannot stay in the vector. It must live until the command has returned.
    uint8_t* memory = dpmi_dos_alloc(paragraphs, &segment);
    if (!memory) {
        msg_box_timed(tmsg("Error occurred while allocating conventional memory"), 3000);
        return;
    }
    std::memcpy(memory, block.data(), block.size());
    char line[80];
    // Count, segment and size are written in hexadecimal without a prefix: ten files appear as a.
    std::snprintf(line, sizeof line, "ZPACK DATA=%x,%x,%x", static_cast<unsigned>(paths.size()),
                  static_cast<unsigned>(segment), static_cast<unsigned>(paragraphs));
    const int status = util_actions.run_command("", line);
    dpmi_dos_free(segment);
    if (status == 0) {
        msg_box_timed(tmsg("Files archived successfully"), 3000);
    } else {
        msg_box_timed(tmsg("Error occurred while archiving files"), 0);
        get_key();
        msg_box_timed("", -1);
    }
}

namespace {

void restore_failed()
{
    msg_box_timed(tmsg("Error occurred while restoring files"), 0);
    get_key();
    msg_box_timed("", -1);
}

int unpack(const std::string& archive, const std::string& dest)
{
    const std::string line = "ZUNPACK /O " + archive + " " + dest;
    return util_actions.run_command("", line.c_str());
}

}  // namespace

// Tries the single archive first; if it exists, it alone is unpacked. Otherwise the files found
// are unpacked one by one, each as an archive of its own, chosen by the known configuration names
// or by the pattern.
void util_restore(const char* archive, const char* pattern, const char* dest_dir, int configuration)
{
    util_clear_softkeys();
    const std::string dest = util_dir_slash(dest_dir), source = util_pattern_dir(pattern);
    if (file_access(archive, 0) == 0) {
        if (unpack(archive, dest) == 0)
            msg_box_timed(tmsg("File(s) restored successfully"), 3000);
        else
            restore_failed();
        return;
    }
    dir_free();
    if (configuration) {
        // VARN.CFG stands for the whole set: without it the source is taken to hold no
        // configuration and nothing is restored.
        if (file_access((source + "VARN.CFG").c_str(), 0) != 0) {
            msg_box_timed(tmsg("@NO_CFG_ARCHIVE_FOUND_MESSAGE"), 2000);
            return;
        }
        // The set's patterns are expanded against the floppy's folder, so
        // that VARN?.TAB and the others are restored too.
        for (const cfg_archive_name* n = cfg_archive_names; n->name[0]; ++n) {
            dos_find f;
            for (int r = dos_findfirst((source + n->name).c_str(), 0, &f); r == 0; r = dos_findnext(&f))
                if (dir_add(f.name, 1, f.attrib) != 0) {
                    dir_free();
                    return;
                }
        }
    } else {
        msg_box_timed(tmsg("@READING_DIR_MSG"), 0);
        const int r = dir_read(pattern, 1, 0);
        msg_box_timed("", -1);
        if (r != 0) {
            msg_box_timed(tmsg(r == 1 ? "@NO_FILES_FOUND_MESSAGE" : "@OUT_OF_MEMORY"), 2000);
            dir_free();
            return;
        }
    }
    // Starts at -1 so that a walk that unpacks nothing ends without the success message. A failure
    // has shown its own message and also leaves the result nonzero.
    int result = -1;
    walk_marked([&](const dir_entry& e) {
        const std::string path = source + e.name;
        if (file_access(path.c_str(), 0) != 0)
            return true;
        result = unpack(path, dest);
        if (result != 0) {
            restore_failed();
            return false;
        }
        return true;
    });
    dir_free();
    if (result == 0)
        msg_box_timed(tmsg("File(s) restored successfully"), 3000);
}

// ---- copies ------------------------------------------------------------------------------------

int util_copy_file(const char* source, const char* target)
{
    size_t size = 0;
    std::unique_ptr<char[]> buffer = copy_buffer(&size);
    // The buffer comes before the files are opened, so running out of memory leaves an existing
    // target as it was.
    if (!buffer) {
        msg_box_timed(tmsg("@OUT_OF_MEMORY"), 2000);
        return UTIL_COPY_NO_MEMORY;
    }
    FILE* in = dos_fopen(source, "rb");
    if (!in)
        return UTIL_COPY_FAILED;
    FILE* out = dos_fopen(target, "wb");
    if (!out) {
        std::fclose(in);
        return UTIL_COPY_FAILED;
    }
    bool failed = false;
    for (;;) {
        const size_t n = std::fread(buffer.get(), 1, size, in);
        if (n == 0) {
            // Only the end of the source ends a copy: a read error is a
            // failure, never a shorter file reported as copied.
            failed = std::ferror(in) != 0;
            break;
        }
        if (std::fwrite(buffer.get(), 1, n, out) != n) {
            failed = true;
            break;
        }
    }
    std::fclose(in);
    // fflush and fclose stand to the left of the ||, so both calls are made even after an earlier
    // failure. An error that shows only when the last buffered bytes go out still fails the copy.
    failed = std::fflush(out) != 0 || failed;
    failed = std::fclose(out) != 0 || failed;
    uint16_t date = 0, time = 0;
    // The source's date and time are set after the close, since closing a written file would stamp
    // it with the current time.
    if (!failed && dos_get_ftime(source, &date, &time) == 0)
        dos_set_ftime(target, date, time);
    if (failed) {
        dos_remove(target);
        return UTIL_COPY_FAILED;
    }
    return UTIL_COPY_DONE;
}

int util_check_target(const char* dir)
{
    const std::string d = util_dir_slash(dir);
    if (d.size() >= 2 && std::isalpha(static_cast<unsigned char>(d[0])) && d[1] == ':') {
        // Drives count from 1: A is 1 and C is 3. A path without a drive letter skips this part
        // and has only its folder tested.
        const int drive = std::toupper(static_cast<unsigned char>(d[0])) - 'A' + 1;
        if (dos_disk_free_bytes(drive) == 0) {
            msg_box_timed(tmsg("@DISK_FULL"), 2000);
            return 1;
        }
        if (d.size() == 3)
            return 0;  // a drive root
    }
    const std::string folder = d.substr(0, d.size() - 1);
    if (!dos_is_dir(folder.c_str())) {
        msg_box_timed(tmsg_fmt("@DIR_NOT_EXIST_ERROR_MESSAGE", d.c_str()).c_str(), 2000);
        return 1;
    }
    return 0;
}

void util_copy_files(const char* prompt, const char* pattern, const char* dest_dir)
{
    const std::string source = util_pattern_dir(pattern), dest = util_dir_slash(dest_dir);
    file_select(pattern, prompt, 1, 0, 0);
    int count = 0;
    bool failed = false, out_of_memory = false;
    walk_marked([&](const dir_entry& e) {
        msg_box_timed(tmsg_fmt("@COPYING_FILES_MESSAGE", e.name).c_str(), 0);
        const int r = util_copy_file((source + e.name).c_str(), (dest + e.name).c_str());
        msg_box_timed("", -1);
        if (r != UTIL_COPY_DONE) {
            failed = true;
            out_of_memory = r == UTIL_COPY_NO_MEMORY;
            return false;
        }
        ++count;
        return true;
    });
    dir_free();
    if (failed) {
        // The cause is looked for only after a failure. util_check_target shows its own message
        // for a full disk or a missing folder, and the general one appears only when it finds
        // neither. Lack of memory was already reported by util_copy_file.
        if (!out_of_memory && !util_check_target(dest.c_str()))
            msg_box_timed(tmsg("@COPYING_ERROR_MESSAGE"), 2000);
        return;
    }
    if (count > 0)
        msg_box_timed(tmsg_fmt("@FILES_COPIED_MESSAGE", count).c_str(), 2000);
}

// ---- views and deletes ------------------------------------------------------------------------------

util_view_geometry util_view_layout()
{
    util_view_geometry g;
    const int x = text_char_width_in(1, 'X');
    g.header = 2 * (text_height_in(0) + 1);
    g.line_height = text_height_in(1) + 3;
    g.left = 20 + 2 * x;
    const int width = work_rect.x2 - work_rect.x1, height = work_rect.y2 - work_rect.y1;
    g.lines = (height - g.header - 20) / g.line_height - 1;
    g.chars = x > 0 ? (width - 2 * g.left) / x : 0;
    return g;
}

std::vector<std::string> util_view_lines(FILE* f, const util_view_geometry& g)
{
    std::vector<std::string> lines;
    char buf[100];
    // The count is tested before fgets, so no line is read only to be dropped. A line of more than
    // 99 characters comes in pieces, each of which takes a line of the view.
    while (static_cast<int>(lines.size()) < g.lines && std::fgets(buf, sizeof buf, f)) {
        std::string l = buf;
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
            l.pop_back();
        if (static_cast<int>(l.size()) > g.chars)
            l.resize(g.chars > 0 ? g.chars : 0);
        lines.push_back(l);
    }
    return lines;
}

void util_view_file(const char* path)
{
    const util_view_geometry g = util_view_layout();
    fkey_esc_exit();
    gr_set_viewport(&work_rect);
    gr_clear_viewport();
    kbjog_indicator(2);
    text_scheme_select(0);
    char header[300];
    std::snprintf(header, sizeof header, "%s   %s", tmsg("@FILE_TEXT_MESSAGE"), path);
    text_draw(header, 20, 0);
    text_scheme_select(1);
    // A file that cannot be opened leaves only the header on the screen; Esc still ends the view.
    if (FILE* f = dos_fopen(path, "rt")) {
        const std::vector<std::string> lines = util_view_lines(f, g);
        std::fclose(f);
        for (size_t i = 0; i < lines.size(); ++i)
            text_draw(lines[i].c_str(), g.left, g.header + static_cast<int>(i) * g.line_height);
    }
    text_scheme_select(0);
    for (;;) {
        const int32_t key = get_key();
        if (key == KEY_ESC)
            break;
        if (key != 0 && key != KEY_REDRAW)
            invalid_key();
    }
}

void util_view_files(const char* pattern)
{
    const std::string dir = util_pattern_dir(pattern);
    for (;;) {
        file_select(pattern, tmsg("@VIEW_PROMPT_MESSAGE"), 0, 0, 0);
        std::string chosen;
        dir_move(1, 0);
        while (!dir_is_empty()) {
            dir_entry* e = dir_current();
            if (!e)
                break;
            // Only the first marked entry is viewed, and its path is copied because the entry is
            // removed next. An empty path after the walk means that nothing was chosen, which ends
            // the outer loop.
            if (e->mark && chosen.empty())
                chosen = dir + e->name;
            dir_remove_current();
        }
        dir_free();
        if (chosen.empty())
            break;
        util_view_file(chosen.c_str());
    }
}

void util_delete_files(const char* pattern)
{
    const std::string dir = util_pattern_dir(pattern);
    file_select(pattern, tmsg("@DELETE_PROMPT_MESSAGE"), 1, 0, 0);
    int count = 0;
    bool failed = false;
    walk_marked([&](const dir_entry& e) {
        if (count == 0)
            msg_box_timed(tmsg("@DELETING_FILES_MESSAGE"), 0);
        const std::string path = dir + e.name;
        uint8_t attr = 0;
        // DOS refuses to delete a read-only file, so that attribute is cleared first and the other
        // bits are kept.
        if (dos_get_attr(path.c_str(), &attr) == 0 && (attr & DOS_ATTR_READONLY))
            dos_set_attr(path.c_str(), static_cast<uint8_t>(attr & ~DOS_ATTR_READONLY));
        if (dos_remove(path.c_str()) != 0) {
            failed = true;
            return false;
        }
        ++count;
        return true;
    });
    dir_free();
    msg_box_timed("", -1);
    // Files deleted before a failure stay deleted, and their count is not shown.
    if (failed)
        msg_box_timed(tmsg("@DELETING_ERROR_MESSAGE"), 2000);
    else if (count > 0)
        msg_box_timed(tmsg_fmt("@FILES_DELETED_MESSAGE", count).c_str(), 2000);
}

// ---- conversions ------------------------------------------------------------------------------------

std::string util_translate_name(const char* name, const char* extension)
{
    std::string n = name ? name : "";
    // Only the part after the last dot is replaced. With the extension DOC, A.B.DIG becomes
    // A.B.DOC and PART becomes PART.DOC.
    const size_t dot = n.rfind('.');
    n = dot == std::string::npos ? n + "." : n.substr(0, dot + 1);
    return n + extension;
}

void util_translate_files(const char* pattern, const char* dest_dir, int row)
{
    // The table has one row, so any other number falls back to row 0. A second format needs this
    // test widened too.
    const translate_format& t = translate_formats[row < 0 || row > 0 ? 0 : row];
    const std::string source = util_pattern_dir(pattern), dest = util_dir_slash(dest_dir);
    file_select(pattern, tmsg("@TRANSFORM_PROMPT_MESSAGE"), 1, 0, 0);
    int count = 0;
    bool failed = false;
    walk_marked([&](const dir_entry& e) {
        msg_box_timed(tmsg_fmt("@TRANSLATE_INTO_MESSAGE", e.name, tmsg(t.label_key)).c_str(), 0);
        const std::string out_path = dest + util_translate_name(e.name, t.extension);
        FILE* in = dos_fopen((source + e.name).c_str(), "rt");
        // The target is opened only once the source is open, so an unreadable source neither
        // creates nor empties a file.
        FILE* out = in ? dos_fopen(out_path.c_str(), t.mode) : nullptr;
        bool ok = in && out;
        if (ok)
            ok = t.convert(in, out) == 0;
        if (in)
            std::fclose(in);
        if (out) {
            // fclose comes first in the test, so the file is closed even after a failed conversion
            // and an error in the final write counts.
            ok = std::fclose(out) == 0 && ok;
            if (!ok)
                dos_remove(out_path.c_str());
        }
        msg_box_timed("", -1);
        if (!ok) {
            failed = true;
            return false;
        }
        ++count;
        return true;
    });
    dir_free();
    if (failed) {
        if (!util_check_target(dest.c_str()))
            msg_box_timed(tmsg("@TRANSLATING_ERROR_MESSAGE"), 2000);
        return;
    }
    if (count >= 1)
        msg_box_timed(tmsg_fmt("@FILES_TRANSLATED_MESSAGE", count).c_str(), 2000);
}

// Turns digitized points into rows of X Y Z text, with blank lines between rows and at new
// patches. The phase steps through a patch: 1 takes its first point, 2 uses the second to find the
// axis that stays constant along a row, 3 starts a new row whenever that axis changes. The result
// is 0 when done, and 1 when a write fails or the second point shares no coordinate with the
// first.
int dig_to_cad(FILE* in, FILE* out)
{
    double p[3] = {0, 0, 0};      // X, Y, Z
    double first[3] = {-1, -1, 0};
    int row = -1;                 // the row axis: 0 X, 1 Y, 2 Z, -1 none yet
    double last = 0;
    int phase = 1;
    char line[200];
    while (std::fgets(line, sizeof line, in)) {
        if (line[0] == ':')
            continue;
        if (std::strstr(line, "NEW PATCH")) {
            if (std::fputs("\n", out) < 0)
                return 1;
            phase = 1;
            continue;
        }
        if (std::strstr(line, "NO DATA"))
            continue;
        if (char* c = std::strchr(line, ';'))
            *c = '\0';
        bool any = false;
        for (int a = 0; a < 3; ++a) {
            const char* at = std::strchr(line, "XYZ"[a]);
            double v = 0;
            // Coordinates are modal: an axis not named on the line keeps its last value. After Y3,
            // the line X1.5 Z2 gives 1.5000 3.0000 2.0000.
            if (at && std::sscanf(at + 1, "%lf", &v) == 1) {
                p[a] = v;
                any = true;
            }
        }
        if (!any)
            continue;
        // Unless rows run at constant Z, a point at the X and Y held in first is taken as a repeat
        // and left out, whatever its Z.
        if (p[0] == first[0] && p[1] == first[1] && row != 2)
            continue;
        if (phase == 1) {
            std::copy(p, p + 3, first);
            phase = 2;
        } else if (phase == 2) {
            if (p[0] != first[0] && p[1] != first[1] && p[2] != first[2])
                return 1;
            // X is tried before Y, and Y before Z. After 0 0 5, a second point 0 1 5 shares X and
            // Z and makes X the row axis; then 0 2 5 stays in the row and 1 2 5 starts a new one.
            row = p[0] == first[0] ? 0 : p[1] == first[1] ? 1 : 2;
            phase = 3;
        } else if (p[row] != last && std::fputs("\n", out) < 0) {
            return 1;
        }
        if (row >= 0)
            last = p[row];
        if (std::fprintf(out, "%.4f %.4f %.4f\n", p[0], p[1], p[2]) < 0)
            return 1;
    }
    return 0;
}

// A limit of 0 lets all sizes through again.
void util_act_fail_buffers_above(size_t bytes) { g_buffer_limit = bytes; }

void util_act_reset()
{
    util_actions = util_action_table{};
    g_buffer_limit = 0;
}
