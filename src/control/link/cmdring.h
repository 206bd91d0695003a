// cmdring.h - the command ring in the first 896 bytes of the dual-port RAM.
//
//   read (1004 x 16)            write (1005 x 16)
//      v                            v
//   [..|rec|rec|rec................|.................]  0 .. 895, wraps
//
// The host writes records at the write position and moves 1005 only after
// the last byte; the card takes them and moves 1004.  Free space seen by the
// writer is read - write (+896 when negative), 896 when empty; a record goes
// in only when free > its length, so the ring never fills completely and
// full and empty stay apart.  During a data capture the card writes and
// the host reads 16 bytes at a time.
#pragma once

#include <cstdint>

constexpr int CMDQ_OK = 0;
constexpr int CMDQ_READ_OK = 301;
constexpr int CMDQ_FULL = 302;      // put: no room or refused; get: ring was near full
constexpr int CMDQ_EMPTY = 303;

// The ring length of a class (the PLC transfer changes class 9's entry).
int cmdq_class_length(int cls);
void cmdq_set_class_length(int cls, int length);
// Free space as the writer sees it.
int cmdq_free();

// Writes one record (class in byte 0): 0, or 302 when it did not go in.
int cmdq_put(const uint8_t* record, int* status = nullptr);
// Retries until it is in; runs the background service between tries (unless
// it is the caller); 3 when a stop is requested.
int cmdq_put_retry(const uint8_t* record, int* status = nullptr);
// Reads 16 bytes: 303 empty, 302 when the ring held more than 832 bytes, else 301.
int cmdq_get(uint8_t* buffer16, int* status = nullptr);
// Drops everything not yet taken.
void cmdq_discard();
void cmdring_reset();
