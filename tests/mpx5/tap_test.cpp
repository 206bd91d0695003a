// tap_test.cpp - the card's spindle-synchronised strokes, the tap stop (36),
// the tap release (37) and the feed hold around them, on the card alone.
#include <cmath>
#include <cstring>

#include "support/card_fixture.h"
#include "mpx5/motion.h"

namespace {

// The same number indexes the increments, the axis counts and the fifth entries of the packet
// arrays in SetUp, and is or-ed into a stroke's flags, so all of them have to move together.
constexpr int k_spindle_slot = 4;
// Spindle slot: 1000 counts per revolution, 3000 rpm top, T = 0.2 s:
// a = 1000 x 3000 / (60 x 0.2) = 250,000 counts/s^2.
constexpr double k_spindle_accel = 250000.0;

class TapTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        power(MPX5_POWER_FIRMWARE);
        run_ms(2);
        const float cpu[5] = {10000, 10000, 10000, 10000, 1000};
        const int rate[5] = {200, 200, 200, 200, 3000};
        // The 0.2 s and the spindle's 1000 and 3000 are the figures behind k_spindle_accel;
        // changing them here alone would falsify the braking distance expected below.
        send_axes_packet(0.2f, cpu, rate);
        run_ms(2);
        // Clears the traffic of the set-up so that a test starts with an empty log.
        mpx5_traffic_clear();
    }
    // A thread stroke record: Z and the spindle's share.
    static card_cmd stroke(int dz, int spindle)
    {
        // The sign of dz stays in the Z increment while the lead takes its magnitude. In these
        // tests a negative dz goes into the work and a positive one out of it. Both shares are
        // cast to 16 bits signed, so keep them within 32767.
        move_fields m;
        m.flags = static_cast<uint8_t>(MOVE_FLAG_FEED | k_spindle_slot);
        m.lead_count = static_cast<uint16_t>(std::abs(dz));
        m.increment[2] = static_cast<int16_t>(dz);
        m.increment[k_spindle_slot] = static_cast<int16_t>(spindle);
        m.marker = MOVE_MARKER_THREAD;
        return card_cmd_of(m);
    }
    // A failed ASSERT returns from this helper only; the calling test carries on.
    static void command(int code) { ASSERT_EQ(dp_command_sync(code), 0); }
    static int state() { return dp_motion_status(); }
    // The flag is active low: with a feed hold in force the bit reads 0, so true here means held.
    static bool hold_bit_clear() { return (dp_panel_flags() & 0x10) == 0; }
    static int32_t z() { return mpx5_axis_count(2); }
    static int32_t spindle() { return mpx5_axis_count(k_spindle_slot); }
    // Runs until axis 2 has passed below the count.
    static void run_until_z_below(int32_t count)
    {
        // The cap of 5000 steps of 1 ms ends the wait if Z never gets there. Z may overshoot the
        // count by up to one step's travel.
        for (int i = 0; i < 5000 && z() > count; ++i)
            run_ms(1);
        ASSERT_LE(z(), count);
    }
};

TEST_F(TapTest, StrokeFollowsTheSpindleFromItsFirstPeriodAndRunsOnThroughItsRecords)
{
    // 20,000 counts/s at 1000 counts per revolution is 1200 rpm, below the 3000 rpm top.
    mpx5_set_spindle_speed(20000);
    mpx5_motion_trace(true);
    put(stroke(-2000, 4000));
    put(stroke(-2000, 4000));
    run_ms(600);
    EXPECT_EQ(z(), -4000);
    EXPECT_EQ(spindle(), 8000);
    auto trace = mpx5_motion_trace_samples();
    // Guards the loop below, which would check nothing on an empty trace.
    ASSERT_GT(trace.size(), 300u);
    // Path speed of a record whose spindle share is 4000 of sqrt(2000^2 + 4000^2).
    const double full = 20000.0 * std::hypot(2000.0, 4000.0) / 4000.0;
    size_t moving = 0;
    for (size_t i = 1; i < trace.size(); ++i) {
        // Samples sharing a time stamp count as one period.
        if (trace[i].time_us == trace[i - 1].time_us)
            continue;
        if (trace[i].position[2] <= -4000 + 1e-6)
            break;  // the end
        ++moving;
        // The expected path speed is 20,000 x 4472.1 / 4000, about 22,361 counts/s. A ramp at the
        // start or a stop between the two records would fall outside the tolerance of 1.
        EXPECT_NEAR(trace[i].speed, full, 1.0) << "no ramp and no stop at " << trace[i].time_us;
    }
    EXPECT_GE(moving, 390u);  // 8000 spindle counts at 20,000 per second: 400 periods
    EXPECT_EQ(dp_status_byte(), CARD_STATUS_STOPPED);
}

TEST_F(TapTest, SynchronisingMarkerIsTakenAtOnce)
{
    card_cmd marker;
    move_sync_marker_build(marker.b, k_spindle_slot);
    put(marker);
    put(control(16));
    // The stop point behind the marker is reached within 3 ms with the spindle count still 0, so
    // the marker neither moves the spindle nor waits for it.
    run_ms(3);
    EXPECT_EQ(state(), MSTATE_STOP_POINT);
    EXPECT_EQ(spindle(), 0);
}

TEST_F(TapTest, TapStopIntoTheWorkBrakesWithTheSpindleDropsTheStrokeAndSettlesIn12)
{
    put(stroke(-5000, 10000));
    put(stroke(-5000, 10000));  // the same stroke: dropped with it
    put(control(16));           // behind the stroke: waits
    put(move(100));             // and this too
    // Lets the stroke get well under way, so that the stop meets a turning spindle with about 3000
    // counts of Z still to go in the first record.
    run_until_z_below(-2000);
    const int32_t spindle_at_stop = spindle();
    dp_send_command(CC_TAP_ON);
    // Braking: v^2 / 2a = 10,000^2 / 500,000 = 200 spindle counts (100 of Z).
    int braking_ms = 0;
    while (dp_status_byte() == CARD_STATUS_MOVING && braking_ms < 200)
        ++braking_ms;
    // Braking from 10,000 counts/s at 250,000 counts/s^2 takes 40 ms, the middle of the accepted
    // range.
    EXPECT_GE(braking_ms, 20);
    EXPECT_LE(braking_ms, 60);
    const int32_t z_stood = z();
    EXPECT_NEAR(spindle() - spindle_at_stop, 10000.0 * 10000.0 / (2 * k_spindle_accel), 40);
    // The status byte reports the stand at once, but the motion state stays 0 until settling is
    // over, somewhere between 30 and 70 ms after the stand.
    run_ms(30);
    EXPECT_EQ(state(), 0) << "still settling";
    EXPECT_EQ(dp_status_byte(), CARD_STATUS_STOPPED);
    run_ms(40);
    EXPECT_EQ(state(), MSTATE_STOP_CONTACT);
    EXPECT_EQ(z(), z_stood);
    EXPECT_GT(z(), -5000) << "the rest of the stroke was dropped";
    EXPECT_EQ(mpx5_axis_count(0), 0) << "the records behind wait";
    // Continue lets the waiting stop point run, and the move of 100 still stands behind that.
    command(CC_CONTINUE);
    run_ms(20);
    EXPECT_EQ(state(), MSTATE_STOP_POINT) << "the stop point behind the stroke ran";
}

TEST_F(TapTest, TapStopOutOfTheWorkLetsTheStrokeEndAndTheRecordsBehindRun)
{
    put(stroke(3000, 6000));
    put(control(16));
    // At 10,000 counts/s the 6000 spindle counts take 600 ms, so the tap stop arrives about a
    // sixth of the way through.
    run_ms(100);
    command(CC_TAP_ON);
    run_ms(600);
    EXPECT_EQ(z(), 3000);
    EXPECT_EQ(spindle(), 6000);
    EXPECT_EQ(state(), MSTATE_STOP_POINT);
}

TEST_F(TapTest, TapStopWithoutStrokeStandsIn12AtOnce)
{
    command(CC_TAP_ON);
    EXPECT_EQ(state(), MSTATE_STOP_CONTACT);
    command(CC_CONTINUE);
    EXPECT_EQ(state(), 0);
}

// 37 from each standing state: the ring dropped, then 13; 1 gives 0.
TEST_F(TapTest, TapReleaseFromEveryStandingState)
{
    // Each pass ends with a continue that brings the state back to 0, so the cases don't depend on
    // their order. The last one sends 37 twice in a row.
    struct {
        const char* name;
        int before;  // state before 37
    } cases[] = {{"idle", 0}, {"stop point", MSTATE_STOP_POINT}, {"tap stop", MSTATE_STOP_CONTACT},
                 {"released", MSTATE_TAP_OFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before == MSTATE_STOP_POINT)
            put(control(16));
        else if (c.before == MSTATE_STOP_CONTACT)
            command(CC_TAP_ON);
        else if (c.before == MSTATE_TAP_OFF)
            command(CC_TAP_OFF);
        run_ms(3);
        ASSERT_EQ(state(), c.before);
        const int32_t x = mpx5_axis_count(0);
        // In the idle case nothing would hold the move back, and it would run before 37 could drop
        // it.
        if (c.before != 0)
            put(move(50));  // waits behind the state: dropped by 37
        command(CC_TAP_OFF);
        run_ms(3);
        EXPECT_EQ(state(), MSTATE_TAP_OFF);
        EXPECT_EQ(dp_status_byte(), CARD_STATUS_STOPPED);
        // Equal read and write positions mean an empty ring.
        EXPECT_EQ(dp_ring_read_pos(), dp_ring_write_pos());
        command(CC_CONTINUE);
        // Gives a move that had wrongly survived the time to show in the axis 0 count.
        run_ms(30);
        EXPECT_EQ(state(), 0);
        EXPECT_EQ(mpx5_axis_count(0), x);
    }
}

TEST_F(TapTest, TapReleaseInAFeedHoldWaitsForTheStandDropsTheHeldMoveAndKeepsTheHold)
{
    // Starts from an ordinary record and replaces only its rate and flags. At 10,000 counts/s the
    // 20,000 counts take 2 s, so the hold after 300 ms catches the move under way.
    move_fields f = move_record_read(move(20000).b);
    f.rate_word = 1250;  // 10,000 counts/s
    f.flags = MOVE_FLAG_FEED;
    card_cmd feed = card_cmd_of(f);
    put(feed);
    put(move(7));
    run_ms(300);
    command(CC_FEED_HOLD);
    command(CC_TAP_OFF);
    EXPECT_EQ(state(), 0) << "the axes still brake";
    run_ms(200);
    EXPECT_EQ(state(), MSTATE_TAP_OFF);
    const int32_t x = mpx5_axis_count(0);
    EXPECT_LT(x, 20000);
    EXPECT_TRUE(hold_bit_clear());
    command(CC_CONTINUE);
    // Continue leaves state 13 but not the hold, so the card reports paused while its motion state
    // is 0.
    run_ms(100);
    EXPECT_EQ(state(), 0);
    EXPECT_TRUE(mpx5_feed_held()) << "only 5 releases the hold";
    EXPECT_EQ(dp_status_byte(), CARD_STATUS_PAUSED);
    command(CC_FEED_RELEASE);
    run_ms(100);
    EXPECT_EQ(mpx5_axis_count(0), x) << "the held move and the one behind it were dropped";
}

TEST_F(TapTest, FeedHoldDoesNotHoldAStrokeOnlyWhatFollowsIt)
{
    put(stroke(-2000, 4000));
    put(stroke(-2000, 4000));
    put(move(30));
    run_ms(50);
    command(CC_FEED_HOLD);
    EXPECT_TRUE(hold_bit_clear()) << "977 bit 4 clears at once";
    EXPECT_EQ(dp_status_byte(), CARD_STATUS_PAUSED);
    // The two strokes need 8000 / 10,000 = 0.8 s, so one second is enough for both to finish under
    // the hold.
    run_ms(1000);
    EXPECT_EQ(z(), -4000) << "the stroke ran on through both records";
    EXPECT_EQ(mpx5_axis_count(0), 0) << "the move behind it is held";
    command(CC_FEED_RELEASE);
    run_ms(50);
    EXPECT_EQ(mpx5_axis_count(0), 30);
}

TEST_F(TapTest, StallKeepsAxisTwoWhileTheSpindleAndTimerRunOn)
{
    put(stroke(-5000, 10000));
    run_ms(200);
    mpx5_spindle_stall(true);
    // Lets the stall take effect before the reference counts are read.
    run_ms(5);
    const int32_t z0 = z(), s0 = spindle();
    const int16_t t0 = dp_get_word964();
    run_ms(100);
    EXPECT_EQ(z(), z0);
    // 100 ms at 10,000 counts/s would give about 1000 counts; half of that is proof enough that
    // the spindle still turns.
    EXPECT_GT(spindle(), s0 + 500);
    EXPECT_NE(dp_get_word964(), t0);
    command(CC_TAP_ON);  // into the work: the spindle brakes, settles
    // Covers about 40 ms of braking and then the settling time.
    run_ms(150);
    EXPECT_EQ(state(), MSTATE_STOP_CONTACT);
    EXPECT_EQ(z(), z0) << "axis 2 stays where it stalled";
    mpx5_spindle_stall(false);
}

}  // namespace
