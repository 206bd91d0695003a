// command.cpp - the command interpreter's stand-in (see command.h).
#include "pc/dos/command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/dos/dos.h"

namespace {

// The system's programs by their DOS names; on Linux each is the lower-case name.
const char* const k_programs[] = {
    "VARN",    "VARNCONV", "VARNEDIT", "NCEDIT",  "SETJOB",    "CAMSUPD", "DISKROOM",
    "PLCRUN",  "QPLCBLD",  "PLCBUILD", "PLCSAVE", "PLCRECOMP",
};

// The folder of the system's programs, the PATH's only folder.
const char* const k_system_folder = "C:\\VARN";

const char* const k_bad_command = "Bad command or file name\n";

// Null means dos_run_program; run_text picks between the two at each start.
dos_program_runner_fn g_runner = nullptr;
// Empty means not set, and dos_program_folder then works the folder out itself.
std::string g_program_folder;

// Changes a to z only, whatever the locale; other bytes pass through as they are.
std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// from may equal the length, which gives an empty string, but must not exceed it, since substr
// would throw.
std::string skip_blanks(const std::string& s, size_t from = 0)
{
    while (from < s.size() && blank(s[from]))
        ++from;
    return s.substr(from);
}

// The first word of text and what follows it (its leading blanks removed).
std::string first_word(const std::string& text, std::string* rest)
{
    // The text must not begin with a blank, or the word comes back empty; callers strip it with
    // skip_blanks first.
    size_t i = 0;
    while (i < text.size() && !blank(text[i]))
        ++i;
    *rest = skip_blanks(text, i);
    return text.substr(0, i);
}

std::vector<std::string> split_words(const std::string& text)
{
    std::vector<std::string> words;
    std::string rest = skip_blanks(text);
    while (!rest.empty()) {
        // A second string is needed because first_word writes its remainder before it cuts out the
        // word; with rest passed as both, the word would be cut from the wrong text.
        std::string next;
        words.push_back(first_word(rest, &next));
        rest = next;
    }
    return words;
}

// The last component of a DOS name without its extension, and the extension.
std::string base_name(const std::string& dos_name, std::string* ext)
{
    // The dot is looked for only after the last separator, so a dot in a folder name is not taken
    // for an extension: "c:\varn\varnedit.exe" gives VARNEDIT and EXE.
    size_t slash = dos_name.find_last_of("\\/:");
    std::string last = slash == std::string::npos ? dos_name : dos_name.substr(slash + 1);
    size_t dot = last.rfind('.');
    *ext = dot == std::string::npos ? "" : upper(last.substr(dot + 1));
    return upper(dot == std::string::npos ? last : last.substr(0, dot));
}

// The DOS path of the batch file a name means, or empty.
std::string batch_file(const std::string& dos_name)
{
    std::string ext;
    base_name(dos_name, &ext);
    // A name typed with .BAT is taken as it stands, one with another extension is never a batch
    // file, and one without gets .BAT added. A folder of that name does not count.
    if (ext == "BAT")
        return dos_exists(dos_name.c_str()) && !dos_is_dir(dos_name.c_str()) ? dos_name : "";
    if (!ext.empty())
        return "";
    std::string with = dos_name + ".BAT";
    return dos_exists(with.c_str()) && !dos_is_dir(with.c_str()) ? with : "";
}

bool exists_pattern(const std::string& name)
{
    if (name.find_first_of("*?") == std::string::npos)
        return dos_exists(name.c_str());
    // A pattern needs a directory search; the directory attribute lets folders match as well as
    // files.
    dos_find f;
    return dos_findfirst(name.c_str(), DOS_ATTR_DIRECTORY, &f) == 0;
}

// %0 to %9 from the batch file's arguments, %% as one %.
std::string substitute(const std::string& line, const std::vector<std::string>& args)
{
    // args[0] is the batch file's name as typed. With args {GO, X.SRC}, "COPY %1 A:" becomes "COPY
    // X.SRC A:". A number past the list gives nothing, %12 is %1 followed by a 2, and a % before
    // anything else stays.
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '%' && i + 1 < line.size()) {
            char n = line[i + 1];
            if (n >= '0' && n <= '9') {
                size_t k = static_cast<size_t>(n - '0');
                if (k < args.size())
                    out += args[k];
                ++i;
                continue;
            }
            if (n == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += line[i];
    }
    return out;
}

// A batch file to take over, set by a line that names one.
struct chain {
    // file is the DOS path to read next; args holds the name as typed first, then its arguments,
    // ready for substitute.
    std::string file;
    std::vector<std::string> args;
    bool wanted = false;
};

int run_text(const std::string& text, chain* in_batch);

// Runs the lines in order and returns the last one's code, 0 for an empty file. A line that names
// another batch file hands over for good: the remaining lines are dropped, and the loop goes round
// with the new file instead of nesting, so batch files that name each other do not deepen the
// stack.
int run_batch(std::string file, std::vector<std::string> args)
{
    int result = 0;
    for (;;) {
        std::vector<std::string> lines;
        // The whole file is read before its first line runs, so a line that changes or deletes the
        // batch file does not disturb this pass.
        if (!dos_read_text_file(file.c_str(), &lines)) {
            dos_print(k_bad_command);
            return 1;
        }
        chain next;
        for (const std::string& line : lines) {
            result = run_text(substitute(line, args), &next);
            if (next.wanted)
                break;
        }
        if (!next.wanted)
            return result;
        file = next.file;
        args = next.args;
    }
}

// The current folder of the current drive ("C:\\VARN").
std::string current_folder()
{
    std::string cwd;
    dos_getcwd(0, &cwd);
    // dos_get_drive counts from 1, so drive 3 gives 'A' + 3 - 1 = 'C'.
    return std::string(1, static_cast<char>('A' + dos_get_drive() - 1)) + ":\\" + cwd;
}

int change_folder(const std::string& arg)
{
    if (arg.empty()) {
        dos_print((current_folder() + "\n").c_str());
        return 0;
    }
    if (!dos_is_dir(arg.c_str()) || dos_chdir(arg.c_str()) != 0) {
        dos_print("Invalid directory\n");
        return 1;
    }
    return 0;
}

// ---- COPY ----

bool has_wildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// The part of a typed path up to its last '\', '/' or drive colon ("c:\plc\" of "c:\plc\*.src").
std::string typed_folder(const std::string& path)
{
    // The separator stays in the result, so a bare file name can be appended directly; "c:x.src"
    // gives "c:", and a plain name gives an empty string.
    size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? "" : path.substr(0, cut + 1);
}

// A destination that names a folder: an existing folder, a path ending in
// '\' or '/', or a drive with its colon ("A:").
bool names_folder(const std::string& dest)
{
    // No destination means the current folder.
    if (dest.empty())
        return true;
    char last = dest.back();
    if (last == '\\' || last == '/' || (dest.size() == 2 && last == ':'))
        return true;
    return dos_is_dir(dest.c_str());
}

// Compares device and inode, so two spellings of one file, or two host links to it, count as the
// same. A target that does not exist yet fails the stat and counts as different.
bool same_host_file(const std::string& a, const std::string& b)
{
    std::string ha, hb;
    struct stat sa, sb;
    if (!dos_host_path(a.c_str(), &ha) || !dos_host_path(b.c_str(), &hb))
        return false;
    if (::stat(ha.c_str(), &sa) != 0 || ::stat(hb.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// copy_files turns each of these into its message; all but COPY_DONE end the command.
enum copy_result { COPY_DONE, COPY_NO_SOURCE, COPY_NO_TARGET, COPY_ONTO_ITSELF };

// Copies one file through a safe save (the target is never left half
// written); the copy keeps the source's modification time, as DOS's does.
copy_result copy_one(const std::string& source, const std::string& target)
{
    // Checked before anything is opened, so a file named as its own target is left untouched.
    if (same_host_file(source, target))
        return COPY_ONTO_ITSELF;
    uint8_t attr = 0;
    // A target whose attributes cannot be read, such as a new file, passes this test; only an
    // existing read-only one is refused.
    if (has_wildcards(target) || (dos_get_attr(target.c_str(), &attr) == 0 && (attr & DOS_ATTR_READONLY)))
        return COPY_NO_TARGET;
    FILE* in = dos_fopen(source.c_str(), "rb");
    if (!in)
        return COPY_NO_SOURCE;
    dos_save save;
    // Once this succeeds, each path below must end the save, with dos_save_abort after a fault or
    // dos_save_commit otherwise.
    FILE* out = dos_save_open(&save, target.c_str());
    if (!out) {
        std::fclose(in);
        return COPY_NO_TARGET;
    }
    char buf[8192];
    bool read_fault = false;
    bool write_fault = false;
    // write_fault is tested first, so nothing more is read after a short write.
    for (size_t n; !write_fault && (n = std::fread(buf, 1, sizeof buf, in)) > 0;)
        write_fault = std::fwrite(buf, 1, n, out) != n;
    // fread returns 0 both at the end and on an error; ferror tells them apart and has to be asked
    // before the file is closed.
    read_fault = std::ferror(in) != 0;
    std::fclose(in);
    if (read_fault || write_fault) {
        dos_save_abort(&save);
        return read_fault ? COPY_NO_SOURCE : COPY_NO_TARGET;
    }
    if (dos_save_commit(&save) != 0)
        return COPY_NO_TARGET;
    // The times are set only after the commit, because writing the target would move its
    // modification time again. A failure here is ignored: the data is already saved and the copy
    // counts as done.
    std::string host_source, host_target;
    struct stat st;
    if (dos_host_path(source.c_str(), &host_source) && dos_host_path(target.c_str(), &host_target) &&
        ::stat(host_source.c_str(), &st) == 0) {
        // utimensat takes the access time first and the modification time second.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, host_target.c_str(), times, 0);
    }
    return COPY_DONE;
}

// COPY source [destination]: the source a file, a folder (its files) or a
// pattern with * and ? (each match copied in turn, its name printed); the
// destination a file, or a folder in which each file keeps its name (the
// current folder when there is none).  Switches /B, /V, /Y and /-Y change
// nothing; combining files (several sources onto one file) is not supported.
int copy_files(const std::string& rest)
{
    std::vector<std::string> words;
    for (const std::string& w : split_words(rest)) {
        // Switches may stand anywhere among the names. split_words yields no empty words, so w[0]
        // exists; a path typed with a leading '/' is read as a switch.
        if (w[0] != '/') {
            words.push_back(w);
            continue;
        }
        std::string sw = upper(w);
        if (sw != "/B" && sw != "/V" && sw != "/Y" && sw != "/-Y") {
            dos_print(("Invalid switch - " + w + "\n").c_str());
            return 1;
        }
    }
    if (words.empty()) {
        dos_print("Required parameter missing\n");
        return 1;
    }
    // A + joins sources into one file (A+B C, A + B C): DOS names hold no +.
    for (const std::string& w : words) {
        if (w.find('+') != std::string::npos) {
            dos_print("Combining files is not supported\n");
            return 1;
        }
    }
    if (words.size() > 2) {
        dos_print(("Too many parameters - " + words[2] + "\n").c_str());
        return 1;
    }
    const std::string& source = words[0];
    const std::string dest = words.size() > 1 ? words[1] : "";

    // 1. The files to copy, by the paths they are printed and opened with.
    std::vector<std::string> files;
    // Also decides whether each name is printed; a single named file is copied without its name
    // shown.
    bool pattern = has_wildcards(source) || dos_is_dir(source.c_str());
    if (pattern) {
        std::string search = source;
        std::string folder = typed_folder(source);
        // A folder stands for all its files: "C:\PLC" gives the folder "C:\PLC\" and the search
        // "C:\PLC\*.*", while "A:" needs no separator and gives "A:*.*".
        if (!has_wildcards(source)) {
            char last = source.back();
            folder = source + (last == '\\' || last == '/' || last == ':' ? "" : "\\");
            search = folder + "*.*";
        }
        dos_find f;
        // The list is completed before the first copy, so files the command itself creates cannot
        // turn up in its own search. The search returns bare names, hence the folder put back in
        // front.
        for (int r = dos_findfirst(search.c_str(), 0, &f); r == 0; r = dos_findnext(&f))
            files.push_back(folder + f.name);
    } else if (dos_exists(source.c_str())) {
        files.push_back(source);
    }
    if (files.empty()) {
        dos_print(("File not found - " + source + "\n").c_str());
        dos_print("        0 file(s) copied\n");
        return 1;
    }

    // 2. Where each goes.
    bool into_folder = names_folder(dest);
    std::string folder = dest;
    // "C:\OUT" becomes "C:\OUT\" so that names can be appended; a drive such as "A:" is left as it
    // is.
    if (into_folder && !folder.empty() && folder.back() != '\\' && folder.back() != '/' && folder.back() != ':')
        folder += "\\";
    // A missing folder is caught once, before any copy starts, and reported with the first file's
    // name.
    if (into_folder && !dest.empty() && !dos_is_dir(folder.c_str())) {
        std::string name = files[0].substr(typed_folder(files[0]).size());
        dos_print(("File creation error - " + folder + name + "\n").c_str());
        return 1;
    }
    // Several files onto one plain name would each replace the one before, so the command stops
    // before copying.
    if (!into_folder && files.size() > 1) {
        dos_print("Combining files is not supported\n");
        return 1;
    }

    // 3. Each copy in turn; an error ends the command.
    int copied = 0;
    for (const std::string& file : files) {
        // With the folder "A:", "C:\PLC\X.SRC" goes to "A:X.SRC".
        std::string target = into_folder ? folder + file.substr(typed_folder(file).size()) : dest;
        if (pattern)
            dos_print((file + "\n").c_str());
        // The continue in the first case goes on with the next file. The other cases return at
        // once, and files already copied stay where they are.
        switch (copy_one(file, target)) {
        case COPY_DONE:
            ++copied;
            continue;
        case COPY_ONTO_ITSELF:
            dos_print("File cannot be copied onto itself\n");
            return 1;
        case COPY_NO_SOURCE:
            dos_print(("Read error - " + file + "\n").c_str());
            return 1;
        case COPY_NO_TARGET:
            dos_print(("File creation error - " + target + "\n").c_str());
            return 1;
        }
    }
    // The width of 9 lines the count up with the fixed "        0" of the not-found message.
    dos_printf("%9d file(s) copied\n", copied);
    return 0;
}

// Tries the built-in commands first, then the tools, the system programs and last a batch file, so
// a batch file called COPY.BAT does not take over a plain COPY. in_batch is null for a line from
// dos_command and points to the running batch file's chain otherwise; IF passes it on.
int run_text(const std::string& raw, chain* in_batch)
{
    std::string text = skip_blanks(raw);
    // Drops leading @ signs, even several with blanks between them; lines are not echoed, so the
    // sign has no effect.
    while (!text.empty() && text[0] == '@')
        text = skip_blanks(text, 1);
    if (text.empty())
        return 0;
    std::string rest;
    std::string word = first_word(text, &rest);
    std::string key = upper(word);
    // CD\ and CD.. without a blank.
    for (const char* cd : {"CHDIR", "CD"}) {
        size_t n = std::strlen(cd);
        // "CD..\SRC" is one word; it is split into the key CD and the argument "..\SRC", and the
        // CD branch below then handles it.
        if (key.size() > n && key.compare(0, n, cd) == 0 && (key[n] == '\\' || key[n] == '.')) {
            rest = skip_blanks(word.substr(n) + " " + rest);
            key = cd;
            break;
        }
    }
    // Must come before the redirection test, so that a remark may contain <, > or |.
    if (key == "REM")
        return 0;
    // Refused as a whole, because otherwise the sign and the file name would reach the command as
    // plain arguments. This covers ECHO text too.
    if (text.find_first_of("<>|") != std::string::npos) {
        std::string msg = "Redirection is not supported: " + text + "\n";
        dos_print(msg.c_str());
        return 1;
    }
    if (key == "ECHO" || key == "ECHO.") {
        std::string u = upper(rest);
        // ON and OFF are accepted but not stored, which is why a bare ECHO gives one fixed answer.
        // "ECHO." alone prints an empty line.
        if (key == "ECHO" && (u == "ON" || u == "OFF"))
            return 0;
        if (key == "ECHO" && rest.empty()) {
            dos_print("ECHO is off\n");
            return 0;
        }
        dos_print((rest + "\n").c_str());
        return 0;
    }
    if (key == "COPY")
        return copy_files(rest);
    if (key == "CD" || key == "CHDIR") {
        std::string tail;
        return change_folder(first_word(rest, &tail));
    }
    // Only a letter and a colon with nothing after them change the drive; C: gives 'C' - 'A' + 1 =
    // 3.
    if (key.size() == 2 && key[1] == ':' && key[0] >= 'A' && key[0] <= 'Z' && rest.empty()) {
        if (dos_set_drive(key[0] - 'A' + 1) != 0) {
            dos_print("Invalid drive\n");
            return 1;
        }
        return 0;
    }
    if (key == "IF") {
        std::string tail;
        std::string w = upper(first_word(rest, &tail));
        bool negate = false;
        // NOT uses up one word, so the next one is fetched again and tail then starts at the file
        // name, just as without NOT.
        if (w == "NOT") {
            negate = true;
            rest = tail;
            w = upper(first_word(rest, &tail));
        }
        if (w != "EXIST") {
            dos_print("Syntax error\n");
            return 1;
        }
        std::string command;
        std::string name = first_word(tail, &command);
        if (name.empty() || command.empty()) {
            dos_print("Syntax error\n");
            return 1;
        }
        // Runs the command when the file exists without NOT, or is missing with it. The command
        // may be another IF, and a batch file it names still takes over from the running one.
        if (exists_pattern(name) != negate)
            return run_text(command, in_batch);
        return 0;
    }
    std::vector<std::string> args = split_words(rest);
    {
        std::string ext;
        const std::string base = base_name(word, &ext);
        // The tools are matched by base name alone, so a folder in front or an .EXE or .COM ending
        // makes no difference; any other extension skips them.
        if (ext.empty() || ext == "EXE" || ext == "COM") {
            if (base == "FORMAT")
                return dos_tool_format(args);
            if (base == "ZPACK")
                return dos_tool_zpack(args);
            if (base == "ZUNPACK")
                return dos_tool_zunpack(args);
        }
    }
    std::string program = dos_system_program(word);
    if (!program.empty()) {
        // The program runs as a host process and needs the host's form of the current DOS folder;
        // the machine's root serves when that cannot be resolved.
        std::string host_cwd;
        if (!dos_host_path(current_folder().c_str(), &host_cwd))
            host_cwd = dos_root();
        int code = (g_runner ? g_runner : dos_run_program)(program, args, host_cwd);
        // A negative code means the program could not be started or waited for, and the caller
        // sees 1.
        return code < 0 ? 1 : code;
    }
    std::string bat = batch_file(word);
    if (!bat.empty()) {
        std::vector<std::string> bat_args;
        // The name as typed goes in first, so that it becomes %0 and the first argument %1.
        bat_args.push_back(word);
        bat_args.insert(bat_args.end(), args.begin(), args.end());
        // Inside a batch file the new one is only noted here; run_batch sees wanted and switches
        // to it. From dos_command there is no such loop, so it is run directly.
        if (in_batch) {
            in_batch->file = bat;
            in_batch->args = bat_args;
            in_batch->wanted = true;
            return 0;
        }
        return run_batch(bat, bat_args);
    }
    dos_print(k_bad_command);
    return 1;
}

}  // namespace

int dos_command(const char* line)
{
    // The line is logged before it runs, so it is on record even if the command never returns.
    // Lines inside batch files go straight to run_text and are not logged.
    if (const char* log = std::getenv("VARN_CMDLOG"); log && *log)
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n", line ? line : "");
            std::fclose(f);
        }
    return run_text(line ? line : "", nullptr);
}

void dos_set_program_runner(dos_program_runner_fn fn) { g_runner = fn; }

// The first that applies wins: the folder set by dos_set_program_folder, a non-empty VARN_BIN, the
// folder of the running executable, and last the current folder.
std::string dos_program_folder()
{
    if (!g_program_folder.empty())
        return g_program_folder;
    if (const char* env = std::getenv("VARN_BIN"); env && *env)
        return env;
    char buf[4096];
    // readlink does not end the text with a zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string self(buf, static_cast<size_t>(n));
    size_t slash = self.rfind('/');
    return slash == std::string::npos ? "." : self.substr(0, slash);
}

void dos_set_program_folder(const std::string& host_folder) { g_program_folder = host_folder; }

// Gives the host path of a system program, or an empty string, after which run_text goes on to
// look for a batch file. The folder in the DOS name plays no part in the match.
std::string dos_system_program(const std::string& dos_name)
{
    std::string ext;
    std::string base = base_name(dos_name, &ext);
    if (!ext.empty() && ext != "EXE" && ext != "COM")
        return "";
    for (const char* p : k_programs) {
        if (base != p)
            continue;
        std::string host = dos_program_folder() + "/";
        // This arithmetic holds for A to Z only, so the entries of k_programs must be capital
        // letters: 'V' (86) - 65 + 97 = 118, 'v'.
        for (const char* c = p; *c; ++c)
            host += static_cast<char>(*c - 'A' + 'a');
        struct stat st;
        // A known name still counts as absent unless a regular file that may be executed stands
        // there.
        if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(host.c_str(), X_OK) != 0)
            return "";
        return host;
    }
    return "";
}

// Returns the child's process id without waiting, or -1 when the fork fails. The caller has to
// pass the id to dos_wait_program, or the ended child remains as a zombie.
int dos_spawn_program(const std::string& host_program, const std::vector<std::string>& args,
                      const std::string& host_cwd)
{
    // Text still in the buffers goes out first, so it appears ahead of what the new program
    // prints.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = ::fork();
    // The parent leaves here; everything below runs in the child alone.
    if (pid != 0)
        return pid < 0 ? -1 : static_cast<int>(pid);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    // The child ends with _exit so that the parent's exit handlers do not run a second time in it.
    // The parent sees a failed folder change or a failed exec as exit code 127.
    if (::chdir(host_cwd.c_str()) != 0)
        ::_exit(127);
    ::setenv("VARN_ROOT", dos_root().c_str(), 1);
    std::string name = host_program.substr(host_program.rfind('/') + 1);
    // execv wants writable char pointers, so they point into this copy, which must not change
    // after they are taken.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    argv.push_back(name.data());
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(host_program.c_str(), argv.data());
    ::_exit(127);
}

// Returns the exit code, 128 plus the signal number for a killed program, or -1 on failure. Signal
// 9 gives 137; signal_no, when given, tells that apart from a program that exited with 137 itself.
int dos_wait_program(int pid, int* signal_no)
{
    if (signal_no)
        *signal_no = 0;
    // Passes on a failed start, and keeps 0 and negative numbers from waitpid, which would wait
    // for other children.
    if (pid <= 0)
        return -1;
    int status = 0;
    // A signal arriving in this process interrupts the wait without ending the child, so the wait
    // is taken up again.
    while (::waitpid(static_cast<pid_t>(pid), &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        if (signal_no)
            *signal_no = WTERMSIG(status);
        return 128 + WTERMSIG(status);
    }
    return -1;
}

int dos_run_program(const std::string& host_program, const std::vector<std::string>& args,
                    const std::string& host_cwd)
{
    return dos_wait_program(dos_spawn_program(host_program, args, host_cwd), nullptr);
}

std::vector<std::string> dos_path_folders() { return {k_system_folder}; }

// Tries the name as given first, then each PATH folder. A name that holds a folder or drive is not
// looked for along the PATH.
bool dos_search_path(const std::string& name, std::string* full)
{
    auto real_file = [](const std::string& path) { return dos_exists(path.c_str()) && !dos_is_dir(path.c_str()); };
    if (real_file(name))
        return dos_full_path(name.c_str(), full);
    if (name.find_first_of("\\/:") != std::string::npos)
        return false;
    std::string ext;
    const std::string base = base_name(name, &ext);
    // A system program counts as present in the system folder even when no such file is there,
    // provided the name carries .EXE or .COM. Only the name is compared; the host's program file
    // is not checked.
    bool system_program = false;
    if (ext == "EXE" || ext == "COM")
        for (const char* p : k_programs)
            system_program = system_program || base == p || (base == "VARNM" && std::strcmp(p, "VARN") == 0);
    for (const std::string& folder : dos_path_folders()) {
        const std::string path = folder + "\\" + name;
        if (real_file(path) || (system_program && folder == k_system_folder))
            return dos_full_path(path.c_str(), full);
    }
    return false;
}

// VARN_BIN is read at each call and not stored, so it still applies after a reset.
void dos_command_reset()
{
    g_runner = nullptr;
    g_program_folder.clear();
}
