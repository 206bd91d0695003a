// editfld.h - the masked field editor: one line of text edited in place on
// the graphics screen under a mask, the one line editor of the control.
//
// Mask letters: '#' digits, '+', '-', '.', blank; 'I' digits, '+', '-',
// blank; 'A' letters and blank (and '@' in grid kind 5), upper-cased; '!'
// any character below 128, upper-cased; 'X' any character below 128; any
// other letter nothing.  A mask of one letter repeated is uniform.
#pragma once

#include <cstdint>

#include "shared/ui/keys/keycodes.h"

constexpr int EDIT_EXIT_KEYS_MAX = 100;

// Set while edit_field runs (the auxiliary-key handling reads it).
extern int32_t line_edit_active;

// Edits text (a buffer of at least mask length + 1) in place at (x, y) of
// the viewport, y as the current vertical justification reads it, in the
// current scheme and colours; returns the key that ended the edit.
key_code edit_field(char* text, const char* mask, int x, int y);
// Appends a key to the exit-key list of the next edit (up to 100): with a
// list, exactly its keys end the edit.  The list is emptied by every edit.
void edit_field_add_exit_key(key_code key);

// Empty list, flag clear (tests).
void editfld_reset();
