// tsl_fmenu.h - the module's file screen and the part that belongs to the job.
#pragma once

#include "shared/ui/keys/keycodes.h"

#include <string>
#include <vector>

// The file menu (window 11): it lists the part files ("*.HXE", "*.TSL")
// and the folders of a directory and creates, loads, saves, deletes and
// graphs part files, also from the floppy.  The key it was left with goes
// into tsl_file_screen_key (27 Esc from the menu, else the key of the
// action that ended it).  Slot 0 begins with a Header and ends with an End
// of Program afterwards.
void tsl_file_screen();
// The name check of a typed name, relative to the listed directory
// (ending with '\'): 0 with the absolute path (a directory ending with
// '\') and whether it names a directory; else 1 floppy not readable, 2 bad
// directory, 3 the name part empty or over 8 characters, 4 a bad name.
int tsl_file_name_check(const char* typed, const char* listed_dir, std::string* resolved, bool* is_dir);
// The message of a refusal of the name check ("" for 0).
const char* tsl_file_name_message(int result);
// Tests: the entries of the last listing ("..", folders, files) and the
// cells of the shown rows (a row's texts joined by '|').
std::vector<std::string> tsl_file_menu_listed();
std::vector<std::string> tsl_file_menu_cells();
// Sets tsl_part_path from the job: a job program ending in ".TSL" (any
// case) is the part itself; a ".CNC" names its part on a line of its first
// ten holding "TSL_PATH" and '=' and a word (under 80 characters), else
// the part is tsl_dir() with the program's name and ".TSL" (empty when
// that is 80 characters or longer); any other program leaves the path.
void tsl_part_file_for_job();
// Writes slot 0 to tsl_part_path ("Saving %s" meanwhile, "Current part
// saved to %s" after, but for a one-shot program): 0, or the writer's
// failure with its text shown.  A part on a floppy continues in tsl_dir().
int tsl_save_part();

// ---- the file menu's grid of entries ----------------------------------------

struct tsl_grid {
    int k = 4;
    int r = 1;
    int n = 0;
    int t = 0;
    int col = 0;
    int row = 0;
};

// Moves the grid for Home, End, the arrows, PgUp and PgDn (other keys
// nothing; nothing while there are no entries); cursor: the mode has one.
void tsl_grid_move(tsl_grid* g, key_code key, bool cursor);
// The entry under the cursor.
int tsl_grid_cursor_entry(const tsl_grid& g);
// The details view switched (k becomes 5 - k, 4 <-> 1) with the entry under
// the cursor (with cursor) as the first shown entry, in the grid view the
// first of its column.
void tsl_grid_switch_view(tsl_grid* g, bool cursor);
// One entry fewer (a file deleted): a cursor past the last entry goes back
// to the start.
void tsl_grid_entry_removed(tsl_grid* g);
