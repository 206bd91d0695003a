// varnmfun.h - M functions: the step that ends a block with its M code.
//
// An M code with a macro file VARN.M<n> in the home folder runs that file
// like a subprogram (with the tool-change framing around VARN.M6);
// otherwise mfun_builtin turns it into class-7 card commands (PLC bits set
// and waited for, program stops, tool requests, homing and seek steps) or
// host actions (operator waits, machine zero, input-stop moves, data
// files).  Each class-7 command carries in byte 14 the tool byte (the tool
// in force, or its changer bin with P160 set; the axis + 1 for axis
// commands) and in byte 15 the M code that started the M macro running, or
// else the block's own.
#pragma once

#include <cstdint>

// The block's M function (after the block's move).  0; 1 a panel abort
// ended an operator wait; 3 Esc or a stop; 18; 19; 30 compensation on; 101
// not during a restart search; 106 no such M function (message shown); 230
// and 231 the input-stop results; 235 a macro that calls its own M code
// when its code has no built-in function either; or the status of a move,
// a wait or a macro line.
void mfun_execute(int* status);
// The built-in function of the current block's M code; m_for_byte15 goes
// into byte 15 of its commands.  0, the codes above, 106 for an M code
// without a built-in function (no message: the caller shows it).
void mfun_builtin(int32_t m_for_byte15, int* status);
// The input stop of the card: mode 0 clears it, 1 stops a move when PLC
// bit `bit` goes off, 2 when it goes on (7/17 through mcmd_send; P10 bit 4
// adds 2 to byte 13).  Mode 0 answered with 12 (a stop is pending) takes
// the card on past it.
void input_stop_setup(int mode, int bit, int* status);
// M115, M116, M125, M126 for the current block: 0, 3, 18, 230, 231 or a
// move's or a wait's status.
int input_stop_move(int* status);

// The background service's carousel-bin step: with P160 set, the raw byte
// of PLC outputs 41-48 (dual-port 983, the changer's bin in two BCD digits)
// into the job record's carousel bin when it differs, and VARN.JOB saved.
void carousel_bin_update();

// The machine changes its tools itself (P6 not 0): M6 then runs as a tool
// change, and the conversational programs may pre-fetch the next tool.
bool tool_changer_flag();

// The M code that byte 15 carries: the block's, kept while an M macro runs.
extern int32_t mfun_remembered_m;
void mfun_reset();
