// tsl_state.h - the conversational module's own values: the part file, its
// modified mark, the error text and the list editor's rows.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t TSL_PATH_SIZE = 80;

// The part file being edited (upper case after path_normalize, at most 79
// characters); while a file is read or written it names that file.
extern char tsl_part_path[TSL_PATH_SIZE];
// Set when the part changed since it was last saved.
extern int tsl_part_modified;
// The text of the last failure of a read or a write; empty means success.
extern std::string tsl_error_text;
// The list editor's first shown row and current row (0 = the top).
extern int tsl_list_top_row;
extern int tsl_list_current_row;

// The module's units (0 inch, 1 millimetre) and the coolant M code of a
// coolant-on operation (7 mist, 8 flood, 1000 each operation's own), set
// when the module starts.
extern int tsl_units_index;
extern int tsl_coolant_code;
// 3 when the machine moves Z under control, else 2.
extern int tsl_axis_count;
// The operation open in the operation form and the copy the form edits
// (null while no form is open), and the tool diameter a one-shot form
// enters (0 until the forms set it).
struct tsl_op_node;
extern tsl_op_node* tsl_form_op;
extern tsl_op_node* tsl_form_copy;
extern double tsl_oneshot_tool_diameter;

// Help pictures on every form (machine parameter 115, integer part); the
// key with which the file screen was left (27 Esc, 0 at entry); set once a
// one-shot program was posted (oneshot_kind is then cleared on leaving);
// the backplot view that Graph passes on (0 at entry).
extern int tsl_help_icons;
extern int tsl_file_screen_key;
extern int tsl_oneshot_posted;
extern int tsl_backplot_view;
// The module runs without the control around it: its header says so and
// leaving gives no screen back.  No start-up of VARN sets it (0).
extern int tsl_offline;

// Whether a one-shot canned program is being made: the auxiliary keys'
// oneshot_kind, through the hook they connect (0 until then).
int tsl_oneshot_kind();
void tsl_oneshot_kind_connect(int (*kind)());
// Clears oneshot_kind after a one-shot program was posted (the auxiliary
// keys connect it; nothing until then).
void tsl_oneshot_clear();
void tsl_oneshot_clear_connect(void (*clear)());

// The module's start values: not modified, the units index, the coolant
// code from P8 (1 mist, 2 each operation's own, else flood).
void tsl_module_values_reset();
// tsl_axis_count from the set-up: 3 when the third axis is in use, else 2;
// its label '@' forces 2, 'M' forces 3.
void tsl_axis_count_set();

// The module's folder, the Tesselon path of pathm.ini (ending with '\').
const char* tsl_dir();
// Puts a path into tsl_part_path, normalised (cut to 79 characters).
void tsl_part_path_set(const char* path);

// Module reset for tests: no part, no text, the rows at the top.
void tsl_state_reset();
