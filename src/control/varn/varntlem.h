// varntlem.h - the tool library editor (tool_library_editor, declared with
// the screens in varnscrn.h) and its table callback for the grid menu's
// kind 6, with what the offset library editor shares with it.
#pragma once

#include <cstdint>

// The table callback (services().tool_table_display while the editor is
// open): action 2 lays the table out from the library and copies the
// library into the edit copy, 4 takes the ten rows' cells into the edit
// copy and the edit copy into the library, 6 takes the cells only, 100 and
// 101 scroll up and down by count rows (done 0 when the table cannot move;
// 100 with count 0 takes the cells and draws them again from the edit
// copy).  The table's first tool and current row are the job record's
// edit_rows[0] and [1].
void tool_table_callback(int action, int count, int32_t* done);

// The tools' table actions.
enum : int {
    TABLE_SET_UP = 2,
    TABLE_COMMIT = 4,
    TABLE_TAKE_CELLS = 6,
    TABLE_SCROLL_UP = 100,
    TABLE_SCROLL_DOWN = 101,
};

// A scroll of both library tables by count rows (action 100 up, 101 down)
// with the first row kept within 1 .. 191: the cells taken, the new first
// row, the rows filled again and drawn; done 0 when the table is already at
// that end (nothing changes then).
void table_scroll(int16_t* top, int action, int count, int32_t* done, void (*take_cells)(), void (*fill_rows)());

// The library editors take the whole work area: the read-out and the status
// window stop drawing while they are open, and are drawn in full again when
// they end.
void library_screen_take();
void library_screen_give_back();

// Test setting of the library editors' edit copies: the n-th allocation
// from now fails, as on a machine out of memory (0: none fails).
void library_edit_fail_alloc_at(int n);
// True when the allocation being made is to fail (counts the setting down).
bool library_edit_alloc_fails();

// The edit copy while the editor is open (null otherwise), for tests.
struct mill_tool_entry;
const mill_tool_entry* tool_edit_copy();
