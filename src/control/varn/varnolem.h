// varnolem.h - the offset library editor (offset_library_editor, declared
// with the screens in varnscrn.h): the 200 height and diameter offsets in
// the grid menu's kind 7, typed, stepped by P70 or measured on the machine
// against a Z reference, one tool or a batch with tool changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The table callback (services().offset_grid_callback while the editor is
// open): action 2 copies the library into the edit copies and lays the
// table out, 4 takes the cells into the edit copies and those into the
// library, 100 and 101 scroll (done 0 when the table cannot move).  The
// first offset and the current row are the job record's edit_rows[2] and [3].
void offset_table_callback(int action, int count, int32_t* done);

// The tool list of the batch measure: numbers 1 .. 200 separated by blanks
// or commas, ranges a-b (counting down when b < a); at most 100 tools (the
// rest dropped); nothing for a list that does not read.
std::optional<std::vector<int>> batch_list_parse(const std::string& text);

// X and Y to the return point P17 names (0 none) in one rapid move of its
// own motion run: 0, or the failing status (-1 when the run did not end).
int move_to_measure_position();
// Z back to the G28 point after a measure, or the abort box when that is
// below the current Z.
void z_return_after_measure();
// The box that asks for cycle start before an automatic measure: true on
// cycle start.
bool auto_detect_confirm();

// The Z reference as the editor shows it: the reference less the Z origin
// of the work system in effect ("%9.4f"), or the text of "@NOT_SET_SYMBOL".
std::string z_reference_text();

// The probe move the measures make and their reading of the machine's Z:
// probe_axis_move and axis_position by default (tests put a touch and a
// position in).
struct offset_measure_hooks_rec {
    int (*probe)(int axis, int side, int mode) = nullptr;
    double (*z_position)(int* status) = nullptr;
};
extern offset_measure_hooks_rec offset_measure_hooks;

// The edit copies while the editor is open (null otherwise), for tests.
const float* offset_edit_heights();
