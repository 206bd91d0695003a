// tsl_mh.h - math help beside the operation forms: nine small geometry
// calculators in module window 17, their diagram in window 18, the copy
// keys between them and the operation form, and MATHHELP.DAT.
#pragma once

#include <cstdint>
#include <string>

#include "shared/ui/keys/keycodes.h"

// Runs math help until it is hidden: the operation form's F6 and the key -1
// that a new operation form gets when the one before it was left with math
// help open (then the operator lands in the operation form, math help
// beside it).
void math_help_run(key_code key = KEY_F6);
// 1 while math help is shown.
int mh_shown();
// Closes math help, remembering the key that closed it (PgUp and PgDn leave
// the window stack to the next form); without a key, the operation form's
// exit key.  Nothing while math help is closed.
void mh_hide(key_code key);
void mh_hide();

// The chooser (the enter function of calculator 1).
void math_help_chooser(key_code key);
// Makes a calculator current: its rows, title, solution and cursor.
void mh_select_calculator(int32_t code, const char* title);
// The math-help keys on the current form, and their removal (by callback).
void mh_bind_keys();
void mh_unbind_keys();
// Steps the operation form's cursor down (direction 1) or up (-1) until it
// is on a row with an id that is not negative.
void mh_next_form_row(int direction);
// Solves calculator code (4 to 10, or a triangle after an edit of row) with
// the solvers' tolerance.
void mh_solve(int32_t code);

// MATHHELP.DAT in the home folder.
std::string mh_file_path();
// Writes the file when anything was edited or cleared since the last load
// or save; 0, or -1 after "Error saving math help data" (the file before it
// stays as it was).
int mh_save();
// Reads the file into the rows (a missing file reads nothing).
void mh_load();

// Back to the state of a new run of the control (tests).
void tsl_mh_reset();
