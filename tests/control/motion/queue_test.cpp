// The motion queue's producer: nodes and counters, card-block flushes, the
// direct path, corner rounding, the positioning split, G92 and G93.
#include "control/motion/moves_fixture.h"

#include "shared/geo/geom_contour.h"

namespace {

// Adds list readers to the moves fixture. Tests that call ctx_set_kind(QUEUE_MODE_READER) make the
// producer queue its work and then read the nodes back; those that call graph() find the result in
// sent_records().
class queue_test : public moves_test {
protected:
    // The nodes of a list, oldest first.
    static std::vector<list_node*> nodes(list_node* anchor)
    {
        std::vector<list_node*> v;
        // The list is a ring closed by its anchor, so the walk ends on coming back to it, and an
        // empty list gives an empty vector. The vector holds the live nodes, not copies, so it
        // must be taken again after anything that changes the list.
        for (list_node* n = anchor->prev; n != anchor; n = n->prev)
            v.push_back(n);
        return v;
    }
    static std::vector<list_node*> moves() { return nodes(&current_queue()->move_list); }
    static std::vector<list_node*> others() { return nodes(&current_queue()->other_list); }
};

TEST_F(queue_test, CardBlockFlushInlineAndSplit)
{
    ctx_set_kind(QUEUE_MODE_READER);
    // The two lengths lie on either side of what a node holds inline: 24 bytes leave data_rest
    // null, the 25th makes it point to the remainder.
    for (uint32_t len : {24u, 25u}) {
        card_param_block& b = *cur.card_block;
        b.mark_clean();
        // The bytes run from 1 to len, so the last one equals the length and a lost or shifted
        // tail shows up in back.back().
        for (uint32_t i = 0; i < len; ++i)
            b.bytes[100 + i] = static_cast<uint8_t>(i + 1);
        b.widen(100, static_cast<int32_t>(len));
        int st = -1;
        queue_flush_card_block(&st);
        EXPECT_EQ(st, 0);
        // A clean block is an empty range, with the first dirty byte at the block size and the end
        // at 0. The flush must leave it so, or the next flush would queue the same bytes again.
        EXPECT_EQ(b.dirty_first(), CARD_BLOCK_SIZE);
        EXPECT_EQ(b.dirty_end(), 0);
        list_node* n = others().back();
        ASSERT_EQ(n->type, 7u);
        EXPECT_EQ(n->data_offset, 100);
        EXPECT_EQ(n->data_len, len);
        EXPECT_EQ(n->data_rest != nullptr, len == 25) << len;
        std::vector<uint8_t> back(len);
        node_data_copy(n, back.data());
        EXPECT_EQ(back.back(), len);
    }
    // A clean block makes no node.
    size_t before = others().size();
    queue_flush_card_block(nullptr);
    EXPECT_EQ(others().size(), before);
}

TEST_F(queue_test, CountersWrapAndSuppressedDirectNodesAreDropped)
{
    ctx_set_kind(QUEUE_MODE_READER);
    // The assign counter stamps first and advances afterwards: the first node gets 32000, the
    // counter wraps to 1 (not 0), the second node gets 1 and 2 is left for the next.
    current_queue()->assign_counter = 32000;
    queue_cmd_7_3(5, nullptr);
    queue_marker9(1.5, nullptr);
    auto o = others();
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0]->sequence, 32000);
    EXPECT_EQ(o[0]->payload.words[0], 5);
    EXPECT_EQ(o[1]->sequence, 1);
    EXPECT_DOUBLE_EQ(o[1]->payload.values[0], 1.5);
    EXPECT_EQ(current_queue()->assign_counter, 2);

    // Direct nodes: into the executed list with the motion state's counter.
    motion_state.block_counter = 32000;
    motion_state.line = 42;
    queue_marker11(nullptr);
    auto ex = nodes(executed_list(0));
    ASSERT_EQ(ex.size(), 1u);
    // The motion state's counter works the other way round: it advances before stamping, so 32000
    // becomes 1, the node carries 1 and the counter stays at 1.
    EXPECT_EQ(ex[0]->sequence, 1);
    EXPECT_EQ(ex[0]->line, 42);
    // A block search in the machine context: discarded, the counter stays.
    motion_state.suppress_output = 1;
    queue_marker12(nullptr);
    EXPECT_EQ(nodes(executed_list(0)).size(), 1u);
    EXPECT_EQ(motion_state.block_counter, 1);
    // Direction words only when they changed.
    motion_state.suppress_output = 0;
    // With the queued and current words equal on all five axes there is nothing to tell, so the
    // call below must add no node.
    for (int a = 0; a < 5; ++a)
        motion_state.direction_queued[a] = motion_state.direction[a] = 1;
    queue_axis_words(nullptr);
    EXPECT_EQ(nodes(executed_list(0)).size(), 1u);
    motion_state.direction[2] = -1;
    queue_axis_words(nullptr);
    ASSERT_EQ(nodes(executed_list(0)).size(), 2u);
    EXPECT_EQ(nodes(executed_list(0)).back()->payload.shorts[2], -1);
}

TEST_F(queue_test, DirectPathGoesStraightToTheBuilders)
{
    graph();
    const double end[5] = {1, 0, 0, 0, 0};
    int st = -1;
    // With both lists empty in the graph context the line needs no node: its record is sent within
    // the call and the modal position moves to its end.
    queue_move(1, nullptr, end, 0, &st);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(moves().empty());
    EXPECT_EQ(sent_records().size(), 1u);
    EXPECT_DOUBLE_EQ(cur.modal->position[0], 1);
    // A positioning move is always queued, with its record filled in.
    queue_move(0, nullptr, (const double[5]){2, 0, 0, 0, 0}, 1, &st);
    auto m = moves();
    ASSERT_EQ(m.size(), 1u);
    const geom_record& r = *m[0]->geom;
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.z_only, 1);
    // The start is the end of the direct line before, taken over although that line left no node.
    EXPECT_DOUBLE_EQ(r.start[0], 1);
    EXPECT_DOUBLE_EQ(r.end[0], 2);
    EXPECT_EQ(r.seq, 1);
    // Now the lists are not empty: the next line is queued too, its run counter 2.
    queue_move(1, nullptr, (const double[5]){3, 0, 0, 0, 0}, 0, &st);
    ASSERT_EQ(moves().size(), 2u);
    EXPECT_EQ(moves()[1]->geom->seq, 2);
    // Still the one record of the first line: the second line waits behind the queued positioning
    // move, since sending it directly would let it overtake that move.
    EXPECT_EQ(sent_records().size(), 1u);
}

TEST_F(queue_test, CornerRoundingInPathMode63)
{
    ctx_set_kind(QUEUE_MODE_READER);
    run_state = 1;
    machine_info->p[57] = 0;
    machine_info->p[58] = 180;
    machine_info->p[59] = 100;  // e = 0.01
    cur.modal->path_mode = 63;
    queue_move(1, nullptr, (const double[5]){1, 0, 0, 0, 0}, 0, nullptr);
    // The first line cannot be queued yet, because its end may have to be trimmed once the next
    // move shows the corner. Until then it is held outside the list.
    EXPECT_NE(queue_held_move(), nullptr);
    EXPECT_TRUE(moves().empty());
    queue_move(1, nullptr, (const double[5]){1, 1, 0, 0, 0}, 0, nullptr);
    auto m = moves();
    ASSERT_EQ(m.size(), 2u);
    // A right angle: s = sin 45, r = 0.01 s / (1 - s).
    double s = std::sqrt(0.5), r = 0.01 * s / (1 - s);
    // Here r = 0.01 x 0.70711 / 0.29289 = 0.02414. At a right angle the tangent points lie r from
    // the corner, so the leg ends at X 0.97586, and the middle of the arc passes the corner at r
    // (sqrt 2 - 1) = 0.01, which is e.
    EXPECT_NEAR(m[0]->geom->end[0], 1 - r, 1e-9) << "the first leg ends at T1";
    EXPECT_EQ(m[1]->geom->type, GEOM_CCW);
    EXPECT_NEAR(m[1]->geom->radius, r, 1e-12);
    EXPECT_NEAR(m[1]->geom->centre[0], 1 - r, 1e-9);
    EXPECT_NEAR(m[1]->geom->centre[1], r, 1e-9);
    EXPECT_NEAR(m[1]->geom->end[1], r, 1e-9);
    ASSERT_NE(queue_held_move(), nullptr);
    // The second leg is held in its turn, its start already moved to the arc's end (1, r), because
    // its far end may meet a corner too.
    EXPECT_NEAR(queue_held_move()->geom->start[1], r, 1e-9);
    // Straight on (180 degrees): s = 1, no fillet.
    queue_move(1, nullptr, (const double[5]){1, 2, 0, 0, 0}, 0, nullptr);
    // The list lags one line behind: leg, arc and the released second leg make three, while the
    // line to Y2 is now the held one.
    EXPECT_EQ(moves().size(), 3u);
    EXPECT_EQ(moves()[2]->geom->type, GEOM_LINE);
    // A corner in no principal plane stays sharp.
    queue_move(1, nullptr, (const double[5]){2, 3, 1, 0, 0}, 0, nullptr);
    // This line changes X, Y and Z together. The line to Y2 is released untrimmed as the fourth
    // node, with no arc after it.
    EXPECT_EQ(moves().size(), 4u);
    EXPECT_EQ(moves()[3]->geom->type, GEOM_LINE);
    // Any other move releases the held one first.
    queue_move(0, nullptr, (const double[5]){0, 0, 1, 0, 0}, 0, nullptr);
    EXPECT_EQ(queue_held_move(), nullptr);
    // The held line becomes the fifth node and the positioning move the sixth, so the order of the
    // program is kept.
    EXPECT_EQ(moves().size(), 6u);
    run_state = 0;
}

TEST_F(queue_test, PositioningSplitsZOutFirstAndInLast)
{
    ctx_set_kind(QUEUE_MODE_READER);
    // Going down from Z5 to Z-1, X moves first at Z5 and Z follows; going up from Z-1 to Z5, Z
    // moves first. With Z unchanged a single leg is left.
    struct row {
        double from[5], to[5];
        std::vector<std::vector<double>> legs;  // X, Z of each leg
    } rows[] = {
        {{0, 0, 5, 0, 0}, {10, 0, -1, 0, 0}, {{10, 5}, {10, -1}}},
        {{0, 0, -1, 0, 0}, {10, 0, 5, 0, 0}, {{0, 5}, {10, 5}}},
        {{0, 0, 1, 0, 0}, {4, 0, 1, 0, 0}, {{4, 1}}},
    };
    for (const row& r : rows) {
        // Each row counts its legs from an empty list; nodes left by the row before would be
        // counted with them.
        queue_reset();  // (the hooks stay)
        place(r.from);
        block_move_split(r.to, 0, nullptr);
        auto m = moves();
        ASSERT_EQ(m.size(), r.legs.size());
        for (size_t i = 0; i < m.size(); ++i) {
            EXPECT_EQ(m[i]->geom->type, 0);
            EXPECT_DOUBLE_EQ(m[i]->geom->end[0], r.legs[i][0]) << i;
            EXPECT_DOUBLE_EQ(m[i]->geom->end[2], r.legs[i][1]) << i;
        }
    }
}

// With P94 bit 6, Z and A move out together first and in together last;
// when one goes up and the other down, the one going up moves first.
TEST_F(queue_test, PositioningSplitsZAndAAsAPair)
{
    ctx_set_kind(QUEUE_MODE_READER);
    machine_info->p[94] = 64;
    struct row {
        double from[5], to[5];
        std::vector<std::vector<double>> legs;  // X, Z, A of each leg
    } rows[] = {
        {{0, 0, 1, 2, 0}, {5, 0, 1, 2, 0}, {{5, 1, 2}}},                          // neither moves
        {{0, 0, 1, 2, 0}, {5, 0, 3, 4, 0}, {{0, 3, 4}, {5, 3, 4}}},               // both up
        {{0, 0, 3, 4, 0}, {5, 0, 1, 2, 0}, {{5, 3, 4}, {5, 1, 2}}},               // both down
        {{0, 0, 1, 4, 0}, {5, 0, 3, 2, 0}, {{0, 3, 4}, {5, 3, 4}, {5, 3, 2}}},    // Z up, A down
        {{0, 0, 3, 2, 0}, {5, 0, 1, 4, 0}, {{0, 3, 4}, {5, 3, 4}, {5, 1, 4}}},    // Z down, A up
    };
    for (const row& r : rows) {
        queue_reset();
        place(r.from);
        // An axis going up belongs to the first leg, one going down to the last, with X between
        // them. For Z 1 to 3 and A 4 to 2 the legs end at (0, 3, 4), (5, 3, 4) and (5, 3, 2) in X,
        // Z, A.
        block_move_split(r.to, 0, nullptr);
        auto m = moves();
        ASSERT_EQ(m.size(), r.legs.size()) << r.to[2] << " " << r.to[3];
        for (size_t i = 0; i < m.size(); ++i) {
            EXPECT_DOUBLE_EQ(m[i]->geom->end[0], r.legs[i][0]) << i;
            EXPECT_DOUBLE_EQ(m[i]->geom->end[2], r.legs[i][1]) << i;
            EXPECT_DOUBLE_EQ(m[i]->geom->end[3], r.legs[i][2]) << i;
        }
    }
    machine_info->p[94] = 0;
}

TEST_F(queue_test, ResumeIsQueuedOncePerLevel)
{
    ctx_set_kind(QUEUE_MODE_READER);
    cur.card_block->put_i32(CB_SEARCH, 4);
    // Marked clean after the set-up, so the type-7 node expected below comes from the resume
    // clearing the search word and not from the write above.
    cur.card_block->mark_clean();
    cur.modal->line[0] = 17;
    queue_resume(3, nullptr);
    // The repeat for the same level must add neither a second type-7 nor a second type-8 node; the
    // list stays at two.
    queue_resume(3, nullptr);
    auto o = others();
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0]->type, 7u) << "the cleared search word travels first";
    EXPECT_EQ(o[1]->type, 8u);
    EXPECT_EQ(o[1]->payload.words[0], 3);
    EXPECT_EQ(interp->levels[1].modal.line[0], 17) << "the level copied to level 1";
    EXPECT_EQ(cur.card_block->i32(CB_SEARCH), 0);
}

TEST_F(queue_test, G92SetsTheOriginUnlessSearching)
{
    double p[5] = {3, 4, 0, 0, 0};
    place(p);
    ASSERT_EQ(parse("G92 X1"), 0);
    g92_set_position();
    // The origin is the position less the programmed value: 3 - 1 = 2. The table entry and the
    // effective origin must agree with it.
    EXPECT_DOUBLE_EQ(cur.card_block->origin(1, 0), 2);
    EXPECT_DOUBLE_EQ(origin_table[0][0], 2);
    // G92 uses up the X word: its bit is gone from the block's mask afterwards.
    EXPECT_EQ(cur.block->word_mask & 1, 0);
    EXPECT_DOUBLE_EQ(cur.card_block->eff_origin(0), 2);
    cur.level_block->put_i32(CB_SEARCH, 1);
    ASSERT_EQ(parse("G92 X0"), 0);
    g92_set_position();
    // Carried out, G92 X0 would give 3 - 0 = 3; the 2 shows that the search held it back.
    EXPECT_DOUBLE_EQ(cur.card_block->origin(1, 0), 2);
    ASSERT_EQ(parse("G92"), 0);
    g92_set_position();
    // A G92 without axis words is reported even though the search word is still set.
    EXPECT_TRUE(reported("@NO_COORD_FMT"));
}

TEST_F(queue_test, G93RunsTheQueueThenSendsTargetCounts)
{
    graph();
    static int processed = 0;
    // The static is initialised only once per process, so it is set back here for a repeated run
    // of the test. It is static so that the hook, a lambda without captures, can reach it.
    processed = 0;
    producer_hooks.process_motion_queue = [](int* st) {
        ++processed;
        *st = 0;
    };
    ASSERT_EQ(parse("G93 X1 Z-0.5"), 0);
    int st = -1;
    g93_axis_direct(&st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(processed, 1);
    // One record carries all the axes: X1 and Z-0.5 at 10000 counts per unit give targets of 10000
    // and -5000, and the axis not programmed has mode 0.
    ASSERT_EQ(sent_records().size(), 1u);
    const card_cmd& c = sent_records()[0];
    EXPECT_EQ(record_class(c.b), RC_AXIS);
    EXPECT_EQ(record_sub(c.b), 12);
    const target_fields t = target_record_read(c.b);
    EXPECT_EQ(t.mode[0], TARGET_MODE_COUNTS);
    EXPECT_EQ(t.target[0], 10000);
    EXPECT_EQ(t.mode[1], 0) << "Y is left";
    EXPECT_EQ(t.mode[2], TARGET_MODE_COUNTS);
    EXPECT_EQ(t.target[2], -5000);
    EXPECT_EQ(motion_state.counts[2], -5000);
    // A soft limit fails it in the graph context too.
    travel_limits_on[0] = true;
    travel_limit_table[1][0] = 1.5;
    job_file.home_state[0] = 1;
    // Emptied so that the last check sees only what the refused G93 X2 sends: with the limit at
    // 1.5 that must be nothing.
    sent_records().clear();
    ASSERT_EQ(parse("G93 X2"), 0);
    g93_axis_direct(&st);
    EXPECT_EQ(st, CS_SOFT_LIMIT);
    EXPECT_TRUE(sent_records().empty());
}

}  // namespace
