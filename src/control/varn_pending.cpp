// varn_pending.cpp - TEMPORARY stand-ins (see varn_pending.h).
#include "control/varn_pending.h"

#include <cmath>

#include "control/varnctx.h"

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

double param(int n)
{
    return (n >= 0 && n < 200) ? stub.params[n] : 0.0;
}

static int spindle_slot()
{
    return static_cast<int>(std::lround(param(35))) & 7;
}

char axis_letter(int slot)
{
    return (slot >= 0 && slot < 5) ? stub.axis_letters[slot] : 'N';
}

bool axis_present(int slot)
{
    return slot == spindle_slot() || axis_letter(slot) != 'N';
}

bool axis_param_bit0(int slot)
{
    static const int words[5] = {91, 92, 93, 94, 166};
    if (slot < 0 || slot > 4)
        return false;
    return (static_cast<int32_t>(param(words[slot])) & 1) != 0;
}

double unit_factor(int32_t program_units, int32_t machine_units)
{
    if (program_units == 20 && machine_units == 21)
        return 25.4;
    if (program_units == 21 && machine_units == 20)
        return 1.0 / 25.4;
    return 1.0;
}

const char* text(const char* key)
{
    return key;
}

std::string text_fmt(const char* key, int32_t value)
{
    return std::string(key) + " " + std::to_string(value);
}

std::string text_fmt(const char* key, const std::string& value)
{
    return std::string(key) + " " + value;
}

void op_message_11(const std::string& text)
{
    stub.op_messages.push_back(text);
}

void job_save()
{
    ++stub.job_saves;
}

}  // namespace pending
