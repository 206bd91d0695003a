// dos.h - the DOS stand-in: drives, paths, files and directories on a host folder.
//
// Drive letters map to sub-folders of one machine root (VARN_ROOT, default
// machine/ in the working folder): C: is <root>/C, the floppy A: is <root>/A.
// DOS paths take '\' or '/', any case.  Every component is looked up without
// regard to case; new names are created upper case.  Host names that do not
// fit 8.3 appear under a short alias NAME~N.EXT.  The layer keeps its own
// current drive and per-drive current folders and never changes the host's
// working folder.
//
// Files opened in text mode read CR LF and LF alike and end at a Ctrl-Z;
// text written in text mode gets CR LF line ends, as on DOS.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// DOS attribute bits.
enum : uint8_t {
    DOS_ATTR_READONLY = 0x01,
    DOS_ATTR_HIDDEN = 0x02,
    DOS_ATTR_SYSTEM = 0x04,
    DOS_ATTR_VOLUME = 0x08,
    DOS_ATTR_DIRECTORY = 0x10,
    DOS_ATTR_ARCHIVE = 0x20,
};

constexpr int DOS_MAX_PATH = 260;

// ---- machine root, drives and current folders ---------------------------

// Reads VARN_ROOT (or the default), makes it absolute, sets the current
// drive and folders from the host working folder (when it lies below the
// root) or to C:\VARN.  Called once at start; tests call dos_set_root.
void dos_init();
// Uses this host folder as the machine root and resets drives and faults.
void dos_set_root(const std::string& host_root);
const std::string& dos_root();

// Lets a drive stand for a host folder outside the machine root, as the
// DOS SUBST command does (its current folder becomes its root); a null or
// empty folder takes the substitution back.  0, or -1 for a bad drive or a
// folder that is not an absolute path of an existing folder.
int dos_subst(int drive, const char* host_folder);
// The DOS path of an existing host file or folder below the machine root
// or a substituted drive ("<root>/C/VARN/ncfiles/part.cnc" ->
// "C:\VARN\NCFILES\PART.CNC", a long name by its alias).  False when the
// path lies on no drive or does not exist.
bool dos_path_of_host(const std::string& host_path, std::string* dos_path);

int dos_get_drive();              // 1 = A, 2 = B, 3 = C ...
int dos_set_drive(int drive);     // 0, or -1 when the drive does not exist
bool dos_drive_exists(int drive);
// Current folder of a drive (0 = current) without drive, colon and first
// backslash ("VARN\NCFILES", "" at the root); -1 for a missing drive.
int dos_getcwd(int drive, std::string* out);
int dos_chdir(const char* dos_path);  // 0 or -1

// The absolute, normalised DOS path (drive, root, no "." or ".." parts,
// '\' separators, upper case).  False when the drive is invalid or the path
// climbs above the root.
bool dos_full_path(const char* dos_path, std::string* out);

// Host path of a DOS path.  An existing file or folder is found in any case
// and through its alias; a missing last component gets its upper-case name.
// False when a folder on the way does not exist or the path is invalid.
bool dos_host_path(const char* dos_path, std::string* host);

// ---- files ----------------------------------------------------------------

// fopen on a DOS path; mode as the C library's ("r", "wb", "r+b", "at" ...).
// A mode without 'b' is DOS text mode.  Null on failure (errno set).
FILE* dos_fopen(const char* dos_path, const char* mode);
int dos_remove(const char* dos_path);                       // 0 or -1
int dos_rename(const char* old_path, const char* new_path);  // 0 or -1
// Renames over an existing file in one step, as a safe save commits (a
// read-only target stays read-only); 0 or -1.
int dos_replace(const char* old_path, const char* new_path);
int dos_mkdir(const char* dos_path);                        // 0 or -1
int dos_mkdir_all(const char* dos_path);                    // every missing level
int dos_rmdir(const char* dos_path);                        // 0 or -1
bool dos_exists(const char* dos_path);
bool dos_is_dir(const char* dos_path);

// Attributes from the host file: read-only is a clear owner write bit,
// directory from the file type, archive a clear owner execute bit on a file
// (every file the layer creates or writes has it; a directory has none).
// 0 or -1.
int dos_get_attr(const char* dos_path, uint8_t* attr);
int dos_set_attr(const char* dos_path, uint8_t attr);  // read-only and archive are kept

// Packed DOS date and time of the last modification; 0 or -1.
int dos_get_ftime(const char* dos_path, uint16_t* date, uint16_t* time);
// Gives the file that packed DOS date and time as its modification time
// (as DOS's set-file-time does); 0 or -1.
int dos_set_ftime(const char* dos_path, uint16_t date, uint16_t time);
int32_t dos_file_size(const char* dos_path);  // -1 when missing

// ---- text lines -------------------------------------------------------------

// Reads one line (without its line end) from a file opened in any mode:
// CR LF and LF both end a line, a Ctrl-Z ends the file.  False at the end.
bool dos_read_line(FILE* f, std::string* line);
// Reads a whole text file into lines; false when it cannot be opened.
bool dos_read_text_file(const char* dos_path, std::vector<std::string>* lines);

// ---- safe saves ---------------------------------------------------------------

// A save writes a temporary beside the file and renames it over the file at
// commit, so a failed write never leaves a truncated file.  A read-only file
// stays read-only.
struct dos_save {
    FILE* f = nullptr;
    std::string host_tmp;
    std::string host_final;
    bool readonly = false;
};
// Opens the temporary (text mode when text is true); null on failure.
FILE* dos_save_open(dos_save* s, const char* dos_path, bool text = false);
// Flushes, closes and renames; 0, or -1 when any write, the close or the
// rename failed (the temporary is removed and the old file stays).
// dos_last_write_disk_full tells whether a failed write lacked space.
int dos_save_commit(dos_save* s);
void dos_save_abort(dos_save* s);
// The whole file at once; 0 or -1.
int dos_safe_save(const char* dos_path, const void* data, size_t size);
int dos_safe_save(const char* dos_path, const std::string& bytes);

// Keeps a damaged file aside: renames it to its name and extension run
// together with the extension .BAD (VARN.PRM becomes VARNPRM.BAD), or to the
// first free of .BA1 to .BA9; never over an earlier one.  0 and the DOS
// path given, or -1.
int dos_keep_aside(const char* dos_path, std::string* kept_as = nullptr);

// ---- directory search -------------------------------------------------------------

struct dos_find {
    char name[13] = {};  // 8.3 name, NUL-terminated
    uint8_t attrib = 0;
    uint16_t wr_time = 0;
    uint16_t wr_date = 0;
    int32_t size = 0;
    // search state
    std::vector<std::string> pending;
    std::string folder;   // DOS folder of the search, with trailing '\'
    size_t next = 0;
};
// Find-first with "*" and "?" in 8.3 semantics; mask 0 gives plain files,
// directories (and hidden or system files) only when their bit is in the
// mask.  "." is left out; ".." is given in sub-folders.  0, or -1 when
// nothing matches.
int dos_findfirst(const char* pattern, uint8_t mask, dos_find* f);
int dos_findnext(dos_find* f);

// Does an 8.3 name match an 8.3 pattern ("*.CNC", "O????.*")?
bool dos_name_matches(const char* pattern, const char* name);

// ---- disks -------------------------------------------------------------------------

// Free bytes of a drive (0 = current), saturating at 2147483647; -1 when the
// drive does not exist.
int64_t dos_disk_free_bytes(int drive);
// The same figure without the saturation (a DOS 7 drive query); -1 when the
// drive does not exist.
int64_t dos_disk_free_bytes_full(int drive);

// ---- critical errors (INT 24h) ----------------------------------------------------

// A file operation on a floppy drive (A: or B:) whose folder is missing meets
// "drive not ready": the installed handler is called with the error code, the
// drive (0 = A) and whether it is a disk error, as DOS calls INT 24h.  Its
// answer: Retry repeats the operation (it succeeds once the folder is
// there), Fail makes it fail, Abort ends the program with exit code 0.
// Without a handler the operation fails.
enum : int {
    DOS_CRIT_IGNORE = 0,
    DOS_CRIT_RETRY = 1,
    DOS_CRIT_ABORT = 2,
    DOS_CRIT_FAIL = 3,
};
constexpr int DOS_CRIT_NOT_READY = 2;  // error code: drive not ready
using dos_critical_fn = int (*)(int error, int drive, bool disk);
void dos_set_critical_handler(dos_critical_fn fn);  // null: none
dos_critical_fn dos_get_critical_handler();

// ---- program path -----------------------------------------------------------------

// The path a program of the system had as argv[0] on the machine: its DOS
// name in C:\VARN\ ("ncedit" gives C:\VARN\NCEDIT.EXE), so its home folder is
// C:\VARN\ of the machine root.
std::string dos_program_path(const char* host_argv0);
// Runs a program's main function with argv[0] replaced by its DOS path.
int dos_program_main(int argc, char** argv, int (*main_fn)(int, const char* const*));

// ---- the command interpreter ----------------------------------------------------------

// A program runs a command line ("varnedit.bat C:\VARN\NCFILES\P.CNC") through
// the command interpreter, as the C library's system() does on DOS: the
// stand-in's dos_command (command.h), never a host shell; the line's exit
// code.  Tests may put a recorder of command lines in its place.
using dos_command_fn = int (*)(const char* line);
void dos_set_command_interpreter(dos_command_fn fn);  // null: the stand-in
int dos_system(const char* line);

// ---- write faults for tests ------------------------------------------------------------

// The next write to a file of this name (a last component, or a full DOS
// path) fails; or every write fails as on a full disk; or a drive reports a
// given number of free bytes.  Also set from the environment at dos_init:
// VARN_FAULT="write=NAME", "diskfull", "free=X:N" (drive X has N bytes free)
// or "heap=N" (the DPMI host's free-memory figure, where a real-mode
// program's far heap starts), several separated by ';'.
void dos_fault_write_once(const char* name);
// VARN_FAULT="fpe": the first poll point after a program installed its
// floating-point fault handler divides an integer by zero (true once).
bool dos_fault_fpe_take();
void dos_fault_fpe(bool on);
// The DOS Ctrl-Break check (INT 21h AX=3301h), on at start.
void dos_set_break_check(bool on);
bool dos_break_check();
void dos_fault_disk_full(bool on);
// Whether the last write, flush or close that failed (on any stream of the
// layer, a safe save's among them) failed for lack of space: a real full
// disk, or every write under "diskfull".  A "write=NAME" fault is another
// failure (an I/O error).
bool dos_last_write_disk_full();
void dos_fault_free_space(int drive, int64_t bytes);  // 1 = A
void dos_fault_clear();

// ---- console output ---------------------------------------------------------

// What a DOS program prints on the console (printf to standard output).  The
// text screen of the VGA stand-in takes it over once it is installed.
using dos_console_fn = void (*)(const char* text);
void dos_print(const char* text);
void dos_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void dos_set_console(dos_console_fn fn);  // null: back to standard output
dos_console_fn dos_get_console();

// ---- terminate and stay resident (INT 21h AH=31h) ------------------------------------

// The command that started the program ends with code, while the program
// stays up as a process of its own: the started process forks and ends with
// the code; the resident copy leaves the terminal (a process group of its
// own, its standard streams on the null device) and writes its process id
// into <program>.pid in the machine root (outside every drive).  It then
// runs only its interrupt handlers: it waits for the clock's next period
// or a multiplex request and runs the poll point, until SIGTERM, SIGINT or
// SIGHUP end it (its services ended, the pid file removed, exit code 0).
// The platform setting VARN_TSR=foreground keeps the resident copy in the
// started process (a test's child, ended by its id).  Never returns.
[[noreturn]] void dos_keep_resident(int code);
