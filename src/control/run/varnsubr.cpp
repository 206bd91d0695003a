// varnsubr.cpp - call_decide, call_push, call_pop and the subprogram step.
#include "control/run/varnsubr.h"

#include <cmath>
#include <string>

#include "control/interp/varnctx.h"
#include "control/interp/varnerr.h"
#include "shared/expr/varneval.h"
#include "control/interp/varnpars.h"
#include "control/interp/varnstat.h"
#include "control/interp/varnvars.h"
#include "control/link/cardcmd.h"
#include "control/run/varnlbuf.h"
#include "control/run/varnnidx.h"
#include "control/run/varnproc.h"
#include "shared/bcshim.h"
#include "shared/msg/tmsg_fmt.h"

namespace {

constexpr int32_t MACRO_FILE_BASE = 10100;  // VARN.M0 to VARN.M90
constexpr int32_t MACRO_M_MAX = 90;

// A level marker that reaches the executed list (its word is not 1), so
// that the status match makes the depth it was queued at current.
void depth_marker(int* status)
{
    *status = CS_OK;
    if (block_hooks.queue_level_marker)
        block_hooks.queue_level_marker(0, QUEUE_MODE_READER, 0, status);
}

// The remaining repeat count of a depth in a card block.  In a run the
// current card block is the level block, the one the Part's loop reads.
int32_t repeats_left(int depth)
{
    return cur.card_block->repeat(depth);
}

void repeats_set(int depth, int32_t count)
{
    cur.card_block->set_i32(CB_REPEATS + 4 * depth, count);
}


}  // namespace

void call_run_pass(int* status)
{
    const int d = cur.modal->depth;
    *status = CS_OK;
    cur.modal->line[d] = 1;
    cur.modal->last_n[d] = -1;
    for (;; ++cur.modal->line[d]) {
        modal_state& m = *cur.modal;
        parse_state& ps = *cur.parse;
        int st = CS_OK;
        const char* text = ps.lines ? program_line(ps.lines, m.line[d], &m.line_offset[d], &st) : nullptr;
        if (!text) {
            if (ps.lines && st == CS_FILE_END)
                return;
            *status = ps.lines ? st : CS_FILE_READ_ERROR;
            return;
        }
        ps.line_text = text;
        ps.parse_column = 0;
        process_block(&st);
        if (st == CS_M99)
            return;
        if (st != CS_OK) {
            *status = st;
            return;
        }
    }
}

void call_decide(int32_t* program, int32_t* repeat, int* kind)
{
    *kind = CALL_NONE;
    *repeat = 1;
    const parsed_block& b = *cur.block;
    // 1.
    if (b.kind != 1)
        return;
    // 2.
    const int32_t macro = b.g_groups[GG_MACRO_CALL];
    const bool has_p = (b.word_mask & PB_P_GIVEN) != 0;
    const bool has_name = (b.word_flags & PB_FILE_NAME) != 0;
    if ((b.m_code == 98 || macro == 65 || macro == 66) && (has_p || has_name)) {
        if (has_name) {
            *program = prog_number_of_file(b.file_name());
            if (has_p)
                *repeat = eval_trunc_int(b.p_value);
        } else {
            // P12340050 calls O0050 1234 times; both parts truncated toward
            // zero, saturated where they do not fit.
            const double p = std::trunc(b.p_value);
            const double low = std::fmod(p, 10000.0);
            *program = eval_trunc_int(low);
            *repeat = eval_trunc_int((p - low) / 10000.0);
        }
        if (b.word_flags & PB_L_GIVEN)
            *repeat = b.l_count;
        if (*repeat < 1)
            *repeat = 1;
        *kind = b.m_code == 98 ? CALL_M98 : macro;
        return;
    }
    // 3. (An M code below 0 would name a program outside the macro range.)
    if (b.m_code >= 0 && b.m_code <= MACRO_M_MAX) {
        std::string name;
        prog_file_name(MACRO_FILE_BASE + b.m_code, &name);
        if (!name.empty() && file_access(name.c_str(), 4) == 0) {
            *kind = CALL_M_MACRO;
            *program = MACRO_FILE_BASE + b.m_code;
        }
    }
}

void call_push(int32_t program, int32_t repeat, int* status)
{
    // 1.
    depth_marker(status);
    if (*status != CS_OK)
        return;
    modal_state& m = *cur.modal;
    // 2.
    for (int d = 0; d <= m.depth; ++d) {
        if (m.program[d] == program) {
            *status = CS_M_MACRO_SELF;
            return;
        }
    }
    // 3.
    if (m.depth >= INTERP_DEPTHS - 1) {
        *status = CS_CALL_TOO_DEEP;
        return;
    }
    // 4.
    ++m.depth;
    int fit = 0;
    ctx_fit_parsed_slots(&fit);
    if (fit != 0) {
        --m.depth;
        ctx_fit_parsed_slots(&fit);
        *status = CS_OUT_OF_MEMORY;
        return;
    }
    const int d = m.depth;
    // 5.
    repeats_set(d, repeat);
    // 6.
    m.line[d] = 1;
    m.program[d] = program;
    m.line_offset[d] = 0;
    m.last_n[d] = -1;
    m.indexed_upto[d] = 0;
    n_index_free_tree(d);
    // 7.
    depth_marker(status);
    if (*status == CS_OK)
        send_card_cmd_7_12_at(d, status);
    if (*status != CS_OK)
        return;
    // 8.
    int st = CS_FILE_OPEN_ERROR;
    if (cur.parse->lines)
        line_buffer_open(cur.parse->lines, program, &st);
    if (st == CS_FILE_OPEN_ERROR) {
        std::string name;
        prog_file_name(program, &name);
        const std::string text = tmsg_fmt("@COULD_NOT_OPEN_FMT", program_name_and_extension(name));
        --m.depth;
        ctx_fit_parsed_slots(&fit);
        error_report(ERROR_OF_BLOCK, text.c_str());
        *status = CS_SUBPROGRAM_MISSING;
        return;
    }
    *status = st;
}

void call_pop(int* status)
{
    *status = CS_OK;
    modal_state& m = *cur.modal;
    // 1.
    if (m.depth == 0) {
        *status = CS_RETURN_WITHOUT_CALL;
        return;
    }
    // 2.
    --m.depth;
    ctx_fit_parsed_slots(status);
    if (*status != CS_OK)
        return;
    const int d = m.depth;
    if (line_buffer* lines = cur.parse->lines) {
        line_buffer_open(lines, m.program[d], status);
        if (*status != CS_OK)
            return;
        line_buffer_seek(lines, m.line[d], m.line_offset[d], status);
        if (*status != CS_OK)
            return;
    }
    send_card_cmd_7_12_at(d, status);
}

namespace {

// Steps 1 to 6 of a block that can call (apart, so that the others pay only
// for the test).
__attribute__((noinline)) void subprogram_call(int* status)
{
    // 1.
    int32_t program = 0, repeat = 1;
    int kind = CALL_NONE;
    call_decide(&program, &repeat, &kind);
    if (kind != CALL_M98 && kind != CALL_G65 && kind != CALL_G66)
        return;
    if (program < 0) {
        error_report(ERROR_OF_BLOCK, prog_registry_error.c_str());
        *status = CS_SUBPROGRAM_MISSING;
        return;
    }
    // 2.
    const bool macro = kind != CALL_M98;
    if (macro)
        ++cur.modal->macro_nesting;
    // 3.
    call_push(program, repeat, status);
    if (*status != CS_OK) {
        if (macro)
            --cur.modal->macro_nesting;
        return;
    }
    // 4.
    const int d = cur.modal->depth;
    while (repeats_left(d) > 0) {
        call_run_pass(status);
        if (*status != CS_OK)
            return;
        repeats_set(d, repeats_left(d) - 1);
    }
    // 5.
    if (macro)
        --cur.modal->macro_nesting;
    // 6.
    call_pop(status);
}

}  // namespace

void subprogram_step(int* status)
{
    *status = CS_OK;
    // Every block comes here; only M98, G65 and G66 blocks can call (this
    // step leaves the macro files of M codes, which call_decide would look
    // for on the disk, to the M function step).
    if (block_calls_subprogram(*cur.block))
        subprogram_call(status);
}
