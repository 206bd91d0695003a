// setjob.cpp - SETJOB [/S dir] file | /R [/D] [/O dir] | /N [/D] [/O dir] [/S dir].
#include "tools/setjob.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "pc/dos/dos.h"
#include "shared/config/cfgfile.h"
#include "shared/config/le_io.h"
#include "shared/config/varnsetj.h"
#include "shared/msg/reporter.h"

namespace {

// Changes the program named in VARN.JOB, either to a file given on the command line or to the
// newest file that a folder has gained since its list was last remembered. setjob_main parses the
// arguments, scans the folder into a list, and then saves that list to the .MEM file or compares
// it with the one stored there. The comparison walks both lists in step, so both must be in byte
// order of their paths: add_file_record makes that order and the .MEM file keeps it. The job
// itself is changed in the global job_file, between a load and a save.
constexpr size_t k_arg_max = 80;

bool is_switch(const char* s) { return s[0] == '/' || s[0] == '-'; }

}  // namespace

void setjob_usage(const char* p)
{
    dos_printf("%s v. 8.23 - Set current CNC job\n\n", p);
    dos_printf("Usage:  %s [/S dir] file\n", p);
    dos_printf("        %s /R [/D] [/O dir]\n", p);
    dos_printf("        %s /N [/D] [/O dir] [/S dir]\n\n", p);
    dos_print("            file   - file to load as current CNC job\n");
    dos_print("            /R     - remember current file list for later use\n");
    dos_print("            /N     - load the newest newly added file as the job\n\n");
    dos_print("            /D     - recursively descend subdirectories\n");
    dos_print("            /S dir - specify setup file directory\n");
    dos_print("                     (where VARN.JOB is stored)\n");
    dos_print("            /O dir - specify output directory\n");
    dos_print("                     (where G code files are stored)\n");
}

// dst needs 81 bytes, 80 characters and the NUL. With add_slash "c:\nc" becomes "C:\NC\", while a
// text of 80 characters has no room left and stays without the backslash.
void copy_upper_path(char* dst, const char* src, bool add_slash)
{
    size_t n = 0;
    for (; src[n] && n < k_arg_max; ++n)
        dst[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(src[n])));
    dst[n] = '\0';
    if (add_slash && n > 0 && dst[n - 1] != '\\' && n < k_arg_max) {
        dst[n] = '\\';
        dst[n + 1] = '\0';
    }
}

// Arguments are taken from left to right, so the later of /R and /N wins. On false *a may already
// be partly filled.
bool setjob_read_args(int argc, const char* const* argv, setjob_args* a)
{
    bool have_file = false;
    for (int i = 1; i < argc; ++i) {
        const char* s = argv[i];
        if (!is_switch(s)) {
            if (have_file || std::strlen(s) > k_arg_max)
                return false;
            copy_upper_path(a->file, s, false);
            have_file = true;
            continue;
        }
        switch (std::toupper(static_cast<unsigned char>(s[1]))) {
        case '?':
            return false;
        case 'R':
            a->action = SETJOB_REMEMBER;
            break;
        case 'N':
            a->action = SETJOB_NEWEST;
            break;
        case 'D':
            a->recurse = true;
            break;
        case 'O':
        case 'S': {
            // The next argument is taken as the folder even when it starts with '/'. The length is
            // tested here because copy_upper_path would cut a longer one without a word.
            if (i + 1 >= argc || std::strlen(argv[i + 1]) > k_arg_max)
                return false;
            char* dst = std::toupper(static_cast<unsigned char>(s[1])) == 'O' ? a->file_dir : a->setup_dir;
            copy_upper_path(dst, argv[++i], true);
            break;
        }
        default:
            break;  // other letters are ignored
        }
    }
    // A file is an action of its own, so it cannot stand beside /R or /N. With none of the three
    // the action is still SETJOB_NONE and the caller prints the usage.
    if (have_file) {
        if (a->action != SETJOB_NONE)
            return false;
        a->action = SETJOB_FILE;
    }
    return a->action != SETJOB_NONE;
}

// ---- the file list ----

void add_file_record(setjob_list* list, const setjob_file_record& r)
{
    auto at = std::find_if(list->begin(), list->end(), [&](const setjob_file_record& o) {
        return std::strcmp(o.path, r.path) >= 0;
    });
    list->insert(at, r);
}

// Makes two passes over the folder, first its files and then its sub-folders. The recursive calls
// insert into the same list, so the whole tree ends up in one path order. dir must end in '\'
// because names are appended to it directly.
void scan_dir_files(const char* prog, const std::string& dir, bool recurse, setjob_list* list)
{
    dos_find f;
    std::string pattern = dir + "*.*";
    for (int rc = dos_findfirst(pattern.c_str(), 0, &f); rc == 0; rc = dos_findnext(&f)) {
        std::string path = dir + f.name;
        // The record holds 79 characters and the NUL. A longer path is reported and left out, and
        // the scan goes on.
        if (path.size() >= sizeof(setjob_file_record::path)) {
            dos_printf("%s: path too long: %s\n", prog, path.c_str());
            continue;
        }
        setjob_file_record r;
        std::snprintf(r.path, sizeof r.path, "%s", path.c_str());
        r.time = f.wr_time;
        r.date = f.wr_date;
        r.size = f.size;
        add_file_record(list, r);
    }
    if (!recurse)
        return;
    dos_find d;
    for (int rc = dos_findfirst(pattern.c_str(), DOS_ATTR_DIRECTORY, &d); rc == 0; rc = dos_findnext(&d)) {
        // A DOS search with the directory attribute returns plain files too, hence the test of the
        // bit. The test for a dot drops "." and "..", which would make the recursion run without
        // end.
        if (!(d.attrib & DOS_ATTR_DIRECTORY) || d.name[0] == '.')
            continue;
        scan_dir_files(prog, dir + d.name + "\\", true, list);
    }
}

// The path field is filled to 80 bytes: a path of 20 characters gives 20, the NUL and 59 blanks.
// Time, date, size and link add 2 + 2 + 4 + 4, which makes the 92 of SETJOB_RECORD_SIZE.
std::string setjob_record_bytes(const setjob_file_record& r)
{
    le_writer w;
    size_t n = strnlen(r.path, sizeof r.path - 1);
    w.bytes(r.path, n);
    w.u8(0);
    w.data().append(sizeof r.path - n - 1, ' ');
    w.u16(r.time);
    w.u16(r.date);
    w.i32(r.size);
    w.u32(0);  // the link of the list in memory means nothing in the file
    return w.data();
}

setjob_file_record setjob_record_from(const char* bytes)
{
    setjob_file_record r;
    le_reader in(bytes, SETJOB_RECORD_SIZE);
    in.text(r.path, sizeof r.path, sizeof r.path);
    r.time = in.u16();
    r.date = in.u16();
    r.size = in.i32();
    in.u32();
    r.link = 0;
    return r;
}

bool load_file_list(const char* prog, const char* mem_path, setjob_list* list)
{
    list->clear();
    std::string bytes;
    if (cfg_read_file(mem_path, &bytes) != CFG_OK) {
        dos_printf("%s: could not open %s\n", prog, mem_path);
        return false;
    }
    // An incomplete record at the end is dropped: 200 bytes give two records and leave 16 unread.
    // The order is taken from the file as it stands, without sorting.
    for (size_t at = 0; at + SETJOB_RECORD_SIZE <= bytes.size(); at += SETJOB_RECORD_SIZE)
        list->push_back(setjob_record_from(bytes.data() + at));
    return true;
}

bool save_file_list(const char* prog, const char* mem_path, const setjob_list& list)
{
    dos_save s;
    FILE* f = dos_save_open(&s, mem_path);
    if (!f) {
        dos_printf("%s: could not open archive file %s\n", prog, mem_path);
        return false;
    }
    for (const setjob_file_record& r : list) {
        std::string b = setjob_record_bytes(r);
        // A short write gives up the whole save through dos_save_abort, so a partial list is not
        // committed.
        if (std::fwrite(b.data(), 1, b.size(), f) != b.size()) {
            dos_save_abort(&s);
            dos_printf("%s: error writing to archive file\n", prog);
            return false;
        }
    }
    if (dos_save_commit(&s) != 0) {
        dos_printf("%s: error writing to archive file\n", prog);
        return false;
    }
    return true;
}

// DOS packs year, month and day, and hour, minute and second, from the high bits down, so
// comparing the words as numbers compares the times. Equal stamps are not newer.
bool file_is_newer(const setjob_file_record& a, const setjob_file_record& b)
{
    return a.date > b.date || (a.date == b.date && a.time > b.time);
}

// j moves forward through remembered as the paths of current grow, so one walk serves both lists.
// A file counts as fresh when its path is not remembered or its stamp is later than the remembered
// one; an older stamp does not count.
int pick_newest_new_file(const setjob_list& current, const setjob_list& remembered)
{
    int best = -1;
    size_t j = 0;
    for (size_t i = 0; i < current.size(); ++i) {
        const setjob_file_record& c = current[i];
        while (j < remembered.size() && std::strcmp(remembered[j].path, c.path) < 0)
            ++j;
        bool known = j < remembered.size() && std::strcmp(remembered[j].path, c.path) == 0;
        bool fresh = !known || file_is_newer(c, remembered[j]);
        if (!fresh || c.size <= 0)
            continue;
        // Of fresh files with equal stamps the first in path order stays the choice.
        if (best < 0 || file_is_newer(c, current[static_cast<size_t>(best)]))
            best = static_cast<int>(i);
    }
    return best;
}

// ---- the program ----

namespace {

// True when VARN.JOB was read and written with the new program.
bool set_job(const char* setup_dir, const char* file)
{
    companion_reporter rep;
    scoped_reporter use(&rep);
    cfg_policy_set(cfg_policy_companion());
    // Starts as a failure, so the job is changed only after the load has reported CFG_OK.
    int st = CFG_FAIL_OPEN;
    load_job_file(setup_dir, &st);
    if (st != CFG_OK)
        return false;
    std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", file);
    job_file.part_count = 0;
    save_job_file(setup_dir, &st);
    return st == CFG_OK;
}

// The file named on the command line as VARN runs it: its full DOS path
// from the current folder, which must be an existing file that fits the
// job's program path.  False (with a message) otherwise.
bool resolve_job_file(const char* prog, const char* file, std::string* full)
{
    // A path as long as the field is refused as well, since the NUL would not fit and snprintf
    // would cut the name.
    if (!dos_full_path(file, full) || full->size() >= sizeof job_file.program_path) {
        dos_printf("%s: invalid file name %s\n", prog, file);
        return false;
    }
    if (!dos_exists(full->c_str()) || dos_is_dir(full->c_str())) {
        dos_printf("%s: could not find %s\n", prog, full->c_str());
        return false;
    }
    return true;
}

}  // namespace

int setjob_main(int argc, const char* const* argv)
{
    // From C:\VARN\SETJOB.EXE come home C:\VARN\, prog SETJOB and mem_path C:\VARN\SETJOB.MEM.
    // Renaming the program therefore changes which .MEM file it uses.
    std::string self = argc > 0 && argv[0] ? argv[0] : "C:\\VARN\\SETJOB.EXE";
    size_t slash = self.rfind('\\');
    std::string home = slash == std::string::npos ? "" : self.substr(0, slash + 1);
    std::string prog = self.substr(home.size());
    if (size_t dot = prog.find('.'); dot != std::string::npos)
        prog.resize(dot);
    std::string mem_path = home + prog + ".MEM";

    setjob_args a;
    if (!setjob_read_args(argc, argv, &a)) {
        setjob_usage(prog.c_str());
        return 1;
    }
    std::string setup = a.setup_dir[0] ? a.setup_dir : home;

    if (a.action == SETJOB_FILE) {
        std::string full;
        if (!resolve_job_file(prog.c_str(), a.file, &full))
            return 1;
        return set_job(setup.c_str(), full.c_str()) ? 0 : 1;
    }
    setjob_list current;
    scan_dir_files(prog.c_str(), a.file_dir, a.recurse, &current);
    if (a.action == SETJOB_REMEMBER)
        return save_file_list(prog.c_str(), mem_path.c_str(), current) ? 0 : 1;

    setjob_list remembered;
    // The result is ignored on purpose of the flow below: without a .MEM file the list is empty
    // and each non-empty file scanned counts as new.
    load_file_list(prog.c_str(), mem_path.c_str(), &remembered);
    int pick = pick_newest_new_file(current, remembered);
    // With nothing new the job is left alone and the exit code is still 0.
    if (pick >= 0 && !set_job(setup.c_str(), current[static_cast<size_t>(pick)].path))
        return 1;
    return 0;
}
