// test_states.cpp - the card's states as the host's waits see them.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/card_fixture.h"

namespace {

using StateTest = CardTest;

// Asks status_display for the handled code, the number the host's waits go by. It starts at -1,
// which no test here expects, so a call that sets nothing is noticed.
int handled()
{
    int code = -1;
    status_display(4, &code);
    return code;
}

TEST_F(StateTest, StopPointHoldsUntilContinue)
{
    power(MPX5_POWER_FIRMWARE);
    put(control(16));
    put(move(7));
    run_ms(500);
    EXPECT_EQ(dp_motion_status(), MSTATE_STOP_POINT);
    EXPECT_EQ(dp_status_byte() & 3, 0);
    EXPECT_EQ(handled(), 11);
    EXPECT_EQ(mpx5_axis_count(0), 0);  // the move waits behind it
    // When dp_command_sync returns, the card has already left the state and run the move behind
    // it, so no run_ms is needed before the checks.
    ASSERT_EQ(dp_command_sync(CC_CONTINUE), 0);
    EXPECT_EQ(dp_motion_status(), 0);
    EXPECT_EQ(mpx5_axis_count(0), 7);
}

TEST_F(StateTest, StopPointWithProbeContactShows12)
{
    power(MPX5_POWER_FIRMWARE);
    mpx5_probe_contact(true);
    put(control(16));
    run_ms(5);
    EXPECT_EQ(dp_motion_status(), MSTATE_STOP_CONTACT);
    EXPECT_EQ(handled(), 12);
}

TEST_F(StateTest, ArmedInputStopTripsTheStopPoint)
{
    power(MPX5_POWER_FIRMWARE);
    control_fields arm;
    arm.sub = CTL_INPUT_STOP;
    arm.bit = 12;   // input 12
    arm.state = 1;  // stop when it goes on
    arm.axis = arm.code = 255;
    put(card_cmd_of(arm));
    put(control(16));
    run_ms(3);
    EXPECT_EQ(dp_motion_status(), MSTATE_STOP_POINT);
    ASSERT_EQ(dp_command_sync(CC_CONTINUE), 0);
    // The first stop point was an ordinary one because the input was still off. The armed
    // condition outlives it and the continue, so once input 12 is on the next stop point ends in
    // the contact state.
    mpx5_set_plc_input(12, true);
    run_ms(3);
    put(control(16));
    run_ms(3);
    EXPECT_EQ(dp_motion_status(), MSTATE_STOP_CONTACT);
}

TEST_F(StateTest, RigidTapCommandsReachTwelveAndThirteen)
{
    power(MPX5_POWER_FIRMWARE);
    struct {
        int code, state;
    } steps[] = {{CC_TAP_ON, 12}, {CC_CONTINUE, 0}, {CC_TAP_OFF, 13}, {CC_CONTINUE, 0}};
    for (auto s : steps) {
        ASSERT_EQ(dp_command_sync(s.code), 0);
        EXPECT_EQ(dp_motion_status(), s.state) << s.code;
    }
}

TEST_F(StateTest, PositionAndAxisRecords)
{
    power(MPX5_POWER_FIRMWARE);
    uint8_t axes[96] = {RC_SETUP_AXES};
    setup_axis_fields x;
    x.counts_per_unit = 1000.0f;  // counts per unit of axis 0
    setup_axes_put_axis(axes, 0, x);
    // The axes packet goes first: the card needs its 1000 counts per unit to turn the position 2.5
    // into 2500 counts.
    ASSERT_EQ(cmdq_put(axes), 0);
    position_fields p;  // every axis
    p.position[0] = 2.5f;
    card_cmd pos = card_cmd_of(p);
    record_stamp(pos.b, 9, 0);
    ASSERT_EQ(cmdq_put(pos.b), 0);
    run_ms(3);
    EXPECT_EQ(mpx5_axis_count(0), 2500);
    EXPECT_EQ(dp_get_word1018(), 9);
    target_fields t;
    // Just axis 1 is given a mode, so the 55 set for axis 2 is ignored and its count stays 0.
    t.mode[1] = TARGET_MODE_COUNTS;  // axis 1 moves to -700
    t.target[1] = -700;
    t.target[2] = 55;  // axis 2 stays
    card_cmd g93 = card_cmd_of(t);
    ASSERT_EQ(cmdq_put(g93.b), 0);
    run_ms(3);
    EXPECT_EQ(mpx5_axis_count(1), -700);
    EXPECT_EQ(mpx5_axis_count(2), 0);
    EXPECT_EQ(dp_get_word1018(), 9);  // axis data, not a block
}

TEST_F(StateTest, MarkerHoldsUntilLeaveWait)
{
    power(MPX5_POWER_FIRMWARE);
    put(control(9));
    put(move(3));
    run_ms(500);
    EXPECT_EQ(dp_motion_status(), MSTATE_MARKER);
    EXPECT_EQ(handled(), 1);
    ASSERT_EQ(dp_command_sync(CC_CONTINUE), 0);  // 1 does not end a marker
    EXPECT_EQ(dp_motion_status(), MSTATE_MARKER);
    ASSERT_EQ(dp_command_sync(CC_LEAVE_WAIT), 0);
    EXPECT_EQ(dp_motion_status(), 0);
    EXPECT_EQ(mpx5_axis_count(0), 3);
}

TEST_F(StateTest, StopDropsTheRingAndLaterRecordsRunAtOnce)
{
    power(MPX5_POWER_FIRMWARE);
    put(control(16));
    put(move(1));
    put(move(2));
    run_ms(3);
    // The stop throws away the moves of 1 and 2 that stood behind the stop point. The later count
    // of 4, and not 7, shows that they do not come back.
    ASSERT_EQ(dp_command_sync(CC_STOP), 0);
    EXPECT_EQ(dp_motion_status(), MSTATE_STOPPED);
    EXPECT_EQ(dp_ring_read_pos(), dp_ring_write_pos());
    EXPECT_EQ(mpx5_axis_count(0), 0);
    put(control(9));  // a marker leaves 3 as it is
    put(control(16));
    put(move(4));
    run_ms(3);
    EXPECT_EQ(dp_motion_status(), MSTATE_STOPPED);
    EXPECT_EQ(mpx5_axis_count(0), 4);
    EXPECT_EQ(handled(), 3);
    ASSERT_EQ(dp_command_sync(CC_LEAVE_WAIT), 0);
    EXPECT_EQ(dp_motion_status(), 0);
}

TEST_F(StateTest, ProgramStopWaitsForContinueOrCycleStart)
{
    power(MPX5_POWER_FIRMWARE);
    control_fields f;
    f.sub = CTL_PROGRAM_STOP;
    f.axis = 255;
    f.code = 1;
    card_cmd c = card_cmd_of(f);
    put(c);
    run_ms(5);
    EXPECT_EQ(dp_motion_status(), MSTATE_WAIT);
    EXPECT_EQ(dp_peek(DP_STOP_NUMBER), STOP_NUMBER_PROGRAM_STOP);
    EXPECT_EQ(dp_get_byte1015(), 1);
    EXPECT_EQ(handled(), 0);  // a wait: the status line's code is 0
    mpx5_set_panel_flags(0x04);  // cycle start rises
    run_ms(5);
    EXPECT_EQ(dp_motion_status(), 0);
    // Cycle start is taken on its rise, so the flags go back to 0 before the second program stop,
    // which is ended by the continue command instead.
    mpx5_set_panel_flags(0);
    put(c);
    run_ms(5);
    ASSERT_EQ(dp_motion_status(), MSTATE_WAIT);
    ASSERT_EQ(dp_command_sync(CC_CONTINUE), 0);
    EXPECT_EQ(dp_motion_status(), 0);
}

TEST_F(StateTest, WaitForPlcBitEndsWhenTheBitHasItsState)
{
    power(MPX5_POWER_FIRMWARE);
    control_fields f;
    f.sub = CTL_WAIT_BIT;
    f.bit = 32;
    f.state = 1;
    f.axis = f.code = 255;
    put(card_cmd_of(f));
    run_ms(5);
    EXPECT_EQ(dp_motion_status(), MSTATE_WAIT);
    // While the card waits, the stop number is the number of the bit it waits for. No command ends
    // this wait: the input alone lets the card go on.
    EXPECT_EQ(dp_peek(DP_STOP_NUMBER), 32);
    mpx5_set_plc_input(32, true);
    run_ms(5);
    EXPECT_EQ(dp_motion_status(), 0);
}

TEST_F(StateTest, PlcRuleAnswersAWaitAfterItsDelay)
{
    power(MPX5_POWER_FIRMWARE);
    // The tool changer: output 6 (bit 86) on -> input 32 on 300 ms later.
    mpx5_plc_rule(86, true, 32, true, 300);
    control_fields out;
    out.sub = CTL_PLC_BIT;
    out.bit = 86;
    out.state = 1;
    out.axis = out.code = 255;
    put(card_cmd_of(out));
    // The copy keeps state 1 and the two 255s, so the wait is for bit 32 to go on. It stands
    // behind the output in the ring, and the output has to be set first, because that is what
    // starts the rule's 300 ms.
    control_fields wait = out;
    wait.sub = CTL_WAIT_BIT;
    wait.bit = 32;
    put(card_cmd_of(wait));
    uint64_t start = pc_clock_elapsed_us();
    run_ms(5);
    EXPECT_EQ(dp_motion_status(), MSTATE_WAIT);
    while (dp_motion_status() == MSTATE_WAIT)
        ;
    uint64_t ms = (pc_clock_elapsed_us() - start) / 1000;
    EXPECT_GE(ms, 300u);
    EXPECT_LT(ms, 320u);
    // PLC bits count from 1: bit 32 is in byte (32 - 1) / 8 = 3, and there it is the top bit,
    // 0x80.
    EXPECT_TRUE(plc_image_byte(3) & 0x80);  // bit 32
}

TEST_F(StateTest, DwellStandsForItsTime)
{
    power(MPX5_POWER_FIRMWARE);
    control_fields f;
    f.sub = CTL_DWELL;
    // The dwell is given in hundredths of a second, so 50 stands for the 500 ms that are the lower
    // bound below.
    control_set_dwell(&f, 50);  // 0.5 s
    f.axis = f.code = 255;
    put(card_cmd_of(f));
    uint64_t start = pc_clock_elapsed_us();
    run_ms(5);
    EXPECT_EQ(dp_motion_status(), MSTATE_DWELL);
    while (dp_motion_status() == MSTATE_DWELL)
        ;
    uint64_t ms = (pc_clock_elapsed_us() - start) / 1000;
    EXPECT_GE(ms, 500u);
    EXPECT_LT(ms, 520u);
}

TEST_F(StateTest, SyncWaitsWhileASetUpPacketWaitsAtTheHead)
{
    power(MPX5_POWER_FIRMWARE);
    put(control(16));
    uint8_t pid[96] = {8};
    ASSERT_EQ(cmdq_put(pid), 0);
    run_ms(3);
    // The stop point holds the ring, so the set-up packet stays at its head and the card leaves
    // the sync unanswered until the wait runs out with 254.
    dp_set_command(CC_SYNC);
    EXPECT_EQ(dp_wait_idle(1500), 254);
    // The unanswered sync still fills the mailbox, so it is taken out before the continue that
    // frees the ring is sent.
    dp_set_command(0);  // withdraw it
    ASSERT_EQ(dp_send_command(CC_CONTINUE), 0);
    ASSERT_EQ(dp_send_command(CC_SYNC), 0);
    EXPECT_EQ(dp_wait_idle(1500), 0);
    EXPECT_EQ(mpx5_setup_packet(8).size(), 96u);
}

TEST_F(StateTest, CounterAndTagArePublishedFromTheRightClasses)
{
    power(MPX5_POWER_FIRMWARE);
    motion_state.line = 0x123456;
    motion_state.block_counter = 41;
    card_cmd c = control(1);
    // mcmd_send stamps the caller's record from motion_state: the block counter as the counter and
    // the line as the tag. The card publishes both when it runs the record, and they are read back
    // between lock and unlock.
    ASSERT_EQ(mcmd_send(&c), 0);
    EXPECT_EQ(record_counter(c.b), 41);
    EXPECT_EQ(record_tag(c.b), 0x123456u);
    run_ms(3);
    ASSERT_EQ(dp_lock2(), 0);
    EXPECT_EQ(dp_get_word1018(), 41);
    EXPECT_EQ(dp_exec_sequence(), 0x123456u);
    dp_unlock2();
    // class 12 carries counter 0 and leaves the published one
    motion_state.block_counter = 42;
    control_fields nf;
    nf.cls = RC_CONTROL_NO_FEED;
    nf.sub = CTL_PLC_BIT;
    nf.axis = nf.code = 255;
    card_cmd d = card_cmd_of(nf);
    ASSERT_EQ(mcmd_send(&d), 0);
    EXPECT_EQ(record_counter(d.b), 0);
    // 10/11 is axis data, not a block
    drive_fields df;
    df.select[0] = 1;
    card_cmd e = card_cmd_of(df);
    ASSERT_EQ(cmdq_put(e.b), 0);
    run_ms(3);
    EXPECT_EQ(dp_get_word1018(), 41);
    // 7 clears it
    ASSERT_EQ(dp_command_sync(CC_RUN_OFF), 0);
    EXPECT_EQ(dp_get_word1018(), 0);
}

TEST_F(StateTest, SuppressedOutputNeverReachesTheCard)
{
    power(MPX5_POWER_FIRMWARE);
    motion_state.suppress_output = 1;
    card_cmd c = control(1);
    // Suppressed output counts as success: the caller gets 0, the same as for a record that went
    // into the ring.
    EXPECT_EQ(mcmd_send(&c), 0);
    run_ms(3);
    EXPECT_TRUE(ring_records().empty());
}

std::vector<int> g_graph_ids;
void graph_routine(const card_cmd& cmd, int block_id, int* status)
{
    g_graph_ids.push_back(block_id * 100 + cmd.b[0]);
    *status = 0;
}

TEST_F(StateTest, GraphContextDrawsInsteadOfSending)
{
    power(MPX5_POWER_FIRMWARE);
    g_graph_ids.clear();
    mcmd_set_graph_routine(graph_routine);
    ctx_select(1);
    motion_state.n_number = 7;
    card_cmd c = move(3);
    EXPECT_EQ(mcmd_send(&c), 0);
    ctx_select(0);
    run_ms(3);
    EXPECT_TRUE(ring_records().empty());
    EXPECT_EQ(g_graph_ids, std::vector<int>{710});
}

std::vector<std::string> g_road_seen;
int g_road_flush_status = 0;
std::string road_record(const char* where, const uint8_t* b, int n)
{
    std::string s = where;
    for (int i = 0; i < n; ++i)
        s += " " + std::to_string(b[i]);
    return s;
}

// The move builders' entry (mcmd_send_move) does with a move what
// mcmd_send does, on every road: the machine's ring through the
// lookahead, the graph routine with and without the planner, suppressed
// output, and pending card-block changes first in a motion run (also when
// they fail).
TEST_F(StateTest, MoveEntrySendsAMoveAsTheGeneralPath)
{
    power(MPX5_POWER_FIRMWARE);
    const struct {
        const char* name;
        int context, planner, suppress, queue, flush_status;
    } roads[] = {
        {"machine", 0, 0, 0, 0, 0},
        {"graph", 1, 0, 0, 0, 0},
        {"graph, planner on", 1, 1, 0, 0, 0},
        {"output suppressed", 0, 0, 1, 0, 0},
        {"graph suppressed, planner on", 1, 1, 1, 0, 0},
        {"card block first", 0, 0, 0, QUEUE_MODE_RUN, 0},
        {"card block first, graph planned", 1, 1, 0, QUEUE_MODE_RUN, 0},
        {"card block fails", 0, 0, 0, QUEUE_MODE_RUN, 7},
    };
    mcmd_set_graph_routine([](const card_cmd& c, int id, int* st) {
        g_road_seen.push_back(road_record(("graph " + std::to_string(id)).c_str(), c.b, 32));
        *st = 0;
    });
    mcmd_set_card_block_flush([] {
        g_road_seen.push_back("flush");
        return g_road_flush_status;
    });
    for (const auto& r : roads) {
        std::vector<std::string> seen[2];
        int status[2], returned[2];
        // Entry 0 goes through mcmd_send and entry 1 through mcmd_send_move. The inputs are set
        // again for each, so the second does not depend on what the first left, and both logs
        // start empty.
        for (int entry = 0; entry < 2; ++entry) {
            mpx5_traffic_clear();
            g_road_seen.clear();
            g_road_flush_status = r.flush_status;
            ctx_select(r.context);
            cur_ctx->queue_mode = r.queue;
            graph_planner_option = r.planner;
            motion_state.suppress_output = r.suppress;
            motion_state.line = 0x123456;
            motion_state.block_counter = 41;
            motion_state.n_number = 7;
            card_cmd c = move(3, -2);
            status[entry] = -1;
            returned[entry] = entry == 0 ? mcmd_send(&c, &status[entry]) : mcmd_send_move(&c, &status[entry]);
            // The run mode goes off while the same context is still selected, and before the
            // lookahead is emptied. The flush is needed because a move can still wait there, where
            // ring_records does not see it.
            cur_ctx->queue_mode = 0;
            ASSERT_EQ(lookahead_flush_all(), 0) << r.name;
            run_ms(3);
            seen[entry] = g_road_seen;
            seen[entry].push_back(road_record("stamped", c.b, 32));
            for (const auto& rec : ring_records())
                seen[entry].push_back(road_record("ring", rec.data(), static_cast<int>(rec.size())));
            motion_state.suppress_output = 0;
            graph_planner_option = 0;
            ctx_select(0);
        }
        EXPECT_EQ(returned[1], returned[0]) << r.name;
        EXPECT_EQ(status[1], status[0]) << r.name;
        EXPECT_EQ(returned[0], r.flush_status) << r.name;
        EXPECT_EQ(seen[1], seen[0]) << r.name;
        // Each road's record: the stamp, then the card, the routine or nothing.
        EXPECT_GE(seen[0].size(), r.suppress || r.flush_status ? 1u : 2u) << r.name;
    }
    mcmd_set_card_block_flush(nullptr);
    mcmd_set_graph_routine(nullptr);
}

TEST_F(StateTest, HandledCodesOfTheStatusLine)
{
    // A card status such as 3, 7 or 255 is the code itself and hides the stop number: 3 with 5
    // gives 3. Status 1 and 2 give 0 even with a stop number. With status 0 the stop number
    // decides: 0, 8, 9, 10 and 17 give 0, and the others listed pass through unchanged.
    struct {
        int status, stop, code;
    } cases[] = {
        {255, 0, 255}, {7, 0, 7},   {3, 5, 3},    {1, 11, 0},  {2, 3, 0},
        {0, 0, 0},     {0, 8, 0},   {0, 9, 0},    {0, 10, 0},  {0, 17, 0},
        {0, 1, 1},     {0, 2, 2},   {0, 3, 3},    {0, 4, 4},   {0, 5, 5},
        {0, 6, 6},     {0, 7, 7},   {0, 11, 11},  {0, 12, 12}, {0, 13, 13},
        {0, 15, 15},   {0, 16, 16}, {0, 254, 254}, {0, 14, 14}, {0, 200, 200},
    };
    for (auto c : cases)
        EXPECT_EQ(status_handled_code(c.status, c.stop, 0), c.code) << c.status << "/" << c.stop;
}

TEST_F(StateTest, UndervoltageIsQuietWhileBit155IsSet)
{
    uint8_t* dp = bare_window();
    EXPECT_EQ(status_handled_code(0, 7, 9 * 8), 7);
    dp[plc_bit_offset(155)] = plc_bit_mask(155);
    // Bit 155 alone is not enough: with the third argument at 64 in place of 72 the 7 still comes
    // through.
    EXPECT_EQ(status_handled_code(0, 7, 9 * 8), 0);
    EXPECT_EQ(status_handled_code(0, 7, 8 * 8), 7);
}

TEST_F(StateTest, CardTakeAndRunFinish)
{
    power(MPX5_POWER_FIRMWARE);
    run_ms(2);
    int st = -1;
    EXPECT_EQ(card_take(&st), 0);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(mpx5_run_mode());
    EXPECT_EQ(dp_motion_status(), 0);
    std::vector<int> want = {8, 2, 6, 1, 6, 1};
    EXPECT_EQ(mailbox_codes(), want);
    auto recs = ring_records();
    // Taking the card also leaves two records in the ring: one of class 10, with four bytes for
    // each slot from byte 2 on, and one of class 7.
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0][0], 10);
    EXPECT_EQ(recs[0][1], 11);
    // No parameters: the spindle is on slot 4, slots 0-3 move.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(recs[0][2 + 4 * i], i == 4 ? 0 : 1) << i;
        EXPECT_EQ(recs[0][4 + 4 * i], i == 4 ? 0 : 1) << i;
    }
    EXPECT_EQ(recs[1][0], 7);
    EXPECT_EQ(recs[1][1], 9);

    put(move(9));
    EXPECT_EQ(run_finish_wait(&st), 1);
    EXPECT_EQ(st, 1);
    run_ms(3);
    EXPECT_FALSE(mpx5_run_mode());
    EXPECT_EQ(mpx5_axis_count(0), 9);
}

TEST_F(StateTest, CardWaitReadyStopsACardInStateZeroUntilTheOperatorStops)
{
    power(MPX5_POWER_FIRMWARE);
    // A card that goes back to 0 after every stop: keep it in 0 by hook.
    struct keeper {
        // Puts the state back to 0 at each key poll, so a stop does not last and card_wait_ready
        // has to send it again.
        static int keys(int) { mpx5_set_motion_state(0, 0); return 0; }
    };
    keys_while_moving_set_handler(keeper::keys);
    run_state = 1;
    int polls = 0;
    // The key test is a lambda without captures. It can use a static but not the local counter, so
    // the static points to it. From the 13th poll on it reports a stop request, which gives the 3.
    static int* s_polls;
    s_polls = &polls;
    stop_requested_set_key_test([] { return ++*s_polls > 12; });
    EXPECT_EQ(card_wait_ready(4), 3);
    std::vector<uint64_t> stop_times;
    for (const auto& t : mpx5_traffic_log())
        if (t.kind == MPX5_TRAFFIC_MAILBOX && t.code == CC_STOP)
            stop_times.push_back(t.time_us);
    ASSERT_GE(stop_times.size(), 4u);
    // 100 ms apart, as the BIOS-tick clock (about 55 ms a tick) measures it.
    for (size_t i = 1; i + 1 < stop_times.size(); ++i) {
        // 100 ms is about two ticks, and an interval can come out a tick short or long: one tick
        // is 55 ms and three are 165 ms, which the bounds of 50 and 170 ms take in. The last
        // interval is not checked.
        EXPECT_GE(stop_times[i] - stop_times[i - 1], 50000u) << i;
        EXPECT_LE(stop_times[i] - stop_times[i - 1], 170000u) << i;
    }
}

TEST_F(StateTest, RunWaitMarkerHoldsTheFeedWhenAResumeIsPending)
{
    power(MPX5_POWER_FIRMWARE);
    put(control(16));  // the card stands: the marker never comes
    run_ms(3);
    ASSERT_EQ(dp_command_sync(CC_CONTINUE), 0);
    put(control(16));
    mpx5_set_panel_flags(0x02);
    job_resume_pending = 1;
    run_ms(3);
    int st = 0;
    // The panel's stop is already on, but the stop point's 11 comes first. Once that is continued,
    // the second wait finds the stop and gives 3.
    run_wait_marker(&st);
    EXPECT_EQ(st, 11);  // the stop point ends the wait first
    mpx5_traffic_clear();
    ASSERT_EQ(dp_command_sync(CC_CONTINUE), 0);
    put(control(4));
    run_wait_marker(&st);
    EXPECT_EQ(st, 3);
    run_ms(3);
    auto codes = mailbox_codes();
    ASSERT_FALSE(codes.empty());
    // The code is searched for and the list not compared as a whole, since the continue sent above
    // is logged too. With a resume pending, the panel's stop reaches the card as a feed hold.
    EXPECT_NE(std::find(codes.begin(), codes.end(), CC_FEED_HOLD), codes.end());
}

}  // namespace
