// cardcmd.cpp - mcmd_send and the command builders.
#include "control/link/cardcmd.h"

#include <cstring>

#include "control/link/bgserv.h"
#include "control/run/cardstat.h"
#include "control/link/cmdring.h"
#include "control/interp/core_state.h"
#include "control/link/dpram.h"
#include "control/run/runframe.h"
#include "control/interp/varnctx.h"
#include "control/motion/varnlook.h"
#include "control/interp/varnstat.h"
#include "shared/services.h"
#include "shared/config/varnunit.h"
#include "shared/varntime.h"

int graph_planner_option = 0;

namespace {
card_block_flush_fn g_block_flush = nullptr;

// A stop while a command waits: the feed is held when the latch is set.
int stop_card()
{
    return dp_send_command(feed_hold_latch ? CC_FEED_HOLD : CC_STOP);
}

}  // namespace

void card_cmd_set_f32(card_cmd* c, int offset, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    for (int i = 0; i < 4; ++i)
        c->b[offset + i] = static_cast<uint8_t>(u >> (8 * i));
}

void mcmd_set_card_block_flush(card_block_flush_fn fn) { g_block_flush = fn; }

namespace {

// The record's tag (bytes 8-10), by one load of bytes 8-11 where the host's
// byte order allows (a card command holds all 32 bytes).
uint32_t tag_of(const card_cmd& cmd)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t v;
    std::memcpy(&v, cmd.b + 8, sizeof v);
    return v & 0xFFFFFF;
#else
    return record_tag(cmd.b);
#endif
}

}  // namespace

bool graph_follow_executed(const card_cmd& cmd)
{
    // (A move, nearly every command, is tested first: bytes 0-1 by one load.)
    if (!interp || !(rec_getu16(cmd.b, 0) == (RC_AXIS | SUB_MOVE << 8) || record_publishes(cmd.b)))
        return false;
    const int16_t counter = record_counter(cmd.b);
    if (counter <= 0)
        return false;
    cur.exec->exec_counter = counter;
    status_set_exec_seq(static_cast<int32_t>(tag_of(cmd)));
    match_executing_block();
    return true;
}

// Without a backplot the graph context's commands only move the executing
// block on, as the backplot's routine does: the executed list is matched up
// to each command's counter and its nodes freed.
void graph_stand_in(const card_cmd& cmd, int /*block_id*/, int* status)
{
    *status = 0;
    graph_follow_executed(cmd);
}

graph_card_command_fn mcmd_graph_routine_now = graph_stand_in;

void mcmd_set_graph_routine(graph_card_command_fn fn) { mcmd_graph_routine_now = fn ? fn : graph_stand_in; }

namespace {

// mcmd_send's steps 3 and 4 other than the graph context's planner: the
// graph routine, or the machine's ring through the lookahead.
__attribute__((noinline)) int send_unplanned(card_cmd* cmd, int* status)
{
    int st = 0;
    motion_state_rec& ms = motion_state;
    // 3. The graph context draws instead.
    if (interp_context == 1) {
        mcmd_graph_routine()(*cmd, ms.n_number, &st);
        return status_set(st, status);
    }
    // 4. The machine.
    if (ms.suppress_output)
        return status_set(0, status);
    if (dp_motion_status() != 0) {
        background_service(0, &st);
        if (st != 0 && !(st == 3 && run_state == 3))
            return status_set(st, status);
        st = 0;
        if (stop_requested()) {
            stop_card();
            return status_set(3, status);
        }
    }
    int32_t noted = time_ms();
    while (lookahead_put(*cmd, -1) != 0) {
        int32_t now = time_ms();
        int32_t passed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(noted));
        if (passed > 32 || passed < 0) {
            noted = now;
            keys_while_moving(0, &st);
            if (st == 3) {
                stop_card();
                return status_set(3, status);
            }
            if (st != 0)
                return status_set(st, status);
        }
    }
    return status_set(0, status);
}

}  // namespace

namespace {

// Steps 2 and 3 of mcmd_send.
inline int send_stamped(card_cmd* cmd, int* status)
{
    const motion_state_rec& ms = motion_state;
    // 2. Stamp the tag and the counter (a move, most commands, tested first).
    if (record_is_move(cmd->b) || record_takes_stamp(cmd->b))
        record_stamp(cmd->b, record_class(cmd->b) == RC_CONTROL_NO_FEED ? 0 : ms.block_counter,
                     static_cast<uint32_t>(ms.line));
    // 3. The graph context with the planner on: into the lookahead (the
    // usual way of a dry run, kept short).
    if (interp_context == 1 && !ms.suppress_output && graph_planner_option)
        return lookahead_put(*cmd, ms.n_number, status);
    return send_unplanned(cmd, status);
}

// Step 1 of mcmd_send, then the rest (apart: a command without pending
// card-block changes keeps nothing across a call).
__attribute__((noinline)) int send_after_flush(card_cmd* cmd, int* status)
{
    const int st = g_block_flush();
    if (st != 0)
        return status_set(st, status);
    return send_stamped(cmd, status);
}

}  // namespace

int mcmd_send(card_cmd* cmd, int* status)
{
    // 1. Pending card-block changes first.
    if (queue_mode() == QUEUE_MODE_RUN && g_block_flush)
        return send_after_flush(cmd, status);
    return send_stamped(cmd, status);
}

int mcmd_send_move(card_cmd* cmd, int* status)
{
    if (queue_mode() == QUEUE_MODE_RUN && g_block_flush)
        return send_after_flush(cmd, status);
    // Step 2 of a move, then its road as send_stamped takes it.
    const motion_state_rec& ms = motion_state;
    record_stamp(cmd->b, ms.block_counter, static_cast<uint32_t>(ms.line));
    if (interp_context == 1 && !ms.suppress_output && graph_planner_option)
        return lookahead_put(*cmd, ms.n_number, status);
    return send_unplanned(cmd, status);
}

int send_card_cmd_7_1(int a, int b, int* status)
{
    control_fields f;
    f.sub = CTL_PLC_BIT;
    f.bit = static_cast<uint8_t>(a);
    f.state = static_cast<uint8_t>(b);
    f.axis = 255;
    f.code = 255;
    card_cmd c = card_cmd_of(f);
    return send_card_command(&c, status);
}

int send_card_cmd_7_9(int* status)
{
    control_fields f;
    f.sub = CTL_MARKER;
    f.code = 255;
    card_cmd c = card_cmd_of(f);
    return mcmd_send(&c, status);
}

int axes_enable_all(int* status)
{
    drive_fields d;
    for (int i = 0; i < 5; ++i) {
        if (axis_in_use(i)) {
            d.select[i] = 1;
            d.value[i] = 1;
        }
    }
    card_cmd c = card_cmd_of(d);
    return cmdq_put_retry(c.b, status);
}

int spindle_sync_marker(int spindle_axis, int* status)
{
    card_cmd c;
    move_sync_marker_build(c.b, spindle_axis);
    return mcmd_send(&c, status);
}

void cardcmd_reset()
{
    mcmd_graph_routine_now = graph_stand_in;
    g_block_flush = nullptr;
    graph_planner_option = 0;
}
