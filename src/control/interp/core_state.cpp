// core_state.cpp - context selection.
#include "control/interp/core_state.h"

#include "control/interp/varnctx.h"

// Sets the context number and cur_ctx together and repoints the interpreter's references after a
// new selection or queue mode; core_state_reset puts the records back to their starting values
// without repointing.
ctx_block ctx_blocks[2];
motion_state_rec motion_state;
ctx_block* cur_ctx = &ctx_blocks[0];

void ctx_select(int ctx)
{
    if (ctx != 0 && ctx != 1)
        return;
    if (ctx == interp_context && cur_ctx == &ctx_blocks[ctx])
        return;
    interp_context = ctx;
    cur_ctx = &ctx_blocks[ctx];
    ctx_repoint();
}

void ctx_set_kind(int mode)
{
    cur_ctx->queue_mode = mode;
    ctx_repoint();
}

void core_state_reset()
{
    interp_context = 0;
    ctx_blocks[0] = ctx_block{};
    ctx_blocks[1] = ctx_block{};
    motion_state = motion_state_rec{};
    cur_ctx = &ctx_blocks[0];
}
