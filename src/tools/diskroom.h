// diskroom.h - DISKROOM: tells a batch file by its exit code whether a drive has room.
#pragma once

#include <cstdint>

// Exit codes: 0 the drive has at least the megabytes asked for free, 1 it has
// fewer, 2 the arguments are wrong, 3 the free space cannot be read.
int diskroom_main(int argc, const char* const* argv);

// Whole megabytes in a number of free bytes (64 bits: drives beyond 4 GB).
int64_t diskroom_free_megs(int64_t free_bytes);
// "C", "c:" -> drive number 3; 0 for anything else.
int diskroom_drive_arg(const char* s);
// A decimal number of megabytes up to 2147483647; false otherwise.
bool diskroom_megs_arg(const char* s, int64_t* megs);
