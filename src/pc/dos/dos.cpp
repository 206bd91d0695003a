// dos.cpp - DOS paths, files and directory searches on the machine root.
#include "pc/dos/dos.h"

#include "pc/bios/machine.h"
#include "pc/dos/command.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Gives programs a DOS view of a host directory tree, with drives, current folders, 8.3 names,
// attributes, text mode and directory searches. A path first goes through dos_full_path, which
// works on text alone, then through resolve, which matches each component against the host folder,
// and only the host path reaches the system calls. Streams opened for writing or in text mode pass
// through the cookie functions, where line ends are converted and simulated faults strike. Almost
// everything shares the one state g, set up on first use by dos_root; dos_set_root replaces it
// whole, so settings made earlier are lost. The hooks for console and interpreter live outside it
// and survive.
struct dos_state {
    std::string root;                 // absolute host folder, no trailing '/'
    int drive = 3;                    // current drive, 1 = A
    std::map<int, std::string> cwd;   // per drive, "VARN\NCFILES"
    std::map<int, std::string> subst; // drives standing for host folders outside the root
    std::vector<std::string> fault_names;
    bool disk_full = false;
    bool last_write_full = false;  // the last failed write, flush or close lacked space
    bool fault_fpe = false;
    bool break_check = true;
    std::map<int, int64_t> free_bytes;  // free space set from outside, by drive
    bool initialised = false;
};

dos_state g;

// Works on ASCII letters alone and ignores the host's locale, so bytes of a multi-byte host name
// are left as they are.
char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper(std::string s)
{
    for (char& c : s)
        c = up(c);
    return s;
}

bool name_char_ok(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    // The test for 0 is needed because strchr also finds the terminating NUL of the list.
    return c != 0 && std::strchr("_^$~!#%&-{}()@'`", c) != nullptr;
}

// Does a host name fit 8.3 as it stands (after upper-casing)?
bool fits_83(const std::string& name)
{
    if (name == "." || name == "..")
        return true;
    // The name is cut at the first dot. A second dot then lands in the extension and fails
    // name_char_ok there, so "A.B.C" does not fit and gets an alias instead.
    size_t dot = name.find('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3)
        return false;
    if (dot != std::string::npos && ext.empty())
        return false;
    for (char c : base)
        if (!name_char_ok(c))
            return false;
    for (char c : ext)
        if (!name_char_ok(c))
            return false;
    return true;
}

bool is_all_upper(const std::string& s)
{
    for (char c : s)
        if (c >= 'a' && c <= 'z')
            return false;
    return true;
}

// Blanks and dots vanish, letters become upper case, and each other byte that DOS does not allow
// turns into one underscore, so a character of two UTF-8 bytes gives two.
std::string clean_part(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == ' ' || c == '.')
            continue;
        out += name_char_ok(c) ? up(c) : '_';
    }
    return out;
}

struct dir_entry_host {
    std::string host;   // host name
    std::string dos;    // DOS name (8.3, upper case)
};

// The DOS view of one host folder: every visible entry with its DOS name.
std::vector<dir_entry_host> list_folder(const std::string& host_dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(host_dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..")
                continue;
            names.push_back(n);
        }
        closedir(d);
    }
    // readdir promises no order, and the alias numbers below depend on the order of the names, so
    // sorting makes the same folder content give the same DOS names each time.
    std::sort(names.begin(), names.end());

    std::vector<dir_entry_host> out;
    std::map<std::string, size_t> by_dos;  // DOS name -> index in out
    std::vector<std::string> longs;
    for (const std::string& n : names) {
        if (!fits_83(n)) {
            longs.push_back(n);
            continue;
        }
        std::string dn = upper(n);
        auto it = by_dos.find(dn);
        if (it == by_dos.end()) {
            by_dos[dn] = out.size();
            out.push_back({n, dn});
        } else if (is_all_upper(n)) {
            out[it->second].host = n;  // the upper-case one is the DOS name
        }
    }
    // Real 8.3 names are reserved before the first alias is made, so an alias never takes the name
    // of a file that already fits.
    std::set<std::string> used;
    for (auto& e : out)
        used.insert(e.dos);
    // Aliases NAME~N.EXT, numbered by the sorted long names sharing prefix and extension.
    std::map<std::pair<std::string, std::string>, int> counters;
    // "Long name.text" gives prefix LONGNA and extension TEX, hence LONGNA~1.TEX. Aliases are
    // stored nowhere and are worked out again for each listing, so adding or deleting a long name
    // with the same prefix can renumber the others.
    for (const std::string& n : longs) {
        size_t dot = n.rfind('.');
        std::string base = (dot == std::string::npos || dot == 0) ? n : n.substr(0, dot);
        std::string ext = (dot == std::string::npos || dot == 0) ? "" : n.substr(dot + 1);
        std::string b = clean_part(base);
        std::string x = clean_part(ext).substr(0, 3);
        if (b.empty())
            b = "_";
        std::string prefix = b.substr(0, 6);
        int& k = counters[{prefix, x}];
        std::string alias;
        do {
            ++k;
            std::string num = "~" + std::to_string(k);
            // The number eats into the prefix so that the base stays within 8 characters: ~1
            // leaves room for 6, ~10 for 5, as in LONGN~10.TEX.
            size_t keep = std::min(prefix.size(), 8 - num.size());
            alias = prefix.substr(0, keep) + num + (x.empty() ? "" : "." + x);
        } while (used.count(alias) && k < 999999);
        used.insert(alias);
        out.push_back({n, alias});
    }
    return out;
}

bool host_stat(const std::string& host, struct stat* st) { return ::stat(host.c_str(), st) == 0; }

// Host folder of a drive letter (upper or lower case folder name).
bool drive_folder(int drive, std::string* host)
{
    if (drive < 1 || drive > 26)
        return false;
    // A substituted drive hides a folder of the same letter under the root, and its host folder is
    // not looked at again here.
    auto sub = g.subst.find(drive);
    if (sub != g.subst.end()) {
        *host = sub->second;
        return true;
    }
    char L = static_cast<char>('A' + drive - 1);
    struct stat st;
    for (char c : {L, static_cast<char>(L - 'A' + 'a')}) {
        std::string h = g.root + "/" + c;
        if (host_stat(h, &st) && S_ISDIR(st.st_mode)) {
            *host = h;
            return true;
        }
    }
    *host = g.root + "/" + L;
    return false;
}

// Finds a DOS name in a host folder; the host name or empty.
std::string find_in_folder(const std::string& host_dir, const std::string& dos_name)
{
    struct stat st;
    // Saves the full listing in the common case. It also lets an exact upper-case host name win
    // over one that differs in case.
    if (fits_83(dos_name) && host_stat(host_dir + "/" + dos_name, &st))
        return dos_name;  // the upper-case name itself: it is the DOS name
    for (const auto& e : list_folder(host_dir))
        if (e.dos == dos_name)
            return e.host;
    return {};
}

std::vector<std::string> split_components(const std::string& full)
{
    // full is "C:\A\B"; returns {"A","B"}
    std::vector<std::string> parts;
    // Starting at index 3 skips the drive, colon and first backslash, so the argument must come
    // from dos_full_path. A drive's root gives an empty list.
    std::string cur;
    for (size_t i = 3; i < full.size(); ++i) {
        if (full[i] == '\\') {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur += full[i];
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    return parts;
}

dos_critical_fn g_critical = nullptr;

// A floppy drive without its folder is a drive without a disk: the
// program's critical-error handler (INT 24h) decides, as DOS asks it.
bool floppy_ready_or_failed(int drive)
{
    std::string h;
    // Drives above 2, which is B, are never asked about. The handler receives the drive counted
    // from 0, while the rest of this code counts from 1.
    if (drive > 2 || drive_folder(drive, &h))
        return true;
    // Retry looks for the folder again and asks anew as long as it is missing. The pointer is read
    // in each round, so a handler may remove itself and thereby end the loop with a failure.
    while (g_critical) {
        switch (g_critical(DOS_CRIT_NOT_READY, drive - 1, true)) {
        case DOS_CRIT_RETRY:
            if (drive_folder(drive, &h))
                return true;
            break;
        case DOS_CRIT_ABORT:
            std::exit(0);
        default:
            return false;
        }
    }
    return false;
}

// Every component but the last must exist. A missing last one is still a success, with the
// upper-case DOS name appended, because callers that create files or folders need that path; those
// that need an existing file test it with host_stat.
bool resolve(const char* dos_path, std::string* host, std::string* full_out = nullptr)
{
    std::string full;
    if (!dos_full_path(dos_path, &full))
        return false;
    if (!floppy_ready_or_failed(full[0] - 'A' + 1))
        return false;
    if (full_out)
        *full_out = full;
    std::string h;
    // The result is ignored on purpose of the flow: even without a folder, h is set to the path
    // the drive would have, and missing components are then caught in the loop.
    drive_folder(full[0] - 'A' + 1, &h);
    std::vector<std::string> parts = split_components(full);
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string found = find_in_folder(h, parts[i]);
        if (found.empty()) {
            if (i + 1 < parts.size())
                return false;
            found = parts[i];
        }
        h += "/" + found;
    }
    *host = h;
    return true;
}

// ---- write faults and DOS text mode through cookie streams ----

struct cookie_file {
    FILE* raw;
    bool text;
    bool fail;
    bool eof_seen;  // Ctrl-Z reached
};

ssize_t cookie_read(void* c, char* buf, size_t size)
{
    auto* k = static_cast<cookie_file*>(c);
    // Binary streams pass the bytes through, so a Ctrl-Z in them is plain data and does not end
    // the file.
    if (!k->text)
        return static_cast<ssize_t>(fread(buf, 1, size, k->raw));
    size_t n = 0;
    while (n < size && !k->eof_seen) {
        int ch = fgetc(k->raw);
        if (ch == EOF)
            break;
        if (ch == 0x1A) {
            k->eof_seen = true;
            break;
        }
        if (ch == '\r') {
            // Only CR followed by LF becomes a single LF. After a lone CR the character read ahead
            // is pushed back and the CR is delivered unchanged.
            int nx = fgetc(k->raw);
            if (nx == '\n') {
                buf[n++] = '\n';
                continue;
            }
            if (nx != EOF)
                ungetc(nx, k->raw);
        }
        buf[n++] = static_cast<char>(ch);
    }
    return static_cast<ssize_t>(n);
}

// Keeps what the last failed write, flush or close met: a lack of space
// (ENOSPC, or every write under the disk-full fault) or another fault.
void note_write_failure(int err)
{
    g.last_write_full = err == ENOSPC || g.disk_full;
}

// A cookie write reports an error by returning 0 (never a negative count).
ssize_t cookie_write(void* c, const char* buf, size_t size)
{
    auto* k = static_cast<cookie_file*>(c);
    // The fault is tested before anything reaches the raw file, so a faulted write leaves no bytes
    // from this call behind.
    if (g.disk_full || k->fail) {
        // A file's own write fault is an I/O error, not a full disk.
        errno = g.disk_full ? ENOSPC : EIO;
        note_write_failure(errno);
        return 0;
    }
    auto failed = [] {
        note_write_failure(errno);
        return static_cast<ssize_t>(0);
    };
    // These bytes may still sit in the raw stream's buffer when the call succeeds. A lack of space
    // can therefore show up only in cookie_close, and a writer has to check the result of fclose
    // as well.
    if (!k->text)
        return fwrite(buf, 1, size, k->raw) == size ? static_cast<ssize_t>(size) : failed();
    for (size_t i = 0; i < size; ++i) {
        if (buf[i] == '\n' && fputc('\r', k->raw) == EOF)
            return failed();
        if (fputc(buf[i], k->raw) == EOF)
            return failed();
    }
    // What the stream hands on reaches the file, as a flush asks.
    return fflush(k->raw) == 0 ? static_cast<ssize_t>(size) : failed();
}

int cookie_seek(void* c, off64_t* pos, int whence)
{
    auto* k = static_cast<cookie_file*>(c);
    if (fseeko(k->raw, *pos, whence) != 0)
        return -1;
    // After a seek, text before the Ctrl-Z must be readable again, so the end mark is forgotten
    // and found anew. Positions are raw byte offsets in which a converted line end counts as two.
    k->eof_seen = false;
    *pos = ftello(k->raw);
    return 0;
}

int cookie_close(void* c)
{
    // The cookie owns the raw stream and itself, and both end here. The error is noted before the
    // delete so that errno still belongs to the fclose.
    auto* k = static_cast<cookie_file*>(c);
    int r = fclose(k->raw);
    if (r != 0)
        note_write_failure(errno);
    delete k;
    return r;
}

// A fault strikes once: the matching entry is erased. An entry with a backslash or colon must
// equal the full DOS path, while a bare name such as JOB.DAT matches in any folder. Both sides are
// upper case already.
bool fault_matches(const std::string& full)
{
    size_t slash = full.rfind('\\');
    std::string last = slash == std::string::npos ? full : full.substr(slash + 1);
    for (auto it = g.fault_names.begin(); it != g.fault_names.end(); ++it) {
        bool hit = (it->find('\\') != std::string::npos || it->find(':') != std::string::npos)
                       ? *it == full
                       : *it == last;
        if (hit) {
            g.fault_names.erase(it);
            return true;
        }
    }
    return false;
}

FILE* open_host(const std::string& host, const std::string& full, const char* mode)
{
    std::string m = mode;
    bool binary = m.find('b') != std::string::npos;
    bool writes = m.find('w') != std::string::npos || m.find('a') != std::string::npos ||
                  m.find('+') != std::string::npos;
    // The test for writing comes first, so that opening a file to read it does not use up a fault
    // meant for the next write.
    bool fail = writes && fault_matches(full);
    bool text = !binary;
    std::string raw_mode;
    for (char c : m)
        if (c != 't' && c != 'b')
            raw_mode += c;
    // The host stream is opened as binary in either case, since the cookie functions do the text
    // conversion themselves: "w+t" becomes "w+b".
    raw_mode += 'b';
    FILE* raw = fopen(host.c_str(), raw_mode.c_str());
    if (!raw)
        return nullptr;
    // A file written through the layer has the archive attribute (the owner
    // execute bit clear).
    if (writes) {
        struct stat st;
        if (::fstat(fileno(raw), &st) == 0 && (st.st_mode & S_IXUSR))
            ::fchmod(fileno(raw), (st.st_mode & 07777) & ~static_cast<mode_t>(S_IXUSR));
    }
    // A stream that writes goes through the cookie too, so that a failed
    // write, flush or close is told apart (a full disk or another fault).
    if (!text && !writes)
        return raw;
    auto* k = new cookie_file{raw, text, fail, false};
    cookie_io_functions_t io{cookie_read, cookie_write, cookie_seek, cookie_close};
    FILE* f = fopencookie(k, raw_mode.c_str(), io);
    if (!f) {
        // cookie_close will not run for a stream that was never made, so both the raw file and the
        // cookie have to be released here.
        fclose(raw);
        delete k;
        return nullptr;
    }
    // A text file read and written in place goes to the file unbuffered:
    // the stream's own buffer counts characters, not the CR LF bytes they
    // become, and would misplace a seek between writes.
    if (text && m.find('+') != std::string::npos)
        setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

uint16_t pack_date(const std::tm& t)
{
    // The year has 7 bits counted from 1980, so years outside 1980 to 2107 are pulled to the
    // nearer end while month and day stay. 15 March 2024 gives 44, 3 and 15, packed as 586Fh.
    int y = t.tm_year + 1900 - 1980;
    if (y < 0)
        y = 0;
    if (y > 127)
        y = 127;
    return static_cast<uint16_t>((y << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

uint16_t pack_time(const std::tm& t)
{
    // Seconds are kept in steps of two because only 5 bits remain for them: 13:45:31 gives 13, 45
    // and 15, packed as 6DAFh, and reads back as 13:45:30.
    return static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

uint8_t attr_of(const struct stat& st)
{
    uint8_t a = 0;
    // The owner's execute bit means "not archived" for files. On a folder it is the search
    // permission, so folders never report the archive attribute.
    if (S_ISDIR(st.st_mode))
        a |= DOS_ATTR_DIRECTORY;
    else if (!(st.st_mode & S_IXUSR))
        a |= DOS_ATTR_ARCHIVE;
    if (!(st.st_mode & S_IWUSR))
        a |= DOS_ATTR_READONLY;
    return a;
}

// Splits "NAME.EXT" into the 11-character FCB form; '*' fills with '?'.
void fcb_form(const char* s, char out[11], bool pattern)
{
    std::memset(out, ' ', 11);
    const char* dot = std::strrchr(s, '.');
    if (!pattern && (std::strcmp(s, ".") == 0 || std::strcmp(s, "..") == 0))
        dot = nullptr;
    size_t blen = dot ? static_cast<size_t>(dot - s) : std::strlen(s);
    for (size_t i = 0, j = 0; i < blen && j < 8; ++i) {
        if (pattern && s[i] == '*') {
            while (j < 8)
                out[j++] = '?';
            break;
        }
        out[j++] = up(s[i]);
    }
    if (dot) {
        const char* e = dot + 1;
        for (size_t j = 0; *e && j < 3; ++e) {
            if (pattern && *e == '*') {
                while (j < 3)
                    out[8 + j++] = '?';
                break;
            }
            out[8 + j++] = up(*e);
        }
    }
}

}  // namespace

// ---- root, drives, folders ----

void dos_set_root(const std::string& host_root)
{
    std::string r = host_root;
    // The root is made absolute at once, so a later change of the host's working folder does not
    // move the machine.
    if (!r.empty() && r[0] != '/') {
        char buf[4096];
        if (getcwd(buf, sizeof buf))
            r = std::string(buf) + "/" + r;
    }
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    // Substituted drives, current folders and faults are dropped along with the old root, and the
    // critical-error handler too. Whoever needs them must set them after this call.
    g = dos_state{};
    g_critical = nullptr;
    g.root = r;
    // dos_init relies on this being set here: its next step calls dos_path_of_host, which enters
    // dos_root and would otherwise start the initialisation again.
    g.initialised = true;
    g.drive = 3;
    g.cwd[3] = "VARN";
}

const std::string& dos_root()
{
    if (!g.initialised)
        dos_init();
    return g.root;
}

void dos_init()
{
    const char* env = std::getenv("VARN_ROOT");
    dos_set_root(env && *env ? env : "machine");
    // Current drive and folder from the host working folder when it lies below the root.
    char buf[4096];
    std::string dos_cwd;
    // When the host folder is not below the root, or has no DOS name, drive C and the folder VARN
    // from dos_set_root stay in force.
    if (getcwd(buf, sizeof buf) && dos_path_of_host(buf, &dos_cwd)) {
        int d = dos_cwd[0] - 'A' + 1;
        g.drive = d;
        g.cwd[d] = dos_cwd.size() > 3 ? dos_cwd.substr(3) : "";
    }
    if (const char* f = std::getenv("VARN_FAULT")) {
        std::string s = f;
        size_t p = 0;
        // Items are separated by semicolons, and unknown ones are ignored.
        // "diskfull;write=JOB.DAT;free=A:1000" fills the disk, arms one write fault and sets the
        // free space of drive 1 to 1000 bytes.
        while (p <= s.size()) {
            size_t q = s.find(';', p);
            std::string item = s.substr(p, q == std::string::npos ? std::string::npos : q - p);
            if (item == "diskfull")
                g.disk_full = true;
            else if (item == "fpe")
                g.fault_fpe = true;
            else if (item.rfind("write=", 0) == 0)
                g.fault_names.push_back(upper(item.substr(6)));
            else if (item.rfind("free=", 0) == 0 && item.size() > 7 && item[6] == ':' &&
                     std::isalpha(static_cast<unsigned char>(item[5])))
                g.free_bytes[up(item[5]) - 'A' + 1] = std::strtoll(item.c_str() + 7, nullptr, 10);
            else if (item.rfind("heap=", 0) == 0)
                dpmi_set_largest_free_block(static_cast<uint32_t>(std::strtoul(item.c_str() + 5, nullptr, 10)));
            if (q == std::string::npos)
                break;
            p = q + 1;
        }
    }
}

int dos_subst(int drive, const char* host_folder)
{
    dos_root();
    if (drive < 1 || drive > 26)
        return -1;
    // A null or empty folder ends the substitution, after which the letter means the folder under
    // the root again.
    if (!host_folder || !*host_folder) {
        g.subst.erase(drive);
        return 0;
    }
    std::string h = host_folder;
    struct stat st;
    if (h[0] != '/' || !host_stat(h, &st) || !S_ISDIR(st.st_mode))
        return -1;
    while (h.size() > 1 && h.back() == '/')
        h.pop_back();
    g.subst[drive] = h;
    // The drive's old current folder need not exist in the new host folder, so the drive starts at
    // its root.
    g.cwd[drive] = "";
    return 0;
}

bool dos_path_of_host(const std::string& host_path, std::string* dos_path)
{
    dos_root();
    if (host_path.empty() || host_path[0] != '/')
        return false;
    // The drive whose host folder holds the path: a substituted one first.
    int drive = 0;
    std::string host, rest;
    auto below = [&](const std::string& folder) {
        if (host_path == folder) {
            rest.clear();
            return true;
        }
        // The slash is part of the comparison, so that /m/C2 is not taken to lie below /m/C.
        if (host_path.compare(0, folder.size() + 1, folder + "/") != 0)
            return false;
        rest = host_path.substr(folder.size() + 1);
        return true;
    };
    for (const auto& [d, folder] : g.subst) {
        if (below(folder)) {
            drive = d;
            host = folder;
            break;
        }
    }
    if (drive == 0) {
        if (!below(g.root))
            return false;
        size_t slash = rest.find('/');
        std::string letter = rest.substr(0, slash);
        // Below the root, the first component must be a single letter, the drive. The root folder
        // itself has no DOS path and fails here.
        if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])))
            return false;
        drive = up(letter[0]) - 'A' + 1;
        // The path has to lead back to the same folder. It is refused when the letter is
        // substituted, or when both an upper-case and a lower-case drive folder exist and the path
        // runs through the one drive_folder does not choose.
        if (!drive_folder(drive, &host) || g.subst.count(drive) || host != g.root + "/" + letter)
            return false;
        rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
    }
    std::string out = std::string(1, static_cast<char>('A' + drive - 1)) + ":\\";
    bool first = true;
    size_t p = 0;
    while (p < rest.size()) {
        size_t q = rest.find('/', p);
        std::string comp = rest.substr(p, q == std::string::npos ? std::string::npos : q - p);
        p = q == std::string::npos ? rest.size() : q + 1;
        if (comp.empty())
            continue;
        std::string dn;
        // The name comes from the same listing that resolve uses, so aliases agree in both
        // directions. A component that does not exist has no DOS name and makes the call fail.
        for (const auto& e : list_folder(host))
            if (e.host == comp)
                dn = e.dos;
        if (dn.empty())
            return false;
        out += (first ? "" : "\\") + dn;
        first = false;
        host += "/" + comp;
    }
    *dos_path = out;
    return true;
}

int dos_get_drive()
{
    dos_root();
    return g.drive;
}

bool dos_drive_exists(int drive)
{
    dos_root();
    std::string h;
    return drive_folder(drive, &h);
}

int dos_set_drive(int drive)
{
    // A drive without its folder is refused and the current drive stays. The critical-error
    // handler is not asked here.
    if (!dos_drive_exists(drive))
        return -1;
    g.drive = drive;
    return 0;
}

int dos_getcwd(int drive, std::string* out)
{
    dos_root();
    // Drive 0 stands for the current drive. The result has neither drive nor leading backslash,
    // and is empty in a drive's root.
    if (drive == 0)
        drive = g.drive;
    if (!dos_drive_exists(drive))
        return -1;
    *out = g.cwd[drive];
    return 0;
}

int dos_chdir(const char* dos_path)
{
    std::string full;
    if (!dos_full_path(dos_path, &full) || !dos_is_dir(full.c_str()))
        return -1;
    // Each drive keeps its own folder. Changing to a folder on D: does not make D: the current
    // drive; dos_set_drive does that.
    g.cwd[full[0] - 'A' + 1] = full.size() > 3 ? full.substr(3) : "";
    return 0;
}

// Works on the text alone, so neither the path nor the drive has to exist. With VARN current on C,
// "c:..\jobs/a.txt" starts from the part VARN, drops it for the two dots and gives
// "C:\JOBS\A.TXT". A null path fails, and an empty one gives the current folder.
bool dos_full_path(const char* dos_path, std::string* out)
{
    dos_root();
    if (!dos_path)
        return false;
    std::string p = dos_path;
    int drive = g.drive;
    if (p.size() >= 2 && p[1] == ':') {
        char L = up(p[0]);
        if (L < 'A' || L > 'Z')
            return false;
        drive = L - 'A' + 1;
        p = p.substr(2);
    }
    std::vector<std::string> parts;
    bool absolute = !p.empty() && (p[0] == '\\' || p[0] == '/');
    // "C:NAME" has a drive but no leading separator, so it continues from the folder remembered
    // for C, whichever drive is current.
    if (!absolute) {
        std::string cwd = g.cwd[drive];
        std::string cur;
        for (char c : cwd) {
            if (c == '\\') {
                if (!cur.empty())
                    parts.push_back(cur);
                cur.clear();
            } else
                cur += c;
        }
        if (!cur.empty())
            parts.push_back(cur);
    }
    std::string cur;
    auto flush = [&]() -> bool {
        // Doubled or trailing separators and single dots add nothing, which is why the result ends
        // in a backslash for a drive's root alone.
        if (cur.empty() || cur == ".") {
        } else if (cur == "..") {
            // Going above a drive's root is an error and does not stop quietly at the root.
            if (parts.empty())
                return false;
            parts.pop_back();
        } else {
            parts.push_back(upper(cur));
        }
        cur.clear();
        return true;
    };
    for (char c : p) {
        if (c == '\\' || c == '/') {
            if (!flush())
                return false;
        } else {
            cur += c;
        }
    }
    if (!flush())
        return false;
    std::string r;
    r += static_cast<char>('A' + drive - 1);
    r += ":\\";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            r += '\\';
        r += parts[i];
    }
    *out = r;
    return true;
}

bool dos_host_path(const char* dos_path, std::string* host) { return resolve(dos_path, host); }

// ---- files ----

FILE* dos_fopen(const char* dos_path, const char* mode)
{
    std::string host, full;
    if (!resolve(dos_path, &host, &full)) {
        errno = ENOENT;
        return nullptr;
    }
    struct stat st;
    // The host would open a folder for reading without complaint, so folders are turned away
    // before open_host.
    if (host_stat(host, &st) && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return nullptr;
    }
    return open_host(host, full, mode);
}

int dos_remove(const char* dos_path)
{
    std::string host;
    struct stat st;
    if (!resolve(dos_path, &host) || !host_stat(host, &st) || S_ISDIR(st.st_mode))
        return -1;
    return ::unlink(host.c_str()) == 0 ? 0 : -1;
}

int dos_rename(const char* old_path, const char* new_path)
{
    std::string a, b;
    struct stat st;
    if (!resolve(old_path, &a) || !resolve(new_path, &b) || !host_stat(a, &st))
        return -1;
    // Equal host paths are let through: a file stored as a.txt, renamed to A.TXT, resolves to
    // itself on both sides and the call succeeds without a change.
    if (host_stat(b, &st) && a != b)
        return -1;  // DOS does not rename over an existing file
    return ::rename(a.c_str(), b.c_str()) == 0 ? 0 : -1;
}

int dos_replace(const char* old_path, const char* new_path)
{
    std::string a, b;
    struct stat st;
    if (!resolve(old_path, &a) || !resolve(new_path, &b) || !host_stat(a, &st) || S_ISDIR(st.st_mode))
        return -1;
    // The host's rename puts the new file in place of an existing one in a single step. It works
    // within one file system only, so between drives on different host disks the call fails.
    return ::rename(a.c_str(), b.c_str()) == 0 ? 0 : -1;
}

int dos_mkdir(const char* dos_path)
{
    std::string host;
    if (!resolve(dos_path, &host))
        return -1;
    return ::mkdir(host.c_str(), 0777) == 0 ? 0 : -1;
}

int dos_mkdir_all(const char* dos_path)
{
    std::string full;
    if (!dos_full_path(dos_path, &full))
        return -1;
    std::string h;
    // drive_folder fills in the path even when it finds no folder, and that path is created here.
    // For a floppy letter this amounts to putting in a disk, and it has to happen before
    // dos_is_dir would raise a critical error.
    if (!drive_folder(full[0] - 'A' + 1, &h) && ::mkdir(h.c_str(), 0777) != 0)
        return -1;
    std::string cur = full.substr(0, 2);
    for (const std::string& part : split_components(full)) {
        cur += "\\" + part;
        if (dos_is_dir(cur.c_str()))
            continue;
        if (dos_mkdir(cur.c_str()) != 0)
            return -1;
    }
    return 0;
}

int dos_rmdir(const char* dos_path)
{
    std::string host;
    if (!resolve(dos_path, &host))
        return -1;
    return ::rmdir(host.c_str()) == 0 ? 0 : -1;
}

bool dos_exists(const char* dos_path)
{
    std::string host;
    struct stat st;
    return resolve(dos_path, &host) && host_stat(host, &st);
}

bool dos_is_dir(const char* dos_path)
{
    std::string host;
    struct stat st;
    return resolve(dos_path, &host) && host_stat(host, &st) && S_ISDIR(st.st_mode);
}

int dos_get_attr(const char* dos_path, uint8_t* attr)
{
    std::string host;
    struct stat st;
    if (!resolve(dos_path, &host) || !host_stat(host, &st))
        return -1;
    *attr = attr_of(st);
    return 0;
}

int dos_set_attr(const char* dos_path, uint8_t attr)
{
    std::string host;
    struct stat st;
    if (!resolve(dos_path, &host) || !host_stat(host, &st))
        return -1;
    mode_t m = st.st_mode & 07777;
    // Read-only takes write permission from everyone, but clearing it returns it to the owner
    // alone. A file of mode 0644 becomes 0444 with read-only and archive set, and 0744 with no
    // attribute at all.
    if (attr & DOS_ATTR_READONLY)
        m &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        m |= S_IWUSR;
    if (!S_ISDIR(st.st_mode)) {
        if (attr & DOS_ATTR_ARCHIVE)
            m &= ~static_cast<mode_t>(S_IXUSR);
        else
            m |= S_IXUSR;
    }
    return ::chmod(host.c_str(), m) == 0 ? 0 : -1;
}

int dos_get_ftime(const char* dos_path, uint16_t* date, uint16_t* time)
{
    std::string host;
    struct stat st;
    if (!resolve(dos_path, &host) || !host_stat(host, &st))
        return -1;
    std::tm t{};
    // DOS stamps are local time, so the packed values depend on the host's time zone.
    // dos_set_ftime converts back by the same rule.
    localtime_r(&st.st_mtime, &t);
    *date = pack_date(t);
    *time = pack_time(t);
    return 0;
}

int dos_set_ftime(const char* dos_path, uint16_t date, uint16_t time)
{
    std::string host;
    struct stat st;
    if (!resolve(dos_path, &host) || !host_stat(host, &st))
        return -1;
    std::tm t{};
    t.tm_year = 80 + (date >> 9);
    t.tm_mon = ((date >> 5) & 15) - 1;
    t.tm_mday = date & 31;
    t.tm_hour = time >> 11;
    t.tm_min = (time >> 5) & 63;
    t.tm_sec = (time & 31) * 2;
    // A DOS stamp does not say whether summer time applied; -1 leaves that decision to mktime.
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    if (when == static_cast<std::time_t>(-1))
        return -1;
    // The access time is passed back unchanged, because utimensat sets both times in one call.
    struct timespec times[2] = {st.st_atim, {when, 0}};
    return ::utimensat(AT_FDCWD, host.c_str(), times, 0) == 0 ? 0 : -1;
}

int32_t dos_file_size(const char* dos_path)
{
    std::string host;
    struct stat st;
    if (!resolve(dos_path, &host) || !host_stat(host, &st) || S_ISDIR(st.st_mode))
        return -1;
    // Larger files are reported as 2147483647 bytes. -1 is kept for a missing file or a folder, so
    // an empty file's 0 stays distinct.
    return st.st_size > 2147483647 ? 2147483647 : static_cast<int32_t>(st.st_size);
}

// ---- text lines ----

bool dos_read_line(FILE* f, std::string* line)
{
    line->clear();
    int c = fgetc(f);
    // False means the end of the text, while an empty line gives true and an empty string. A last
    // line without a line end is still delivered. A Ctrl-Z met here is consumed, so callers must
    // stop at the first false.
    if (c == EOF || c == 0x1A)
        return false;
    while (c != EOF && c != '\n' && c != 0x1A) {
        line->push_back(static_cast<char>(c));
        c = fgetc(f);
    }
    if (c == 0x1A)
        ungetc(c, f);  // the next call ends the file
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return true;
}

bool dos_read_text_file(const char* dos_path, std::vector<std::string>* lines)
{
    // Opened as binary because dos_read_line handles CR and Ctrl-Z itself.
    FILE* f = dos_fopen(dos_path, "rb");
    if (!f)
        return false;
    lines->clear();
    std::string l;
    while (dos_read_line(f, &l))
        lines->push_back(l);
    fclose(f);
    return true;
}

// ---- safe saves ----

FILE* dos_save_open(dos_save* s, const char* dos_path, bool text)
{
    *s = dos_save{};
    std::string host, full;
    if (!resolve(dos_path, &host, &full))
        return nullptr;
    struct stat st;
    if (host_stat(host, &st)) {
        if (S_ISDIR(st.st_mode))
            return nullptr;
        // The rename at commit brings in a new file with its own mode, so the old file's read-only
        // state has to be remembered now.
        s->readonly = !(st.st_mode & S_IWUSR);
    }
    s->host_final = host;
    // The temporary stands beside the target, which keeps both in one file system, as the rename
    // at commit requires.
    s->host_tmp = host + ".tmp~";
    // The target's DOS path is passed rather than the temporary's, so a write fault armed for the
    // target's name strikes this save.
    s->f = open_host(s->host_tmp, full, text ? "w" : "wb");
    return s->f;
}

int dos_save_commit(dos_save* s)
{
    if (!s->f)
        return -1;
    bool bad = fflush(s->f) != 0 || ferror(s->f);
    // The stream is closed even after an earlier error, or it would stay open. This close also
    // empties the raw file's buffer, so it is the last chance to notice a full disk before the old
    // file is replaced.
    if (fclose(s->f) != 0) {
        note_write_failure(errno);
        bad = true;
    }
    s->f = nullptr;
    if (bad || ::rename(s->host_tmp.c_str(), s->host_final.c_str()) != 0) {
        ::unlink(s->host_tmp.c_str());
        return -1;
    }
    if (s->readonly) {
        struct stat st;
        if (host_stat(s->host_final, &st))
            ::chmod(s->host_final.c_str(), (st.st_mode & 07777) & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH));
    }
    return 0;
}

void dos_save_abort(dos_save* s)
{
    if (s->f) {
        fclose(s->f);
        s->f = nullptr;
    }
    // Also reached after a failed commit or open, where the stream is already null and only the
    // leftover file is to be removed.
    if (!s->host_tmp.empty())
        ::unlink(s->host_tmp.c_str());
}

int dos_safe_save(const char* dos_path, const void* data, size_t size)
{
    dos_save s;
    FILE* f = dos_save_open(&s, dos_path);
    if (!f)
        return -1;
    // With size 0 nothing is passed to fwrite, so data may be null, and the commit leaves an empty
    // file.
    if (size && fwrite(data, 1, size, f) != size) {
        dos_save_abort(&s);
        return -1;
    }
    return dos_save_commit(&s);
}

int dos_safe_save(const char* dos_path, const std::string& bytes)
{
    return dos_safe_save(dos_path, bytes.data(), bytes.size());
}

int dos_keep_aside(const char* dos_path, std::string* kept_as)
{
    std::string full;
    if (!dos_full_path(dos_path, &full) || !dos_exists(full.c_str()))
        return -1;
    size_t slash = full.rfind('\\');
    std::string folder = full.substr(0, slash + 1);
    std::string name = full.substr(slash + 1);
    size_t dot = name.find('.');
    // The extension is joined to the name before the cut to 8 characters, so JOB.DAT becomes
    // JOBDAT.BAD and does not collide with a kept JOB.TXT.
    std::string base = dot == std::string::npos ? name : name.substr(0, dot) + name.substr(dot + 1);
    base = base.substr(0, 8);
    // Ten names are tried, BAD and then BA1 to BA9. When all are taken the call fails and the file
    // stays where it is, so no earlier kept copy is overwritten.
    for (int i = 0; i <= 9; ++i) {
        std::string ext = i == 0 ? "BAD" : "BA" + std::to_string(i);
        std::string target = folder + base + "." + ext;
        if (dos_exists(target.c_str()))
            continue;
        if (dos_rename(full.c_str(), target.c_str()) != 0)
            return -1;
        if (kept_as)
            *kept_as = target;
        return 0;
    }
    return -1;
}

// ---- directory search ----

bool dos_name_matches(const char* pattern, const char* name)
{
    char p[11], n[11];
    fcb_form(pattern, p, true);
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        // The dot entries are judged by the eight name positions alone, so they match patterns
        // such as "*.*" but not "A*.*".
        for (int i = 0; i < 8; ++i)
            if (p[i] != '?')
                return false;
        return true;
    }
    fcb_form(name, n, false);
    for (int i = 0; i < 11; ++i)
        if (p[i] != '?' && p[i] != n[i])
            return false;
    return true;
}

namespace {
bool fill_find(dos_find* f)
{
    // The names were collected by dos_findfirst, and a file may have gone since then. Such entries
    // are skipped, so deleting files while searching does not end the search early.
    while (f->next < f->pending.size()) {
        const std::string& dn = f->pending[f->next++];
        std::string path = f->folder + dn;
        std::string host;
        struct stat st;
        if (dn == "..") {
            std::string parent = f->folder.substr(0, f->folder.size() - 1);
            if (!resolve(parent.c_str(), &host))
                continue;
        } else if (!resolve(path.c_str(), &host)) {
            continue;
        }
        if (!host_stat(host, &st))
            continue;
        std::snprintf(f->name, sizeof f->name, "%.12s", dn.c_str());
        f->attrib = attr_of(st);
        std::tm t{};
        localtime_r(&st.st_mtime, &t);
        f->wr_date = pack_date(t);
        f->wr_time = pack_time(t);
        f->size = S_ISDIR(st.st_mode) ? 0 : (st.st_size > 2147483647 ? 2147483647 : static_cast<int32_t>(st.st_size));
        return true;
    }
    return false;
}
}  // namespace

int dos_findfirst(const char* pattern, uint8_t mask, dos_find* f)
{
    *f = dos_find{};
    std::string full;
    if (!dos_full_path(pattern, &full))
        return -1;
    size_t slash = full.rfind('\\');
    f->folder = full.substr(0, slash + 1);
    std::string pat = full.substr(slash + 1);
    std::string host;
    // The backslash is cut off except in a drive's root, where "C:\" has to stay whole.
    std::string folder_no_slash = f->folder.size() > 3 ? f->folder.substr(0, f->folder.size() - 1) : f->folder;
    struct stat st;
    if (!resolve(folder_no_slash.c_str(), &host) || !host_stat(host, &st) || !S_ISDIR(st.st_mode))
        return -1;
    std::vector<std::string> names;
    // A drive's root has no parent entry, and elsewhere it is listed only when folders are asked
    // for. The directory bit is the one bit of the mask this search looks at.
    if (f->folder.size() > 3 && (mask & DOS_ATTR_DIRECTORY) && dos_name_matches(pat.c_str(), ".."))
        names.push_back("..");
    std::vector<dir_entry_host> entries = list_folder(host);
    // The order of list_folder follows host names with aliases last, so the entries are sorted
    // again by the names the program sees.
    std::sort(entries.begin(), entries.end(),
              [](const dir_entry_host& a, const dir_entry_host& b) { return a.dos < b.dos; });
    for (const auto& e : entries) {
        if (!dos_name_matches(pat.c_str(), e.dos.c_str()))
            continue;
        struct stat es;
        if (!host_stat(host + "/" + e.host, &es))
            continue;
        if (S_ISDIR(es.st_mode) && !(mask & DOS_ATTR_DIRECTORY))
            continue;
        // Sockets, devices and the like have no DOS counterpart and are left out.
        if (!S_ISDIR(es.st_mode) && !S_ISREG(es.st_mode))
            continue;
        names.push_back(e.dos);
    }
    f->pending = std::move(names);
    return fill_find(f) ? 0 : -1;
}

int dos_findnext(dos_find* f) { return fill_find(f) ? 0 : -1; }

// ---- disks ----

int64_t dos_disk_free_bytes_full(int drive)
{
    dos_root();
    if (drive == 0)
        drive = g.drive;
    std::string h;
    if (!drive_folder(drive, &h))
        return -1;
    // The disk-full fault outranks a free space set for the drive, and both outrank the host's
    // figure. An unknown drive gives -1, which differs from a full disk's 0.
    if (g.disk_full)
        return 0;
    if (auto it = g.free_bytes.find(drive); it != g.free_bytes.end())
        return std::max<int64_t>(it->second, 0);
    struct statvfs sv;
    if (statvfs(h.c_str(), &sv) != 0)
        return -1;
    unsigned long long bytes = static_cast<unsigned long long>(sv.f_bavail) * sv.f_frsize;
    return bytes > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
}

int64_t dos_disk_free_bytes(int drive)
{
    int64_t bytes = dos_disk_free_bytes_full(drive);
    // Capped to what a signed 32-bit value holds; the result of -1 for a failure passes through
    // unchanged.
    return bytes > 2147483647 ? 2147483647 : bytes;
}

// ---- the command interpreter ----

namespace {
dos_command_fn g_interpreter = nullptr;
}

void dos_set_command_interpreter(dos_command_fn fn) { g_interpreter = fn; }

int dos_system(const char* line)
{
    // An installed interpreter receives the line instead of dos_command, not in addition to it.
    return g_interpreter ? g_interpreter(line) : dos_command(line);
}

// ---- faults ----

void dos_fault_write_once(const char* name) { g.fault_names.push_back(upper(name)); }
void dos_fault_disk_full(bool on) { g.disk_full = on; }
void dos_fault_free_space(int drive, int64_t bytes) { g.free_bytes[drive] = bytes; }
bool dos_last_write_disk_full() { return g.last_write_full; }
void dos_fault_clear()
{
    // Unused write faults are dropped as well as the disk settings. The fault_fpe flag is separate
    // and keeps its value.
    g.fault_names.clear();
    g.disk_full = false;
    g.last_write_full = false;
    g.free_bytes.clear();
}

// ---- critical errors ----

void dos_set_critical_handler(dos_critical_fn fn) { g_critical = fn; }
dos_critical_fn dos_get_critical_handler() { return g_critical; }

// ---- program path ----

std::string dos_program_path(const char* host_argv0)
{
    std::string name = host_argv0 ? host_argv0 : "";
    size_t slash = name.find_last_of("/\\");
    // The folder is cut off before the dot is looked for, so a dot in a folder's name does no
    // harm: /opt/v1.2/ncedit gives C:\VARN\NCEDIT.EXE.
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    size_t dot = name.find('.');
    if (dot != std::string::npos)
        name = name.substr(0, dot);
    return "C:\\VARN\\" + upper(name).substr(0, 8) + ".EXE";
}

int dos_program_main(int argc, char** argv, int (*main_fn)(int, const char* const*))
{
    std::string program = dos_program_path(argc > 0 ? argv[0] : "");
    std::vector<const char*> args{program.c_str()};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    // The list has no null pointer at its end, unlike the argv of main, so main_fn must go by the
    // count. The pointers stay valid only until it returns.
    return main_fn(static_cast<int>(args.size()), args.data());
}

// ---- console output ----

namespace {
dos_console_fn g_console = nullptr;
}

void dos_print(const char* text)
{
    if (g_console) {
        g_console(text);
        return;
    }
    std::fputs(text, stdout);
    // Flushed at once so that the text keeps its place before the output of programs started
    // afterwards.
    std::fflush(stdout);
}

void dos_printf(const char* fmt, ...)
{
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    // Text beyond 4095 characters is cut off; dos_print itself has no such limit.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    dos_print(buf);
}

void dos_set_console(dos_console_fn fn) { g_console = fn; }
dos_console_fn dos_get_console() { return g_console; }

bool dos_fault_fpe_take()
{
    // Reading the flag also clears it, so one armed fault is handed out once.
    bool on = g.fault_fpe;
    g.fault_fpe = false;
    return on;
}

void dos_fault_fpe(bool on) { g.fault_fpe = on; }
void dos_set_break_check(bool on) { g.break_check = on; }
bool dos_break_check() { return g.break_check; }
