// varnfc.h - the program file cache: part programs and digitizing outputs
// on a drive other than A:, B: and C: (a network or removable drive) are
// worked on through one local copy in the NC folder.
//
// With machine parameter P4 at 2 the control reads such a file through the
// copy C:\VARN\NCFILES\_varnfc.tmp, refreshed whenever the source's DOS
// stamp is newer, and a file written through the cache reaches its source
// when it is closed.  The state file _varnfc.st beside it names the source
// the copy belongs to (one line), so the copy survives a restart.  There
// is one copy; it belongs to the last source loaded.
#pragma once

#include <cstdio>
#include <string>

struct fc_state_rec {
    std::string source_path;     // the file the copy belongs to; empty = none
    std::string copy_path = "C:\\VARN\\NCFILES\\_varnfc.tmp";
    std::string state_path = "C:\\VARN\\NCFILES\\_varnfc.st";
    bool copy_valid = false;     // the copy holds the source's contents
    bool use_source = false;     // making the copy failed: open the source itself
    bool copy_dirty = false;     // opened for writing: copied back on close
    FILE* cached_file = nullptr; // the stream fc_fopen handed out on the copy
};
extern fc_state_rec fc_state;

// At start-up: the names set, the flags cleared; with the cache on, the
// state file's source taken up (and the state file written again) with its
// copy counted as valid, or, without one, use_source when the job's
// program lies on a cached drive.
void fc_init();
// P4 rounds to 2: the cache is on.
bool fc_enabled();
// P4 rounds to 1: the conversational module's own mode for such drives.
bool fc_mode1();
// "X:..." with X not A, B or C.
bool is_cached_drive(const char* path);
// The flags cleared, the copy and the state file deleted, no source.
void fc_discard();
// Copies the source into the copy: 0 (the source recorded, the state file
// written) or the copy status of copy_file (use_source set).
int fc_load_file(const char* path);
// The path to open for a cached source: the copy, loaded again when it is
// older than the source, belongs to another source or was never made; the
// source itself when the copy cannot be made.
std::string fc_path_for(const char* path);
// fopen through the cache ("w" empties, "a" copies the file in and stands
// once at its end without forcing later writes there); a plain open where
// the cache is off or the drive is not cached, and of the source itself
// when its copy cannot be made.  Null on failure.
FILE* fc_fopen(const char* path, const char* mode);
// Closes; the copy of a file written through the cache goes back to its
// source.  0, or non-zero when the close or the write-back failed (then
// "@FC_WRITE_BACK_FMT" names the source in the operator message area and
// the copy stays as written).
int fc_fclose(FILE* file);
// The module's start state (tests).
void fc_reset();
