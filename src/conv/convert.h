// convert.h - VARNCONV: the configuration converter and viewer.
//
//     VARNCONV switch [word]
//
// creates a default VARN.CFG (-cc), prints VARN.CFG, VARN.JOB, VARN.PRM, the
// tool libraries or VARN.WCS (-dc, -dj, -dp, -dt, -dw), or converts the old
// text VARN.TL, VARN.OL and VARN.CFG into the binary files (-ut, -uc),
// keeping each replaced file as NAMEEXT.BAK.  Every file is taken from the
// DOS layer's current folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Exit codes.
enum : int {
    CONV_EXIT_DONE = 0,
    CONV_EXIT_SWITCH = 1,   // no switch, or an unknown one
    CONV_EXIT_WORD = 2,     // an unknown word after -cc, -ut or -uc
    CONV_EXIT_FILE = 7,     // a file could not be loaded, converted, backed up or saved
};

// The whole program: argv[0] is the program name.  All output goes to out.
int varnconv_main(int argc, const char* const* argv, FILE* out);

// The backup name of a file: its name and extension run together, then
// ".BAK" (VARN.CFG gives VARNCFG.BAK).
std::string backup_name(const char* name);
// The file's DOS attributes (0, read-write, when it is missing); a
// read-only file is made writable.
int make_writable(const char* name);
// 1 nothing to back up; -1 the backup exists already; -2 the file could not
// be made writable or renamed; 0 renamed to its backup name.
int backup_file(const char* name);
// Deletes the file, renames its backup back and sets its attributes.
void restore_backup(const char* name, int mode);
