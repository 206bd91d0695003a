// cardcmd.h - the card command record, mcmd_send and the small command builders.
#pragma once

#include <cstdint>

#include "proto/card_records.h"

// The 32-byte card command, zero-filled before use, holding one ring record
// that the builders of proto/card_records.h made (card_cmd_of).  Only the
// first 16 bytes of a class 7 or 12 record enter the ring.
struct card_cmd {
    uint8_t b[32] = {};
};

// Little-endian 16-bit fields; inline because the move builders and the
// lookahead read and write them for every axis of every move.
inline void card_cmd_set16(card_cmd* c, int offset, int v)
{
    rec_put16(c->b, static_cast<unsigned>(offset), v);
}

inline int16_t card_cmd_get16(const card_cmd& c, int offset)
{
    return rec_get16(c.b, static_cast<unsigned>(offset));
}

// A card command that holds the record built from the fields (proto/card_records.h).
inline card_cmd card_cmd_of(const move_fields& m)
{
    card_cmd c;
    move_record_build(c.b, m);
    return c;
}
inline card_cmd card_cmd_of(const control_fields& f)
{
    card_cmd c;
    control_record_build(c.b, f);
    return c;
}
inline card_cmd card_cmd_of(const drive_fields& d)
{
    card_cmd c;
    drive_record_build(c.b, d);
    return c;
}
inline card_cmd card_cmd_of(const target_fields& t)
{
    card_cmd c;
    target_record_build(c.b, t);
    return c;
}
inline card_cmd card_cmd_of(const position_fields& p)
{
    card_cmd c;
    position_record_build(c.b, p);
    return c;
}
void card_cmd_set_f32(card_cmd* c, int offset, float v);

// The graph context's replacement of the card (the backplot installs it).
using graph_card_command_fn = void (*)(const card_cmd& cmd, int block_id, int* status);
void mcmd_set_graph_routine(graph_card_command_fn fn);
// The routine graph commands go to: the backplot's, or while none is
// installed a stand-in that only follows the executed list (so that a dry
// run frees its nodes as the backplot would).  (Inline: every graph
// command asks for it.)
extern graph_card_command_fn mcmd_graph_routine_now;
inline graph_card_command_fn mcmd_graph_routine() { return mcmd_graph_routine_now; }
// What the card's report of a graph-context command would do to the
// execution status: a class 6, 7 or move command with a counter becomes the
// executing one (counter and tag) and the executed list is matched up to
// it.  False for a command that carries no counter.
bool graph_follow_executed(const card_cmd& cmd);
// That stand-in (status 0, graph_follow_executed).
void graph_stand_in(const card_cmd& cmd, int block_id, int* status);
// The graph option "planner on" (graph commands then pass the lookahead).
extern int graph_planner_option;

// The one path of every motion command to the card.
int mcmd_send(card_cmd* cmd, int* status = nullptr);
// mcmd_send of a move record (class 10 sub 14, as move_record_build makes
// it): the move builders' way, which leaves out the tests of the class.
int mcmd_send_move(card_cmd* cmd, int* status = nullptr);

// Builders.
// Sets (b = 1) or clears (b = 0) PLC bit a: class 7 sub 1 through
// send_card_command, so that in queued mode it keeps its place among the moves.
int send_card_cmd_7_1(int a, int b, int* status = nullptr);
int send_card_cmd_7_9(int* status = nullptr);                // marker
// Class 10 sub 11 with (1, 1) for every moving axis, straight into the ring.
int axes_enable_all(int* status = nullptr);
// Zero-length spindle-synchronised marker of the rigid-tapping cycle;
// spindle_axis is the spindle slot (machine parameter 35 & 7).
int spindle_sync_marker(int spindle_axis, int* status = nullptr);

// The lookahead ring's entry points (control/varnlook.h has the rest): put a
// command, send up to the marked entry.
int lookahead_put(const card_cmd& cmd, int block_id, int* status = nullptr);
int lookahead_flush_marked(int* status = nullptr);
// Turning pending card-block changes into a queue node (queued mode 1).
using card_block_flush_fn = int (*)();
void mcmd_set_card_block_flush(card_block_flush_fn fn);

void cardcmd_reset();

// ---- class-7 builders that need the modal state and the motion queue (cardcmd7.cpp) ----
// In queued mode 2: pending card-block changes flushed, the 32 bytes queued
// as a type-3 node (a class-7 command made while a canned cycle issues its
// own M function is queued as class 12).  Otherwise mcmd_send.  0, 210 or
// the send's status.
int send_card_command(card_cmd* cmd, int* status = nullptr);
// Largest dwell one record holds, in hundredths of a second.
constexpr int DWELL_RECORD_MAX = 32767;
// The dwell of the current block (G4 with P, else 0.01 s; G9 and path mode
// 61 dwell 0.01 s) as sub-4 records through send_card_command; byte 15 =
// argument.  A dwell longer than one record goes out as several records
// whose sum is the programmed time.
int dwell_command(int argument, int* status = nullptr);
// A dwell of that many hundredths of a second (rounded, at least one) as
// sub-4 records through send_card_command, split as dwell_command splits;
// byte 15 = argument.
int dwell_records(double hundredths, int argument, int* status = nullptr);
// Sub 12: the subprogram depth (in queued mode the queue's depth).
int send_card_cmd_7_12(int* status = nullptr);
// Sub 12 with the depth given: a subprogram call and return announce the
// depth they enter, which the queue reaches only when the card gets there.
int send_card_cmd_7_12_at(int depth, int* status = nullptr);
// Keeps the output mirror of the card block (or-ed in or cleared); sub 15
// is sent only when the low byte of bits is non-zero.
int set_card_outputs(int bits, int on, int* status = nullptr);
// The card's output bits 0-2 set at start-up (and after a job run): the
// message area frozen, the context block's output mirror 7, a short motion
// run that sets the bits, its end and clean-up, the area released.
void card_outputs_init();
