// varnqueu.h - the motion queue's producer: queue nodes, the lists of each
// modal level, the executed lists, card-block flushes, markers and
// queue_move with its direct path and corner rounding.
//
// Each modal level has a block_queue_pair (list_node.h): the move list
// (type-10 nodes) and the other list (every other type).  New nodes go in
// at the head (anchor.next); the oldest stands at the tail (anchor.prev):
//
//     anchor <-> newest <-> ... <-> oldest <-> anchor
//
// Every queued node carries the block counter (sequence) of its block; the
// consumer runs sequences in order from the execute counter.  Nodes that
// only mark progress in queued modes 0 and 1 go straight to the context's
// executed list (queue_put_direct), which keeps what went to the card for
// the status match.  The counters wrap from 32000 to 1.
//
// Payloads (list_payload):
//   1  values[0] the value, words[2] the word      2  words[0] the value
//   3  bytes[0..31] the card_cmd                    4  words[0] the value
//   5  values[0..4] the five positions              6  shorts[0..4] direction words
//   7  data_offset / data_len / data (node_data_*)  8  words[0] the value
//   9  values[0] the value                          10 the geom_record (z_only = value)
#pragma once

#include <cstdint>
#include <cstring>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/interp/varnstat.h"
#include "shared/list/list_node.h"

struct geom_record;

enum queue_node_type : uint32_t {
    QUEUE_NODE_LEVEL_MARKER = 1,
    QUEUE_NODE_CMD_7_3 = 2,
    QUEUE_NODE_CARD_CMD = 3,
    QUEUE_NODE_STOP_POINT = 4,
    QUEUE_NODE_POSITION = 5,
    QUEUE_NODE_AXIS_WORDS = 6,
    QUEUE_NODE_CARD_BYTES = 7,
    QUEUE_NODE_RESUME = 8,
    QUEUE_NODE_MARKER9 = 9,
    QUEUE_NODE_MOVE = 10,
    QUEUE_NODE_MARKER11 = 11,
    QUEUE_NODE_MARKER12 = 12,
};

constexpr int32_t QUEUE_COUNTER_MAX = 32000;

// What the producer needs of other modules (a null hook is skipped).
struct producer_hook_set {
    // The consumer: processes the motion queue (G93 runs it first).
    void (*process_motion_queue)(int* status) = nullptr;
    // The backplot's status line after a soft-limit report in the graph
    // context, and once per pass after the default-scaling-centre warning.
    void (*graph_status_update)() = nullptr;
    void (*graph_status_show_once)() = nullptr;
};
extern producer_hook_set producer_hooks;

// The lists (their anchors linked from the start) and what the inline
// parts below need of the module: every block of the road queues through
// them.
namespace queue_lists {
constexpr int LEVELS = 4;  // the modal levels (INTERP_LEVELS)
extern block_queue_pair queues[LEVELS];
extern list_node executed[2];
// queue_put_direct of a node that is not kept (output suppressed).
void drop(list_node* node);
// queue_axis_words once the direction words differ from the queued ones.
void axis_words_changed(int* status);
}  // namespace queue_lists

// The queue of level n (0-3; any other level is 0), and of the current
// modal level.
inline block_queue_pair* level_queue(int level)
{
    if (level < 0 || level >= queue_lists::LEVELS)
        level = 0;
    return &queue_lists::queues[level];
}
inline block_queue_pair* current_queue()
{
    return level_queue(cur_ctx ? cur_ctx->level : 0);
}
// The executed list (anchor) of interpreter context 0 or 1.
inline list_node* executed_list(int ctx)
{
    return &queue_lists::executed[ctx == 1 ? 1 : 0];
}
// Frees every node of every queue, the executed lists and the held corner
// move; counters back to 1; mcmd_send's card-block flush installed (the
// hooks stay).
void queue_reset();
// The module's start state (tests): queue_reset and no hooks.
void varnqueu_reset();
// The counter after c (32000 is followed by 1).
inline int32_t queue_counter_next(int32_t c)
{
    return c >= QUEUE_COUNTER_MAX ? 1 : c + 1;
}

// Stamps and links into the current level's lists.
void queue_put(list_node* node);
// queue_put with the depth, program number, line and N number of a given
// subprogram depth of the level (0 to the current depth) in place of the
// current depth's.
void queue_put_at_depth(list_node* node, int depth);
// A direct node's stamp from the motion state, its block counter advanced.
inline void queue_stamp_direct(list_node* node, motion_state_rec& ms)
{
    ms.block_counter = queue_counter_next(ms.block_counter);
    node->sequence = ms.block_counter;
    node->depth = ms.depth;
    node->program = ms.program;
    node->line = ms.line;
    node->n_number = ms.n_number;
}
// Stamps from the motion state (advancing its block counter) and links into
// the executed list; in the machine context with output suppressed the node
// is freed instead.
inline void queue_put_direct(list_node* node)
{
    motion_state_rec& ms = motion_state;
    const int ctx = interp_context;
    if (ctx == 0 && ms.suppress_output) {
        queue_lists::drop(node);
        return;
    }
    queue_stamp_direct(node, ms);
    list_insert_before(node, executed_list(ctx)->next);
}
namespace queue_lists {
// queue_flush_card_block of a dirty range first..end of the block.
void flush_dirty(card_param_block& b, int32_t first, int32_t end, int* status);
}  // namespace queue_lists
// A type-7 node of the dirty range of the current card block; the block
// is marked clean.  210 when memory runs out (the block stays dirty).
// (Inline: the consumer asks it for every block, nearly always clean.)
inline void queue_flush_card_block(int* status)
{
    card_param_block& b = *cur.card_block;
    const int32_t first = b.dirty_first(), end = b.dirty_end();
    if (first >= end || first < 0 || end > CARD_BLOCK_SIZE) [[likely]] {
        status_set(0, status);
        return;
    }
    queue_lists::flush_dirty(b, first, end, status);
}
// mcmd_send's flush in queued mode 1: the status of queue_flush_card_block.
int queue_flush_for_send();

void queue_level_marker(double value, int mode, int word, int* status);
// A type-1 marker with value 0 and word 0 (kept in the executed list) that
// carries a depth of its own, through queue_put_at_depth: once matched it
// makes that depth current with its program and line.
void queue_depth_marker(int depth, int* status);
// A type-5 node of the position, put direct; 210 when memory runs out.
inline void queue_position(const double position[5], int* status)
{
    // The usual case: a node of the free list (a fresh node's values) kept,
    // its words written once, in place, and linked.
    motion_state_rec& ms = motion_state;
    const int ctx = interp_context;
    if (list_node* n = list_free::nodes; n && !(ctx == 0 && ms.suppress_output)) [[likely]] {
        list_free::nodes = n->next;
        --list_free::count;
        n->type = QUEUE_NODE_POSITION;
        std::memcpy(n->payload.values, position, 5 * sizeof(double));  // (no node's array)
        queue_stamp_direct(n, ms);
        list_node* anchor = ctx == 1 ? &queue_lists::executed[1] : &queue_lists::executed[0];
        list_insert_before(n, anchor->next);
        if (status)
            *status = 0;
        return;
    }
    int st = 0;
    list_node* n = node_new(QUEUE_NODE_POSITION, &st);
    if (status)
        *status = st;
    if (!n)
        return;
    for (int a = 0; a < 5; ++a)
        n->payload.values[a] = position[a];
    queue_put_direct(n);
}
void queue_marker11(int* status);
void queue_marker12(int* status);
// A type-6 node of the direction words, put direct, when they differ from
// the words queued last (which they become).
inline void queue_axis_words(int* status)
{
    const motion_state_rec& ms = motion_state;
    if (status)
        *status = 0;
    if (std::memcmp(ms.direction, ms.direction_queued, sizeof ms.direction) != 0)
        queue_lists::axis_words_changed(status);
}
void queue_cmd_7_3(int value, int* status);
void queue_stop_point(int value, int* status);
void queue_marker9(double value, int* status);
void queue_resume(int value, int* status);

// queue_move's direct path (no queue node): the block's path mode, depth,
// program, line and N number into the motion state before the move, whose
// direct nodes and card commands carry them ...
inline void queue_direct_block(const modal_state& m, motion_state_rec& ms)
{
    const int d = m.depth;
    ms.last_path_mode = m.path_mode;
    ms.depth = d;
    ms.program = m.program[d];
    ms.line = m.line[d];
    ms.n_number = m.last_n[d];
}
// ... and after it the end as the modal position, the type as the last move's.
inline void queue_direct_end(modal_state& m, const double end[5], int type)
{
    std::memmove(m.position, end, sizeof m.position);
    m.last_move_type = type;
}
// Every linear (1), arc (2 clockwise, 3 counter-clockwise), positioning (0)
// and threading (32) move of the block executor; end and centre in machine
// coordinates (centre may be null for lines).  0, 60, 71, 210 or a send's status.
void queue_move(int type, const double centre[5], const double end[5], int value, int* status);
// Passes the move held back by corner rounding to queue_put.
void queue_commit_pending(int* status);
// The move held back by corner rounding (tests), or null.
const list_node* queue_held_move();
