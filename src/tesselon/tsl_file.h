// tsl_file.h - the Tesselon program file (.TSL, older HXE files read), its
// checksum, the crash backup $BACKUP$.TBK and the job file's copy of the
// module's part and job settings.
//
// A program file: the header text "Tesselon Program File v. " (older:
// "HXE Program File      v. "), the version text ("81"), 0x1A, above
// version 5.00 a 32-bit checksum of everything after it, then each
// operation's common record and type record to the end of the file.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t TSL_NO_LIMIT = 2147483647;  // read every operation
constexpr const char* TSL_BACKUP_NAME = "$BACKUP$.TBK";

// Continues the checksum over the bytes; the new register (start with
// 0xFFFFFFFF).
uint32_t tsl_crc(const void* data, size_t length, uint32_t crc);

// Reads the file named by tsl_part_path into the slot, at most limit
// operations, then adds a missing Header and End of Program and walks the
// list.  Success is an empty tsl_error_text; on failure the slot is empty.
// Read without a limit, a damaged file ("Program damaged", "Read error")
// is kept aside (logged) and the text gets a second line naming it.
void tsl_read_program(int slot, int32_t limit);
// The Header in front (block 10) and the End of Program at the end of the
// slot when they are missing; false when memory runs out.
bool tsl_add_header_and_end(int slot);
// Writes the slot to the file named by tsl_part_path through a temporary
// that replaces the file only when everything was written: 0, -1 nothing
// to save, -2 the file cannot be created (a read-only file among them),
// -3 a write failed (the old file stays as it was).
int tsl_write_program(int slot);

// The crash backup in tsl_dir().
void tsl_backup_save();
void tsl_backup_load();
void tsl_backup_delete();
int tsl_backup_exists();

// Remembers the job settings the module keeps in step with VARN.JOB.
void tsl_job_state_save();
// Writes VARN.JOB (the part path at its place) when one of them changed.
void tsl_job_state_sync();

// Module reset for tests.
void tsl_file_reset();
