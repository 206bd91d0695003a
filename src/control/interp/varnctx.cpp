// varnctx.cpp - the interpreter's records, their selection and repointing.
#include "control/interp/varnctx.h"
#include "control/interp/varnvars.h"
#include "shared/services.h"

#include "control/link/dpram.h"
#include "control/machine/varnplc.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "control/run/varnlbuf.h"
#include "control/motion/varnmodl.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"

// Builds the interpreter's state object, points cur at the records picked by the selected context,
// queue mode and modal level, and gives those records their starting values. ctx_init comes first,
// since most functions here use interp or cur unchecked. A change of context, mode, level or call
// depth leaves cur stale until the next repoint. Each block passes ctx_fit_parsed_slots, which
// matches the parsed-block slots to the call depth and repoints only when something it depends on
// has changed.
std::unique_ptr<interp_state> interp;
interp_refs cur;

// ==== card parameter block ======================================================

void card_param_block::mark_clean()
{
    // The empty range is stored inverted, so that the min and max in widen yield exactly the first
    // change: a new CB_TOOL (offset 948, 4 bytes) gives 948 to 952.
    put_i32(CB_DIRTY_FIRST, CARD_BLOCK_SIZE);
    put_i32(CB_DIRTY_END, 0);
}

void card_param_block::mark_whole_dirty()
{
    // The range starts at 8 because bytes 0 to 7 are the two range words themselves.
    put_i32(CB_DIRTY_FIRST, 8);
    put_i32(CB_DIRTY_END, CARD_BLOCK_SIZE);
}

std::unique_ptr<card_param_block> card_block_new()
{
    return std::unique_ptr<card_param_block>(new (std::nothrow) card_param_block());
}

namespace {

// What the last ctx_fit_parsed_slots read, after a whole fit and its
// repoint.  Every store of cur's references is in this file (repoint, which
// clears this record, and ctx_free, which clears it too), and the
// parsed-block slots change only in ctx_init and fit_slots (which come with
// a repoint), so while these inputs stand the slots fit and cur holds what
// a new repoint would store.
struct fit_inputs {
    // Null means nothing is recorded; it can never match, as fit_current compares it with the
    // address of a live object.
    const interp_state* state = nullptr;
    uint64_t selection = 0;  // ctx_blocks[selected]: its queue mode and level
    int32_t selected = -1;
    int32_t depths[INTERP_LEVELS] = {};  // every level's call depth
};
fit_inputs fit_last;

}  // namespace

// ==== allocation and selection =====================================================

int ctx_init()
{
    try {
        interp = std::make_unique<interp_state>();
        for (interp_level& lv : interp->levels) {
            lv.blocks[0] = std::make_unique<parsed_block>();
            lv.modal.units = cfg_general.machine_units;
        }
        // Each level now holds slot 0 and no other, which is what a fitted depth of 0 states.
        interp->fitted_depth = 0;
    } catch (const std::bad_alloc&) {
        interp.reset();
        return 1;
    }
    ctx_blocks[0] = ctx_block{};
    ctx_blocks[1] = ctx_block{};
    // With -1 no context counts as selected, so the next ctx_select does its work even for context
    // 0. Until then the functions here treat -1 as context 0.
    interp_context = -1;
    ctx_repoint();
    sys_vars_connect();
    return 0;
}

void ctx_free()
{
    // The line buffer and the data files are raw pointers that the state object does not release
    // itself, so they go before interp.reset().
    if (interp) {
        line_buffer_free(interp->parse.lines);
        interp->parse.lines = nullptr;
        for (std::FILE*& f : interp->parse.data_file) {
            if (f)
                std::fclose(f);
            f = nullptr;
        }
    }
    interp.reset();
    cur = interp_refs{};
    fit_last = fit_inputs{};
    interp_context = -1;
}

ctx_record& ctx_current()
{
    return interp->ctx[interp_context == 1 ? 1 : 0];
}

ctx_block& ctx_selection()
{
    return ctx_blocks[interp_context == 1 ? 1 : 0];
}

namespace {

static_assert(sizeof(ctx_block) == sizeof(uint64_t));
inline uint64_t selection_word(const ctx_block& b)
{
    // Queue mode and level are copied into one word, so that a single comparison covers both; the
    // assertion above keeps the sizes equal.
    uint64_t w;
    std::memcpy(&w, &b, sizeof w);
    return w;
}

// The inputs are those of the last whole fit.
inline bool fit_current(const interp_state& s)
{
    const fit_inputs& r = fit_last;
    const int selected = interp_context == 1 ? 1 : 0;
    if (r.state != &s || r.selected != selected || r.selection != selection_word(ctx_blocks[selected]))
        return false;
    static_assert(INTERP_LEVELS == 4);
    // An XOR is zero only for equal depths, and the OR is zero only when all four are. Depths 1,
    // 0, 0, 0 against a recorded 0, 0, 0, 0 give 1, so the slots are fitted again.
    return ((s.levels[0].modal.depth ^ r.depths[0]) | (s.levels[1].modal.depth ^ r.depths[1]) |
            (s.levels[2].modal.depth ^ r.depths[2]) | (s.levels[3].modal.depth ^ r.depths[3])) == 0;
}

// ctx_repoint on the state object (inline where every block repoints).
inline void repoint(interp_state& s)
{
    const int selected = interp_context == 1 ? 1 : 0;
    ctx_record& c = s.ctx[selected];
    const ctx_block& sel = ctx_blocks[selected];
    cur.exec = &c.exec;
    cur.context_block = &c.context_block;
    cur.run_block = &s.ctx[0].run_block;
    cur.motion = &motion_state;
    interp_level& lv = s.levels[sel.level];
    cur.modal = &lv.modal;
    cur.level_block = &lv.level_block;
    cur.parse = &s.parse;
    // The slot may not exist yet when the depth has just grown; cur.block is then null until
    // ctx_fit_parsed_slots has made it.
    cur.block = lv.blocks[lv.modal.depth].get();
    switch (sel.queue_mode) {
    case 0: cur.card_block = cur.context_block; break;
    case 1: cur.card_block = cur.run_block; break;
    case 2: cur.card_block = cur.level_block; break;
    default: break;
    }
    // Every repoint voids the record, so a new state object at a freed one's address cannot pass
    // for the old one. fit_and_repoint fills it in again afterwards.
    fit_last.state = nullptr;
}

}  // namespace

void ctx_repoint()
{
    // Contexts can be selected before ctx_init has run; there is nothing to point at then.
    if (interp)
        repoint(*interp);
}

void ctx_select_level(int32_t level)
{
    ctx_block& c = ctx_selection();
    card_param_block& leaving = interp->levels[c.level].level_block;
    card_param_block& coming = interp->levels[level].level_block;
    // The coming block's dirty range tells only of stores into that block, not of how it differs
    // from the one being left, so any difference marks it whole. The comparison includes the range
    // words.
    if (&leaving != &coming && leaving.bytes != coming.bytes)
        coming.mark_whole_dirty();
    c.level = level;
    ctx_repoint();
}

// Unlike ctx_select_level, this leaves the dirty ranges alone. Passing the returned level to a
// second call restores the selection.
int32_t ctx_swap_level(int32_t level)
{
    ctx_block& c = ctx_selection();
    int32_t previous = c.level;
    c.level = level;
    ctx_repoint();
    return previous;
}

void ctx_copy_level(int32_t from, int32_t to)
{
    if (from == to)
        return;
    interp_level& a = interp->levels[from];
    interp_level& b = interp->levels[to];
    // Only slots that both levels hold are copied; none is made or freed here, so fitted_depth
    // stays true.
    for (int d = 0; d < INTERP_DEPTHS; ++d)
        if (a.blocks[d] && b.blocks[d])
            *b.blocks[d] = *a.blocks[d];
    b.modal = a.modal;
    b.level_block = a.level_block;
    // The copied modal state may bring another call depth, and with it another slot for cur.block
    // when the target level is the selected one.
    ctx_repoint();
}

void ctx_save(int32_t ctx)
{
    int target = ctx == 1 ? 1 : 0;
    ctx_record& from = ctx_current();
    ctx_record& to = interp->ctx[target];
    if (&from == &to)
        return;
    // The run block is not copied, because both contexts use the one in context 0. No repoint is
    // needed, as the target is not the current context.
    ctx_blocks[target] = ctx_selection();
    to.exec = from.exec;
    to.context_block = from.context_block;
}

namespace {

// Every level's slots 0 to deepest made, the deeper ones freed; 210 when
// memory runs out.
[[gnu::noinline]] void fit_slots(int deepest, int* status)
{
    // The depth counts as unknown while slots change, so if memory runs out halfway the next call
    // fits them again.
    interp->fitted_depth = -1;
    try {
        for (interp_level& lv : interp->levels) {
            for (int d = deepest + 1; d < INTERP_DEPTHS; ++d)
                lv.blocks[d].reset();
            for (int d = 0; d <= deepest; ++d) {
                if (lv.blocks[d])
                    continue;
                // A new slot starts as a copy of the next shallower one, which exists by now
                // because the loop climbs. With only slot 0 present and deepest 2, slot 1 copies 0
                // and slot 2 then copies 1.
                lv.blocks[d] = d == 0 ? std::make_unique<parsed_block>()
                                      : std::make_unique<parsed_block>(*lv.blocks[d - 1]);
            }
        }
        interp->fitted_depth = deepest;
    } catch (const std::bad_alloc&) {
        *status = 210;
    }
}

}  // namespace

namespace {

// The fit and the repoint, their inputs recorded after a whole fit.
[[gnu::noinline]] void fit_and_repoint(interp_state& s, int* status)
{
    // The deepest call of all four levels decides, so a change of level finds its slot already
    // made.
    int deepest = 0;
    for (const interp_level& lv : s.levels)
        deepest = std::max(deepest, lv.modal.depth);
    // While the call depth stays, the slots already fit (fitted_depth holds
    // only after a whole fit) and only the repointing is left.
    if (deepest != s.fitted_depth)
        fit_slots(deepest, status);
    // This has to follow the fit, which may have freed or made the slot cur.block names, and
    // precede the recording below, which it would otherwise clear.
    repoint(s);
    // After a failed fit nothing is recorded, so the next block tries again.
    if (s.fitted_depth != deepest)
        return;
    fit_inputs& r = fit_last;
    r.state = &s;
    r.selected = interp_context == 1 ? 1 : 0;
    r.selection = selection_word(ctx_blocks[r.selected]);
    for (int l = 0; l < INTERP_LEVELS; ++l)
        r.depths[l] = s.levels[l].modal.depth;
}

}  // namespace

void ctx_fit_parsed_slots(int* status)
{
    *status = 0;
    // Every block comes here: while nothing the fit and the repoint read
    // changed, nothing is left to do.
    interp_state& s = *interp;
    if (!fit_current(s))
        fit_and_repoint(s, status);
}

bool ctx_block_reader_open()
{
    return interp && ctx_selection().queue_mode == QUEUE_MODE_READER;
}

// ==== resets =======================================================================

void card_block_reset()
{
    card_param_block& b = *cur.card_block;
    // The whole block is marked first, so the plain put stores below need no dirty tracking of
    // their own.
    b.mark_whole_dirty();
    b.put_i32(CB_MACRO_DEPTH, -1);
    if (param_value(3) != 0) {
        for (int a = 0; a < 5; ++a) {
            b.put_i32(CB_H + a * 4, 0);
            b.put_i32(CB_LEN_SIGN + a * 4, 0);
        }
    }
    b.put_i32(CB_LAST_G, 255);
    b.put_i32(CB_DISTANCE, 90);
    b.put_i32(CB_FEED_MODE, 94);
    b.put_f64(CB_FEED, search_mode != 0 ? axis_table[0].slow_jog_rate : 3.0);
    // tool number
    if (param_value(160) != 0) {
        b.put_i32(CB_TOOL, job_record ? job_record->tool_in_spindle : 255);
    } else if (param_value(6) == 0) {
        // With parameters 160, 6 and 3 all zero, the block keeps the tool number it had.
        if (param_value(3) != 0)
            b.put_i32(CB_TOOL, 255);
    } else {
        uint8_t bcd = static_cast<uint8_t>(plc_image_row_byte(1, 5));  // PLC outputs 41-48
        // The byte holds two decimal digits, one in each half: 0x25 gives 2 * 10 + 5 = 25. Zero
        // leaves the tool number as it was.
        int32_t tool = (bcd >> 4) * 10 + (bcd & 15);
        if (tool != 0)
            b.put_i32(CB_TOOL, tool);
    }
    b.put_i32(CB_SPINDLE_M, 255);
    b.put_i32(CB_COOLANT_M, 255);
    b.put_i32(CB_M10, 255);
    b.put_f64(CB_LEAD, 0.1);
    b.put_i32(CB_REPEATS, 1);
    b.put_i32(CB_CYCLE_REPEAT, 0);
    b.put_i32(CB_CYCLE_COUNTER, 0);
    b.put_i32(CB_RIGID_TAP, 0);
    b.put_i32(CB_SEARCH, search_mode);
    b.put_i32(CB_DRAW_HOLD, backplot_range.mode != 0 ? 1 : 0);
    modal_update_rotation();
}

void ctx_file_list_reset(int32_t program, int32_t line)
{
    exec_status& e = *cur.exec;
    e.levels = 0;
    // Only entry 0 is set. Deeper entries keep old values, which do not count while levels is 0.
    e.program[0] = program;
    e.line[0] = line;
    e.n_number[0] = -1;
    e.last_counter = -1;
    e.last_line = -1;
}

void ctx_limits_reset()
{
    motion_state_rec& ms = *cur.motion;
    for (int a = 0; a < 5; ++a) {
        ms.direction[a] = cur.exec->directions[a];
        // 32767 equals neither +1 nor -1, so the queued copy differs from any real direction.
        ms.direction_queued[a] = 32767;
    }
    ms.block_counter = 1;
}

void modal_defaults()
{
    // Works on the current level only. The motion state's position, line and program and the run
    // block's effective origin are copied from here on, so they must be set beforehand.
    modal_state& m = *cur.modal;
    m.motion_mode = 0;
    m.distance_mode = 90;
    m.plane = 17;
    m.cycle_code = 80;
    m.path_mode = 64;
    m.units = cfg_general.machine_units;
    m.macro_nesting = 0;
    m.d_number = 0;
    m.comp_mode = 40;
    m.comp_ends = 0;
    m.comp_state = 0;
    m.saved_comp_mode = 40;
    m.m01_suspended = 0;
    m.m01_saved_comp = 40;
    m.cycle_state = 0;
    m.return_mode = 1;
    m.scaling_mode = 50;
    m.plane_orthogonal = 1;
    m.plane_p = 0;
    m.plane_q = 0;
    m.rotation_mode = 69;
    m.rotation_plane = 17;
    m.restore_h = 0;
    m.restore_d = 0;
    for (int d = 0; d < 5; ++d) {
        std::fill(std::begin(m.macro_args[d]), std::end(m.macro_args[d]), 0.0);
        m.indexed_upto[d] = 0;
    }
    for (auto& index : m.n_index)
        index.clear();
    std::fill(std::begin(m.level_vars), std::end(m.level_vars), 0.0);
    m.comp_radius = 0;
    m.g28_seen = 0;
    std::copy(std::begin(cur.motion->position), std::end(cur.motion->position), m.position);
    m.last_move_type = 0;
    for (int a = 0; a < 5; ++a)
        m.origin[a] = cur.run_block->eff_origin(a);
    m.resume_queued = 0;
    m.depth = 0;
    m.line[0] = cur.motion->line;
    m.program[0] = cur.motion->program;
    m.line_offset[0] = 0;
    m.last_n[0] = -1;
    m.cycle_m_flag = 0;
    m.skip_latch = 0;
    m.skip_count = 0;
    // The depth went back to 0, so cur.block must move to slot 0 of the level.
    ctx_repoint();
}

void ctx_parse_state_reset()
{
    // The run's buffer and its data files stay with the run.
    const parse_state kept = *cur.parse;
    *cur.parse = parse_state{};
    // Only the buffer and file pointers come back; the line text, its column and a pending reparse
    // are dropped.
    cur.parse->lines = kept.lines;
    cur.parse->data_file[0] = kept.data_file[0];
    cur.parse->data_file[1] = kept.data_file[1];
}

void ctx_reset_modal()
{
    modal_defaults();
    ctx_parse_state_reset();
}

// ==== job record and work-coordinate table ==========================================

void ctx_tool_state_store()
{
    // The job record belongs to the machine, so context 0 is used whichever context is selected.
    // The set stores widen the dirty range only for values that changed.
    card_param_block& b = interp->ctx[0].context_block;
    if (!job_record)
        return;
    const job_record_info& job = *job_record;
    b.set_i32(CB_WCS, job_file.wcs_number);
    for (int a = 0; a < 5; ++a) {
        b.set_f64(CB_G52 + a * 8, job_file.g52_shift[a]);
        b.set_i32(CB_H + a * 4, job.h_number[a]);
        b.set_i32(CB_LEN_SIGN + a * 4, job.length_sign[a]);
        interp->ctx[0].exec.directions[a] = job.direction[a];
        interp->ctx[0].exec.positions[a] = 0.0;
    }
    b.set_i32(CB_TOOL, job.tool_in_spindle);
}

void ctx_tool_state_load()
{
    const card_param_block& b = interp->ctx[0].context_block;
    if (!job_record)
        return;
    job_record_info& job = *job_record;
    job_file.wcs_number = static_cast<int16_t>(b.wcs());
    for (int a = 0; a < 5; ++a)
        job_file.g52_shift[a] = b.g52(a);
    // With parameter 160 set, the job record keeps its own tool, H numbers, signs and directions;
    // only the work system and the G52 shift are taken back.
    if (param_value(160) == 0) {
        job.tool_in_spindle = static_cast<int16_t>(b.i32(CB_TOOL));
        for (int a = 0; a < 5; ++a) {
            job.h_number[a] = static_cast<int16_t>(b.h_number(a));
            job.length_sign[a] = static_cast<int16_t>(b.length_sign(a));
            job.direction[a] = interp->ctx[0].exec.directions[a];
        }
    }
    job_dirty = true;
}

void ctx_offsets_put()
{
    card_param_block& b = *cur.context_block;
    // System 2, axis 1 lands at 36 + (1 * 5 + 1) * 8 = 84. These stores renew the stamp but not
    // the dirty range, so the copy alone marks nothing for the card.
    for (int s = 1; s <= 18; ++s)
        for (int a = 0; a < 5; ++a)
            b.put_f64(CB_ORIGINS + ((s - 1) * 5 + a) * 8, origin_table[s - 1][a]);
}

void ctx_offsets_get()
{
    // The table is overwritten from the current context's block, so the selection decides whose
    // origins it receives.
    const card_param_block& b = *cur.context_block;
    for (int s = 1; s <= 18; ++s)
        for (int a = 0; a < 5; ++a)
            origin_table[s - 1][a] = b.origin(s, a);
}
