// camsupd.cpp - CAMSUPD option... [/P path] on VARNCAMS.TXT.
#include "tools/camsupd.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "pc/dos/dos.h"

namespace {

// Adds, deletes or renames entries of a text file in which a header line begins an entry and the
// indented lines after it are its body. camsupd_main reads the switches into camsupd_opts, checks
// the files and runs one action, which copies the CAM file line by line into a work file with the
// change made on the way. Only when the action succeeded does the work file replace the CAM file;
// otherwise it is removed. The actions share cams_files for closing, put_line for writing and
// cams_name_matches for choosing headers.
constexpr size_t k_header_max = 149;  // a header line /R accepts
constexpr size_t k_key_max = 6;
constexpr size_t k_title_max = 49;
constexpr size_t k_path_max = 80;

// Exactly two characters, so /ADD is no switch. starts_as_switch is wider and rejects such a word
// as an argument too.
bool is_switch(const char* s)
{
    return (s[0] == '/' || s[0] == '-') && s[1] != '\0' && s[2] == '\0';
}
bool starts_as_switch(const char* s) { return s[0] == '/' || s[0] == '-'; }

std::string upper(std::string s)
{
    // toupper is defined only for unsigned char values and EOF, so characters above 127 must be
    // cast first.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Cuts the path before looking for the dot, so a dot in a directory name does no harm:
// C:\BIN.1\CAMSUPD.EXE gives CAMSUPD.
std::string program_name(const char* argv0)
{
    std::string p = argv0 ? argv0 : "CAMSUPD";
    if (size_t s = p.rfind('\\'); s != std::string::npos)
        p = p.substr(s + 1);
    if (size_t d = p.find('.'); d != std::string::npos)
        p.resize(d);
    return p;
}

// Looks only at the attributes and opens nothing. A file whose attributes cannot be read counts as
// not writable.
bool writable_file(const std::string& path)
{
    uint8_t attr = 0;
    return dos_get_attr(path.c_str(), &attr) == 0 && !(attr & (DOS_ATTR_READONLY | DOS_ATTR_DIRECTORY));
}

// The files of one action; closed at the end whatever happened.
struct cams_files {
    FILE* cam = nullptr;
    FILE* work = nullptr;
    FILE* batch = nullptr;
    // Runs when an action returns, so the CAM file is closed before camsupd_main replaces it.
    ~cams_files()
    {
        for (FILE* f : {cam, work, batch})
            if (f)
                std::fclose(f);
    }
    // Closes the work file; false when a write or the close failed.
    bool close_work()
    {
        // Buffered text may fail to reach the disk only now, so a full disk can first show here.
        // The file is closed even after a failed flush, and work is cleared so that the destructor
        // does not close it twice.
        bool ok = std::fflush(work) == 0 && !std::ferror(work);
        ok = std::fclose(work) == 0 && ok;
        work = nullptr;
        return ok;
    }
};

// Opens the CAM file and the work file of an action ("add", "delete",
// "rename"); false after the action's message.
bool open_cam_and_work(const char* prog, const char* action, const camsupd_opts& o, const std::string& work,
                       cams_files* f, const char* batch = nullptr)
{
    f->cam = dos_fopen(o.path.c_str(), "rb");
    // The work file is created only once the CAM file is open, so testing work below covers both.
    f->work = f->cam ? dos_fopen(work.c_str(), "wb") : nullptr;
    if (f->work && batch)
        f->batch = dos_fopen(batch, "rb");
    if (!f->work || (batch && !f->batch)) {
        dos_printf("%s:  Could not open %s files\n", prog, action);
        return false;
    }
    return true;
}

// Lines arrive without their line end, and each one is written with CR LF.
bool put_line(FILE* f, const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fputs("\r\n", f) >= 0;
}

bool write_failed(const char* prog, const std::string& work)
{
    dos_printf("%s:  Error writing to %s\n", prog, work.c_str());
    return false;
}

}  // namespace

void camsupd_usage(const char* p)
{
    dos_printf("%s v. 8.23 - Velmar VARNCAMS.TXT update utility\n", p);
    dos_printf("Usage:  %s <option> [/P <path>]\n\n", p);
    dos_print("            /D <name>              - delete entry\n");
    dos_print("            /A <name> <file>       - add entry\n");
    dos_print("            /R <old> <new> [file]  - rename entry\n");
    dos_print("            /I                     - case insensitive searches\n");
    dos_print("            /P <path>              - path to VARNCAMS.TXT\n\n");
}

// Returns 0 when an action was given, or 1 after a message. An action switch rebuilds the whole
// options record but carries ignore_case and path over, so /I and /P may stand before or after it.
// With several actions the last one counts.
int camsupd_args(const char* prog, int argc, const char* const* argv, camsupd_opts* o)
{
    auto usage = [&] {
        camsupd_usage(prog);
        return 1;
    };
    auto missing = [&](const char* what) {
        dos_printf("%s:  %s\n", prog, what);
        return 1;
    };
    // The argument after switch i when there is one that is no switch.
    auto arg = [&](int i) -> const char* {
        // A word that starts with / or - is never taken as an argument, so an entry name cannot
        // begin with either.
        return i < argc && !starts_as_switch(argv[i]) ? argv[i] : nullptr;
    };
    for (int i = 1; i < argc; ++i) {
        const char* s = argv[i];
        if (!is_switch(s))
            return usage();
        switch (std::toupper(static_cast<unsigned char>(s[1]))) {
        case 'A': {
            const char* name = arg(i + 1);
            const char* file = name ? arg(i + 2) : nullptr;
            if (!file)
                return missing("Add arguments not specified");
            *o = camsupd_opts{CAMS_ADD, name, "", file, o->ignore_case, o->path};
            i += 2;
            break;
        }
        case 'D': {
            const char* name = arg(i + 1);
            if (!name)
                return missing("Delete arguments not specified");
            *o = camsupd_opts{CAMS_DELETE, name, "", "", o->ignore_case, o->path};
            i += 1;
            break;
        }
        case 'R': {
            const char* old_name = arg(i + 1);
            const char* new_name = old_name ? arg(i + 2) : nullptr;
            if (!new_name)
                return missing("Rename arguments not specified");
            // The file is optional: in "/R old new /P path" the third word is a switch, so file
            // stays null and only two words are passed over.
            const char* file = arg(i + 3);
            *o = camsupd_opts{CAMS_RENAME, old_name, new_name, file ? file : "", o->ignore_case, o->path};
            i += file ? 3 : 2;
            break;
        }
        case 'I':
            o->ignore_case = true;
            break;
        case 'P': {
            const char* path = arg(i + 1);
            if (!path)
                return missing("Path not specified");
            // The longest path accepted has 79 characters.
            if (std::strlen(path) >= k_path_max)
                return missing("Path too long");
            o->path = path;
            i += 1;
            break;
        }
        default:
            return usage();  // "/?" and every other letter
        }
    }
    return o->action == CAMS_NONE ? usage() : 0;
}

// Only the extension changes, so the work file lies in the same directory as the CAM file:
// C:\V\VARNCAMS.TXT gives C:\V\VARNCAMS.TMP. A path without a dot is refused.
bool cams_work_name(const std::string& path, std::string* work)
{
    size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    *work = upper(path.substr(0, dot + 1)) + "TMP";
    return true;
}

// Matches the whole header line, title included, so a key alone finds nothing unless a star covers
// the rest, as in "P1:*". The pattern is cut at its stars: "A*C*E" becomes A, C and E, and "ABCDE"
// matches with C found at index 2 and E at the end.
bool cams_name_matches(const std::string& pattern_in, const std::string& line_in, bool ignore_case)
{
    std::string pattern = ignore_case ? upper(pattern_in) : pattern_in;
    std::string line = ignore_case ? upper(line_in) : line_in;
    std::vector<std::string> pieces;
    size_t p = 0;
    for (size_t star; (star = pattern.find('*', p)) != std::string::npos; p = star + 1)
        pieces.push_back(pattern.substr(p, star - p));
    pieces.push_back(pattern.substr(p));
    // Without a star there is one piece, and the line has to equal it.
    if (pieces.size() == 1)
        return line == pattern;
    // The first piece at the start, the last at the end, the others in order between.
    if (line.compare(0, pieces.front().size(), pieces.front()) != 0)
        return false;
    size_t at = pieces.front().size();
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
        // Taking the earliest place for each middle piece leaves the most room for those after it,
        // so no second try is needed.
        size_t f = line.find(pieces[i], at);
        if (f == std::string::npos)
            return false;
        at = f + pieces[i].size();
    }
    const std::string& last = pieces.back();
    // The length test keeps the last piece from sharing characters with those before it: "AB*BA"
    // does not match "ABA", which has 3 characters where 4 are needed.
    return line.size() >= at + last.size() && line.compare(line.size() - last.size(), last.size(), last) == 0;
}

// Splits at the first colon, so later colons stay in the title. Longer parts are cut without a
// message: "PART1234:Lid" gives the key PART12. Without a colon it returns false and leaves key
// and title untouched.
bool cams_split_spec(const std::string& spec, std::string* key, std::string* title)
{
    size_t colon = spec.find(':');
    if (colon == std::string::npos)
        return false;
    *key = spec.substr(0, std::min(colon, k_key_max));
    *title = spec.substr(colon + 1, k_title_max);
    return true;
}

// The blank in front is what marks a line as body. Without it, a batch line starting at column 1
// would be read as the header of a new entry.
bool cams_copy_body_lines(FILE* in, FILE* out)
{
    std::string line;
    while (dos_read_line(in, &line))
        if (!put_line(out, " " + line))
            return false;
    return true;
}

bool cams_add_entry(const char* prog, const camsupd_opts& o, const std::string& work)
{
    // Tested ahead of opening, so a bad batch path leaves no work file behind.
    if (!dos_exists(o.file.c_str()) || dos_is_dir(o.file.c_str())) {
        dos_printf("%s:  Add batch file path %s is not readable\n", prog, o.file.c_str());
        return false;
    }
    cams_files f;
    if (!open_cam_and_work(prog, "add", o, work, &f, o.file.c_str()))
        return false;
    std::string line;
    while (dos_read_line(f.cam, &line))
        if (!put_line(f.work, line))
            return write_failed(prog, work);
    // The new entry goes after all the others, with the name as typed for its header. No existing
    // entry is looked up, so adding a name twice gives two entries. close_work comes last because
    // it reports late write errors.
    if (!put_line(f.work, o.name) || !cams_copy_body_lines(f.batch, f.work) || !f.close_work())
        return write_failed(prog, work);
    return true;
}

bool cams_delete_entry(const char* prog, const camsupd_opts& o, const std::string& work)
{
    cams_files f;
    if (!open_cam_and_work(prog, "delete", o, work, &f))
        return false;
    bool dropping = false;
    std::string line;
    while (dos_read_line(f.cam, &line)) {
        // Only a header, meaning a line that does not begin with a blank, changes the flag; the
        // body lines share the fate of their header. Every matching entry is dropped, and when
        // none matches the file is copied unchanged.
        if (line.empty() || line[0] != ' ')
            dropping = cams_name_matches(o.name, line, o.ignore_case);
        if (!dropping && !put_line(f.work, line))
            return write_failed(prog, work);
    }
    if (!f.close_work())
        return write_failed(prog, work);
    return true;
}

bool cams_rename_entry(const char* prog, const camsupd_opts& o, const std::string& work)
{
    cams_files f;
    if (!open_cam_and_work(prog, "rename", o, work, &f))
        return false;
    std::string new_key, new_title, k, t;
    // Both names need a colon, and they are checked before the first line is copied.
    for (const std::string* spec : {&o.name, &o.new_name}) {
        if (!cams_split_spec(*spec, &k, &t)) {
            dos_printf("%s:  %s rename specifier formatted incorrectly\n", prog, spec->c_str());
            return false;
        }
    }
    cams_split_spec(o.new_name, &new_key, &new_title);
    bool replaced = false;  // the current entry's command lines are being replaced
    std::string line;
    for (int number = 1; dos_read_line(f.cam, &line); ++number) {
        // An indented line belongs to the last header. It is copied unless that entry has just
        // been given a new body from the file.
        if (!line.empty() && std::isspace(static_cast<unsigned char>(line[0]))) {
            if (!replaced && !put_line(f.work, line))
                return write_failed(prog, work);
            continue;
        }
        if (line.size() > k_header_max) {
            dos_printf("%s:  line %d too long\n", prog, number);
            return false;
        }
        replaced = false;
        // The old name is compared as a pattern with the whole line, so one rename can change
        // several entries.
        if (!cams_name_matches(o.name, line, o.ignore_case)) {
            if (!put_line(f.work, line))
                return write_failed(prog, work);
            continue;
        }
        std::string key, title;
        if (!cams_split_spec(line, &key, &title)) {
            dos_printf("%s:  %s VARNCAMS.TXT formatted incorrectly\n", prog, line.c_str());
            return false;
        }
        // A star alone keeps that half of the old header: renaming "P1:Old" to "*:New" gives
        // "P1:New".
        std::string header = (new_key == "*" ? key : new_key) + ":" + (new_title == "*" ? title : new_title);
        if (!put_line(f.work, header))
            return write_failed(prog, work);
        if (!o.file.empty()) {
            // Opened afresh for each matching header, so every renamed entry gets the whole file
            // as its body.
            FILE* batch = dos_fopen(o.file.c_str(), "rb");
            if (!batch) {
                dos_printf("%s:  Error opening %s\n", prog, o.file.c_str());
                return false;
            }
            bool ok = cams_copy_body_lines(batch, f.work);
            std::fclose(batch);
            if (!ok)
                return write_failed(prog, work);
            replaced = true;
        }
    }
    if (!f.close_work())
        return write_failed(prog, work);
    return true;
}

int camsupd_main(int argc, const char* const* argv)
{
    std::string prog = program_name(argc > 0 ? argv[0] : nullptr);
    // 1.
    camsupd_opts o;
    if (camsupd_args(prog.c_str(), argc, argv, &o) != 0)
        return 1;
    // 2.
    if (o.action == CAMS_ADD && !dos_exists(o.path.c_str())) {
        // An add may start a new CAM file. It is created empty here because the check that follows
        // refuses a file that does not exist.
        if (FILE* f = dos_fopen(o.path.c_str(), "wb"))
            std::fclose(f);
    }
    // 3.
    if (!writable_file(o.path)) {
        dos_printf("%s:  %s is not readable/writable\n", prog.c_str(), o.path.c_str());
        return 1;
    }
    // 4.
    std::string work;
    if (!cams_work_name(o.path, &work)) {
        dos_printf("%s:  %s is not a valid filename\n", prog.c_str(), o.path.c_str());
        return 1;
    }
    // A work file left from an earlier run is overwritten, so it must not be read-only.
    if (dos_exists(work.c_str()) && !writable_file(work)) {
        dos_printf("%s:  %s is not writable\n", prog.c_str(), work.c_str());
        return 1;
    }
    // 5.
    bool ok = o.action == CAMS_ADD      ? cams_add_entry(prog.c_str(), o, work)
              : o.action == CAMS_DELETE ? cams_delete_entry(prog.c_str(), o, work)
                                        : cams_rename_entry(prog.c_str(), o, work);
    // 6. The work file replaces the CAM file in one step; the CAM file is never deleted first.
    if (ok && dos_replace(work.c_str(), o.path.c_str()) == 0)
        return 0;
    // A failed action has already given its own message; this one is for a replacement that
    // failed.
    if (ok)
        write_failed(prog.c_str(), work);
    // Reached on each failure from the action onward; the CAM file keeps the content it had before
    // the action.
    dos_remove(work.c_str());
    return 1;
}
