// fselect.h - the file selector: the names of a directory in columns on the
// work area, a cursor over them and marks on the chosen entries of the
// directory list (shared/dirlist.h), which the caller then walks and frees.
#pragma once

// Reads the pattern's files into the directory list and lets the operator
// choose one (multi 0) or several (multi 1); names shown without their
// extension with no_ext 1; the softkeys of fkey_std_set(softkeys).  On
// return the chosen entries are marked, none when the operator cancelled
// or nothing was found.
void file_select(const char* pattern, const char* prompt, int multi, int no_ext, int softkeys);
