// edfile.h - NCEDIT's file commands: opening, loading another file, saving
// in place or under a new name, the clipboard file, search, replace and
// replace-all, going to a line, the file-name rules, the status line's name
// and the DOS critical-error handler.
//
// A save never rewrites the file in place: the whole text goes into a
// temporary beside the target, which then replaces it, and the file is
// opened again; a failed save leaves the file, the pages and the modified
// mark as they were.
#pragma once

#include <cstdint>
#include <string>

// The current file (its full path, empty without one), the name of the last
// New file answer, the search text and the home folder (with its '\').
extern std::string edit_file_name;
extern std::string edit_new_name;
extern std::string edit_search_text;
extern std::string edit_replace_text;  // the replace dialogue's replacement
extern std::string edit_home_dir;

constexpr int EDIT_NAME_MAX = 80;

// Opens a file (empty: none) and builds the page table: 0, 5 for a file
// that is not CR LF throughout, 1 when it cannot be opened.
int edit_open_file(const std::string& name);

// The full path of a name the operator gave: drive, the drive's current
// folder unless the name starts with '\', the name, "." and ".." resolved,
// upper case (a trailing '\' is kept).  False when it cannot be formed or
// is longer than 80 characters.
bool edit_full_path(const std::string& name, std::string* full);
// 0 for a valid (full) file name, else 1.
int file_name_valid(const std::string& name);
// The status line's form of a path, blank-filled to the field's width.
std::string status_line_name(const std::string& path, int width);
// The name as questions show it: the status line's form without its fill.
std::string edit_display_name();
// Shortens a path to a width: "\..." and the tail of its folder, or no
// folder at all.
std::string path_shorten(const std::string& path, int width);

// F9: 1 when another file is shown, 0 when nothing changed, -1 when the
// editor must end.
int edit_load_file();
// Where a save goes: 0 in place, 1 under edit_new_name, -1 cancelled.
int edit_new_file();
// F2 and the automatic save: 0, or -1 on cancel or failure.
int edit_save_file();
// Writes the whole text to a new file: 0 or -1 (messages shown).
int edit_write_file(const std::string& name);

int clipboard_copy(int32_t from, int32_t to);
int clipboard_cut(int32_t from, int32_t to);
void clipboard_paste();
void clipboard_delete();
std::string clipboard_path();
// Deletes the text between two positions.
void edit_delete_range(int32_t from, int32_t to);

// Search modes: 1 asks for a text, 0 again after the cursor; 11 and 10 the
// same without asking (the replace dialogue).  0 when found.
int edit_find(int mode);
void edit_replace();
// From a position to the end, through a temporary file: 0, -1.
int edit_replace_all_to_file(int32_t position);
void edit_goto_line();

// DOS's critical-error hook: the answer (DOS_CRIT_ABORT, _RETRY, _FAIL).
int critical_error_handler(int error, int drive, bool disk);
// The name of an error code (codes above 14: "general failure").
const char* critical_error_name(int error);

// Module reset (tests).
void edfile_reset();
