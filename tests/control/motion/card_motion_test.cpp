// The simulated card fed the move records: it ends at the commanded counts,
// and its trace never exceeds a record's rate or an axis's acceleration.
#include "support/card_fixture.h"

#include <cmath>
#include <cstring>

#include "control/motion/varnarc.h"
#include "control/interp/varnctx.h"
#include "control/motion/varnline.h"
#include "control/motion/varnlook.h"
#include "control/motion/varnqueu.h"
#include "mpx5/motion.h"
#include "shared/config/varnsetw.h"
#include "proto/card_records.h"

namespace {

// Sends lines, arcs, a thread and a limits packet through the control's motion code into the
// simulated card and compares where the axes end. SetUp gives the control and the card the same
// four axes. A test then queues moves, run_until_still empties the lookahead and lets the card
// finish, and check_trace holds the sampled positions against the records the card took. One test
// instead decodes a record directly and checks the speed planned for its end.
constexpr double k_cpu = 10000;     // counts per inch
constexpr double k_max_rate = 200;  // inch per minute
// In seconds; the formula below gives 10000 x 200 / (60 x 0.2) = 166,667 counts/s² for each moving
// axis.
constexpr double k_accel_time = 0.2;
// a = |counts per unit| x max rate / (60 T)
constexpr double k_axis_accel = k_cpu * k_max_rate / (60 * k_accel_time);

class card_motion_test : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        ASSERT_EQ(init_setp(), 0);
        machine_info->p[35] = 4;
        const char letters[5] = {'X', 'Y', 'Z', 'A', 'N'};
        for (int a = 0; a < 5; ++a) {
            axis_table[a].label = letters[a];
            axis_table[a].counts_per_unit = a < 4 ? k_cpu : 0;
            axis_table[a].max_rate = a < 4 ? k_max_rate : 0;
        }
        varnsetw_reset();
        ctx_free();
        ASSERT_EQ(ctx_init(), 0);
        ctx_select(0);
        varnqueu_reset();
        cur.run_block->put_f64(CB_FEED, 60);
        cur.run_block->put_i32(CB_FEED_MODE, 94);
        power(MPX5_POWER_FIRMWARE);
        run_ms(2);
        // The card's own copy of the axis set-up: the acceleration time is a float at byte 12,
        // then each axis has 16 bytes from byte 16, with counts per unit first and the maximum
        // rate in the single byte at +10. A rate above 255 would not fit there.
        uint8_t axes[96] = {0, 0x0F};
        put_f32(axes + 12, static_cast<float>(k_accel_time));
        for (int a = 0; a < 4; ++a) {
            put_f32(axes + 16 + 16 * a, static_cast<float>(k_cpu));
            axes[16 + 16 * a + 10] = static_cast<uint8_t>(k_max_rate);
        }
        ASSERT_EQ(cmdq_put_retry(axes), 0);
        run_ms(2);
        // Done after the set-up packet, so that the recorded traffic and the trace start with the
        // test's own moves.
        mpx5_traffic_clear();
        mpx5_motion_trace(true);
    }
    void TearDown() override
    {
        varnqueu_reset();
        ctx_free();
        free_setp();
        CardTest::TearDown();
    }
    // Runs the card until its ring is empty and nothing moves (at most 60 s).
    static void run_until_still()
    {
        // Records still held in the lookahead are not in the ring yet, so an empty ring means
        // nothing until these have been pushed out.
        for (int i = 0; i < 60000 && lookahead_count() > 0; ++i) {
            lookahead_flush_all();
            run_ms(1);
        }
        for (int i = 0; i < 60000; ++i) {
            // The first three passes cannot return, which gives the card 3 ms to start before an
            // idle reading is believed.
            if (dp_ring_read_pos() == dp_ring_write_pos() && dp_status_byte() == 0 && i > 2)
                return;
            run_ms(1);
        }
        FAIL() << "the card never came to rest";
    }
    // The moving class 10 / sub 14 records the card took, in order.
    static std::vector<std::vector<uint8_t>> moves_taken()
    {
        // A trace sample's move number is a 1-based index into this list. Records whose five
        // increments are all zero must stay out, or the later numbers would point at the wrong
        // record.
        std::vector<std::vector<uint8_t>> v;
        for (const auto& r : ring_records()) {
            if (r.size() < 32 || r[0] != 10 || r[1] != 14)
                continue;
            bool moves = false;
            for (int a = 0; a < 5; ++a)
                moves |= (r[14 + 2 * a] | r[15 + 2 * a]) != 0;
            if (moves)
                v.push_back(r);
        }
        return v;
    }
    // The trace against every record's rate and every axis's acceleration.
    static void check_trace()
    {
        auto recs = moves_taken();
        auto trace = mpx5_motion_trace_samples();
        ASSERT_FALSE(trace.empty());
        double last_v[5] = {};
        for (size_t i = 1; i < trace.size(); ++i) {
            const mpx5_trace_sample &p = trace[i - 1], &q = trace[i];
            if (q.time_us == p.time_us)
                continue;
            ASSERT_GE(q.move, 1u);
            ASSERT_LE(q.move, recs.size());
            const auto& r = recs[q.move - 1];
            auto inc = [&](int a) { return static_cast<int16_t>(r[14 + 2 * a] | (r[15 + 2 * a] << 8)); };
            // The rate word applies to the axis with the largest increment; the others move in
            // proportion to theirs.
            int lead = 0;
            for (int a = 1; a < 5; ++a)
                if (std::abs(inc(a)) > std::abs(inc(lead)))
                    lead = a;
            // In units of 8 counts/s: with a word of 100 and increments of 10000 and 5000 the lead
            // axis may reach 800 counts/s and the other 400.
            double word = r[4] | (r[5] << 8);
            double dt = (q.time_us - p.time_us) / 1e6;
            for (int a = 0; a < 5; ++a) {
                double v = (q.position[a] - p.position[a]) / dt;
                // A word of 0 carries no rate to compare with, so only the acceleration is checked
                // for such a record.
                if (word > 0) {
                    double commanded = 8 * word * std::abs(inc(a)) / std::abs(inc(lead));
                    ASSERT_LE(std::fabs(v), commanded * (1 + 1e-9) + 1e-6)
                        << "axis " << a << " at " << q.time_us << " us, move " << q.move;
                }
                // Where one record follows another, an axis already in motion may change speed at
                // once, so that case is left out. An axis starting from rest is checked even
                // there.
                if (q.move == p.move || std::fabs(last_v[a]) < 1e-9) {
                    ASSERT_LE(std::fabs(v - last_v[a]), k_axis_accel * dt * (1 + 1e-6) + 1e-6)
                        << "axis " << a << " at " << q.time_us << " us, move " << q.move;
                }
                last_v[a] = v;
            }
        }
    }
};

TEST_F(card_motion_test, LinesEndAtTheCommandedCountsWithinRateAndAcceleration)
{
    const double targets[][5] = {
        {1, 0, 0, 0, 0},      // rapid X
        {1, 0.5, -0.25, 0, 0},  // feed YZ
        {4.5, -0.5, 0, 0, 0},  // a segmented rapid
        {4.5, -0.5, 0, 0.1, 0},
    };
    int feed[] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        int st = -1;
        // The targets are absolute, so the third line runs from X 1 to 4.5.
        move_linear(feed[i], targets[i], &st);
        ASSERT_EQ(st, 0);
    }
    run_until_still();
    for (int a = 0; a < 5; ++a)
        EXPECT_EQ(mpx5_axis_count(a), motion_state.counts[a]) << a;
    EXPECT_EQ(mpx5_axis_count(0), 45000);
    check_trace();
    // More records than lines: 3.5 inches are 35000 counts, too many for a signed 16-bit increment
    // (at most 32767), so that rapid has to be split.
    EXPECT_GE(moves_taken().size(), 5u);
}

TEST_F(card_motion_test, ArcsAndAHelixEndOnTheirPoints)
{
    // Quarter circles of radius 1 about the origin: counterclockwise from (1, 0) to (0, 1), then
    // clockwise back while Z climbs to 0.3.
    const double start[5] = {1, 0, 0, 0, 0}, mid[5] = {0, 1, 0, 0, 0}, centre[5] = {};
    move_linear(0, start, nullptr);
    int st = -1;
    move_arc(3, start, mid, centre, 17, 0, 0, &st);
    ASSERT_EQ(st, 0);
    const double end[5] = {1, 0, 0.3, 0, 0};
    move_arc(2, mid, end, centre, 17, 0, 0, &st);
    ASSERT_EQ(st, 0);
    run_until_still();
    for (int a = 0; a < 5; ++a)
        EXPECT_EQ(mpx5_axis_count(a), motion_state.counts[a]) << a;
    EXPECT_EQ(mpx5_axis_count(2), 3000);
    check_trace();
}

TEST_F(card_motion_test, AThreadRecordOfRateWordZeroNeverHangsTheCard)
{
    cur.run_block->put_f64(CB_LEAD, 0.05);
    cur.run_block->put_f64(CB_SPINDLE, 200);
    // Half an inch at a lead of 0.05 is 10 turns, and 10 x 1000 gives the 10000 counts expected in
    // slot 4.
    machine_info->p[34] = 1000;
    const double target[5] = {0, 0, -0.5, 0, 0};
    int st = -1;
    move_thread(target, &st);
    ASSERT_EQ(st, 0);
    run_until_still();
    EXPECT_EQ(mpx5_axis_count(2), -5000);
    EXPECT_EQ(mpx5_axis_count(4), 10000) << "the spindle's share in its slot";
}

TEST_F(card_motion_test, TravelLimitsOfTheLimitsPacketStopTheCardAndZeroMeansNone)
{
    uint8_t limits[96] = {5};
    put_f32(limits + 16, -1.0f);  // X: -1 .. 1
    put_f32(limits + 20, 1.0f);   // Y: (0, 0) none
    ASSERT_EQ(cmdq_put_retry(limits), 0);
    // Five inches on Y is far outside X's range, so finishing the move shows that a (0, 0) pair
    // sets no limit.
    const double y_far[5] = {0, 5, 0, 0, 0};
    move_linear(0, y_far, nullptr);
    run_until_still();
    EXPECT_EQ(mpx5_axis_count(1), 50000);
    EXPECT_EQ(dp_motion_status(), MSTATE_IDLE);
    const double x_far[5] = {2, 5, 0, 0, 0};
    move_linear(0, x_far, nullptr);
    lookahead_flush_all();
    // A fixed time is used because this move is expected to be refused, not to come to its end.
    run_ms(20);
    EXPECT_EQ(dp_motion_status(), MSTATE_TRAVEL_LIMIT);
    int status = 0, state = 0, stop = -1;
    dp_motion_state(&status, &state, &stop);
    EXPECT_EQ(stop, 0) << "the stop number names the axis";
    // The card refuses the record as a whole; it does not run X up to the limit at 10000 counts
    // first.
    EXPECT_EQ(mpx5_axis_count(0), 0) << "nothing of the record ran";
    ASSERT_EQ(dp_command_sync(CC_LEAVE_WAIT), 0);
    run_ms(3);
    EXPECT_EQ(dp_motion_status(), MSTATE_IDLE);
}

TEST_F(card_motion_test, EndSpeedFollowsThePlannedWordOnlyWhenTheNextRecordHasArrived)
{
    std::vector<uint8_t> rec(MOVE_RECORD_SIZE, 0), setup = mpx5_setup_packet(0);
    move_fields m;
    m.rate_word = 100;        // 800 counts/s along X
    m.increment[0] = 10000;
    move_record_build(rec.data(), m);
    const int32_t zero[5] = {};
    mpx5_move a = motion_move_of(rec, setup, zero);
    EXPECT_DOUBLE_EQ(a.speed, 800);
    EXPECT_NEAR(a.accel, k_axis_accel, 0.01);  // T travels as float32
    mpx5_move b = a;
    EXPECT_EQ(motion_end_speed(a, &b), 0.0) << "a planned word of 0 stops at the end";
    // The end speed is 500 x full speed / word, here 500 x 800 / 1000 = 400. A word of 500 asks
    // for the full 800, which the next record's 600 then caps.
    a.planned_word = 1000;  // the planner: 500 x full speed / end speed
    EXPECT_EQ(motion_end_speed(a, nullptr), 0.0) << "no next record: brake to a stop";
    EXPECT_DOUBLE_EQ(motion_end_speed(a, &b), 400.0);
    a.planned_word = 500;
    b.speed = 600;
    EXPECT_DOUBLE_EQ(motion_end_speed(a, &b), 600.0) << "no faster than the next record";
    a.stop_at_end = true;
    EXPECT_EQ(motion_end_speed(a, &b), 0.0);
    // A rate word of 0 runs at the lead axis's maximum rate.
    rec[4] = 0;
    // The word was 100, so its high byte is already 0 and clearing the low byte is enough. The
    // speed becomes 10000 x 200 / 60 = 33,333 counts/s.
    EXPECT_NEAR(motion_move_of(rec, setup, zero).speed, k_cpu * k_max_rate / 60, 1e-6);
}

TEST_F(card_motion_test, PlannedJunctionsAreRunThroughWithoutAStop)
{
    run_state = 1;
    for (int a = 0; a < 4; ++a) {
        axis_table[a].accel_time_s = k_accel_time;
        axis_table[a].delta_vmax = 10;
    }
    axis_accel_limits();
    for (double x : {0.5, 1.0, 1.5}) {
        const double target[5] = {x, 0, 0, 0, 0};
        move_linear(1, target, nullptr);
    }
    run_until_still();
    run_state = 0;
    EXPECT_EQ(mpx5_axis_count(0), 15000);
    auto trace = mpx5_motion_trace_samples();
    double slowest_inside = 1e9;
    // The window leaves out the ramps at both ends: reaching 10000 counts/s from rest takes about
    // 300 counts at this acceleration.
    for (const auto& t : trace)
        if (t.position[0] > 2000 && t.position[0] < 13000)
            slowest_inside = std::min(slowest_inside, t.speed);
    EXPECT_GT(slowest_inside, 5000) << "the junctions at 5000 and 10000 counts are run through";
    check_trace();
}

TEST_F(card_motion_test, FeedOverrideAndFeedHoldSlowFeedMovesWithinTheAcceleration)
{
    feed_override_set(50);
    const double target[5] = {0.5, 0, 0, 0, 0};
    move_linear(1, target, nullptr);
    lookahead_flush_all();
    // At the halved 5000 counts/s the 5000-count move lasts about a second, so it is still running
    // when the hold comes.
    run_ms(200);
    auto trace = mpx5_motion_trace_samples();
    ASSERT_FALSE(trace.empty());
    double top = 0;
    for (const auto& s : trace)
        top = std::max(top, s.speed);
    EXPECT_NEAR(top, 8.0 * 1250 * 0.5, 1.0) << "F60: 10000 counts/s, halved";
    ASSERT_EQ(dp_command_sync(CC_FEED_HOLD), 0);
    // Braking from 5000 counts/s takes about 30 ms, so the axis must be at rest when its count is
    // read.
    run_ms(100);
    int32_t held = mpx5_axis_count(0);
    run_ms(100);
    EXPECT_EQ(mpx5_axis_count(0), held) << "held in place";
    EXPECT_EQ(dp_status_byte(), CARD_STATUS_PAUSED);
    ASSERT_EQ(dp_command_sync(CC_FEED_RELEASE), 0);
    feed_override_set(100);
    run_until_still();
    EXPECT_EQ(mpx5_axis_count(0), 5000);
    check_trace();
}

}  // namespace

namespace {

// A planned run through the lookahead: rapids, feeds and corners.  No axis
// ever moves faster than its maximum rate; within a move no axis changes speed
// faster than its set-up's acceleration, and at a junction by no more than the
// planner's per-axis speed jump (delta_vmax) on top of it.
TEST_F(card_motion_test, APlannedRunKeepsEveryAxisWithinItsRateAndAcceleration)
{
    run_state = 1;
    constexpr double k_delta_vmax = 10;  // units per minute
    for (int a = 0; a < 4; ++a) {
        axis_table[a].accel_time_s = k_accel_time;
        axis_table[a].delta_vmax = k_delta_vmax;
    }
    axis_accel_limits();
    cur.run_block->put_f64(CB_FEED, 150);
    // Holds a square corner from X to Y, a three-axis diagonal, a short 0.2 inch move and a long
    // rapid back to zero, where the final counts must all be 0.
    const double targets[][5] = {
        {2, 0, 0, 0, 0}, {2, 1, 0, 0, 0}, {3, 2, -0.5, 0, 0}, {3.2, 2, -0.5, 0, 0}, {0, 0, 0, 0, 0},
    };
    const int feed[] = {0, 1, 1, 1, 0};
    for (int i = 0; i < 5; ++i) {
        int st = -1;
        move_linear(feed[i], targets[i], &st);
        ASSERT_EQ(st, 0);
    }
    run_until_still();
    run_state = 0;
    for (int a = 0; a < 5; ++a)
        EXPECT_EQ(mpx5_axis_count(a), 0) << a;
    // The rate word rounds to whole units of 8 counts/s: the maximum rate may
    // come out up to one unit above its exact value.
    const double max_counts_per_s = k_cpu * k_max_rate / 60 + 8;
    // 10000 x 10 / 60 = 1,667 counts/s.
    const double jump_counts_per_s = k_cpu * k_delta_vmax / 60;
    auto trace = mpx5_motion_trace_samples();
    ASSERT_GT(trace.size(), 10u);
    double last_v[5] = {};
    for (size_t i = 1; i < trace.size(); ++i) {
        const mpx5_trace_sample &p = trace[i - 1], &q = trace[i];
        double dt = (q.time_us - p.time_us) / 1e6;
        if (dt <= 0)
            continue;
        for (int a = 0; a < 5; ++a) {
            double v = (q.position[a] - p.position[a]) / dt;
            ASSERT_LE(std::fabs(v), max_counts_per_s) << "axis " << a << " at " << q.time_us;
            double allowed = k_axis_accel * dt * (1 + 1e-6) + 1e-6;
            // A period that runs through a junction splits the jump between
            // the interval it ends and the next one.
            if (q.move != p.move || (i >= 2 && trace[i - 2].move != p.move))
                allowed += jump_counts_per_s;
            // Stricter than check_trace, which skips axes in motion at a junction: here they are
            // checked too. Over 1 ms an axis may change by 167 counts/s within a move and by 1,833
            // at a junction.
            ASSERT_LE(std::fabs(v - last_v[a]), allowed) << "axis " << a << " at " << q.time_us << " us";
            last_v[a] = v;
        }
    }
}

}  // namespace
