// Contexts, levels, the card parameter block and its dirty range, modal
// defaults, rotation and effective origin, coordinate transforms.
#include <cmath>

#include "control/motion/varnmodl.h"
#include "shared/services.h"
#include "control/motion/varnxfrm.h"
#include "control/interp/interp_fixture.h"

namespace {

// Checks which block, modal state and exec record the `cur` references point to once a context,
// queue mode or level is chosen, and what resets, copies and saves do to the card block. cb()
// follows cur.card_block at each call, so after a repointing it gives the new block, while a
// reference taken from it earlier stays on the old one. dirty() gives the range as its first byte
// and the byte after its last.
class contexts : public interp_test {
protected:
    card_param_block& cb() { return *cur.card_block; }
    std::pair<int32_t, int32_t> dirty() { return {cb().dirty_first(), cb().dirty_end()}; }
};

TEST_F(contexts, init_state)
{
    // Frees the contexts first, so that the state checked below is what ctx_init builds and not
    // what earlier set-up left.
    ctx_free();
    ASSERT_EQ(ctx_init(), 0);
    EXPECT_EQ(interp_context, -1);
    for (int l = 0; l < INTERP_LEVELS; ++l) {
        EXPECT_EQ(interp->levels[l].modal.depth, 0);
        EXPECT_NE(interp->levels[l].blocks[0], nullptr);
        // At depth 0 a level holds just slot 0 of its parsed blocks; ctx_fit_parsed_slots adds the
        // deeper ones when a level needs them.
        EXPECT_EQ(interp->levels[l].blocks[1], nullptr);
    }
    EXPECT_EQ(ctx_blocks[0].queue_mode, 0);
    EXPECT_EQ(ctx_blocks[1].level, 0);
}

// The queue mode picks the card block: the context's own, the run block, or in reader mode the
// level block of the selected level. In reader mode a change of level therefore moves the card
// block along with the modal state.
TEST_F(contexts, repointing_by_context_queue_mode_and_level)
{
    EXPECT_EQ(cur.card_block, &interp->ctx[0].context_block);
    ctx_set_kind(QUEUE_MODE_RUN);
    EXPECT_EQ(cur.card_block, &interp->ctx[0].run_block);
    ctx_set_kind(QUEUE_MODE_READER);
    EXPECT_EQ(cur.card_block, &interp->levels[0].level_block);
    EXPECT_EQ(cur.modal, &interp->levels[0].modal);
    ctx_select_level(2);
    EXPECT_EQ(cur.card_block, &interp->levels[2].level_block);
    EXPECT_EQ(cur.modal, &interp->levels[2].modal);
    EXPECT_EQ(cur.block, interp->levels[2].blocks[0].get());
    // The return value is the level that was left, which lets a caller swap back to it afterwards.
    EXPECT_EQ(ctx_swap_level(3), 2);
    EXPECT_EQ(cur.modal, &interp->levels[3].modal);

    ctx_select(1);
    EXPECT_EQ(interp_context, 1);
    EXPECT_EQ(cur.card_block, &interp->ctx[1].context_block);  // context 1 is idle, level 0
    EXPECT_EQ(cur.exec, &interp->ctx[1].exec);
    EXPECT_EQ(cur.run_block, &interp->ctx[0].run_block);        // shared
    EXPECT_EQ(cur.modal, &interp->levels[0].modal);             // levels are shared

    // selecting the context already current changes nothing, not even the references
    interp_refs before = cur;
    // The null serves as a marker: had ctx_select(1) repointed anything, it would have been
    // replaced by a real address.
    cur.card_block = nullptr;
    ctx_select(1);
    EXPECT_EQ(cur.card_block, nullptr);
    cur = before;
}

TEST_F(contexts, dirty_range_follows_single_changes)
{
    cb().mark_clean();
    // An empty range has its first byte at the block size, 1076, and its end at 0. A minimum and
    // maximum with the first change then give that change's own range: 948 and 952 for the tool
    // word.
    EXPECT_EQ(dirty(), std::make_pair(1076, 0));
    // put_i32 stores without touching the dirty range, while set_i32 marks the bytes only if the
    // value differs. The put makes the 7 of the next line an equal value.
    cb().put_i32(CB_TOOL, 7);
    cb().set_i32(CB_TOOL, 7);  // same value: still clean
    EXPECT_EQ(dirty(), std::make_pair(1076, 0));
    cb().set_i32(CB_TOOL, 8);
    EXPECT_EQ(dirty(), std::make_pair(948, 952));
    cb().set_f64(CB_ROT_SIN, 0.5);
    // There is one range and no list of pieces: the sine at byte 20 joins the tool word that ends
    // at 952, so the unchanged bytes between them count as dirty too.
    EXPECT_EQ(dirty(), std::make_pair(20, 952));
    cb().set_f64(CB_ROT_SIN, 0.5);
    cb().set_i32(CB_DRAW_HOLD, 1);
    // The draw hold is the last word of the block, bytes 1072 to 1075, so a change to it takes the
    // range to the very end.
    EXPECT_EQ(dirty(), std::make_pair(20, 1076));
    // little-endian wire layout
    cb().set_i32(CB_TOOL, 0x01020304);
    EXPECT_EQ(cb().bytes[948], 0x04);
    EXPECT_EQ(cb().bytes[951], 0x01);
    cb().set_f64(CB_FEED, 1.0);  // 0x3FF0000000000000
    EXPECT_EQ(cb().bytes[932 + 7], 0x3F);
    EXPECT_EQ(cb().bytes[932 + 6], 0xF0);
    EXPECT_EQ(cb().f64(CB_FEED), 1.0);
    EXPECT_EQ(sizeof(cb().bytes), 1076u);
}

TEST_F(contexts, level_switch_marks_a_differing_block_whole_dirty)
{
    ctx_set_kind(QUEUE_MODE_READER);
    for (auto& lv : interp->levels)
        lv.level_block.mark_clean();
    ctx_select_level(1);  // equal blocks: the range stays
    EXPECT_EQ(dirty(), std::make_pair(1076, 0));
    // Writing into bytes directly marks nothing, and the range is cleaned as well, so the dirty
    // range seen after the selection can come only from comparing the two blocks.
    interp->levels[2].level_block.bytes[500] = 9;
    interp->levels[2].level_block.mark_clean();
    ctx_select_level(2);
    // A single differing byte is enough to mark everything from byte 8 to the end; the first 8
    // bytes stay out of the range.
    EXPECT_EQ(dirty(), std::make_pair(8, 1076));
    // swap and copy move bytes without the rule
    interp->levels[3].level_block.mark_clean();
    ctx_swap_level(3);
    EXPECT_EQ(dirty(), std::make_pair(1076, 0));
    ctx_copy_level(2, 3);
    EXPECT_EQ(interp->levels[3].level_block.bytes, interp->levels[2].level_block.bytes);
}

TEST_F(contexts, card_block_reset_values)
{
    card_param_block& b = cb();
    // The filler makes a missed field show: a word that the reset should write but skips would
    // read 0x11111111. Fields whose old value matters to the result get a real one below.
    for (uint8_t& byte : b.bytes)
        byte = 0x11;
    b.put_i32(CB_WCS, 2);
    b.put_i32(CB_ROT_ACTIVE, 1);
    b.put_i32(CB_MOTION, 1);
    b.put_f64(CB_SPINDLE, 1200);
    b.put_i32(CB_OUTPUTS, 0x55);
    b.put_i32(CB_TOOL, 12);
    for (int a = 0; a < 5; ++a) {
        // Slot 2 alone has a length offset: H3 with sign +1. The other slots get number and sign
        // 0, as the filler would be read as an offset number.
        b.put_i32(CB_H + a * 4, a == 2 ? 3 : 0);
        b.put_i32(CB_LEN_SIGN + a * 4, a == 2 ? 1 : 0);
        b.put_f64(CB_G52 + a * 8, 0);
        // The origins lie as 18 systems of five 8-byte slots. System 2, slot 0 is thus (1 * 5 + 0)
        // * 8 = 40 bytes into the table.
        for (int s = 1; s <= 18; ++s)
            b.put_f64(CB_ORIGINS + ((s - 1) * 5 + a) * 8, 0);
    }
    b.set_origin(2, 0, 4.0);
    // This is the second repeat count, one word after the first. The reset puts the first to 1 and
    // must leave this one at 6.
    b.put_i32(CB_REPEATS + 4, 6);
    offset_lib->length_offset[3] = 1.5;  // H3
    search_mode = 0;

    card_block_reset();
    EXPECT_EQ(b.dirty_first(), 8);
    EXPECT_EQ(b.dirty_end(), 1076);
    EXPECT_EQ(b.i32(CB_MACRO_DEPTH), -1);
    EXPECT_EQ(b.wcs(), 2);
    EXPECT_EQ(b.i32(CB_ROT_ACTIVE), 0);
    EXPECT_EQ(b.i32(CB_LAST_G), 255);
    EXPECT_EQ(b.i32(CB_MOTION), 1);
    EXPECT_EQ(b.i32(CB_DISTANCE), 90);
    EXPECT_EQ(b.i32(CB_FEED_MODE), 94);
    EXPECT_EQ(b.f64(CB_FEED), 3.0);
    EXPECT_EQ(b.f64(CB_SPINDLE), 1200.0);
    EXPECT_EQ(b.i32(CB_TOOL), 12);  // P160 = P6 = P3 = 0: kept
    EXPECT_EQ(b.h_number(2), 3);
    EXPECT_EQ(b.length_sign(2), 1);
    EXPECT_EQ(b.i32(CB_SPINDLE_M), 255);
    EXPECT_EQ(b.i32(CB_COOLANT_M), 255);
    EXPECT_EQ(b.i32(CB_M10), 255);
    EXPECT_EQ(b.f64(CB_LEAD), 0.1);
    EXPECT_EQ(b.repeat(0), 1);
    EXPECT_EQ(b.repeat(1), 6);
    EXPECT_EQ(b.i32(CB_CYCLE_REPEAT), 0);
    EXPECT_EQ(b.i32(CB_CYCLE_COUNTER), 0);
    EXPECT_EQ(b.i32(CB_OUTPUTS), 0x55);
    EXPECT_EQ(b.i32(CB_RIGID_TAP), 0);
    EXPECT_EQ(b.i32(CB_SEARCH), 0);
    EXPECT_EQ(b.i32(CB_DRAW_HOLD), 0);
    EXPECT_EQ(b.tool_length(2), 1.5);
    EXPECT_EQ(b.eff_origin(0), 4.0);
    // The effective origin of slot 2 is its system origin 0 plus the length of H3 times its sign:
    // 0 + 1.5 * 1 = 1.5. Slot 0 has no length and shows the plain 4.0 of system 2.
    EXPECT_EQ(b.eff_origin(2), 1.5);
    EXPECT_EQ(b.eff_origin(4), 0.0);  // slot 4 holds no axis
}

TEST_F(contexts, card_block_reset_tool_and_search_rules)
{
    card_param_block& b = cb();
    b.put_i32(CB_TOOL, 12);
    b.put_i32(CB_H + 8, 3);
    // With P3 at 1 the reset forgets the tool: the number goes to 255, and the H number and length
    // sign of slot 2 go to 0 with it.
    machine_info->p[3] = 1;
    card_block_reset();
    EXPECT_EQ(b.i32(CB_TOOL), 255);
    EXPECT_EQ(b.h_number(2), 0);
    EXPECT_EQ(b.length_sign(2), 0);

    // Each case turns the previous parameter off before it sets its own, so that one rule alone
    // decides the tool number. P160 takes it from the job record.
    machine_info->p[3] = 0;
    machine_info->p[160] = 2;
    job_record->tool_in_spindle = 17;
    card_block_reset();
    EXPECT_EQ(b.i32(CB_TOOL), 17);

    machine_info->p[160] = 0;
    machine_info->p[6] = 1;
    // The byte is read digit by digit: 0x42 gives 4 * 10 + 2 = 42, not the binary value 66.
    dp_poke(DP_PLC_IMAGE + 15, 0x42);  // outputs 41-48 in BCD
    card_block_reset();
    EXPECT_EQ(b.i32(CB_TOOL), 42);
    dp_poke(DP_PLC_IMAGE + 15, 0);
    card_block_reset();
    EXPECT_EQ(b.i32(CB_TOOL), 42);  // 0 keeps the number

    search_mode = 3;
    // In this search the feed after the reset is the slow jog rate of the first axis, 25.0, and
    // search_mode itself is copied into the block.
    axis_table[0].slow_jog_rate = 25.0;  // slow jog rate of the first axis
    backplot_range.mode = 2;
    card_block_reset();
    EXPECT_EQ(b.f64(CB_FEED), 25.0);
    EXPECT_EQ(b.i32(CB_SEARCH), 3);
    EXPECT_EQ(b.i32(CB_DRAW_HOLD), 1);
}

TEST_F(contexts, rotation_and_effective_origin)
{
    card_param_block& b = cb();
    b.put_i32(CB_WCS, 3);
    b.set_origin(3, 0, 10.0);
    b.set_origin(3, 1, 20.0);
    b.put_f64(CB_G52, 1.0);  // X shift
    b.put_i32(CB_H + 8, 4);
    b.put_i32(CB_LEN_SIGN + 8, -1);
    offset_lib->length_offset[4] = 2.0;  // H4
    // The table counts from 0, so entry 2 belongs to system 3, chosen above. The angle is in
    // radians, here a quarter turn.
    rotation_table[2] = 3.141592653589793 / 2;
    b.mark_clean();
    modal_update_rotation();
    EXPECT_EQ(b.i32(CB_ROT_ACTIVE), 1);
    EXPECT_NEAR(b.f64(CB_ROT_SIN), 1.0, 1e-15);
    EXPECT_NEAR(b.f64(CB_ROT_COS), 0.0, 1e-15);
    EXPECT_NEAR(b.eff_origin(0), 10.0, 1e-12);  // the shift turned onto Y
    // Only the shift is turned, not the origin: (1, 0) becomes (0, 1), which gives X 10 + 0 and Y
    // 20 + 1.
    EXPECT_NEAR(b.eff_origin(1), 21.0, 1e-12);
    EXPECT_EQ(b.tool_length(2), -2.0);
    EXPECT_EQ(b.eff_origin(2), -2.0);
    // Byte 16 is the rotation flag, which went from 0 to 1; the sine follows it at byte 20.
    EXPECT_EQ(b.dirty_first(), 16);
    EXPECT_EQ(b.dirty_end(), 900);  // through the Z origin; A and the empty slot stay 0
    // unchanged values leave a clean block clean
    b.mark_clean();
    modal_update_rotation();
    EXPECT_EQ(b.dirty_end(), 0);

    // the graph context never rotates: the unrotated shift, rotation off
    ctx_select(1);
    card_param_block& g = cb();
    // The copy gives context 1 the same origins, shift and a rotation flag of 1, so that any
    // difference in the result comes from the context alone.
    g = b;
    modal_update_rotation();
    EXPECT_EQ(g.i32(CB_ROT_ACTIVE), 0);
    EXPECT_EQ(g.eff_origin(0), 11.0);
    EXPECT_EQ(g.eff_origin(1), 20.0);

    // a length sign other than +-1 gives no length; a system outside 1-18 no origin
    g.put_i32(CB_LEN_SIGN + 8, 2);
    g.put_i32(CB_WCS, 0);
    modal_update_rotation();
    EXPECT_EQ(g.tool_length(2), 0.0);
    // With system 0 there is no origin to add, and the G52 shift of 1.0 is all that remains.
    EXPECT_EQ(g.eff_origin(0), 1.0);
}

TEST_F(contexts, transforms_between_machine_and_part)
{
    card_param_block& b = cb();
    // The origin, sine and cosine are stored directly, so the transforms are tested without
    // modal_update_rotation.
    b.put_f64(CB_EFF_ORIGIN, 10.0);
    b.put_f64(CB_EFF_ORIGIN + 16, 5.0);
    b.put_i32(CB_ROT_ACTIVE, 1);
    b.put_f64(CB_ROT_SIN, 1.0);
    b.put_f64(CB_ROT_COS, 0.0);
    const double part[5] = {1, 0, 2, 0, 0};
    double machine[5];
    part_to_machine(part, machine, 5);
    // The part point is turned first and then moved by the origin: (1, 0) becomes (0, 1), then
    // (10, 1). Z is not turned and gives 2 + 5 = 7.
    EXPECT_NEAR(machine[0], 10.0, 1e-12);
    EXPECT_NEAR(machine[1], 1.0, 1e-12);
    EXPECT_NEAR(machine[2], 7.0, 1e-12);
    double back[5];
    // The way back has to undo the steps in reverse order, taking the origin off before turning.
    // It gets its block as an argument.
    machine_to_part(machine, back, 5, b);
    for (int a = 0; a < 5; ++a)
        EXPECT_NEAR(back[a], part[a], 1e-12) << a;
    // The sine and cosine keep their quarter turn, which shows that the flag alone decides: X is
    // now simply 10 + 1.
    b.put_i32(CB_ROT_ACTIVE, 0);
    part_to_machine(part, machine, 5);
    EXPECT_EQ(machine[0], 11.0);
    EXPECT_EQ(machine[1], 0.0);
}

// The reset mixes three sources: fixed defaults for most modes, the configuration for the units,
// and the present motion state for position, program and line, so that reading goes on from where
// the motion stands. Rotation angle and scale factors survive, though their modes are switched
// off.
TEST_F(contexts, modal_defaults_and_parse_state_reset)
{
    cfg_general.machine_units = 21;
    motion_state.position[1] = 4.5;
    motion_state.program = 10003;
    motion_state.line = 17;
    // The modal origin is taken from the effective origin in the run block, here the slot 1 value,
    // 8 bytes in.
    cur.run_block->put_f64(CB_EFF_ORIGIN + 8, 2.5);
    modal_state& m = *cur.modal;
    m.motion_mode = 2;
    m.units = 20;
    m.rotation_angle = 33;      // kept
    m.scale_factor[0] = -1;     // kept
    m.macro_args[4][1] = 9;     // cleared (depth 4)
    m.macro_args[5][1] = 9;     // kept (depth 5)
    m.level_vars[3] = 1;
    m.n_index[7].push_back({1, 2, 3});
    m.depth = 3;
    cur.parse->parse_column = 9;
    cur.parse->no_wait = 1;
    ctx_reset_modal();
    EXPECT_EQ(m.motion_mode, 0);
    EXPECT_EQ(m.distance_mode, 90);
    EXPECT_EQ(m.plane, 17);
    EXPECT_EQ(m.cycle_code, 80);
    EXPECT_EQ(m.path_mode, 64);
    EXPECT_EQ(m.units, 21);
    EXPECT_EQ(m.comp_mode, 40);
    EXPECT_EQ(m.return_mode, 1);
    EXPECT_EQ(m.scaling_mode, 50);
    EXPECT_EQ(m.rotation_mode, 69);
    EXPECT_EQ(m.rotation_angle, 33.0);
    EXPECT_EQ(m.scale_factor[0], -1.0);
    EXPECT_EQ(m.macro_args[4][1], 0.0);
    EXPECT_EQ(m.macro_args[5][1], 9.0);
    EXPECT_EQ(m.level_vars[3], 0.0);
    EXPECT_TRUE(m.n_index[7].empty());
    EXPECT_EQ(m.depth, 0);
    EXPECT_EQ(m.position[1], 4.5);
    EXPECT_EQ(m.origin[1], 2.5);
    EXPECT_EQ(m.program[0], 10003);
    EXPECT_EQ(m.line[0], 17);
    EXPECT_EQ(m.last_n[0], -1);
    EXPECT_EQ(m.skip_count, 0);
    EXPECT_EQ(cur.parse->parse_column, 0);
    EXPECT_EQ(cur.parse->no_wait, 0);
}

TEST_F(contexts, parsed_slots_follow_the_deepest_depth)
{
    // Level 1 alone is deep, yet every level must get slots 0 to 3: the deepest depth of all the
    // levels sets the number.
    interp->levels[1].modal.depth = 3;
    interp->levels[0].blocks[0]->n_number = 77;
    int st = -1;
    ctx_fit_parsed_slots(&st);
    EXPECT_EQ(st, 0);
    for (int l = 0; l < INTERP_LEVELS; ++l)
        for (int d = 0; d <= 3; ++d)
            ASSERT_NE(interp->levels[l].blocks[d], nullptr) << l << " " << d;
    EXPECT_EQ(interp->levels[0].blocks[3]->n_number, 77);  // a copy of the slot below
    EXPECT_EQ(interp->levels[0].blocks[4], nullptr);
    // When the deepest depth falls to 1, the same call drops the slots above it again.
    interp->levels[1].modal.depth = 1;
    ctx_fit_parsed_slots(&st);
    EXPECT_NE(interp->levels[2].blocks[1], nullptr);
    EXPECT_EQ(interp->levels[2].blocks[2], nullptr);
}

TEST_F(contexts, save_file_list_offsets_and_tool_state)
{
    ctx_set_kind(QUEUE_MODE_RUN);
    cur.context_block->put_i32(CB_TOOL, 9);
    ctx_file_list_reset(10000, 5);
    EXPECT_EQ(cur.exec->levels, 0);
    EXPECT_EQ(cur.exec->program[0], 10000);
    EXPECT_EQ(cur.exec->line[0], 5);
    EXPECT_EQ(cur.exec->n_number[0], -1);
    EXPECT_EQ(cur.exec->last_counter, -1);
    cur.exec->directions[2] = -1;
    motion_state.block_counter = 900;
    // The reset hands the directions of the exec record to the motion state, puts the queued ones
    // to 32767 and restarts the block counter at 1.
    ctx_limits_reset();
    EXPECT_EQ(motion_state.direction[2], -1);
    EXPECT_EQ(motion_state.direction_queued[2], 32767);
    EXPECT_EQ(motion_state.block_counter, 1);
    // Saving copies the current queue mode, context block and exec record into context 1, without
    // selecting it.
    ctx_save(1);
    EXPECT_EQ(ctx_blocks[1].queue_mode, QUEUE_MODE_RUN);
    EXPECT_EQ(interp->ctx[1].context_block.i32(CB_TOOL), 9);
    EXPECT_EQ(interp->ctx[1].exec.line[0], 5);

    // Back in idle mode cb() is the context block again and no longer the run block that the first
    // half selected.
    ctx_set_kind(QUEUE_MODE_IDLE);
    // The table counts systems from 0 and the block from 1, so row 6 is system 7.
    origin_table[6][2] = -3.5;
    ctx_offsets_put();
    EXPECT_EQ(cb().origin(7, 2), -3.5);
    cb().set_origin(7, 2, 8.0);
    ctx_offsets_get();
    EXPECT_EQ(origin_table[6][2], 8.0);

    job_file.wcs_number = 4;
    job_record->h_number[2] = 6;
    job_record->length_sign[2] = -1;
    job_record->direction[1] = -1;
    job_record->tool_in_spindle = 14;
    // Store goes from the job to the card block and exec record, load from the block back to the
    // job.
    ctx_tool_state_store();
    EXPECT_EQ(cb().wcs(), 4);
    EXPECT_EQ(cb().h_number(2), 6);
    EXPECT_EQ(cb().length_sign(2), -1);
    EXPECT_EQ(cb().i32(CB_TOOL), 14);
    EXPECT_EQ(cur.exec->directions[1], -1);
    cb().put_i32(CB_TOOL, 15);
    cb().put_i32(CB_WCS, 5);
    ctx_tool_state_load();
    EXPECT_EQ(job_file.wcs_number, 5);
    EXPECT_EQ(job_record->tool_in_spindle, 15);
    // With P160 set, load leaves the job's tool at 15 although the block now says 16.
    machine_info->p[160] = 1;  // the changer keeps the job's tool data
    cb().put_i32(CB_TOOL, 16);
    ctx_tool_state_load();
    EXPECT_EQ(job_record->tool_in_spindle, 15);
}

}  // namespace
