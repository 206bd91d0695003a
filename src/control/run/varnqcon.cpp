// varnqcon.cpp - motion queue consumer (the path without cutter compensation).
#include "control/run/varnqcon.h"

#include <cmath>
#include <cstring>

#include "control/link/cardcmd.h"
#include "control/run/cardstat.h"
#include "control/interp/core_state.h"
#include "control/motion/varnarc.h"
#include "control/motion/varnline.h"
#include "control/motion/varnqueu.h"
#include "control/interp/varnctx.h"
#include "control/run/varnproc.h"
#include "control/interp/varnstat.h"
#include "shared/geo/geom_contour.h"
#include "shared/list/list_node.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"

namespace {

void card_7_3(int value, int* status)
{
    send_card_cmd_7_3(value, status);
}

void card_7_16_wait(int value, int* status)
{
    send_card_cmd_7_16_wait(value, status);
}

qcon_hooks default_hooks()
{
    qcon_hooks h;
    h.current_queue = current_queue;
    h.queue_put_direct = queue_put_direct;
    h.queue_flush_card_block = queue_flush_card_block;
    h.linear_term_clear = linear_term_clear;
    h.move_linear = move_linear;
    h.move_thread = move_thread;
    h.move_arc = static_cast<void (*)(const geom_record&, int*)>(move_arc);
    h.send_card_cmd_7_3 = card_7_3;
    h.send_card_cmd_7_16_wait = card_7_16_wait;
    return h;
}

}  // namespace

qcon_hooks consumer_hooks = default_hooks();

namespace {

bool p94_bit6()
{
    return (static_cast<int64_t>(param_value(94)) >> 6) & 1;
}

void linear(int feed, const double target[5], int* status)
{
    if (consumer_hooks.move_linear)
        consumer_hooks.move_linear(feed, target, status);
}

// A type-7 node's bytes into the run block, from which the move builders
// read the feed.
void apply_card_bytes(const list_node* node)
{
    card_param_block* rb = cur.run_block;
    if (!rb || node->data_offset < 0 ||
        static_cast<int64_t>(node->data_offset) + node->data_len > CARD_BLOCK_SIZE)
        return;
    node_data_copy(node, rb->bytes.data() + node->data_offset);
}

}  // namespace

list_node* queue_next_node(block_queue_pair* q)
{
    // 1.
    if (node_list_empty(&q->move_list) && node_list_empty(&q->other_list))
        return nullptr;
    // 2. The oldest nodes sit at the anchors' prev.
    for (int guard = 0; guard <= 32000; ++guard) {
        list_node* mv = q->move_list.prev;
        if (mv != &q->move_list && mv->sequence == q->execute_counter)
            return mv;
        list_node* other = q->other_list.prev;
        if (other != &q->other_list && other->sequence == q->execute_counter)
            return other;
        q->execute_counter = q->execute_counter >= 32000 ? 1 : q->execute_counter + 1;
    }
    return nullptr;
}

int queue_block_count(const block_queue_pair* q)
{
    int n = 0;
    int32_t last = -2;
    for (const list_node* p = q->move_list.prev; p != &q->move_list; p = p->prev) {
        if (p->sequence != last)
            ++n;
        last = p->sequence;
    }
    return n;
}

void execute_move(const geom_record& rec, int* status)
{
    *status = CS_OK;
    int type = rec.type;
    // 1. An offset arc that closes on itself runs as a line.
    if ((type == GEOM_CW || type == GEOM_CCW) && rec.original) {
        double tol = cfg_general.machine_units == 21 ? 0.00254 : 0.0001;
        if (std::fabs(rec.end[0] - rec.start[0]) <= tol && std::fabs(rec.end[1] - rec.start[1]) <= tol)
            type = GEOM_LINE;
    }
    double end[5], start[5];
    for (int i = 0; i < 5; ++i) {
        end[i] = rec.end[i];
        start[i] = rec.start[i];
    }
    switch (type) {
    case GEOM_RAPID: {
        // 2. Two legs: up first, or across first when going down.
        double leg[5];
        for (int i = 0; i < 5; ++i)
            leg[i] = start[i];
        bool up = p94_bit6() ? (end[2] >= start[2] && end[3] >= start[3]) : end[2] >= start[2];
        if (up) {
            leg[2] = end[2];
            if (p94_bit6())
                leg[3] = end[3];
        } else {
            leg[0] = end[0];
            leg[1] = end[1];
        }
        linear(0, leg, status);
        if (*status == CS_OK)
            linear(0, end, status);
        break;
    }
    case 32:
        // 3.
        if (consumer_hooks.move_thread)
            consumer_hooks.move_thread(end, status);
        break;
    case GEOM_CW:
    case GEOM_CCW:
        if (consumer_hooks.move_arc)
            consumer_hooks.move_arc(rec, status);
        break;
    default:
        linear(1, end, status);
        break;
    }
}

void queue_execute_node(list_node* node, int* status)
{
    *status = CS_OK;
    // 1.
    motion_state_rec& ms = *cur.motion;
    ms.depth = node->depth;
    ms.program = node->program;
    ms.line = node->line;
    ms.n_number = node->n_number;
    // 2.
    switch (node->type) {
    case 1:
        if (node->payload.values[0] == 1 && consumer_hooks.linear_term_clear)
            consumer_hooks.linear_term_clear();
        break;
    case 2:
        if (consumer_hooks.send_card_cmd_7_3)
            consumer_hooks.send_card_cmd_7_3(node->payload.words[0], status);
        break;
    case 3: {
        card_cmd c;
        std::memcpy(c.b, node->payload.bytes, sizeof c.b);
        mcmd_send(&c, status);
        break;
    }
    case 4:
        if (consumer_hooks.send_card_cmd_7_16_wait)
            consumer_hooks.send_card_cmd_7_16_wait(node->payload.words[0], status);
        break;
    case 7:
        apply_card_bytes(node);
        break;
    case 8:
        if (consumer_hooks.resume_sequence)
            consumer_hooks.resume_sequence(node->payload.words[0], status);
        break;
    case 10:
        if (node->geom) {
            const geom_record* rec = node->geom;
            if (rec->offset && rec->offset->geom)
                rec = rec->offset->geom;
            execute_move(*rec, status);
        }
        break;
    default:
        break;
    }
    // 3.
    list_unlink(node);
    bool keep = node->type == 7 || node->type == 9 || (node->type == 1 && node->payload.words[2] != 1);
    if (keep && consumer_hooks.queue_put_direct)
        consumer_hooks.queue_put_direct(node);
    else
        node_free(node);
}

void process_motion_queue(int* status)
{
    *status = CS_OK;
    // 1.
    if (consumer_hooks.queue_flush_card_block) {
        consumer_hooks.queue_flush_card_block(status);
        if (*status != CS_OK)
            return;
    }
    block_queue_pair* q = consumer_hooks.current_queue ? consumer_hooks.current_queue() : nullptr;
    if (!q)
        return;
    // 2. Without cutter compensation the lookahead depth is 0 and nothing
    // is held back (3. the offset step comes with cutter compensation).
    // 4.
    while (list_node* node = queue_next_node(q)) {
        queue_execute_node(node, status);
        if (*status != CS_OK)
            return;
    }
}

void move_to_position(const double position[5], int* status)
{
    *status = CS_OK;
    if (cur.modal->last_move_type != 0) {
        if (block_hooks.queue_move)
            block_hooks.queue_move(1, nullptr, position, 0, status);
    } else if (block_hooks.block_move_split) {
        block_hooks.block_move_split(position, 0, status);
    }
}

bool end_retract_wanted(int32_t m)
{
    if (!axis_in_use(2))
        return false;
    if (m == 2 || m == 25)
        return true;
    return m == 6 && !((static_cast<int64_t>(param_value(10)) >> 3) & 1);
}

void end_retract(int* status)
{
    *status = CS_OK;
    if (!travel_limits_on[2]) {
        *status = CS_Z_RETRACT_NO_LIMIT;
        return;
    }
    modal_state& m = *cur.modal;
    double target[5];
    for (int i = 0; i < 5; ++i)
        target[i] = m.position[i];
    target[2] = return_point_table[0][2];
    if (p94_bit6())
        target[3] = return_point_table[0][3];
    if (block_hooks.block_move_split)
        block_hooks.block_move_split(target, 0, status);
    if (*status == CS_OK)
        cur.block->word_mask &= ~4;
}

void qcon_reset()
{
    consumer_hooks = default_hooks();
}
