// edfile.cpp - NCEDIT's files: open, load, save, the clipboard, search,
// replace, go to line, file names and the critical-error handler.
#include "ncedit/edfile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ncedit/edbuf.h"
#include "ncedit/edscreen.h"
#include "pc/conio/conio.h"
#include "pc/dos/dos.h"
#include "shared/bcshim.h"
#include "shared/ui/keys/keypad.h"

// Keeps the names and search texts the editor works with and moves text between the page buffer
// and disk. Opening hands a stream to buf_open_text. Saving picks a target name, streams the text
// through a dos_save and then reopens the result, so the buffer is again based on the file on
// disk. The clipboard is an ordinary file written and read back through the same calls. Replacing
// works in the buffer one match at a time, until the answer All saves the text and rewrites the
// file from that match on. The strings below are shared state: edit_open_file sets the current
// name, while edit_replace leaves the two texts for edit_replace_all_to_file.
std::string edit_file_name;
// Holds a name only as the result of edit_new_file returning 1; edit_save_file reads it in that
// case and uses edit_file_name otherwise.
std::string edit_new_name;
// Survives between searches, so edit_find can repeat the last one without prompting.
std::string edit_search_text;
std::string edit_replace_text;
// Must end in a backslash, because clipboard_path appends the bare file name to it.
std::string edit_home_dir = "C:\\VARN\\";

namespace {

const char* const k_write_protected = "Warning:  file is write protected; cannot save changes...press any key";
const char* const k_not_found = "String not found...press any key";

// The cast matters: toupper is undefined for a negative char, which characters of 80h and up can
// be.
std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string display_name(const std::string& path)
{
    // On an 80-column screen the name gets 80 - 55 = 25 columns, which leaves the rest of the row
    // for the question around it. The blanks that status_line_name pads with are then stripped.
    std::string s = status_line_name(path, edit_scr.cols - 55);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Prompts that take names or text put the keypad in alpha mode first.
int prompt_text(const char* prompt, std::string* buffer)
{
    kb_tsr_set_alpha(1);
    return prompt_line(prompt, EDIT_NAME_MAX, buffer);
}

// Drive number with A as 1, or 0 when the name carries no drive. The critical-error handler counts
// drives from 0 instead, so the two must not be mixed.
int drive_of(const std::string& full)
{
    return full.size() >= 2 && full[1] == ':' ? std::toupper(static_cast<unsigned char>(full[0])) - 'A' + 1 : 0;
}

// Writes bytes to a stream (null: only counts).
bool emit(FILE* out, const char* p, size_t n)
{
    // A null stream counts as success, which lets stream_replace make a counting pass through the
    // same code that writes.
    return !out || n == 0 || std::fwrite(p, 1, n, out) == n;
}

// The file from a position to its end with every match replaced, left to
// right and without overlaps: the number of matches, or -1 when a read or
// a write fails.
int64_t stream_replace(FILE* in, int32_t from, const std::string& find, const std::string& repl, FILE* out)
{
    // The text to find must not be empty: an empty match would never move i forward and the inner
    // loop would not end. edit_replace_all_to_file checks this before calling.
    if (std::fseek(in, from, SEEK_SET) != 0)
        return -1;
    std::string buf;
    std::vector<char> chunk(EDIT_CHUNK_BYTES);
    int64_t count = 0;
    for (bool eof = false; !eof;) {
        size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
        if (n == 0) {
            // A read of no bytes is either an error or the end. At the end the loop still runs
            // once more, to write out the tail that was held back.
            if (std::ferror(in))
                return -1;
            eof = true;
        }
        buf.append(chunk.data(), n);
        size_t i = 0;
        for (size_t at; (at = buf.find(find, i)) != std::string::npos; i = at + find.size()) {
            if (!emit(out, buf.data() + i, at - i) || !emit(out, repl.data(), repl.size()))
                return -1;
            ++count;
        }
        // What could still begin a match stays for the next window.
        size_t keep = eof ? buf.size() : std::max(i, buf.size() - std::min(buf.size(), find.size() - 1));
        if (!emit(out, buf.data() + i, keep - i))
            return -1;
        buf.erase(0, keep);
    }
    return count;
}

// Copies exactly the given number of bytes; a file that ends sooner is a failure, not a shorter
// copy.
bool copy_prefix(FILE* in, int32_t length, FILE* out)
{
    if (std::fseek(in, 0, SEEK_SET) != 0)
        return false;
    std::vector<char> chunk(EDIT_CHUNK_BYTES);
    for (int32_t left = length; left > 0;) {
        size_t n = std::fread(chunk.data(), 1, std::min<size_t>(chunk.size(), static_cast<size_t>(left)), in);
        if (n == 0 || !emit(out, chunk.data(), n))
            return false;
        left -= static_cast<int32_t>(n);
    }
    return true;
}

const char* const k_error_names[15] = {
    "write protect", "unknown unit", "drive not ready", "unknown command", "data error (CRC)",
    "bad request", "seek error", "unknown media type", "sector not found", "printer out of paper",
    "write fault", "read fault", "general failure", "reserved", "invalid disk change",
};

}  // namespace

// ==== names ==================================================================

bool edit_full_path(const std::string& name, std::string* full)
{
    // Builds an absolute upper-case name. With VARN as the current directory of C:,
    // "c:sub/../a.txt" becomes "\VARN\sub\..\a.txt", then the parts VARN and a.txt, then
    // "C:\VARN\A.TXT". On false the caller's string is left as it was.
    std::string rest = name;
    int drive = dos_get_drive();
    if (rest.size() >= 2 && rest[1] == ':') {
        if (!std::isalpha(static_cast<unsigned char>(rest[0])))
            return false;
        drive = std::toupper(static_cast<unsigned char>(rest[0])) - 'A' + 1;
        rest = rest.substr(2);
    }
    for (char& c : rest)
        if (c == '/')
            c = '\\';
    std::string path;
    if (rest.empty() || rest[0] != '\\') {
        std::string cwd;
        // DOS keeps a current directory for each drive, so the one of the named drive is asked
        // for, not that of the current drive. If it cannot be read, the name is taken from the
        // root.
        if (dos_getcwd(drive, &cwd) != 0)
            cwd.clear();
        path = "\\" + cwd + (cwd.empty() ? "" : "\\") + rest;
    } else {
        path = rest;
    }
    // "." and ".." resolved; a trailing backslash kept.
    const bool trailing = path.size() > 1 && path.back() == '\\';
    std::vector<std::string> parts;
    // Starts behind the leading backslash, which both branches above guarantee.
    size_t p = 1;
    while (p <= path.size()) {
        size_t q = path.find('\\', p);
        std::string part = path.substr(p, q == std::string::npos ? std::string::npos : q - p);
        p = q == std::string::npos ? path.size() + 1 : q + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // A ".." that would climb above the root makes the whole name invalid.
            if (parts.empty())
                return false;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    out += static_cast<char>('A' + drive - 1);
    out += ":\\";
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? "\\" : "") + parts[i];
    // Keeping the backslash lets file_name_valid see that only a folder was given and refuse it.
    if (trailing && !parts.empty())
        out += '\\';
    out = upper(out);
    if (out.size() > static_cast<size_t>(EDIT_NAME_MAX))
        return false;
    *full = out;
    return true;
}

// Returns 0 for a usable name and 1 otherwise. It expects a name with at least one backslash, such
// as edit_full_path produces, and touches the disk only after all the checks on spelling have
// passed.
int file_name_valid(const std::string& name)
{
    if (name.empty())
        return 1;
    for (char ch : name) {
        // Compared as unsigned, so characters of 80h and up are not mistaken for control
        // characters and are accepted.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < '!' || c == 0x7F || c == '"' || std::strchr("*+,/;<=>?[]^|", c))
            return 1;
    }
    const size_t bs = name.rfind('\\');
    if (bs == std::string::npos)
        return 1;
    // A colon may stand only as the second character, behind the drive letter, and only once.
    const size_t colon = name.find(':');
    if (colon != std::string::npos && (colon != 1 || name.find(':', colon + 1) != std::string::npos))
        return 1;
    if (name.back() == '\\' || name.back() == '.')
        return 1;
    // Folder parts of at most 8 characters; the name 8.3.
    const size_t first = colon == std::string::npos ? 0 : colon + 1;
    size_t p = first;
    // In "C:\VARN\A.TXT" first is 2 and bs is 7: the backslash at 2 gives an empty part, then
    // "VARN" runs from 3 to 7, and p = 8 ends the loop. The find cannot miss, because a backslash
    // stands at bs.
    while (p < bs) {
        size_t q = name.find('\\', p);
        if (q - p > 8)
            return 1;
        p = q + 1;
    }
    const std::string last = name.substr(bs + 1);
    const size_t dot = last.rfind('.');
    // Only the last dot separates the extension. "LETTER.TXT" has its dot at 6 and 10 - 6 - 1 = 3
    // characters behind it, so it passes; "LETTER.TEXT" has 4 and fails.
    if (dot != std::string::npos ? (last.size() - dot - 1 > 3 || dot > 8) : last.size() > 8)
        return 1;
    // The folder must exist: change into it and back.
    std::string dir = name.substr(0, bs);
    // A bare "C:" would mean the current directory of that drive, so the root needs its backslash.
    if (dir.empty() || dir.back() == ':')
        dir += '\\';
    std::string drive_part = dir.size() >= 2 && dir[1] == ':' ? dir.substr(0, 2) : "";
    // The drive's current directory has to be read before the trial change, as it is the only
    // record of where to go back to. The way back carries the same drive prefix, so it is that
    // drive's directory that is restored.
    std::string saved;
    if (dos_getcwd(drive_of(dir), &saved) != 0 && !drive_part.empty())
        saved.clear();
    if (dos_chdir(dir.c_str()) != 0)
        return 1;
    dos_chdir((drive_part + "\\" + saved).c_str());
    return 0;
}

// Drops leading folders until the name fits; drive, name and extension are kept whole, so the
// result can still exceed the width when they alone do. status_line_name cuts it then.
std::string path_shorten(const std::string& path, int width)
{
    const std::string up = upper(path);
    std::string drive, rest = up;
    if (rest.size() >= 2 && rest[1] == ':') {
        drive = rest.substr(0, 2);
        rest = rest.substr(2);
    }
    const size_t bs = rest.rfind('\\');
    std::string dir = bs == std::string::npos ? "" : rest.substr(0, bs + 1);
    std::string file = bs == std::string::npos ? rest : rest.substr(bs + 1);
    const size_t dot = file.rfind('.');
    std::string name = dot == std::string::npos ? file : file.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : file.substr(dot);
    const int room = width - static_cast<int>(drive.size() + name.size() + ext.size());
    // The shortest replacement, "\...\", takes 5 characters, so with room for 4 or fewer the
    // folders go entirely.
    if (room <= 4) {
        dir.clear();
    } else if (room < static_cast<int>(dir.size())) {
        // "C:\VARN\NCFILES\LETTER.TXT" at width 25 leaves room 25 - 12 = 13 for a 14-character
        // folder part. The search starts at 14 - 13 + 4 = 5, finds the backslash before NCFILES,
        // and gives "\...\NCFILES\", exactly 13 characters. The 4 is the length of "\...".
        size_t from = dir.size() - static_cast<size_t>(room) + 4;
        size_t at = dir.find('\\', from);
        dir = "\\..." + (at == std::string::npos ? std::string("\\") : dir.substr(at));
    }
    return drive + dir + name + ext;
}

// The result is exactly width characters long, cut or filled with blanks, so drawing it also wipes
// a longer name shown before.
std::string status_line_name(const std::string& path, int width)
{
    if (width < 0)
        width = 0;
    std::string s;
    if (!path.empty()) {
        const std::string up = upper(path);
        const size_t bs = up.rfind('\\');
        const std::string dir = bs != std::string::npos && up.size() > 2 && up[1] == ':' ? up.substr(2, bs - 1)
                                : bs != std::string::npos                                ? up.substr(0, bs + 1)
                                                                                         : "";
        // The drive was left out of dir, so files in these two folders appear by name alone
        // whichever drive they are on.
        if (dir == "\\VARN\\NCFILES\\" || dir == "\\VARNT\\NCFILES\\")
            s = up.substr(bs + 1);
        else
            s = up;
        if (static_cast<int>(s.size()) > width)
            s = path_shorten(s, width);
    }
    s = s.substr(0, static_cast<size_t>(width));
    s.resize(static_cast<size_t>(width), ' ');
    return s;
}

std::string edit_display_name() { return display_name(edit_file_name); }

// ==== opening and saving =======================================================

int edit_open_file(const std::string& name)
{
    FILE* f = nullptr;
    int16_t kind = EDIT_FILE_NONE;
    int32_t length = 0;
    if (!name.empty()) {
        // Existence has to be settled before opening, because "w+b" would empty a file that is
        // already there.
        if (!dos_exists(name.c_str())) {
            f = dos_fopen(name.c_str(), "w+b");
            kind = EDIT_FILE_CREATED;
        } else if (file_access(name.c_str(), 2) != 0) {
            show_message_wait(k_write_protected);
            f = dos_fopen(name.c_str(), "rb");
            kind = EDIT_FILE_READONLY;
        } else {
            f = dos_fopen(name.c_str(), "r+b");
            kind = EDIT_FILE_WRITABLE;
        }
        if (!f) {
            // The text on the screen stays; at start-up there is none.
            if (!edit_file.handle && edit_file_name.empty())
                buf_open_text(nullptr, 0, EDIT_FILE_NONE);
            return EDIT_OPEN_FAILED;
        }
        if (kind != EDIT_FILE_CREATED)
            length = dos_file_size(name.c_str());
    }
    // The old file is closed only now that the new one is known to be open, so a failed open above
    // leaves the previous text and its stream usable.
    if (edit_file.handle && edit_file.handle != f)
        std::fclose(edit_file.handle);
    edit_file.handle = nullptr;
    edit_file_name = name;
    // An EDIT_OPEN_CRLF result still leaves the file open; it is only a warning for the caller to
    // act on.
    int r = buf_open_text(f, length, kind);
    if (r == EDIT_OPEN_FAILED && f) {
        std::fclose(f);
        edit_file.handle = nullptr;
        buf_open_text(nullptr, 0, EDIT_FILE_NONE);
    }
    return r;
}

// Returns 1 when a file was loaded, 0 when the user backed out or the save of the old text failed,
// and -1 when a file with inconsistent line ends was refused.
int edit_load_file()
{
    if (edit_file.modified) {
        std::string q = "Save changes to " + edit_display_name() + " Y/N?";
        int a = ask_yes_no(q.c_str());
        // Answering no goes on and gives up the changes; a cancelled question or a failed save
        // stops here with the text untouched.
        if (a < 0 || (a == 1 && edit_save_file() != 0))
            return 0;
    }
    for (;;) {
        std::string in, full;
        if (prompt_text("Load file:", &in) != 0 || in.empty()) {
            show_key_bar();
            return 0;
        }
        if (!edit_full_path(in, &full) || file_name_valid(full) != 0) {
            con_bell();
            continue;
        }
        int r = edit_open_file(full);
        if (r == EDIT_OPEN_FAILED) {
            con_bell();
            continue;
        }
        // The new file has already replaced the old one by now, so a refusal returns -1 with the
        // new file as the open one; it does not bring the former text back.
        if (r == EDIT_OPEN_CRLF) {
            show_message(edit_scr.rows, "Warning:  CRLF inconsistency in the file...press Y to continue");
            int k;
            do
                k = edit_get_key();
            while (!edit_key_is_yes(k) && !edit_key_is_no(k) && k != EK_ESC);
            if (!edit_key_is_yes(k))
                return -1;
        }
        show_key_bar();
        return 1;
    }
}

// Chooses where a save goes and writes nothing itself: 0 for the current file, 1 for the name left
// in edit_new_name, -1 when cancelled. A file created by this session is saved without a question,
// an existing writable one after a confirmation, and a read-only or unnamed text goes straight to
// the prompt.
int edit_new_file()
{
    if (edit_file.kind == EDIT_FILE_CREATED && !edit_file_name.empty())
        return 0;
    if (edit_file.kind == EDIT_FILE_WRITABLE && !edit_file_name.empty()) {
        std::string q = "Overwrite " + edit_display_name() + " Y/N?";
        int a = ask_yes_no(q.c_str());
        if (a == 1)
            return 0;
        if (a < 0)
            return -1;
    }
    for (;;) {
        std::string in, full;
        if (prompt_text("New file:", &in) != 0 || in.empty()) {
            show_key_bar();
            return -1;
        }
        if (!edit_full_path(in, &full) || file_name_valid(full) != 0) {
            con_bell();
            continue;
        }
        if (dos_exists(full.c_str())) {
            if (file_access(full.c_str(), 2) != 0) {
                show_message_wait(k_write_protected);
                continue;
            }
            std::string q = "Overwrite " + display_name(full) + " Y/N?";
            if (ask_yes_no(q.c_str()) != 1)
                continue;
            // The file is replaced only once the new text is written whole.
        }
        edit_new_name = full;
        return 1;
    }
}

int edit_write_file(const std::string& name)
{
    // Chunks that no page holds are still read from the open file while the text is written. When
    // the target is that same file, it therefore has to stay intact until the commit.
    dos_save s;
    FILE* out = dos_save_open(&s, name.c_str());
    if (!out) {
        show_message_wait("Disk write error; save aborted...press any key");
        return -1;
    }
    // Room is needed for the whole text; the space held by the file being replaced is not counted.
    if (dos_disk_free_bytes(drive_of(name)) < edit_file.text_length) {
        dos_save_abort(&s);
        show_message_wait("Disk full; save aborted...press any key");
        return -1;
    }
    if (buf_write_text(out) != 0) {
        dos_save_abort(&s);
        show_message_wait("Disk write error; save aborted...press any key");
        return -1;
    }
    if (dos_save_commit(&s) != 0) {
        show_message_wait("Disk write error; save aborted...press any key");
        return -1;
    }
    return 0;
}

int edit_save_file()
{
    int target = edit_new_file();
    if (target < 0)
        return -1;
    show_please_wait();
    for (int r = edit_scr.rows - 2; r <= edit_scr.rows; ++r)
        show_message(r, "");
    const std::string name = target == 1 ? edit_new_name : edit_file_name;
    if (edit_write_file(name) != 0)
        return -1;
    // Reopening rebuilds the pages from the file just written; the old chunk positions and
    // displacements describe the former file and no longer apply. It also makes the chosen name
    // the current one.
    if (edit_open_file(name) == EDIT_OPEN_FAILED)
        return -1;
    edit_file.modified = false;
    show_key_bar();
    return 0;
}

// ==== the clipboard ==============================================================

std::string clipboard_path() { return edit_home_dir + "CLIP_BRD.$$$"; }

// Copies the bytes from the first position up to but not including the second, with line ends as
// the CR LF pairs the text holds.
int clipboard_copy(int32_t from, int32_t to)
{
    show_please_wait();
    dos_save s;
    FILE* f = dos_save_open(&s, clipboard_path().c_str());
    if (!f) {
        show_message_wait("Error opening clipboard file...press any key");
        return -1;
    }
    std::string bytes;
    for (int32_t p = from; p < to; ++p)
        bytes += static_cast<char>(buf_byte_at(p));
    if (!emit(f, bytes.data(), bytes.size()) || dos_save_commit(&s) != 0) {
        // A short write and a failed commit both end up here, so the abort is made only if the
        // save still holds a stream.
        if (s.f)
            dos_save_abort(&s);
        show_message_wait("Error saving clipboard file...press any key");
        return -1;
    }
    return 0;
}

void edit_delete_range(int32_t from, int32_t to)
{
    for (int32_t left = to - from; left > 0;) {
        // buf_delete removes a CR together with its LF, so the pair must be recognised before the
        // call and counted as 2. The position stays put because the text behind moves up: "a", CR,
        // LF, "b" takes left from 4 to 3, 1 and 0 in three calls. A range ending on a CR loses the
        // LF too.
        bool pair = buf_byte_at(from) == '\r' && buf_byte_at(from + 1) == '\n';
        // Any result but 0 means nothing was deleted, as at the end-of-file mark; going on would
        // repeat the same call forever.
        if (buf_delete(from) != 0)
            break;
        left -= pair ? 2 : 1;
    }
}

int clipboard_cut(int32_t from, int32_t to)
{
    // The copy comes first, so text is deleted only once the clipboard file holds it.
    if (clipboard_copy(from, to) != 0)
        return -1;
    edit_delete_range(from, to);
    return 0;
}

void clipboard_paste()
{
    show_please_wait();
    // Mode "r" asks for a text stream, in which a line end arrives as a single '\n'; a missing
    // clipboard file leaves the text unchanged.
    FILE* f = dos_fopen(clipboard_path().c_str(), "r");
    if (!f)
        return;
    const bool mode = edit_insert_mode;
    edit_insert_mode = true;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c == '\n') {
            // Characters still pending must reach the pages before the line is split, or the break
            // would go in ahead of them.
            pending_flush();
            edit_split_line();
        } else {
            edit_put_char(static_cast<char>(c));
        }
    }
    std::fclose(f);
    // The last pending characters have to be written while insert mode is still on; restoring the
    // user's mode first could make them overwrite the text behind.
    pending_flush();
    edit_insert_mode = mode;
    view_refill();
}

void clipboard_delete() { dos_remove(clipboard_path().c_str()); }

// ==== search and replace ============================================================

int edit_find(int mode)
{
    if (mode == 1) {
        edit_search_text.clear();
        std::string in;
        if (prompt_text("Search for:", &in) != 0)
            return 1;
        edit_search_text = in;
        show_key_bar();
    }
    if (edit_search_text.empty())
        return 1;
    // Modes 0 and 10 start one character past the cursor, so that a repeat does not find the match
    // it stands on. Modes 1 and 11 begin a new search and include the cursor position.
    const int32_t from = cursor_position() + (mode == 0 || mode == 10 ? 1 : 0);
    int32_t line, col, at;
    if (buf_search(from, edit_search_text.c_str(), &line, &col, &at) != 0) {
        show_message_wait(k_not_found);
        return 1;
    }
    const int w = edit_scr.cols;
    const int32_t len = static_cast<int32_t>(edit_search_text.size());
    // Only the start of the match is tested. If it is already on the screen, just the cursor
    // moves; cur_row counts from 0 and cur_col from 1.
    if (line >= edit_scr.top_line && line < edit_scr.top_line + edit_scr.page_size && col >= edit_scr.h_offset &&
        col <= edit_scr.h_offset + w - 1) {
        edit_scr.cur_row = static_cast<int>(line - edit_scr.top_line);
        edit_scr.cur_col = static_cast<int>(col - edit_scr.h_offset + 1);
    } else {
        edit_scr.top_line = line;
        edit_scr.cur_row = 0;
        // Scrolls just far enough to show the end of the match. With column 100, length 5 and 80
        // columns the offset is 100 + 5 - 80 + 1 = 26 and the cursor column 75, so the match fills
        // columns 75 to 79. A match near the line start gives a negative value, which becomes 1.
        edit_scr.h_offset = std::max<int32_t>(1, col + len - w + 1);
        edit_scr.cur_col = static_cast<int>(col - edit_scr.h_offset + 1);
        view_refill();
    }
    edit_scr.found_at = at;
    edit_scr.found_len = len;
    draw_text_rows();
    return 0;
}

void edit_replace()
{
    edit_search_text.clear();
    std::string find, repl;
    if (prompt_text("Search for:", &find) != 0 || find.empty()) {
        show_key_bar();
        return;
    }
    edit_search_text = find;
    if (prompt_text("Replace with:", &repl) != 0) {
        show_key_bar();
        return;
    }
    edit_replace_text = repl;
    show_key_bar();
    for (int mode = 11;; mode = 10) {
        if (edit_find(mode) != 0)
            return;
        // Taken before the mark is cleared below, since edit_find reports the position only
        // through found_at.
        const int32_t at = edit_scr.found_at;
        const int a = ask_yes_no_all("Replace this occurrence? Yes/No/All/Cancel");
        edit_scr.found_len = 0;
        edit_scr.found_at = -1;
        if (a == 1) {
            edit_delete_range(at, at + static_cast<int32_t>(find.size()));
            if (!repl.empty())
                buf_insert(at, static_cast<int>(repl.size()), repl.data());
            view_refill();
        } else if (a == 0) {
            draw_text_rows();
        } else if (a == 2) {
            // Starts at the match being asked about, so occurrences already answered with no lie
            // ahead of it and stay as they are.
            edit_replace_all_to_file(at);
            return;
        } else {
            draw_text_rows();
            return;
        }
    }
}

int edit_replace_all_to_file(int32_t position)
{
    // Saving first makes text positions equal to file offsets, which is what allows the position
    // to be used for seeking below. If the save fails or is cancelled, nothing is replaced.
    if (edit_save_file() != 0)
        return -1;
    show_please_wait();
    // Read after the save, which may have moved the text to another name.
    const std::string name = edit_file_name;
    const std::string find = edit_search_text, repl = edit_replace_text;
    // Common way out once the save has been made. It reopens the file, which closes the stream
    // held in the variable in, and then pulls the view inside the text: with 100 lines left, a top
    // line of 120 becomes 100 and the row 0. The top line must be settled first, as the row limit
    // depends on it.
    auto done = [&](int result) {
        edit_open_file(name);
        edit_file.modified = false;
        edit_scr.top_line = std::min(edit_scr.top_line, edit_file.line_count);
        edit_scr.cur_row = std::min<int>(edit_scr.cur_row, static_cast<int>(edit_file.line_count - edit_scr.top_line));
        view_refill();
        show_key_bar();
        return result;
    };
    if (find.empty() || find.size() > EDIT_SEARCH_MAX || repl.size() > EDIT_SEARCH_MAX)
        return done(0);
    FILE* in = edit_file.handle;
    // The first pass has no output and only counts, so the new size is known before anything is
    // written.
    const int64_t matches = stream_replace(in, position, find, repl, nullptr);
    if (matches < 0) {
        show_message_wait("Disk write error; search and replace aborted...press any key");
        return done(-1);
    }
    // A 10000-byte file with 50 matches of 3 characters replaced by 5 needs 10000 + 50 * 2 = 10100
    // bytes.
    const int64_t new_length =
        edit_file.file_length + matches * (static_cast<int64_t>(repl.size()) - static_cast<int64_t>(find.size()));
    if (dos_disk_free_bytes(drive_of(name)) < new_length) {
        show_message_wait("Disk full; search and replace aborted...press any key");
        return done(-1);
    }
    dos_save s;
    FILE* out = dos_save_open(&s, name.c_str());
    // The steps run in this order and stop at the first failure: the part ahead of the position is
    // copied unchanged, the rest goes through the replacement, and only then is the file
    // committed.
    if (!out || !copy_prefix(in, position, out) || stream_replace(in, position, find, repl, out) < 0 ||
        dos_save_commit(&s) != 0) {
        if (s.f)
            dos_save_abort(&s);
        show_message_wait("Disk write error; search and replace aborted...press any key");
        return done(-1);
    }
    return done(0);
}

void edit_goto_line()
{
    kb_tsr_set_alpha(0);
    int64_t n = 0;
    for (;;) {
        std::string in;
        if (prompt_line("Line #:", EDIT_NAME_MAX, &in) != 0 || in.empty()) {
            show_key_bar();
            return;
        }
        bool digits = std::all_of(in.begin(), in.end(), [](char c) { return c >= '0' && c <= '9'; });
        n = 0;
        // The cap of 2 to the 40th keeps a long row of digits from overflowing, yet stays above
        // any 32-bit line count, so such input is still reported as past the end.
        for (char c : in)
            if (digits)
                n = std::min<int64_t>(n * 10 + (c - '0'), int64_t{1} << 40);
        if (digits && n != 0)
            break;
        con_bell();
    }
    show_key_bar();
    if (n > edit_file.line_count) {
        show_message_wait("Line number is past end of file...press any key");
        return;
    }
    // The cast loses nothing, because n is at most line_count here.
    view_goto(static_cast<int32_t>(n), 1, false);
    edit_scr.goto_row = edit_scr.cur_row;
    draw_text_rows();
}

// ==== critical errors ===============================================================

const char* critical_error_name(int error)
{
    // Codes outside 0 to 14 are reported as 12, "general failure", which keeps the index within
    // the table.
    return k_error_names[error >= 0 && error <= 14 ? error : 12];
}

int critical_error_handler(int error, int drive, bool disk)
{
    const int rows = edit_scr.rows, cols = edit_scr.cols;
    for (int c = 1; c <= cols; ++c)
        con_put_at(c, 1, ' ', edit_scr.status_attr);
    // The bottom row is saved before it is blanked, so it can be put back once the question is
    // answered.
    const std::vector<uint16_t> bottom = con_gettext(1, rows, cols, rows);
    for (int c = 1; c <= cols; ++c)
        con_put_at(c, rows, ' ', edit_scr.text_attr);
    // Without a disk there is nothing to ask: the message is shown and the operation fails at
    // once.
    if (!disk) {
        show_message(rows, "Device error");
        return DOS_CRIT_FAIL;
    }
    char line[96];
    std::snprintf(line, sizeof line, "Error: %s on drive %c!     A)bort, R)etry, F)ail:", critical_error_name(error),
                  'A' + drive);
    int answer = -1;
    while (answer < 0) {
        show_message(rows, line);
        con_gotoxy(std::min<int>(static_cast<int>(std::strlen(line)) + 2, cols), rows);
        int k = edit_get_key();
        int u = k >= 'a' && k <= 'z' ? k - 32 : k;
        // Each answer takes a digit and a group of three letters, so D or E means Fail just as F
        // does. Other keys leave answer at -1 and the question is shown again, as does an Abort
        // that is not confirmed.
        if (u == '1' || u == 'A' || u == 'B' || u == 'C') {
            if (ask_yes_no("This will terminate the editor.  Are you sure?") == 1)
                answer = DOS_CRIT_ABORT;
        } else if (u == '2' || u == 'D' || u == 'E' || u == 'F') {
            answer = DOS_CRIT_FAIL;
        } else if (u == '6' || u == 'P' || u == 'Q' || u == 'R') {
            answer = DOS_CRIT_RETRY;
        }
    }
    show_key_bar();
    con_puttext(1, rows, cols, rows, bottom);
    show_please_wait();
    // Abort ends the editor, so the screen is cleared and the keyboard given back before
    // returning.
    if (answer == DOS_CRIT_ABORT) {
        con_textattr(0x07);
        con_clrscr();
        edit_keyboard_restore();
    }
    return answer;
}

// Clears only the strings kept here; the open file and the pages belong to edbuf_reset.
void edfile_reset()
{
    edit_file_name.clear();
    edit_new_name.clear();
    edit_search_text.clear();
    edit_home_dir = "C:\\VARN\\";
    edit_replace_text.clear();
}
