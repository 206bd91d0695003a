// varnqcon.cpp - motion queue consumer (the path without cutter compensation).
#include "control/run/varnqcon.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "control/link/cardcmd.h"
#include "control/machine/varnspin.h"
#include "control/motion/varnmodl.h"
#include "control/run/runframe.h"
#include "control/run/cardstat.h"
#include "control/interp/core_state.h"
#include "control/motion/varnarc.h"
#include "control/motion/varnline.h"
#include "control/motion/varnqueu.h"
#include "control/interp/varnctx.h"
#include "control/run/varnmfun.h"
#include "control/run/varnproc.h"
#include "control/interp/varnstat.h"
#include "shared/geo/geo_lib.h"
#include "shared/geo/geom_contour.h"
#include "shared/geo/geom_offset.h"
#include "shared/list/list_node.h"
#include "shared/msg/reporter.h"
#include "shared/services.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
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

void resume(int value, int* status)
{
    resume_sequence(value, status);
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
    h.resume_sequence = resume;
    h.serial_spindle_configured = serial_spindle_configured;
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

// ---- cutter compensation: the held contour ----------------------------------------

// Kept between calls: the start-pending flag and the value of the oldest
// move when compensation was switched on.
int32_t g_start_pending = 0;
int32_t g_remembered_value = 0;

double machine_tolerance()
{
    return cfg_general.machine_units == 21 ? 0.00254 : 0.0001;
}

// The move list as a linear chain, the oldest move first along the path
// (the chain's following segment is the newer one, as prev in the queue).
list_node* open_move_chain(block_queue_pair* q)
{
    list_node* anchor = &q->move_list;
    if (anchor->next == anchor)
        return nullptr;
    list_node* newest = anchor->next;
    list_node* oldest = anchor->prev;
    newest->prev = nullptr;
    oldest->next = nullptr;
    anchor->next = anchor->prev = anchor;
    return oldest;
}

void close_move_chain(block_queue_pair* q, list_node* chain)
{
    if (!chain)
        return;
    list_node* anchor = &q->move_list;
    list_node* oldest = node_last(chain);
    list_node* newest = node_first(chain);
    anchor->next = newest;
    newest->prev = anchor;
    anchor->prev = oldest;
    oldest->next = anchor;
}

geom_record* twin_of(const list_node* n)
{
    return n->geom && n->geom->offset ? n->geom->offset->geom : nullptr;
}

// c. The degenerate segments the offset routine took out go back into the
// chain behind the corner pieces of their neighbour, collapsed onto its end.
void splice_removed(list_node* chain)
{
    for (list_node* r = chain; r; r = r->prev) {
        geom_record* rr = r->geom;
        if (!rr || !rr->removed)
            continue;
        list_node* y = r;
        while (y->prev && y->prev->geom && y->prev->geom->inserted && y->prev->geom->seq <= rr->seq)
            y = y->prev;
        list_node* pieces = geom_take_removed(rr);
        if (!pieces->geom->z_only)
            pieces->geom->z_only = 1;
        list_node* after = y->prev;
        node_splice(pieces, y);
        const geom_record* yt = twin_of(y);
        for (list_node* n = y->prev; n && n != after; n = n->prev) {
            geom_record* nt = twin_of(n);
            if (!nt || !yt)
                continue;
            nt->start[0] = nt->end[0] = yt->end[0];
            nt->start[1] = nt->end[1] = yt->end[1];
            for (int i = 2; i < 8; ++i)
                nt->end[i] = n->geom->end[i];
            if (geom_record* n2t = n->prev ? twin_of(n->prev) : nullptr)
                for (int i = 2; i < 8; ++i)
                    n2t->start[i] = n->geom->end[i];
        }
        r = y;
    }
}

// d. Where a cut loop changed the height, a bridging record moves it at the
// crossing.  0 or 210.
int bridge_cut_loops(list_node* chain)
{
    for (list_node* r = chain; r; r = r->prev) {
        geom_record* rr = r->geom;
        if (!rr || !rr->cut_loops)
            continue;
        if (interp_context == 1)
            graph_draw_queued(rr->cut_loops);
        list_node* n = r->prev;
        const geom_record* rt = twin_of(r);
        if (!n || !rt)
            continue;
        const geom_record* rn = n->geom;
        if (geo_eq(rn->start[2], rr->end[2]) && geo_eq(rn->start[3], rr->end[3]))
            continue;
        list_node* b = geom_node_copy(n);
        if (!b)
            return CS_OUT_OF_MEMORY;
        geom_record* rb = b->geom;
        if (rb->type == GEOM_CW || rb->type == GEOM_CCW)
            rb->type = GEOM_LINE;
        rb->start = rn->start;
        rb->end = rn->end;
        rb->end[0] = rn->start[0];
        rb->end[1] = rn->start[1];
        rb->z_only = 1;
        rb->pending = 0;
        list_node* bt = geom_node_copy(b);
        if (!bt) {
            geom_node_free(b);
            return CS_OUT_OF_MEMORY;
        }
        bt->geom->original = b;
        rb->offset = bt;
        for (int i = 0; i < 2; ++i)
            bt->geom->start[i] = bt->geom->end[i] = rt->end[i];
        node_splice(b, r);
        r = b;
    }
    return CS_OK;
}

// P99 rounded, the number of blocks held back under compensation (rounded
// again only when its bits change).
int held_blocks_wanted()
{
    static uint64_t kept_bits = std::bit_cast<uint64_t>(0.0);
    static int kept = 0;
    const double p = param_value(99);
    const uint64_t bits = std::bit_cast<uint64_t>(p);
    if (bits != kept_bits) {
        kept = static_cast<int>(std::lround(p));
        kept_bits = bits;
    }
    return kept;
}

// 3. The offset step over the held moves.
void offset_step(block_queue_pair* q, int* status)
{
    modal_state& m = *cur.modal;
    list_node* oldest = q->move_list.prev;
    // a.
    int32_t value = 0;
    const bool switching_on = m.saved_comp_mode == 40;
    if (switching_on) {
        value = oldest->geom->z_only;
        g_start_pending = 1;
        g_remembered_value = 0;
    }
    // b.
    geo_tolerance_guard tolerance(1e-8);
    list_node* chain = open_move_chain(q);
    int st = geom_offset_chain(chain, &m.saved_comp_mode);
    // c., d.
    // (Without a removed or a cut-loop list anywhere, c. and d. find none.)
    if (st == 0 && geom_side_lists_held() != 0) {
        splice_removed(chain);
        st = bridge_cut_loops(chain);
    }
    // e.
    if (st == 0) {
        if (geom_record* first = twin_of(chain)) {
            if (value != 0) {
                first->end[0] = chain->geom->start[0];
                first->end[1] = chain->geom->start[1];
            } else if (!switching_on && g_start_pending && g_remembered_value != 0) {
                first->start[0] = chain->geom->start[0];
                first->start[1] = chain->geom->start[1];
                g_start_pending = 0;
            }
        }
        g_remembered_value = value;
    }
    // f.
    close_move_chain(q, chain);
    *status = st;
}

// 4. Before a compensated move runs: joined to where the machine stands,
// or connected to it by a line.
void join_twin(list_node* node, int* status)
{
    geom_record* twin = twin_of(node);
    if (!twin)
        return;
    motion_state_rec& ms = *cur.motion;
    modal_state& m = *cur.modal;
    const double tol = machine_tolerance();
    if (std::fabs(twin->start[0] - ms.position[0]) <= tol && std::fabs(twin->start[1] - ms.position[1]) <= tol) {
        for (int i = 0; i < 5; ++i)
            twin->start[i] = ms.position[i];
    } else {
        double target[5];
        for (int i = 0; i < 5; ++i)
            target[i] = twin->start[i];
        linear(1, target, status);
        if (m.comp_mode == 40)
            m.comp_state = 1;
    }
    if (interp_context == 1 && consumer_hooks.graph_move_points) {
        if (m.comp_state)
            m.comp_state = 0;
        consumer_hooks.graph_move_points(node);
    }
}

}  // namespace

void graph_draw_queued(const list_node* node)
{
    if (interp_context != 1)
        return;
    for (const list_node* n = node; n; n = n->prev) {
        if (n->type != QUEUE_NODE_MOVE || !n->geom)
            continue;
        if (consumer_hooks.graph_move_points)
            consumer_hooks.graph_move_points(n);
        if (n->geom->cut_loops)
            graph_draw_queued(n->geom->cut_loops);
    }
}

void qcon_comp_reset()
{
    g_start_pending = 0;
    g_remembered_value = 0;
}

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
            if (geom_record* twin = twin_of(node)) {
                // The twin runs in the plane of its move (set on the twin
                // itself: it goes with the node below, nothing else reads
                // its plane).
                twin->plane = node->geom->plane;
                twin->arc_p1 = node->geom->arc_p1;
                twin->arc_p2 = node->geom->arc_p2;
                execute_move(*twin, status);
            } else {
                execute_move(*node->geom, status);
            }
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

namespace {

// Steps 2 to 4 of process_motion_queue on the queue q.
[[gnu::noinline]] void motion_queue_steps(block_queue_pair* q, int* status)
{
    // 2.
    const modal_state& m = *cur.modal;
    const bool comp_on = m.comp_mode != 40;
    const int d = comp_on ? held_blocks_wanted() : 0;
    // (n is counted only where it decides something: with compensation on.)
    int n = comp_on ? queue_block_count(q) : 0;
    // 3.
    const list_node* oldest = q->move_list.prev;
    if ((comp_on && n > d) ||
        (!comp_on && oldest != &q->move_list && oldest->geom && oldest->geom->comp != 40)) {
        const uint32_t takeouts = geom_offset_takeouts();
        offset_step(q, status);
        if (*status != CS_OK)
            return;
        // The step's corners and ramps join the block of their neighbour:
        // the count changes only where moves left the chain or went back
        // into it, or a bridge went in at a cut loop.
        if (comp_on && (geom_offset_takeouts() != takeouts || geom_side_lists_held() != 0))
            n = queue_block_count(q);
    }
    // 4.
    while (list_node* node = queue_next_node(q)) {
        if (d > 0 && n <= d)
            return;
        if (node->type == QUEUE_NODE_MOVE) {
            join_twin(node, status);
            if (*status != CS_OK) {
                list_unlink(node);
                node_free(node);
                return;
            }
        }
        queue_execute_node(node, status);
        if (*status != CS_OK)
            return;
        if (d > 0)
            n = queue_block_count(q);
    }
}

}  // namespace

void process_motion_queue(int* status)
{
    *status = CS_OK;
    // 1.  (The hooks at their defaults are called directly; the default
    // flush has nothing to do while the card block is clean.)
    const auto flush = consumer_hooks.queue_flush_card_block;
    if (flush == queue_flush_card_block) {
        const card_param_block& b = *cur.card_block;
        if (b.dirty_first() < b.dirty_end()) {
            queue_flush_card_block(status);
            if (*status != CS_OK)
                return;
        }
    } else if (flush) {
        flush(status);
        if (*status != CS_OK)
            return;
    }
    const auto queue_of = consumer_hooks.current_queue;
    block_queue_pair* q = queue_of == current_queue ? current_queue() : queue_of ? queue_of() : nullptr;
    if (!q)
        return;
    // Without compensation and with both lists empty, steps 2 to 4 find
    // nothing to do.
    if (cur.modal->comp_mode == 40 && node_list_empty(&q->move_list) && node_list_empty(&q->other_list))
        return;
    motion_queue_steps(q, status);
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
    if ((m != 2 && m != 25 && m != 6) || !axis_in_use(2))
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

// ---- the resume after a block search ------------------------------------------------

namespace {

// The Z length-compensation sign (bytes 824-827) that the moves back run
// without, kept until it is put back.
struct kept_length_sign {
    bool kept = false;
    int32_t word = 0;
    void clear()
    {
        card_param_block& b = *cur.card_block;
        word = b.i32(CB_LEN_SIGN + 8);
        kept = true;
        b.put_i32(CB_LEN_SIGN + 8, 0);
        b.widen(CB_LEN_SIGN + 8, 4);
    }
    void restore()
    {
        if (!kept)
            return;
        card_param_block& b = *cur.card_block;
        b.put_i32(CB_LEN_SIGN + 8, word);
        b.widen(CB_LEN_SIGN + 8, 4);
        kept = false;
        modal_update_rotation();
    }
};

bool failed(int st, int* status)
{
    *status = st;
    return st != CS_OK;
}

// The queue processed, then the keys allowed while moving (a stop ends the
// resume with 3).
bool run_queue(int* status)
{
    int st = 0;
    process_motion_queue(&st);
    if (st == CS_OK && interp_context == 0)
        keys_while_moving(0, &st);
    return failed(st, status);
}

// A block of its own with one M code through the M function handler.
bool run_m_code(int32_t m, int* status)
{
    block_reset();
    cur.block->m_code = m;
    int st = 0;
    mfun_execute(&st);
    return failed(st, status);
}

void move_axes_to(const double p[5], std::initializer_list<int> axes, bool split, int* status)
{
    double target[5];
    for (int i = 0; i < 5; ++i)
        target[i] = cur.modal->position[i];
    for (int a : axes)
        target[a] = p[a];
    if (split) {
        if (block_hooks.block_move_split)
            block_hooks.block_move_split(target, 0, status);
    } else {
        move_to_position(target, status);
    }
}

int program_stop_record(int* status)
{
    control_fields f;
    f.sub = CTL_PROGRAM_STOP;
    f.axis = 255;
    f.code = 255;
    card_cmd c = card_cmd_of(f);
    return send_card_command(&c, status);
}

// Steps 2 to 11; the kept sign is put back by the caller.
void resume_steps(int value, const double p[5], kept_length_sign& sign, int* status)
{
    modal_state& m = *cur.modal;
    card_param_block& cb = *cur.card_block;
    const bool search_run = search_tool_change != 0;
    const bool z_moves = axis_in_use(2);
    const bool z_and_4 = p94_bit6();
    int st = 0;
    // 2. The length sign and the rotation.
    if ((value || search_run) && z_moves && cb.i32(CB_LEN_SIGN + 8) != 0)
        sign.clear();
    modal_update_rotation();
    cb.mark_whole_dirty();
    // 3. The markers, the depth, the outputs and the program stop.
    queue_marker9(0, &st);
    // Each depth's marker carries its own program and line, so that the
    // status match refreshes every depth of the call chain at the block
    // found, the current depth last.
    for (int d = 0; st == CS_OK && d <= m.depth; ++d)
        queue_depth_marker(d, &st);
    if (st == CS_OK)
        send_card_cmd_7_12(&st);
    const int32_t mirror = cb.i32(CB_OUTPUTS);
    if (st == CS_OK)
        set_card_outputs(mirror & 0x307, 1, &st);
    if (st == CS_OK && (~mirror & 0x307))
        set_card_outputs(~mirror & 0x307, 0, &st);
    if (st == CS_OK)
        program_stop_record(&st);
    if (st == CS_OK)
        set_card_outputs(0x200, 1, &st);
    if (failed(st, status) || run_queue(status))
        return;
    // 4. The run screen.
    if (interp_context == 0) {
        reporter_get().box_remove();
        run_screen_redraw(1);
    }
    // 5. The retract, the rotary and plane axes, the tool.
    if (value || search_run) {
        end_retract(&st);
        if (failed(st, status))
            return;
        if (value) {
            move_axes_to(p, {3}, false, &st);
            if (st == CS_OK)
                move_axes_to(p, {0, 1}, false, &st);
            if (failed(st, status))
                return;
        }
        if (search_run) {
            if (run_queue(status))
                return;
            ctx_copy_level(1, 2);
            ctx_select_level(2);
        }
        const int32_t tool = cur.card_block->i32(CB_TOOL);
        if (value || (search_run && tool != 255)) {
            const bool same_tool = param_value(160) != 0 && job_record && tool == job_record->tool_in_spindle;
            if (!same_tool && run_m_code(6, status))
                return;
        }
        if (search_run) {
            if (run_queue(status))
                return;
            block_queue_pair_clear(current_queue());
            ctx_select_level(1);
        }
    }
    // 6. The spindle.
    if (!(consumer_hooks.serial_spindle_configured && consumer_hooks.serial_spindle_configured())) {
        block_reset();
        cur.block->s_value = cur.card_block->f64(CB_SPINDLE);
        cur.block->word_flags |= PB_S_GIVEN;
        spindle_speed_block(&st);
        if (failed(st, status))
            return;
    }
    // 7. The rotary axes.
    {
        double target[5];
        bool any = false;
        for (int a = 0; a < 5; ++a) {
            target[a] = cur.modal->position[a];
            if (axis_in_use(a) && axis_param_bit0(a)) {
                target[a] = p[a];
                any = true;
            }
        }
        if (any) {
            move_to_position(target, &st);
            if (failed(st, status))
                return;
        }
    }
    // 8. The spindle, coolant and M10 codes.
    const int32_t codes[3] = {cur.card_block->i32(CB_SPINDLE_M), cur.card_block->i32(CB_COOLANT_M),
                              cur.card_block->i32(CB_M10)};
    for (int32_t code : codes) {
        if (code == 255)
            continue;
        if (run_m_code(code, status))
            return;
        if (cur.modal->comp_mode != 40) {
            failed(CS_COMP_CONFLICT, status);
            return;
        }
    }
    // 9. Z up to the resume point.
    if (z_moves && cur.modal->position[2] < p[2]) {
        sign.restore();
        if (z_and_4)
            move_axes_to(p, {2, 3}, false, &st);
        else
            move_axes_to(p, {2}, false, &st);
        if (failed(st, status))
            return;
    }
    // 10. The plane axes.
    move_axes_to(p, {0, 1}, search_run, &st);
    if (failed(st, status) || run_queue(status))
        return;
    // 11. Z down, or the program stop.
    if (!z_moves) {
        program_stop_record(&st);
    } else {
        sign.restore();
        if (z_and_4)
            move_axes_to(p, {2, 3}, false, &st);
        else
            move_axes_to(p, {2}, false, &st);
    }
    failed(st, status);
}

}  // namespace

void resume_sequence(int value, int* status)
{
    *status = CS_OK;
    // 1. The level, compensation off, the run's start positions.
    ctx_select_level(1);
    modal_state& m = *cur.modal;
    m.comp_mode = m.saved_comp_mode = 40;
    m.comp_ends = m.comp_state = 0;
    motion_state_rec& ms = *cur.motion;
    double p[5];
    for (int a = 0; a < 5; ++a) {
        p[a] = ms.position[a];
        ms.position[a] = run_start_position[a];
        ms.counts[a] = run_start_counts[a];
        m.position[a] = run_start_position[a];
    }
    ms.suppress_output = 0;
    kept_length_sign sign;
    resume_steps(value, p, sign, status);
    sign.restore();
    // 12. The queue run.
    if (*status == CS_OK)
        run_queue(status);
    block_queue_pair_clear(current_queue());
    if (ctx_selection().level != 1)
        ctx_select_level(1);
    block_queue_pair_clear(current_queue());
    ctx_select_level(0);
}

void qcon_reset()
{
    consumer_hooks = default_hooks();
    qcon_comp_reset();
}
