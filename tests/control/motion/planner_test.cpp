// planner_test.cpp - the lookahead ring's merging, speed limits, junctions and planned-rate words.
#include "control/motion/look_fixture.h"

#include <cstring>
#include <limits>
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

namespace {

// The planner's rules one axis at a time, as they were written before the
// ring's entries kept their counts' signs and the directions as bits: the
// reference that every record of the ring's planner must match, byte for
// byte.  Sends go to a list of its own; the merge window reads the same
// clock.
class ReferencePlanner {
public:
    std::vector<card_cmd> sent;
    std::vector<int> sent_ids;

    explicit ReferencePlanner(int32_t merge_stamp) : merge_stamp_(merge_stamp)
    {
        const double t = setup_accel_time;
        for (int a = 0; a < 5; ++a) {
            const axis_info& ax = axis_table[a];
            double cpu = std::fabs(ax.counts_per_unit);
            double start = std::max(1.0, cpu * ax.deadstart_rate / 480.0);
            start_sq_[a] = start * start;
            accel_[a] = cpu * ax.max_rate / (t * 1920.0);
            step_[a] = cpu * ax.delta_vmax / 480.0;
            last_planned_[a] = start_sq_[a];
        }
    }
    void put(const card_cmd& cmd, int block_id)
    {
        if (next(write_) == read_)
            send_oldest();
        const int w = write_;
        entry& e = ring_[w];
        e = entry{};
        e.cmd = cmd;
        e.block_id = block_id;
        e.plannable = record_is_move(cmd.b) && move_marker(cmd.b) != MOVE_MARKER_THREAD;
        write_ = next(w);
        bool merged = false;
        if (e.plannable) {
            merged = try_merge(w);
            put_plannable(merged ? prev(w) : w, merged);
        } else {
            put_other(w);
        }
        if (!merged) {
            while (marked_ != -1 && read_ != write_)
                send_oldest();
            marked_ = -1;
        }
    }
    void flush()
    {
        while (read_ != write_)
            send_oldest();
        marked_ = -1;
    }

private:
    static constexpr int N = LOOKAHEAD_SIZE;
    struct entry {
        card_cmd cmd;
        int block_id = -1;
        float limit[5] = {}, planned[5] = {};
        bool pass_through = false, plannable = false;
    };
    entry ring_[N];
    int read_ = 0, write_ = 0, marked_ = -1;
    int last_index_[3] = {-1, -1, -1};
    double last_length_[3] = {};
    int direction_[5] = {};
    double start_sq_[5], accel_[5], step_[5], last_planned_[5];
    int32_t merge_stamp_;

    static int next(int i) { return (i + 1) % N; }
    static int prev(int i) { return (i + N - 1) % N; }
    static int sign(int v) { return (v > 0) - (v < 0); }
    static int count(const card_cmd& c, int a) { return move_increment(c.b, a); }
    int previous_planning(int i) const
    {
        while (i != read_) {
            i = prev(i);
            if (!ring_[i].pass_through)
                return i;
        }
        return -1;
    }
    void shift_history(int index, double length)
    {
        for (int k = 0; k < 2; ++k) {
            last_index_[k] = last_index_[k + 1];
            last_length_[k] = last_length_[k + 1];
        }
        last_index_[2] = index;
        last_length_[2] = length;
    }
    void backward_pass(int a, double x)
    {
        for (;;) {
            double b = std::max(x, 0.0002328448551);
            for (int i = 0; i < 5; ++i)
                ring_[a].planned[i] = static_cast<float>(std::max(ring_[a].limit[i] * b, start_sq_[i]));
            int c;
            for (;;) {
                c = previous_planning(a);
                if (c < 0 || (marked_ >= 0 && (a == marked_ || c == marked_)))
                    return;
                if (ring_[a].plannable)
                    break;
                for (int i = 0; i < 5; ++i)
                    ring_[c].planned[i] = ring_[a].planned[i];
                a = c;
            }
            x = 1;
            for (int i = 0; i < 5; ++i) {
                double e = ring_[a].planned[i] + std::abs(count(ring_[a].cmd, i)) * accel_[i];
                if (e < ring_[c].planned[i] && ring_[c].limit[i] > 0)
                    x = std::min(x, e / ring_[c].limit[i]);
            }
            if (x >= 1)
                return;
            a = c;
        }
    }
    double junction_factor(const entry& e)
    {
        const int lead = move_lead(e.cmd.b);
        int d_lead = sign(count(e.cmd, lead));
        double last_lead = last_planned_[lead] > 0 ? last_planned_[lead] : start_sq_[lead];
        bool reversed = d_lead != 0 && direction_[lead] != 0 && d_lead != direction_[lead];
        double r = (reversed ? start_sq_[lead] : e.limit[lead]) / last_lead;
        double m = std::min(r, 1.0);
        double q = r > 0 ? std::min(1.0 / r, 1.0) : 1.0;
        double n = 1.0;
        for (int i = 0; i < 5; ++i) {
            int d = sign(count(e.cmd, i));
            if (d == 0 && direction_[i] == 0)
                continue;  // at rest before and after: no factor
            double last = last_planned_[i] > 0 ? last_planned_[i] : start_sq_[i];
            double f;
            if (d == direction_[i]) {
                double jump = std::fabs(std::sqrt(e.limit[i] * q) - std::sqrt(last * m));
                double g = jump > 0 ? std::min(1.0, step_[i] / jump) : 1.0;
                f = g * g * m;
            } else {
                direction_[i] = d;
                double lq = e.limit[i] * q;
                f = std::min(start_sq_[i] / last, lq > 0 ? m * start_sq_[i] / lq : 1.0);
            }
            n = std::min(n, f);
        }
        return std::min(n, 1.0);
    }
    void put_plannable(int w, bool merged)
    {
        entry& e = ring_[w];
        const int lead = move_lead(e.cmd.b);
        double sum = 0;
        for (int a = 0; a < 5; ++a) {
            const double cpu = axis_table[a].counts_per_unit;
            if (cpu != 0) {
                double d = count(e.cmd, a) / cpu;
                sum += d * d;
            }
        }
        double length = std::sqrt(sum);
        if (!merged)
            shift_history(w, length);
        else if (last_index_[2] == w)
            last_length_[2] = length;
        double shortest = cfg_general.machine_units == 21 ? 0.001905 : 0.000075;
        if (length < shortest && (last_length_[0] >= shortest || last_length_[1] >= shortest))
            e.pass_through = true;
        move_set_planned_word(e.cmd.b, 0);
        int n = std::abs(count(e.cmd, lead));
        double k = n > 0 ? move_rate_word(e.cmd.b) / static_cast<double>(n) : 0.0;
        for (int a = 0; a < 5; ++a) {
            double v = count(e.cmd, a) * k;
            e.limit[a] = static_cast<float>(std::max(v * v, start_sq_[a]));
        }
        if (e.pass_through) {
            std::copy(std::begin(e.limit), std::end(e.limit), e.planned);
            return;
        }
        int p = previous_planning(w);
        double nf = junction_factor(e);
        if (nf < 1 && p >= 0)
            backward_pass(p, nf);
        double start = p >= 0 ? ring_[p].planned[lead] : start_sq_[lead];
        double v = n > 0 ? (n * accel_[lead] + start) / (static_cast<double>(n) * n) : 0.0;
        for (int a = 0; a < 5; ++a) {
            double c = count(e.cmd, a);
            e.planned[a] = static_cast<float>(std::min<double>(e.limit[a], std::max(c * c * v, start_sq_[a])));
        }
        if (!merged)
            for (int a = 0; a < 5; ++a)
                last_planned_[a] = e.limit[a];
    }
    void put_other(int w)
    {
        entry& e = ring_[w];
        int p = previous_planning(w);
        uint8_t cls = record_class(e.cmd.b);
        if (cls == 6 || cls == 14) {
            if (p < 0) {
                for (int i = 0; i < 5; ++i) {
                    e.limit[i] = e.planned[i] = static_cast<float>(start_sq_[i]);
                    last_planned_[i] = start_sq_[i];
                }
            } else {
                std::copy(std::begin(ring_[p].limit), std::end(ring_[p].limit), e.limit);
                std::copy(std::begin(ring_[p].planned), std::end(ring_[p].planned), e.planned);
                if (p == marked_)
                    marked_ = w;
            }
            return;
        }
        if (w != read_ && record_is_move(ring_[prev(w)].cmd.b))
            move_set_stop_at_end(ring_[prev(w)].cmd.b);
        shift_history(-1, 0);
        for (int i = 0; i < 5; ++i) {
            e.limit[i] = e.planned[i] = static_cast<float>(start_sq_[i]);
            last_planned_[i] = start_sq_[i];
        }
        if (p >= 0) {
            double nf = 1.0;
            for (int i = 0; i < 5; ++i)
                if (ring_[p].limit[i] > 0)
                    nf = std::min(nf, std::min(start_sq_[i] / ring_[p].limit[i], 1.0));
            if (nf < 1)
                backward_pass(p, nf);
        }
        marked_ = w;
    }
    bool try_merge(int w)
    {
        const card_cmd& b = ring_[w].cmd;
        if (move_marker(b.b) != '^' || read_ == w)
            return false;
        const int lead = move_lead(b.b);
        auto others_move = [lead](const card_cmd& c) {
            for (int a = 0; a < 5; ++a)
                if (a != lead && count(c, a) != 0)
                    return true;
            return false;
        };
        if (others_move(b))
            return false;
        entry& a = ring_[prev(w)];
        if (!a.plannable || move_marker(a.cmd.b) != '^' || move_rate_word(a.cmd.b) != move_rate_word(b.b) ||
            move_lead(a.cmd.b) != lead || a.pass_through || others_move(a.cmd))
            return false;
        int ca = count(a.cmd, lead), cb = count(b, lead);
        if (sign(ca) == 0 || sign(ca) != sign(cb))
            return false;
        int sum = std::abs(ca + cb);
        if (sum > static_cast<int>(8.0 * move_rate_word(b.b) / 75.0) || sum > 32000)
            return false;
        int32_t now = time_ms();
        int32_t passed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(merge_stamp_));
        if (passed >= 50 || passed < 0) {
            merge_stamp_ = now;
            return false;
        }
        move_set_increment(a.cmd.b, lead, ca + cb);
        move_set_lead_count(a.cmd.b, sum);
        a.block_id = ring_[w].block_id;
        write_ = w;
        return true;
    }
    void send_oldest()
    {
        const int r = read_;
        entry& e = ring_[r];
        if (record_class(e.cmd.b) != 14) {
            if (e.plannable) {
                int lead = move_lead(e.cmd.b);
                double word = move_planned_word(e.cmd.b);
                if (word == 0) {
                    double c = e.planned[lead] > 0 ? std::sqrt(e.limit[lead] / e.planned[lead]) : 65.0;
                    word = std::clamp(500.0 * c, 500.0, 32767.0);
                    move_set_planned_word(e.cmd.b, static_cast<int>(round_half_away(word)));
                }
                if (word >= 32766 || run_state != 1 ||
                    move_rate_word(e.cmd.b) / word <= axis_table[lead].deadstart_rate)
                    move_set_stop_at_end(e.cmd.b);
            }
            sent.push_back(e.cmd);
            sent_ids.push_back(e.block_id);
        }
        if (marked_ == r)
            marked_ = -1;
        for (int k = 0; k < 3; ++k)
            if (last_index_[k] == r) {
                last_index_[k] = -1;
                last_length_[k] = 0;
            }
        read_ = next(r);
    }
};

std::vector<int> g_sent_ids;
void record_sent_with_id(const card_cmd& cmd, int block_id, int* status)
{
    g_sent.push_back(cmd);
    g_sent_ids.push_back(block_id);
    *status = 0;
}

// A long varied program through the ring and through the reference: every
// record sent and its block must be the same.  Chains of chords turning
// both ways (the lead axis changing), helical chords with Z and axis 4,
// straight runs of equal moves (one of another feed), a corner reversing
// an axis, collinear rapids that merge and rapids that
// stop merging at the window's limit, thread strokes, short moves that pass
// through, moves of one count, outputs and markers that stop the moves,
// set-position and unplanned records; longer than the ring, so that it
// wraps and sends its oldest while moves come.
TEST_F(PlannerTest, VariedProgramPlansAsTheOneAxisRules)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct set_up {
        const char* name;
        double deadstart;
        int units;
        double cpu_3 = k_cpu, cpu_4 = k_cpu;  // counts per unit of axes 3 and 4 (in inches)
    } set_ups[] = {{"inch, start speed 20.83", 1.0, 20},
                   {"inch, start speed 1", 0.01, 20},
                   {"metric units", 1.3, 21, k_cpu, 0},  // axis 4 left out of the length
                   // An axis at rest whose counts per unit are not a number
                   // makes every length not a number.
                   {"axis 3 counts per unit not a number", 1.0, 20, nan},
                   {"axis 4 counts per unit not a number", 1.0, 20, k_cpu, nan}};
    pc_clock_set_step_us(0);  // the merge window's clock stands
    auto move = [](int dx, int dy, int dz, int d4, int rate, uint8_t marker = 94) {
        card_cmd c = feed_move(dx, dy, rate, marker);
        int lead = std::abs(dy) > std::abs(dx) ? 1 : 0;
        const int counts[5] = {dx, dy, dz, 0, d4};
        for (int a = 2; a < 5; ++a)
            if (std::abs(counts[a]) > std::abs(counts[lead]))
                lead = a;
        move_set_increment(c.b, 2, dz);
        move_set_increment(c.b, 4, d4);
        c.b[11] = static_cast<uint8_t>((c.b[11] & ~7) | lead);
        move_set_lead_count(c.b, std::abs(counts[lead]));
        return c;
    };
    card_cmd thread = move(0, 0, -400, 0, 0, MOVE_MARKER_THREAD);
    card_cmd pos;
    pos.b[0] = 6;
    card_cmd unplanned;
    unplanned.b[0] = 14;
    std::vector<card_cmd> program;
    for (int round = 0; round < 4; ++round) {
        for (int k = 0; k < 120; ++k) {  // chords, both ways round
            const double a = k * 0.09 * (round % 2 ? -1 : 1);
            const int r = 200 + 40 * round;
            program.push_back(move(static_cast<int>(r * std::cos(a)), static_cast<int>(r * std::sin(a)),
                                   round == 1 ? 30 : 0, round == 3 ? -25 : 0, 900 + 200 * round));
            if (k % 29 == 7)
                program.push_back(move(0, 0, 0, 0, 1250));  // short: passes through
            if (k % 41 == 3)
                program.push_back(move(1, 0, 0, 0, 1250));  // one count
        }
        for (int k = 0; k < 12; ++k)  // a straight run: the same limits move after move
            program.push_back(move(500, 0, k < 6 ? -1 : 1, 0, k == 9 ? 1100 : 1250, 95));
        program.push_back(move(1000, 0, 0, 0, 1250));
        program.push_back(move(-1000, 0, 0, 0, 1250));  // reversal
        program.push_back(move(0, 800, -5, 0, 400));
        for (int k = 0; k < 14; ++k)  // rapids: merge up to the window's count
            program.push_back(move(60, 0, 0, 0, 7500, '^'));
        program.push_back(move(0, -60, 0, 0, 7500, '^'));
        program.push_back(thread);
        program.push_back(move(500, 500, 0, 0, 1250));
        program.push_back(pos);
        program.push_back(move(300, -20, 0, 0, 1250));
        program.push_back(unplanned);
        program.push_back(control(round % 2 ? 1 : 9));  // stops the moves
        program.push_back(move(10, 0, 0, 0, 1250, 95));
    }
    mcmd_set_graph_routine(record_sent_with_id);
    for (const set_up& su : set_ups) {
        for (int a = 0; a < 5; ++a)
            axis_table[a].deadstart_rate = su.deadstart;
        axis_table[3].counts_per_unit = su.cpu_3;
        axis_table[4].counts_per_unit = su.cpu_4;
        cfg_general.machine_units = static_cast<int16_t>(su.units);
        varnlook_reset();
        lookahead.merge_stamp = time_ms() - 10;
        ReferencePlanner ref(lookahead.merge_stamp);
        g_sent.clear();
        g_sent_ids.clear();
        for (size_t i = 0; i < program.size(); ++i) {
            ASSERT_EQ(lookahead_put(program[i], static_cast<int>(i)), 0);
            ref.put(program[i], static_cast<int>(i));
        }
        lookahead_flush_all();
        ref.flush();
        ASSERT_EQ(g_sent.size(), ref.sent.size()) << su.name;
        int merged = 0, slowed = 0;
        for (size_t i = 0; i < ref.sent.size(); ++i) {
            ASSERT_EQ(0, std::memcmp(g_sent[i].b, ref.sent[i].b, sizeof g_sent[i].b)) << su.name << " record " << i;
            ASSERT_EQ(g_sent_ids[i], ref.sent_ids[i]) << su.name << " record " << i;
            merged += record_is_move(ref.sent[i].b) && move_increment(ref.sent[i].b, 0) > 60 &&
                      move_marker(ref.sent[i].b) == '^';
            slowed += record_is_move(ref.sent[i].b) && move_planned_word(ref.sent[i].b) > 500;
        }
        EXPECT_LT(ref.sent.size(), program.size()) << su.name;  // some rapids merged
        EXPECT_GT(merged, 0) << su.name;
        EXPECT_GT(slowed, 50) << su.name;
    }
}

}  // namespace
