// cardcmd7.cpp - the class-7 builders that read the modal state or queue
// into the motion queue: send_card_command, dwell_command,
// send_card_cmd_7_12, set_card_outputs.
#include <cmath>
#include <cstring>

#include "control/link/cardcmd.h"
#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/motion/varnqueu.h"
#include "control/run/runframe.h"
#include "control/interp/varnstat.h"
#include "shared/services.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/list/list_node.h"
#include "shared/config/varnsetp.h"

namespace {
}  // namespace

// Packs dwell, depth and output requests into control_fields, turns them into a card_cmd with
// card_cmd_of and hands them to send_card_command, the exit they share. In reader mode that exit
// puts the command into the motion queue as a node; in the other modes it goes straight to
// mcmd_send. Failures travel back as a status number, and a non-zero one stops the steps that
// would follow. card_outputs_init wraps one such command in a job run of its own.
int send_card_command(card_cmd* cmd, int* status)
{
    if (queue_mode() != QUEUE_MODE_READER)
        return mcmd_send(cmd, status);
    int st = 0;
    // Must succeed before the node is made; on failure nothing of this command is queued.
    queue_flush_card_block(&st);
    if (st != 0)
        return status_set(st, status);
    list_node* node = node_new(QUEUE_NODE_CARD_CMD, &st);
    if (!node)
        return status_set(st, status);
    std::memcpy(node->payload.bytes, cmd->b, sizeof cmd->b);
    // Only the node's copy changes class, so the caller's command still reads 7 afterwards.
    if (node->payload.bytes[0] == 7 && cur.modal->cycle_m_flag)
        node->payload.bytes[0] = 12;
    queue_put(node);
    return status_set(0, status);
}

int dwell_command(int argument, int* status)
{
    const parsed_block& blk = *cur.block;
    int non_modal = blk.g_groups[GG_NON_MODAL];
    if (non_modal != 4 && non_modal != 9 && cur.modal->path_mode != 61)
        return status_set(0, status);
    // Without a P word the dwell is one hundredth. With G4 P250 and bit value 4 set in parameter
    // 2, 250 / 1000 gives 0.25 s, passed on as 25 hundredths; with the bit clear it is 250 s, or
    // 25000.
    double seconds = 0.01;
    if (non_modal == 4 && (blk.word_mask & PB_P_GIVEN)) {
        seconds = blk.p_value;
        if (static_cast<int>(param_value(2)) & 4) {
            seconds /= 1000.0;
            cur.block->word_mask &= ~PB_P_GIVEN;
        }
    }
    return dwell_records(seconds * 100.0, argument, status);
}

int dwell_records(double hundredths, int argument, int* status)
{
    // The whole dwell in hundredths, at least one; split over as many
    // records as it needs.
    hundredths = std::round(hundredths);
    // Written as a negated comparison so that a NaN also ends up as 1.
    if (!(hundredths >= 1.0))
        hundredths = 1.0;
    if (hundredths > 1e9)
        hundredths = 1e9;
    long long left = static_cast<long long>(hundredths);
    int st = 0;
    while (left > 0 && st == 0) {
        long long part = left > DWELL_RECORD_MAX ? DWELL_RECORD_MAX : left;
        control_fields f;
        f.sub = CTL_DWELL;
        control_set_dwell(&f, static_cast<unsigned>(part));
        f.axis = 255;
        f.code = static_cast<uint8_t>(argument);
        card_cmd c = card_cmd_of(f);
        send_card_command(&c, &st);
        left -= part;
    }
    return status_set(st, status);
}

int send_card_cmd_7_12(int* status)
{
    int depth = queue_mode() == QUEUE_MODE_READER ? motion_state.depth : cur.modal->depth;
    return send_card_cmd_7_12_at(depth, status);
}

int send_card_cmd_7_12_at(int depth, int* status)
{
    control_fields f;
    f.sub = CTL_DEPTH;
    f.bit = static_cast<uint8_t>(depth);
    f.axis = 1;
    card_cmd c = card_cmd_of(f);
    return send_card_command(&c, status);
}

int set_card_outputs(int bits, int on, int* status)
{
    card_param_block& b = *cur.card_block;
    // The mirror takes all the bits, the card only the low eight: bits 0x104 changes both in the
    // mirror but sends state 4, and 0x100 sends nothing.
    int32_t mirror = b.i32(CB_OUTPUTS);
    mirror = on ? (mirror | bits) : (mirror & ~bits);
    b.set_i32(CB_OUTPUTS, mirror);
    if ((bits & 0xFF) == 0)
        return status_set(0, status);
    control_fields f;
    f.sub = CTL_OUTPUTS;
    f.state = static_cast<uint8_t>(bits & 0xFF);
    f.axis = on ? 1 : 0;
    card_cmd c = card_cmd_of(f);
    return send_card_command(&c, status);
}

void card_outputs_init()
{
    op_message(OP_FREEZE, "");
    cur.context_block->set_i32(CB_OUTPUTS, 7);
    {
        // The inner block ends the run scope before the unfreeze message goes out.
        motion_run_scope run(0);
        int st = 0;
        job_run_begin(1, 0, 0, &st);
        if (st == 0)
            set_card_outputs(7, 1, &st);
        if (st == 0)
            job_run_wait_end(&st);
    }
    op_message(OP_UNFREEZE, "");
}
