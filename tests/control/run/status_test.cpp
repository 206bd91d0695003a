// status_test.cpp - card status against the simulated card: the executing block, positions,
// stop points, tool-change completion, the motion-run frame and a data capture.
#include <cstring>
#include <vector>

#include "control/motion/varnxfrm.h"
#include "control/motion/look_fixture.h"

namespace {

class StatusTest : public LookTest {
protected:
    void SetUp() override
    {
        LookTest::SetUp();
        power(MPX5_POWER_FIRMWARE);
        run_state = 4;
    }
    // A move of block counter k through mcmd_send (line 100 + k).
    static void send_move(int k, int dx, int dy = 0)
    {
        motion_state.block_counter = k;
        motion_state.line = 100 + k;
        card_cmd c = feed_move(dx, dy, 1250, 95);
        ASSERT_EQ(mcmd_send(&c), 0);
    }
};

TEST_F(StatusTest, ExecutingBlockFollowedThroughTheExecutedList)
{
    // Blocks 1-4 each left a position node; the card runs 1-2, stops at a
    // stop point stamped 2, then runs 3-4.
    for (int k = 1; k <= 4; ++k) {
        list_node* n = executed(0, 5, k, 100 + k);
        n->payload.values[0] = k;
    }
    send_move(1, 1000);
    send_move(2, 1000);
    card_cmd sp = control(16);
    ASSERT_EQ(mcmd_send(&sp), 0);
    run_ms(5);
    card_status_service();
    exec_status& e = *cur.exec;
    EXPECT_EQ(e.exec_counter, 2);
    EXPECT_EQ(e.motion_state, MSTATE_STOP_POINT);
    EXPECT_EQ(e.positions[0], 2.0);  // blocks 1 and 2 applied
    EXPECT_EQ(e.line[0], 102);
    EXPECT_EQ(e.program[0], 7);
    EXPECT_EQ(e.n_number[0], 1020);
    EXPECT_EQ(e.last_counter, 2);
    EXPECT_EQ(executed_list_of(0)->prev->sequence, 3);  // the successor stays
    ASSERT_EQ(dp_command_sync(CC_CONTINUE), 0);
    send_move(3, 1000);
    send_move(4, 1000);
    ASSERT_EQ(lookahead_flush_all(), 0);
    run_ms(5);
    card_status_service();
    EXPECT_EQ(e.exec_counter, 4);
    EXPECT_EQ(e.positions[0], 4.0);
    EXPECT_TRUE(node_list_empty(executed_list_of(0)));
    EXPECT_EQ(e.last_counter, 2);  // nothing left to match: not remembered
    EXPECT_EQ(e.counts[0], 4000);
}

TEST_F(StatusTest, CounterWrapsFrom32000To1)
{
    executed(0, 5, 32000, 1);
    executed(0, 5, 1, 2);
    exec_status& e = *cur.exec;
    e.exec_counter = 32000;
    e.exec_line = 1;
    match_executing_block();
    ASSERT_FALSE(node_list_empty(executed_list_of(0)));
    EXPECT_EQ(executed_list_of(0)->prev->sequence, 1);
    EXPECT_EQ(executed_list_of(0)->prev, executed_list_of(0)->next);
}

// Matched position nodes go back to the free list as new nodes (what node_new
// hands out next), with the free list full to the heap; the unmatched rest of
// the list stays linked.
TEST_F(StatusTest, MatchedPositionNodesFreedAsNewNodes)
{
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "free list full" : "room on the free list");
        for (int k = 1; k <= 4; ++k) {
            list_node* n = executed(0, 5, k, 100 + k, 1);
            for (int a = 0; a < 5; ++a)
                n->payload.values[a] = k + a;
        }
        std::vector<list_node*> spare;
        int st = 0;
        while (full && node_free_count() + static_cast<int>(spare.size()) < NODE_FREE_KEEP + 3)
            spare.push_back(node_new(5, &st));
        for (list_node* n : spare)
            node_free(n);
        const int kept = node_free_count();
        exec_status& e = *cur.exec;
        e.exec_counter = 2;
        e.exec_line = 103;
        e.exec_depth = 0;
        e.last_counter = e.last_line = -1;
        match_executing_block();
        EXPECT_EQ(e.positions[4], 6.0);
        EXPECT_EQ(e.line[1], 102);
        EXPECT_EQ(e.last_counter, 2);
        EXPECT_EQ(node_free_count(), full ? kept : kept + 2);
        list_node* rest = executed_list_of(0);
        ASSERT_EQ(rest->prev->sequence, 3);
        ASSERT_EQ(rest->prev->prev->sequence, 4);
        EXPECT_EQ(rest->prev->prev->prev, rest);
        EXPECT_EQ(rest->next, rest->prev->prev);
        if (!full) {
            const list_node fresh;
            for (int i = 0; i < 2; ++i) {
                list_node* n = node_new(6, &st);
                EXPECT_EQ(n->sequence, fresh.sequence);
                EXPECT_EQ(n->depth, fresh.depth);
                EXPECT_EQ(n->program, fresh.program);
                EXPECT_EQ(n->line, fresh.line);
                EXPECT_EQ(n->n_number, fresh.n_number);
                EXPECT_EQ(n->data_len, 0u);
                EXPECT_EQ(n->data_rest, nullptr);
                EXPECT_EQ(n->geom, nullptr);
                EXPECT_EQ(std::memcmp(&n->payload, &fresh.payload, sizeof fresh.payload), 0);
                node_free(n);
            }
        }
        list_clear(rest);
    }
}

TEST_F(StatusTest, NodeTypesApplyTheirRecords)
{
    list_node* dirs = executed(0, 6, 1, 1);
    for (int a = 0; a < 5; ++a)
        dirs->payload.shorts[a] = static_cast<int16_t>(a % 2 ? -1 : 1);
    list_node* bytes = executed(0, LIST_NODE_CARD_BYTES, 2, 2, 1);
    uint8_t tool[4] = {12, 0, 0, 0};
    ASSERT_EQ(node_data_store(bytes, CB_TOOL, tool, 4), 0);
    executed(0, 11, 3, 3);
    executed(0, 5, 9, 9);
    exec_status& e = *cur.exec;
    e.exec_counter = 3;
    e.exec_line = 55;
    e.exec_depth = 0;
    job_record->atc_error = 0;
    int saves = 0;
    static int* s_saves;
    s_saves = &saves;
    cardstat_hooks.save_job = [] { ++*s_saves; };
    match_executing_block();
    EXPECT_EQ(e.directions[1], -1);
    EXPECT_EQ(e.directions[2], 1);
    EXPECT_EQ(ctx_current().context_block.i32(CB_TOOL), 12);
    EXPECT_EQ(job_record->atc_error, 1);  // a change begun stays flagged
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(e.levels, 0);
    EXPECT_EQ(e.line[0], 55);  // the card's line at the executing depth
}

TEST_F(StatusTest, ToolChangeCompletion)
{
    sett_alloc();
    static int tool_saves;
    tool_saves = 0;
    cardstat_hooks.save_tools = [] { ++tool_saves; };
    cardstat_hooks.save_job = [] {};
    struct {
        int p160, incoming, spindle, bin;
        int out_bin, out_putback, in_putback, in_bin;
    } cases[] = {
        // P160 1: the leaving tool goes back to its put-back bin; the new one remembers the carousel bin
        {1, 7, 3, 9, 4, 0, 9, 0},
        // P160 2: the leaving tool takes the carousel bin
        {2, 7, 3, 9, 9, 0, -1, 0},
        // an incoming 0 or 255 leaves the library alone
        {1, 0, 3, 9, 4, 0, -1, -1},
        {1, 255, 3, 9, 4, 0, -1, -1},
    };
    for (const auto& c : cases) {
        tool_libraries_defaults();
        (*mill_tools)[3].putback = 4;
        (*mill_tools)[3].atc_bin = 1;
        if (c.incoming >= 1 && c.incoming <= 200)
            (*mill_tools)[c.incoming].atc_bin = -1;
        job_record->tool_in_spindle = static_cast<int16_t>(c.spindle);
        job_record->tool_bin = static_cast<int16_t>(c.bin);
        job_record->atc_error = 1;
        machine_info->p[160] = c.p160;
        ctx_current().context_block.put_i32(CB_TOOL, c.incoming);
        executed(0, 12, 1, 1);
        cur.exec->exec_counter = 1;
        cur.exec->last_counter = -1;
        match_executing_block();
        EXPECT_EQ((*mill_tools)[3].atc_bin, c.out_bin) << c.p160 << "/" << c.incoming;
        EXPECT_EQ((*mill_tools)[3].putback, c.out_putback) << c.incoming;
        if (c.incoming >= 1 && c.incoming <= 200) {
            EXPECT_EQ((*mill_tools)[c.incoming].putback, c.in_putback) << c.p160;
            EXPECT_EQ((*mill_tools)[c.incoming].atc_bin, c.in_bin) << c.p160;
        } else {
            for (int t = 1; t <= 200; ++t) {
                if (t == 3)
                    continue;
                ASSERT_EQ((*mill_tools)[t].putback, -1) << t;
            }
        }
        EXPECT_EQ(job_record->tool_in_spindle, c.incoming);
        EXPECT_EQ(job_record->atc_error, 0);
    }
    EXPECT_EQ(tool_saves, 4);
}

TEST_F(StatusTest, PositionsInPartAndMachineCoordinates)
{
    for (int k = 1; k <= 5; ++k)
        send_move(k, 20000, k == 1 ? 10000 : 0);  // X 10, Y 1 in machine coordinates
    ASSERT_EQ(send_card_cmd_7_16_wait(0), 0);
    run_ms(5);
    exec_status& e = *cur.exec;
    for (int a = 0; a < 5; ++a)
        e.directions[a] = 1;
    card_param_block& b = ctx_current().context_block;
    b.put_f64(CB_EFF_ORIGIN, 10.0);
    b.put_i32(CB_ROT_ACTIVE, 1);
    b.put_f64(CB_ROT_SIN, 1.0);  // 90 degrees
    b.put_f64(CB_ROT_COS, 0.0);
    double part[5];
    update_axis_positions(21, part);
    EXPECT_NEAR(machine_position[0], 10.0, 1e-12);
    EXPECT_NEAR(machine_position[1], 1.0, 1e-12);
    EXPECT_NEAR(part[0], 1.0, 1e-12);
    EXPECT_NEAR(part[1], 0.0, 1e-12);
    EXPECT_EQ(machine_counts[0], 100000);
    // and back: part (1, 0) is machine (10, 1)
    double back[5];
    part_to_machine(part, back, 5);
    EXPECT_NEAR(back[0], 10.0, 1e-12);
    EXPECT_NEAR(back[1], 1.0, 1e-12);
    double machine[5];
    card_machine_positions(machine);
    EXPECT_EQ(machine[0], machine_position[0]);
    // A direction word of 0 keeps the last converted position.
    e.directions[0] = 0;
    send_move(6, 10000);
    ASSERT_EQ(send_card_cmd_7_16_wait(0), 0);
    run_ms(5);
    update_axis_positions(22);
    EXPECT_NEAR(machine_position[0], 10.0, 1e-12);
    EXPECT_EQ(machine_counts[0], 110000);
}

TEST_F(StatusTest, StopPointReachedAndProbeContact)
{
    send_move(1, 5000);
    for (int a = 0; a < 5; ++a)
        cur.exec->directions[a] = 1;
    mpx5_traffic_clear();
    EXPECT_EQ(send_card_cmd_7_16_wait(1), 0);
    EXPECT_NEAR(motion_state.position[0], 0.5, 1e-12);
    EXPECT_EQ(motion_state.counts[0], 5000);
    EXPECT_EQ(mailbox_codes(), std::vector<int>{CC_CONTINUE});
    run_ms(3);
    EXPECT_EQ(dp_motion_status(), 0);
    // With the probe touching the point ends in 12.
    mpx5_probe_contact(true);
    EXPECT_EQ(send_card_cmd_7_16_wait(0), 12);
    // Nothing while output is suppressed.
    motion_state.suppress_output = 1;
    mpx5_traffic_clear();
    EXPECT_EQ(send_card_cmd_7_16_wait(0), 0);
    run_ms(3);
    EXPECT_TRUE(ring_records().empty());
}

TEST_F(StatusTest, ProgramStopsOfTheRunOptions)
{
    // An optional stop without the option does nothing; with it the card waits.
    EXPECT_EQ(send_card_cmd_7_3(1), 0);
    run_ms(3);
    EXPECT_TRUE(ring_records().empty());
    single_block_latch = 1;
    ctx_current().context_block.put_i32(CB_MACRO_DEPTH, 0);
    machine_info->p[10] = 0;
    EXPECT_EQ(send_card_cmd_7_3(254), 0);  // inside a macro without P10 bit 1: none
    run_ms(3);
    EXPECT_TRUE(ring_records().empty());
    // A stop of value 2 always goes; cycle start lets the card go on.
    mpx5_plc_rule(1, false, 1, false, 0);
    cardstat_hooks.single_block_option = [] { return 1; };
    static bool s_started;
    s_started = false;
    keys_while_moving_set_handler([](int) {
        if (!s_started && dp_motion_status() == MSTATE_WAIT) {
            mpx5_set_panel_flags(0x04);
            s_started = true;
        }
        return 0;
    });
    single_block_latch = 0;
    EXPECT_EQ(send_card_cmd_7_3(2), 0);
    auto recs = ring_records();
    ASSERT_GE(recs.size(), 1u);
    EXPECT_EQ(record_sub(recs[0].data()), CTL_PROGRAM_STOP);
    EXPECT_EQ(control_record_read(recs[0].data()).code, 2);
    EXPECT_EQ(single_block_latch, 1);
}

TEST_F(StatusTest, HelpersOfTheProbingCycles)
{
    machine_info->p[16] = 2.5;
    double at = 1.0;
    EXPECT_EQ(probe_travel_end(&at, 0, -1), -1.5);
    motion_state.position[1] = 3;
    EXPECT_EQ(probe_travel_end(nullptr, 1, 1), 5.5);
    travel_limits_on[0] = true;
    travel_limit_table[0][0] = -20;
    travel_limit_table[1][0] = 30;
    EXPECT_EQ(probe_travel_end(&at, 0, -1), -20);
    EXPECT_EQ(probe_travel_end(&at, 0, 1), 30);
    // move times in half seconds
    EXPECT_EQ(move_duration_units(0.0, 100, 100, 0.1), 1);
    EXPECT_EQ(move_duration_units(100, 100, 100, 0.1), 20);
    EXPECT_EQ(move_duration_units(1, 60, 60, 0.5), 3);     // 4000 (0.5 + 1) / 2000
    EXPECT_EQ(move_duration_units(0.1, 60, 60, 0.5), 1);   // on the ramp: 4000 sqrt(0.2) / 2000
    // lines
    double a1[2] = {0, 0}, a2[2] = {2, 0}, b1[2] = {1, -1}, b2[2] = {1, 1}, p[2];
    int found = -1;
    lines_intersect_2d(a1, a2, b1, b2, p, &found);
    EXPECT_EQ(found, 1);
    EXPECT_NEAR(p[0], 1, 1e-12);
    EXPECT_NEAR(p[1], 0, 1e-12);
    double c1[2] = {0, 1}, c2[2] = {2, 1};
    lines_intersect_2d(a1, a2, c1, c2, p, &found);
    EXPECT_EQ(found, 0);
    EXPECT_NEAR(p[0], 1, 1e-12);  // midpoint of a2 and the other line's start
    EXPECT_NEAR(p[1], 0.5, 1e-12);
    double s[5] = {0, 0, 0, 0, 0}, e[5] = {10, 0, 0, 0, 0}, q[5];
    double before[5] = {-1, 1, 0, 0, 0}, inside[5] = {4, 3, 0, 0, 0}, beyond[5] = {12, 0, 0, 0, 0};
    project_point_on_segment(s, e, before, q);
    EXPECT_EQ(q[0], 0);
    project_point_on_segment(s, e, inside, q);
    EXPECT_EQ(q[0], 4);
    EXPECT_EQ(q[1], 0);
    project_point_on_segment(s, e, beyond, q);
    EXPECT_EQ(q[0], 10);
    project_point_on_segment(s, s, beyond, q);
    EXPECT_EQ(q[0], 0);
}

TEST_F(StatusTest, MotionRunFrame)
{
    mpx5_traffic_clear();
    int st = -1;
    ASSERT_EQ(job_run_begin(1, 3, 7, &st), 0);
    EXPECT_EQ(queue_mode(), QUEUE_MODE_RUN);
    EXPECT_TRUE(mpx5_run_mode());
    EXPECT_EQ(motion_state.program, 3);
    EXPECT_EQ(cur.exec->line[0], 7);
    send_move(1, 1000);
    send_move(2, 1000);
    EXPECT_EQ(job_run_wait_end(&st), 1);
    run_ms(3);
    EXPECT_EQ(queue_mode(), QUEUE_MODE_IDLE);
    EXPECT_FALSE(mpx5_run_mode());
    EXPECT_EQ(mpx5_axis_count(0), 2000);
    // The run's records: depth, the run bit on, a stop point, the moves, the bit off, the marker.
    std::vector<int> kinds;
    for (const auto& r : ring_records())
        if (record_class(r.data()) == RC_CONTROL || record_class(r.data()) == RC_AXIS)
            kinds.push_back(record_class(r.data()) * 100 + record_sub(r.data()));
    std::vector<int> want{1011, 709, 712, 701, 716, 1014, 1014, 701, 709};
    EXPECT_EQ(kinds, want);
    job_run_cleanup();
    EXPECT_EQ(queue_mode(), QUEUE_MODE_IDLE);
    // Mode 2 only waits for the card and continues it.
    mpx5_traffic_clear();
    ASSERT_EQ(job_run_begin(2, 0, 0, &st), 0);
    run_ms(3);
    EXPECT_TRUE(ring_records().empty());
    job_run_cleanup();
    run_ms(3);
    EXPECT_EQ(queue_mode(), QUEUE_MODE_IDLE);
    EXPECT_EQ(mailbox_codes().back(), CC_RUN_OFF);
}

TEST_F(StatusTest, GraphDryRunKeepsTheExecutedListShort)
{
    ctx_select(1);
    for (int k = 1; k <= 300; ++k) {
        executed(1, 5, k, k);
        motion_state.block_counter = k;
        card_cmd c = feed_move(1000, 0, 1250, 95);
        ASSERT_EQ(mcmd_send(&c), 0);
        // never more than the block being drawn waits
        int waiting = 0;
        for (list_node* n = executed_list_of(1)->next; n != executed_list_of(1); n = n->next)
            ++waiting;
        ASSERT_LE(waiting, 1) << k;
    }
    ctx_select(0);
}

TEST_F(StatusTest, DataCaptureRunHandedOverAndUnwrapped)
{
    job_file.capture.axis = 1;  // X, every second tick, type 1
    job_file.capture.density = 2;
    job_file.capture.type = 1;
    ASSERT_EQ(card_stop_and_send(1), 0);
    EXPECT_EQ(run_state, 3);
    for (int k = 1; k <= 10; ++k)
        send_move(k, 100);
    int count = card_data_receive(1);
    EXPECT_EQ(count, CAPTURE_RECORDS);
    EXPECT_EQ(capture_complete, 1);
    ASSERT_NE(capture_buffer, nullptr);
    auto word = [](int i, int w) {
        const uint8_t* r = capture_buffer + i * CAPTURE_RECORD_SIZE;
        return static_cast<int16_t>(r[2 * w] | (r[2 * w + 1] << 8));
    };
    auto position = [&](int i) { return (word(i, 6) & 0xFFFF) | (word(i, 7) << 16); };
    // The capture axis sampled every second servo period while it moves: the
    // positions climb from the start to the end of the run, the records past
    // the samples repeat the last one; w0 and w2 back in their places.
    EXPECT_GE(position(0), 0);
    EXPECT_LT(position(0), 100);
    for (int i = 1; i < count; ++i)
        ASSERT_GE(position(i), position(i - 1)) << i;
    EXPECT_EQ(position(1999), 1000);
    for (int i : {0, 1, 7, 1999}) {
        EXPECT_EQ(word(i, 2), -position(i)) << i;
        EXPECT_EQ(word(i, 0), 0) << i;
        EXPECT_EQ(word(i, 4), 128) << i;
    }
    capture_unwrap_counter(count);
    EXPECT_EQ(word(0, 5), 0);
    for (int i = 1; i < count; ++i)
        ASSERT_GT(static_cast<uint16_t>(word(i, 5)), static_cast<uint16_t>(word(i - 1, 5))) << i;
    job_run_cleanup();
}

}  // namespace

namespace {

// A servo fault during a capture (X cannot move, its error passes the
// stall limit): the receive ends with the fault flag and the card's stop
// number, not with a capture.
TEST_F(StatusTest, CardFaultDuringACaptureIsReported)
{
    mpx5_servo_card(true);
    servo_plant p = mpx5_plant(0);
    p.static_friction = 1000;
    mpx5_set_plant(0, p);
    axis_pid_table[0].w[0] = 256;
    axis_pid_table[0].w[1] = 32000;
    job_file.capture.axis = 1;
    job_file.capture.density = 1;
    job_file.capture.type = 0;
    ASSERT_EQ(card_stop_and_send(1), 0);
    for (int k = 1; k <= 4; ++k)
        send_move(k, 20000);
    const int count = card_data_receive(1);
    EXPECT_LT(count, CAPTURE_RECORDS);
    EXPECT_EQ(capture_fault, 1);
    EXPECT_EQ(capture_fault_code, 1 * 8 + 0) << "position error on X";
    EXPECT_EQ(capture_complete, 0);
    job_run_cleanup();
    mpx5_servo_card(false);
}

}  // namespace
