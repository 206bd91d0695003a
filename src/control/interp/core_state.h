// core_state.h - the interpreter's contexts and the motion state the card senders read.
//
// Two interpreter contexts: 0 the machine, 1 the graph dry run of the
// backplot.  Each has its queue mode; both share one motion state (the
// queue state of the block being produced).  The interpreter completes
// these records here; this is their one home.
#pragma once

#include <cstdint>

#include "shared/services.h"  // interp_context, the context in use

// The queue state: what the producer knows of the block it is turning into
// card commands.
struct motion_state_rec {
    double position[5] = {};          // commanded position, machine units
    int32_t counts[5] = {};           // commanded encoder counts
    int16_t direction[5] = {};        // +1 / -1 per axis
    int16_t direction_queued[5] = {};
    int32_t block_counter = 0;        // 1..32000; the low 16 bits go into card commands
    int32_t depth = 0;
    int32_t program = 0;              // program number of the block
    int32_t line = 0;                 // line of the block (its low 24 bits are the tag)
    int32_t n_number = 0;
    int32_t suppress_output = 0;      // the searching word: set while a block search runs
    // ---- the move producer's words (varnqueu, varnline, varnarc) ----
    double rotary_rate = 0;           // remembered rotary rate (units per minute) of the rotary feed rule
    int32_t last_path_mode = 0;       // path mode of the last queued move
};

struct ctx_block {
    int32_t queue_mode = 0;  // 0 idle, 1 motion run, 2 block reader active
    int32_t level = 0;       // selected modal level 0-3
};

constexpr int QUEUE_MODE_IDLE = 0;
constexpr int QUEUE_MODE_RUN = 1;
constexpr int QUEUE_MODE_READER = 2;

extern ctx_block ctx_blocks[2];
extern motion_state_rec motion_state; // shared by both contexts
extern ctx_block* cur_ctx;            // the selected context's record

// Makes context 0 or 1 current; selecting the current one does nothing.
void ctx_select(int ctx);
// Sets the current context's queue mode.
void ctx_set_kind(int mode);
inline int queue_mode()
{
    return cur_ctx->queue_mode;
}
void core_state_reset();
