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

// The module's folder, the Tesselon path of pathm.ini (ending with '\').
const char* tsl_dir();
// Puts a path into tsl_part_path, normalised (cut to 79 characters).
void tsl_part_path_set(const char* path);

// Module reset for tests: no part, no text, the rows at the top.
void tsl_state_reset();
