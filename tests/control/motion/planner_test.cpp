// planner_test.cpp - the lookahead ring's merging, speed limits, junctions and planned-rate words.
#include "control/motion/look_fixture.h"

#include <cstring>
#include <vector>

namespace {

std::vector<card_cmd> g_sent;
void record_sent(const card_cmd& cmd, int, int* status)
{
    g_sent.push_back(cmd);
    *status = 0;
}

class PlannerTest : public LookTest {
protected:
    void SetUp() override
    {
        LookTest::SetUp();
        g_sent.clear();
        mcmd_set_graph_routine(record_sent);
        ctx_select(1);  // sends go to the recorder
    }
    static void put(const card_cmd& c) { ASSERT_EQ(lookahead_put(c, 5), 0); }
    static int word(const card_cmd& c) { return move_planned_word(c.b); }
    static bool stops(const card_cmd& c) { return (move_flags(c.b) & MOVE_FLAG_STOP) != 0; }
    // The planned-rate word for a squared limit and a squared planned speed.
    static int word_for(double limit, double planned)
    {
        return static_cast<int>(std::lround(std::clamp(500 * std::sqrt(limit / planned), 500.0, 32767.0)));
    }
};

TEST_F(PlannerTest, AxisTermsFromTheAxisRecords)
{
    EXPECT_NEAR(lookahead.start_sq[0], start_sq(), 1e-9);
    EXPECT_NEAR(lookahead.accel[0], accel_term(), 1e-9);
    EXPECT_NEAR(lookahead.step[0], k_cpu * 5.0 / 480.0, 1e-9);
    // a deadstart below one rate unit starts at 1
    axis_table[1].deadstart_rate = 0.01;
    axis_accel_limits();
    EXPECT_EQ(lookahead.start_sq[1], 1.0);
}

TEST_F(PlannerTest, CollinearMovesRunThroughAtFullSpeedAndTheLastStops)
{
    int rate = rate_word(60);  // 1250
    for (int i = 0; i < 20; ++i)
        put(feed_move(1000, 0, rate));
    EXPECT_TRUE(g_sent.empty());  // moves wait for the planner
    EXPECT_EQ(lookahead_count(), 20);
    put(control(9));
    ASSERT_EQ(g_sent.size(), 21u);
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(word(g_sent[i]), 500) << i;  // full speed at every junction
        EXPECT_FALSE(stops(g_sent[i])) << i;
    }
    // The last move ends at the start speed and stops.
    double limit = double(rate) * rate;
    EXPECT_EQ(word(g_sent[19]), word_for(limit, start_sq()));
    EXPECT_TRUE(stops(g_sent[19]));
    EXPECT_EQ(g_sent[20].b[0], 7);
    EXPECT_EQ(lookahead_count(), 0);
}

TEST_F(PlannerTest, CornerIsEnteredAtTheJunctionSpeed)
{
    int rate = rate_word(60);
    double v = rate;
    // A 90-degree corner: X stops moving, Y starts: the start speed.
    put(feed_move(1000, 0, rate));
    put(feed_move(0, 1000, rate));
    put(control(9));
    ASSERT_EQ(g_sent.size(), 3u);
    EXPECT_EQ(word(g_sent[0]), word_for(v * v, start_sq()));
    // A shallow corner: Y starts at one tenth of the rate, so the junction
    // factor is start speed squared over Y's limit.
    g_sent.clear();
    put(feed_move(1000, 0, rate));
    put(feed_move(1000, 100, rate));
    put(control(9));
    double limit_y = (100.0 * rate / 1000) * (100.0 * rate / 1000);
    double n = start_sq() / limit_y;
    ASSERT_EQ(g_sent.size(), 3u);
    EXPECT_EQ(word(g_sent[0]), word_for(v * v, v * v * n));
    // A reversal of the leading axis: the start speed.
    g_sent.clear();
    put(feed_move(1000, 0, rate));
    put(feed_move(-1000, 0, rate));
    put(control(9));
    EXPECT_EQ(word(g_sent[0]), word_for(v * v, start_sq()));
}

TEST_F(PlannerTest, PlannedRateWordsOfAKnownSequence)
{
    // 60 in/min on X, 30 in/min on X, a corner onto Y at 30 in/min, a marker.
    put(feed_move(1000, 0, 1250));
    put(feed_move(1000, 0, 625));
    put(feed_move(0, 1000, 625));
    put(control(9));
    ASSERT_EQ(g_sent.size(), 4u);
    // The slow-down: the junction factor (625/1250)^2 leaves X at 625.
    EXPECT_EQ(word(g_sent[0]), 1000);
    EXPECT_FALSE(stops(g_sent[0]));
    // The corner and the end: the start speed, 625 / 20.83 = 30 times slower.
    EXPECT_EQ(word(g_sent[1]), 15000);
    EXPECT_TRUE(stops(g_sent[1]));
    EXPECT_EQ(word(g_sent[2]), 15000);
    EXPECT_TRUE(stops(g_sent[2]));
}

TEST_F(PlannerTest, ShortStartRampLimitsTheFirstMoves)
{
    // Moves of 10 counts cannot reach 1250 from the start speed: each one
    // adds 10 * A to the squared speed.
    int rate = 1250;
    for (int i = 0; i < 3; ++i)
        put(feed_move(10, 0, rate, 95));  // not the '^' of G94 feeds: no merging
    ctx_select(1);
    lookahead_flush_all();
    ASSERT_EQ(g_sent.size(), 3u);
    double planned = start_sq();
    for (int i = 0; i < 3; ++i) {
        planned = std::min(1250.0 * 1250.0, 10 * accel_term() + planned);
        EXPECT_EQ(word(g_sent[i]), word_for(1250.0 * 1250.0, planned)) << i;
    }
}

TEST_F(PlannerTest, ControlCommandInTheMiddlePlansTheMoveBeforeItDown)
{
    int rate = rate_word(60);
    put(feed_move(1000, 0, rate));
    put(feed_move(1000, 0, rate));
    card_cmd out = control(1);
    put(out);  // an output between the moves
    ASSERT_EQ(g_sent.size(), 3u);
    EXPECT_EQ(word(g_sent[0]), 500);
    EXPECT_FALSE(stops(g_sent[0]));  // the first of the chain runs on
    EXPECT_EQ(word(g_sent[1]), word_for(double(rate) * rate, start_sq()));
    EXPECT_TRUE(stops(g_sent[1]));
    // The next move starts from the start speed: 10 counts reach start + 10 A.
    put(feed_move(10, 0, rate, 95));
    lookahead_flush_all();
    ASSERT_EQ(g_sent.size(), 4u);
    double limit = double(rate) * rate;
    EXPECT_EQ(word(g_sent[3]), word_for(limit, 10 * accel_term() + start_sq()));
}

TEST_F(PlannerTest, TinyRapidMovesMergeWithinTheWindow)
{
    int rate = 7500;  // merge limit trunc(8 * 7500 / 75) = 800 counts
    pc_clock_set_step_us(0);  // time stands while the moves come
    lookahead.merge_stamp = time_ms() - 10;
    put(feed_move(100, 0, rate, '^'));
    put(feed_move(100, 0, rate, '^'));
    ASSERT_EQ(lookahead_count(), 1);
    EXPECT_EQ(move_increment(lookahead_ring[lookahead.read].cmd.b, 0), 200);
    EXPECT_EQ(move_lead_count(lookahead_ring[lookahead.read].cmd.b), 200);
    // Up to the limit, and no further.
    for (int i = 0; i < 6; ++i)
        put(feed_move(100, 0, rate, '^'));
    EXPECT_EQ(lookahead_count(), 1);
    EXPECT_EQ(move_increment(lookahead_ring[lookahead.read].cmd.b, 0), 800);
    put(feed_move(100, 0, rate, '^'));
    EXPECT_EQ(lookahead_count(), 2);
    // Counts on another axis in the new move or in the one before it,
    // another lead axis, another direction, a feed move of another marker: apart.
    struct {
        card_cmd c;
    } apart[] = {{feed_move(100, 10, rate, '^')}, {feed_move(100, 0, rate, '^')}, {feed_move(0, 100, rate, '^')},
                 {feed_move(-100, 0, rate, '^')}, {feed_move(100, 0, rate, 95)}};
    for (auto& a : apart) {
        int before = lookahead_count();
        lookahead.merge_stamp = time_ms() - 10;
        put(a.c);
        EXPECT_EQ(lookahead_count(), before + 1);
    }
    // A candidate 50 ms after the stamp stays apart and restarts the window.
    put(feed_move(100, 0, rate, '^'));
    int32_t now = time_ms();
    lookahead.merge_stamp = now - 55;
    int before = lookahead_count();
    put(feed_move(100, 0, rate, '^'));
    EXPECT_EQ(lookahead_count(), before + 1);
    EXPECT_EQ(lookahead.merge_stamp, time_ms());
    put(feed_move(100, 0, rate, '^'));
    EXPECT_EQ(lookahead_count(), before + 1);
}

TEST_F(PlannerTest, ShortMovesPassThroughBetweenLongOnes)
{
    put(feed_move(1000, 0, 1250));
    put(feed_move(0, 0, 1250));  // shorter than 0.000075 in
    int e = (lookahead.write + LOOKAHEAD_SIZE - 1) % LOOKAHEAD_SIZE;
    EXPECT_EQ(lookahead_ring[e].pass_through, 1);
    for (int a = 0; a < 5; ++a)
        EXPECT_EQ(lookahead_ring[e].planned[a], lookahead_ring[e].limit[a]);
    // The junction after it is tested against the move before it.
    put(feed_move(1000, 0, 1250));
    put(control(9));
    ASSERT_EQ(g_sent.size(), 4u);
    EXPECT_EQ(word(g_sent[0]), 500);
}

TEST_F(PlannerTest, FullRingSendsTheOldestFirst)
{
    for (int i = 0; i < LOOKAHEAD_SIZE - 1; ++i)
        put(feed_move(1000, 0, 1250));
    EXPECT_EQ(lookahead_count(), LOOKAHEAD_SIZE - 1);
    EXPECT_TRUE(g_sent.empty());
    put(feed_move(1000, 0, 1250));
    EXPECT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(lookahead_count(), LOOKAHEAD_SIZE - 1);
}

TEST_F(PlannerTest, OutsideAJobRunEveryMoveStops)
{
    run_state = 2;
    put(feed_move(1000, 0, 1250));
    put(feed_move(1000, 0, 1250));
    put(control(9));
    ASSERT_EQ(g_sent.size(), 3u);
    EXPECT_TRUE(stops(g_sent[0]));
    EXPECT_EQ(word(g_sent[0]), 500);
}

TEST_F(PlannerTest, UnplannedRecordsAndSetPositionKeepThePlan)
{
    card_cmd blank = feed_move(1000, 0, 1250, ' ');  // passed on unplanned
    put(feed_move(1000, 0, 1250));
    put(blank);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(word(g_sent[1]), 0);
    // A set-position record after a move copies its plan and stays waiting.
    g_sent.clear();
    put(feed_move(1000, 0, 1250));
    card_cmd pos;
    pos.b[0] = 6;
    put(pos);
    EXPECT_TRUE(g_sent.empty());
    int e = (lookahead.write + LOOKAHEAD_SIZE - 1) % LOOKAHEAD_SIZE;
    int p = (e + LOOKAHEAD_SIZE - 1) % LOOKAHEAD_SIZE;
    EXPECT_EQ(lookahead_ring[e].planned[0], lookahead_ring[p].planned[0]);
}

// Axes without counts keep their rest speeds in the backward pass without
// being rewritten or compared; planning with that shortcut turned off
// must give the same records, byte for byte.
TEST_F(PlannerTest, AxesAtRestPlanAsWithEveryAxisComputed)
{
    struct {
        const char* name;
        double deadstart;
        uint8_t rest_groups;  // 0: the squared start speed rounds up as a float
    } cases[] = {{"start speed 1", 0.01, 3}, {"start speed 20.83", 1.0, 3}, {"start speed 27.08", 1.3, 0}};
    // Chains of chords in XY, helical ones with Z (and axis 4) between
    // them, short moves that pass through, an output, a set-position record.
    auto move = [](int dx, int dy, int dz, int d4, int rate) {
        card_cmd c = feed_move(dx, dy, rate);
        move_set_increment(c.b, 2, dz);
        move_set_increment(c.b, 4, d4);
        return c;
    };
    std::vector<card_cmd> program;
    const struct {
        int chords, dz, d4;
    } chains[] = {{60, 0, 0}, {60, 600, 0}, {30, 0, 0}, {30, -600, 500}, {40, 0, 0}};
    int k = 0;
    for (const auto& chain : chains) {
        for (int i = 0; i < chain.chords; ++i, ++k) {
            const double a = k * 0.05;
            program.push_back(
                move(static_cast<int>(300 * std::cos(a)), static_cast<int>(300 * std::sin(a)), chain.dz, chain.d4, 1250));
            if (k % 37 == 5)
                program.push_back(move(0, 0, 0, 0, 1250));  // passes through
        }
        if (chain.dz < 0)
            program.push_back(control(1));  // the helix slows to a stop
    }
    card_cmd pos;
    pos.b[0] = 6;
    program.push_back(pos);
    program.push_back(control(9));
    for (const auto& c : cases) {
        std::vector<card_cmd> sent[2];
        for (int pass = 0; pass < 2; ++pass) {
            for (int a = 0; a < 5; ++a)
                axis_table[a].deadstart_rate = c.deadstart;
            varnlook_reset();
            EXPECT_EQ(lookahead.rest_groups, c.rest_groups) << c.name;
            if (pass == 1)
                lookahead.rest_groups = 0;  // every axis computed
            g_sent.clear();
            for (const card_cmd& cmd : program)
                put(cmd);
            sent[pass] = g_sent;
        }
        ASSERT_EQ(sent[0].size(), program.size()) << c.name;
        ASSERT_EQ(sent[1].size(), program.size()) << c.name;
        int slowed = 0;
        for (size_t i = 0; i < program.size(); ++i) {
            EXPECT_EQ(0, std::memcmp(sent[0][i].b, sent[1][i].b, sizeof sent[0][i].b)) << c.name << " record " << i;
            slowed += record_is_move(sent[0][i].b) && word(sent[0][i]) > 500;
        }
        EXPECT_GT(slowed, 20) << c.name;  // the corners were planned down
    }
}

TEST_F(PlannerTest, MachineContextWritesTheCommandRing)
{
    ctx_select(0);
    power(MPX5_POWER_FIRMWARE);
    put(feed_move(1000, 0, 1250));
    put(control(9));
    run_ms(5);
    auto recs = ring_records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0][0], 10);
    EXPECT_EQ(recs[0][6] | (recs[0][7] << 8), word_for(1250.0 * 1250, start_sq()));
    EXPECT_EQ(g_sent.size(), 0u);
    // A full command ring: the entry stays and the flush reports 302.
    bare_window();
    while (cmdq_free() > 32)
        ASSERT_EQ(cmdq_put(control(1).b), 0);
    put(feed_move(1000, 0, 1250));
    EXPECT_EQ(lookahead_put(control(9), -1), 0);
    EXPECT_EQ(lookahead_count(), 2);
    EXPECT_EQ(lookahead_flush_marked(), LOOKAHEAD_BUSY);
    EXPECT_EQ(lookahead_count(), 2);
}

}  // namespace
