// bcshim.h - the DOS calling conventions of the older programs: paths, file
// tests, copy, free space, floppy and equipment queries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/dpmi/dpmi.h"

// In place: '/' becomes '\', letters upper case.
void path_normalize(char* path);
// Absolute normalised path into out (or a new buffer of size bytes when out
// is null; the caller frees it with free()); null when it does not fit in
// size - 1 characters.
char* full_path(char* out, const char* path, size_t size);
// Current folder of a drive (0 current, 1 = A ...) without drive, colon and
// first separator; 0, or -1.  The buffer holds DOS_MAX_PATH bytes.
int drive_cwd(int drive, char* buffer);
bool filename_char_ok(char c);

// mode 0 exists, 2 writable, 4 readable, 6 both; 0 when possible, else -1.
int file_access(const char* path, int mode);
int file_rename(const char* old_path, const char* new_path);
int32_t file_size(const char* path);
// result: 0 done, 1 target not created (also a read-only target), 2 source
// not opened, 3 same file, 4 read error, 5 write or close error.  The
// target is a safe save: after a failure an existing target is as it was
// and a new one does not exist.
void copy_file(const char* source, const char* target, int* result);
// status -1 for an invalid drive, else 0 and bytes free (saturating).
void disk_free(int drive, int* status, int* bytes);
// status 0 ready, 128 not ready, 1 no such floppy, 2 error.
void floppy_ready(int drive, int* status);
void equipment_list(int* printers, int* game_port, int* serial_ports, int* floppies, int* video_mode);
uint32_t largest_free_block();

// Locks the memory an interrupt handler touches; every region the DPMI host
// refuses prints "Error in locking memory\n!" on the console, and the caller
// goes on.
void lock_handler_memory(const dpmi_region* regions, int n);
