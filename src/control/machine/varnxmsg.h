// varnxmsg.h - the PLC message texts from files beside the control:
// plcmsg.txt (texts by message number, for the PLC message word) and
// varnxmsg.txt (texts by PLC bit, the extended machine messages).
//
// plcmsg.txt, in the current folder: one message per line, a decimal
// number (an optional minus sign), blanks, then the text (the rest of the
// line, at most 80 characters kept); empty lines are skipped; a line that
// does not begin with a number ends the reading with an error.  A later
// line wins over an earlier one of the same number.
//
// varnxmsg.txt, in the control's home folder: lines whose first non-blank
// character is ';' and blank lines are ignored; the others come in pairs:
// a name line (INP, OUT or MEM in any case, then directly or after blanks a
// number 1-80: PLC bit n, 80 + n or 160 + n), then a message line (leading
// blanks and an opening double quote skipped, the text ends at the last
// double quote; at most 60 characters).
#pragma once

#include <cstdint>

constexpr int PLC_MSG_TEXT_MAX = 80;
constexpr int PLC_XMSG_TEXT_MAX = 60;

// ---- plcmsg.txt -------------------------------------------------------------------------
extern int plc_msg_loaded;
// 0 when the file was read or is missing, 1 when reading ended with an
// error (every message dropped).
int plc_msg_load();
// The text of message number n, or null.
const char* plc_msg_text(int32_t n);
void plc_msg_free();

// ---- varnxmsg.txt -----------------------------------------------------------------------
extern int plc_xmsg_loaded;
// Bit k set when memory bit 201 + k (PLC bits 201 to 232) has a message.
extern uint32_t xmsg_memory_map;
// Reads home_dir + "varnxmsg.txt" (home_dir with its trailing backslash);
// a missing file leaves no extended messages.
void plc_xmsg_load(const char* home_dir);
// The text of PLC bit n, or null.
const char* plc_xmsg_text(int n);
// Appends a message: 1, or 0 when memory ran out (reported, list dropped).
int plc_xmsg_add(int n, const char* text);
// Drops the list and shows for 3000 ms: kind 0 a bad name line, 2 a
// message too long (each with the line number), 200 out of memory.
void plc_xmsg_error(int line, int kind);

void varnxmsg_reset();
