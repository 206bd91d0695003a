// varn_pending.cpp - TEMPORARY stand-ins (see varn_pending.h).
#include "control/varn_pending.h"

#include <cmath>

#include "control/varnctx.h"
#include "shared/varnsetf.h"
#include "shared/varnsetj.h"
#include "shared/varnsetp.h"

int interp_context = 0;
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

int queue_mode()
{
    return cur_ctx->queue_mode;
}

void core_state_reset()
{
    interp_context = 0;
    ctx_blocks[0] = ctx_block{};
    ctx_blocks[1] = ctx_block{};
    motion_state = motion_state_rec{};
    cur_ctx = &ctx_blocks[0];
}

namespace pending {

machine_data stub;

void reset()
{
    stub = machine_data{};
}

bool axis_present(int slot)
{
    if (slot < 0 || slot > 4)
        return false;
    int spindle = static_cast<int>(std::lround(param_value(35))) & 7;
    return slot == spindle || axis_table[slot].label != 'N';
}

void job_save()
{
    job_dirty = true;
    ++stub.job_saves;
}

}  // namespace pending
