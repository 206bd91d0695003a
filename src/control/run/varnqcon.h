// varnqcon.h - the motion queue's consumer: nodes in block order, executed
// by type; moves built into card commands; the retract that ends a program.
//
// The queue of a level is a block_queue_pair (list_node.h): the move list
// (type 10, a geom_record each) and the other list, both with the newest
// node at the anchor's next and the oldest at its prev.  Nodes of one block
// share a sequence number; the consumer runs the block whose sequence is
// the execute counter, its moves first, then advances the counter (32000
// is followed by 1).  Without cutter compensation every queued node runs
// at once; with it the consumer holds back the moves of P99 blocks, has the
// held chain offset (geom_offset.h) and runs each move's offset twin.
#pragma once

#include <cstdint>

struct block_queue_pair;
struct geom_record;
struct list_node;

// What the consumer needs of the queue's producer, the move builders and
// the card status: by default their own functions (tests put doubles in); a
// null hook is a step that is skipped.
struct qcon_hooks {
    block_queue_pair* (*current_queue)() = nullptr;          // the current level's queue
    void (*queue_put_direct)(list_node* node) = nullptr;     // into the executed list
    void (*queue_flush_card_block)(int* status) = nullptr;
    void (*linear_term_clear)() = nullptr;                   // a type-1 node with value 1
    void (*send_card_cmd_7_3)(int value, int* status) = nullptr;
    void (*send_card_cmd_7_16_wait)(int value, int* status) = nullptr;
    void (*resume_sequence)(int value, int* status) = nullptr;
    // feed 0 rapid (positioning), 1 feed; machine coordinates.
    void (*move_linear)(int feed, const double target[5], int* status) = nullptr;
    void (*move_thread)(const double target[5], int* status) = nullptr;
    void (*move_arc)(const geom_record& rec, int* status) = nullptr;
    // The backplot's drawing of a queued move of the graph context (null
    // until the backplot comes: nothing is drawn).
    void (*graph_move_points)(const list_node* node) = nullptr;
    // True when a serial spindle drive is configured (the spindle module
    // connects it; null: none, the resume's S block runs).
    bool (*serial_spindle_configured)() = nullptr;
};
extern qcon_hooks consumer_hooks;

// Executes queued nodes as far as the lookahead allows; 0 or the first
// failing status.
void process_motion_queue(int* status);
// The next node to execute, or null.
list_node* queue_next_node(block_queue_pair* q);
// Distinct blocks (runs of equal sequence numbers) in the move list.
int queue_block_count(const block_queue_pair* q);
// Executes one node and disposes of it (freed, or into the executed list).
void queue_execute_node(list_node* node, int* status);
// One move record into card commands.
void execute_move(const geom_record& rec, int* status);
// A move to five positions: linear when the level's last move type is not
// 0, else by the positioning split.
void move_to_position(const double position[5], int* status);
// The Z retract before M2 and M25 (and M6 unless bit 3 of P10).
bool end_retract_wanted(int32_t m_code);
// 0, 103 without a Z travel limit, or a move status.
void end_retract(int* status);

// The resume after a block search (a type-8 node; value 1 when the search
// ended at an M6 block): back from where the search began to the block
// where the run continues, in modal level 1.  0 or the first failing status
// (3 when a stop is asked for during the moves back); the Z length sign is
// put back on every way out, and level 0 is selected at the end.
void resume_sequence(int value, int* status);
// In the graph context, hands every move of a linear list from the given
// node on (following prev), and the loops cut out of each, to the
// backplot's graph_move_points.
void graph_draw_queued(const list_node* node);
// Forgets what the compensation step keeps between calls (a run's start).
void qcon_comp_reset();

// The hooks back to their defaults (tests).
void qcon_reset();
