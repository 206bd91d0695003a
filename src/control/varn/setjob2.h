// setjob2.h - the load screen: the operator picks the part program that
// becomes the current job from a grid of the files and folders of one
// directory, from the usual sources on the softkeys, or by a typed path,
// name or pattern; a program on a floppy (or a slow drive) is copied to the
// hard drive first.  Also the name-clash question before a file is written
// and the trim of a typed field, which other screens use.
#pragma once

#include <cstdint>

// ---- the directory table ----------------------------------------------------

enum : int32_t { LOAD_FILE = 0, LOAD_DIR = 1, LOAD_PARENT = 2 };

// One row; the table is one array in the order read, the sorted order the
// chain of next indices from the head (-1 ends it).
struct load_entry {
    int32_t kind = LOAD_FILE;
    char name[16] = {};  // an 8.3 name, or 18h and the parent's name
    int32_t next = -1;
};

constexpr int LOAD_PAGE_CELLS = 32;  // 4 columns of 8 rows

struct load_list_state {
    char pattern[13] = "*.*";
    int32_t first = 0;   // index (in sorted order) of the first cell
    int32_t head = -1;
    int32_t shown = 0;   // cells filled on the page, 0 to 32
    load_entry* table = nullptr;
    int32_t count = 0;
    int32_t allocated = 0;
    int32_t sel_col = 0, sel_row = 0;  // the highlighted cell
};
extern load_list_state load_list;

// Results of job_path_resolve.
enum : int {
    RESOLVE_SKIP = -1,       // nothing to list (or nothing done: in/out)
    RESOLVE_LIST = 0,        // list the current directory with the pattern
    RESOLVE_EMPTY = 1,       // "@NO_JOB_FILES_MSG"
    RESOLVE_NO_MATCH = 2,    // "@NO_MATCHING_FILES_MSG"
    RESOLVE_INVALID = 3,     // "@INVALID_PATH_ERROR"
    RESOLVE_FILE = 4,        // the pattern names an existing file
};

// The table's filter: kind 0 plain files (read-only and archive allowed),
// kind 1 directories other than "." and "..".
bool load_entry_accept(uint8_t attrib, const char* name, int kind);
// Changes to the directory the path names (or its directory part) and sets
// the pattern and entry count; result in/out, -1 on entry does nothing.
void job_path_resolve(char* path, int* result);
// Frees an old table and allocates one for the entry count, cut when the
// largest free block is too small; false when nothing can be allocated.
bool load_list_alloc();
// Reads the current directory into the table: files, folders, parent.
void load_list_read();
void load_entry_insert(int index);
// The entry at position n of the sorted order; null past the end.
const load_entry* load_entry_at(int n);
// Form 1: the 14-character cell; form 2: the path text ("..", the name).
const char* load_entry_text(int n, int form);
void load_list_draw_page();
void load_list_free();

// ---- the screen -------------------------------------------------------------

// 3 the whole screen, 4 folder, title and page, 5 the edit line.
void job_load_draw(int what);
void job_load_softkeys();
// One choice: result 0 with the text in typed (51 bytes), 2 to leave.
void job_pick_entry(char* typed, int* result);
void job_load_graph(const char* name);
// 1 when the drive can be used (it may become current), else 0 after its
// message.
int drive_ready(char letter);
void drive_select(char letter, int* remembered);
// Copies the chosen file to the hard drive (or into the program cache);
// status 0 with path (80 bytes) on the copy, 1 on failure.
void job_copy_to_disk(char* path, int* status);
// (job_load_menu, the screen itself, is declared with the main menu's
// screens in varnscrn.h.)

// ---- shared with the screens that write files -------------------------------

// Settles a clash before path (80 bytes, changed in place on a new name) is
// written: 0 write it (no file there, or the operator chose to replace a
// replaceable one, which is left in place for the writer to replace), 201
// cancelled, 3 not to be written.  keep_ext keeps the old extension of a
// new name; typed (13 bytes) gets the new name typed, when given.
int ask_new_file_name(char* path, int keep_ext, char* typed);
// dst = src without leading blanks and with trailing blanks cut.
void str_trim_field(char* dst, const char* src);

// The screen's state back to its start (tests).
void setjob2_reset();
