// The exact 32-byte records of lines, segmented lines, soft limits, arcs,
// helices, threads and dwells (graph context: the records are recorded in
// place of the card).
#include "control/motion/moves_fixture.h"

#include "control/motion/varnlead.h"
#include "control/interp/varnerr.h"
#include "control/run/cardstat.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace {

class records_test : public moves_test {
protected:
    void SetUp() override
    {
        moves_test::SetUp();
        graph();
    }
    // Sum of the increments of an axis over the recorded moves.
    static int32_t travelled(int axis)
    {
        int32_t s = 0;
        for (const card_cmd& c : sent_records())
            if (record_is_move(c.b))
                s += move_increment(c.b, axis);
        return s;
    }
};

TEST_F(records_test, LinesOnOneAndSeveralAxesAndSegmentation)
{
    struct row {
        const char* name;
        int feed;
        double target[5];
        std::vector<card_cmd> expect;
    } rows[] = {
        // 10000 counts x 200 in/min: (2,000,000 + 240) / 480
        {"rapid X", 0, {1, 0, 0, 0, 0}, {move_record(4167, 0, {10000}, '^')}},
        // F10 along X: (100,000 + 240) / 480
        {"feed X", 1, {1, 0, 0, 0, 0}, {move_record(208, 0x80, {10000}, 94)}},
        {"feed -Y", 1, {0, -0.5, 0, 0, 0}, {move_record(208, 0x81, {0, -5000}, 94)}},
        // 3-4-5: F10 x 4/5 along the lead Y; 40000 counts in two segments
        {"feed XY", 1, {0.3 * 10, 0.4 * 10, 0, 0, 0},
         {move_record(167, 0x81, {15000, 20000}, 94), move_record(167, 0x81, {15000, 20000}, 94)}},
        // 70000 counts: three segments of rounded thirds
        {"rapid X7", 0, {7, 0, 0, 0, 0},
         {move_record(4167, 0, {23333}, '^'), move_record(4167, 0, {23334}, '^'),
          move_record(4167, 0, {23333}, '^')}},
        // a rapid of two axes: each axis's maximum rate holds for the lead
        {"rapid XZ", 0, {1, 0, -2, 0, 0}, {move_record(4167, 0x02, {10000, 0, -20000}, '^')}},
    };
    for (const row& r : rows) {
        const double origin[5] = {};
        place(origin);
        sent_records().clear();
        int st = -1;
        move_linear(r.feed, r.target, &st);
        EXPECT_EQ(st, 0) << r.name;
        std::vector<card_cmd> got = unstamped();
        ASSERT_EQ(got.size(), r.expect.size()) << r.name;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(hex(got[i]), hex(r.expect[i])) << r.name << " record " << i;
        for (int a = 0; a < 5; ++a)
            EXPECT_EQ(motion_state.counts[a], std::lround(r.target[a] * axis_counts_per_unit(a))) << r.name;
    }
}

TEST_F(records_test, PathRateLimitDirectionWordsAndTheRotaryRule)
{
    const double origin[5] = {};
    // P38 = 100: a 45-degree XY feed at F200 runs at a path rate of 100.
    machine_info->p[38] = 100;
    cur.run_block->put_f64(CB_FEED, 200);
    place(origin);
    move_linear(1, (const double[5]){1, 1, 0, 0, 0}, nullptr);
    ASSERT_EQ(sent_records().size(), 1u);
    EXPECT_EQ(move_rate_word(sent_records()[0].b), (static_cast<int>(10000 * 100 / std::sqrt(2.0)) + 240) / 480);
    machine_info->p[38] = 0;
    // A move below the direction tolerance keeps the previous direction word.
    place(origin);
    motion_state.direction[0] = 1;
    move_linear(1, (const double[5]){-0.00005, 0, 0, 0, 0}, nullptr);
    EXPECT_EQ(motion_state.direction[0], 1);
    move_linear(1, (const double[5]){-0.5, 0, 0, 0, 0}, nullptr);
    EXPECT_EQ(motion_state.direction[0], -1);
    // The rotary rule (P2 bit 3, A rotary): X with A at F10, then A alone at
    // the remembered rotary rate.
    machine_info->p[2] = 8;
    machine_info->p[94] = 1;  // axis 3 rotary
    cur.run_block->put_f64(CB_FEED, 10);
    place(origin);
    sent_records().clear();
    move_linear(1, (const double[5]){3, 0, 0, 4, 0}, nullptr);
    // r = (4/5)^2; rate = F x 4/5 / sqrt(1 - r) along the lead A
    EXPECT_NEAR(motion_state.rotary_rate, std::sqrt(std::pow(10 * 0.8, 2)) / 0.6, 1e-9);
    EXPECT_EQ(move_rate_word(sent_records()[0].b), (static_cast<int>(10000 * 10 * 0.8 / 0.6) + 240) / 480);
    move_linear(1, (const double[5]){3, 0, 0, 5, 0}, nullptr);
    EXPECT_EQ(move_rate_word(sent_records().back().b), (static_cast<int>(10000 * 10 * 0.8 / 0.6) + 240) / 480);
    linear_term_clear();
    EXPECT_EQ(motion_state.rotary_rate, 0.0);
}

// An axis that stays where it is keeps its counts only while what they are
// made of holds: each row moves X twice with Y standing at 0.5, changes one
// input of Y's counts, and moves X again; Y's increment must be the general
// conversion's counts less the counts before.
TEST_F(records_test, AnAxisAtRestFollowsEveryChangeOfItsCounts)
{
    struct row {
        const char* name;
        void (*change)();
    } rows[] = {
        {"nothing", [] {}},
        {"counts per unit", [] { axis_table[1].counts_per_unit = 20000; }},
        {"counts per unit a stored 0", [] { axis_table[1].counts_per_unit = 0; }},
        {"the commanded counts", [] { motion_state.counts[1] = 4000; }},
        {"the direction word cleared", [] { motion_state.direction[1] = 0; }},
        {"a table loaded", [] {
             screw_comp_table& t = screw_comp_tables[1];
             t.n = 1;
             t.intervals_per_unit = 1;
             t.forward = {100, 100, 100, 100};
             t.backward = {-100, -100, -100, -100};
             axis_table[1].screw_comp = 1;
         }},
    };
    for (const row& r : rows) {
        axis_table[1].counts_per_unit = 10000;
        axis_table[1].screw_comp = 0;
        screw_comp_tables[1] = screw_comp_table{};
        const double origin[5] = {};
        place(origin);
        move_linear(1, (const double[5]){1, 0.5, 0, 0, 0}, nullptr);
        move_linear(1, (const double[5]){2, 0.5, 0, 0, 0}, nullptr);
        r.change();
        const int32_t before = motion_state.counts[1];
        const int64_t want = pos_to_counts_wide(0.5, 1, motion_state.direction[1] < 0 ? -1 : 1);
        sent_records().clear();
        int st = -1;
        move_linear(1, (const double[5]){3, 0.5, 0, 0, 0}, &st);
        EXPECT_EQ(st, 0) << r.name;
        ASSERT_EQ(sent_records().size(), 1u) << r.name;
        EXPECT_EQ(move_increment(sent_records()[0].b, 1), want - before) << r.name;
        EXPECT_EQ(move_increment(sent_records()[0].b, 0), 10000) << r.name;
        EXPECT_EQ(motion_state.counts[1], want) << r.name;
        EXPECT_EQ(motion_state.direction[1], 1) << r.name;
    }
    axis_table[1].screw_comp = 0;
    screw_comp_tables[1] = screw_comp_table{};
    // A target equal to the position but of the other zero is taken as the
    // new position, to the bit.
    const double origin[5] = {};
    place(origin);
    move_linear(1, (const double[5]){1, 0, 0, 0, 0}, nullptr);
    motion_state.position[1] = -0.0;
    move_linear(1, (const double[5]){2, 0.0, 0, 0, 0}, nullptr);
    EXPECT_FALSE(std::signbit(motion_state.position[1]));
    EXPECT_EQ(motion_state.counts[1], 0);
}

TEST_F(records_test, SegmentBoundariesAndTheStampedWords)
{
    struct row {
        int32_t counts;
        size_t segments;
    } rows[] = {{32598, 1}, {32599, 2}, {65199, 3}};
    for (const row& r : rows) {
        const double origin[5] = {};
        place(origin);
        sent_records().clear();
        double t[5] = {r.counts / 10000.0, 0, 0, 0, 0};
        move_linear(0, t, nullptr);
        EXPECT_EQ(sent_records().size(), r.segments) << r.counts;
        EXPECT_EQ(travelled(0), r.counts);
    }
    // Counter and tag come from the motion state.
    motion_state.line = 0x123456;
    sent_records().clear();
    double t[5] = {0, 0, 0, 0, 0};
    move_linear(0, t, nullptr);
    ASSERT_FALSE(sent_records().empty());
    const card_cmd& c = sent_records().back();
    EXPECT_EQ(record_counter(c.b), motion_state.block_counter);
    EXPECT_EQ(record_tag(c.b), 0x123456u);
}

TEST_F(records_test, SoftLimitRefusedInTheMachineContextReportedInTheGraph)
{
    travel_limits_on[0] = true;
    travel_limit_table[0][0] = -1;
    travel_limit_table[1][0] = 5;
    job_file.home_state[0] = 1;
    int graph_updates = 0;
    static int* counter = nullptr;
    counter = &graph_updates;
    producer_hooks.graph_status_update = [] { ++*counter; };
    const double beyond[5] = {5.01, 0, 0, 0, 0};
    const double within[5] = {5.00005, 0, 0, 0, 0};

    // Graph context: reported, the move goes on.
    int st = -1;
    move_linear(0, beyond, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(graph_updates, 1);
    EXPECT_EQ(graph_pending_message.rfind("@SOFT_LIMIT_FMT", 0), 0u);
    EXPECT_EQ(sent_records().size(), 2u);

    // Machine context: status 60, nothing sent, reported in the message area.
    ctx_select(0);
    const double origin[5] = {};
    place(origin);
    sent_records().clear();
    move_linear(0, beyond, &st);
    EXPECT_EQ(st, CS_SOFT_LIMIT);
    EXPECT_TRUE(reported("@SOFT_LIMIT_FMT"));
    EXPECT_TRUE(sent_records().empty());
    EXPECT_EQ(motion_state.counts[0], 0);
    // Within the tolerance the move is allowed; a block search never checks.
    place(origin);
    EXPECT_TRUE(!soft_limit_outside(0, within[0]));
    motion_state.suppress_output = 1;
    move_linear(0, beyond, &st);
    EXPECT_EQ(st, 0);
}

// Corners of an arc's records: every cumulative position in counts of the
// two plane axes, from the start.
struct arc_case {
    const char* name;
    int dir, plane;
    double start[5], end[5], centre[5];
};

TEST_F(records_test, ArcsInEachPlaneBothDirections)
{
    const arc_case cases[] = {
        {"G3 XY", 3, 17, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"G2 XY", 2, 17, {1, 0, 0, 0, 0}, {0, -1, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"G3 ZX", 3, 18, {0, 0, 1, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"G2 ZX", 2, 18, {0.5, 0, 1.5, 0, 0}, {1.5, 0, 0.5, 0, 0}, {1.5, 0, 1.5, 0, 0}},
        {"G3 YZ", 3, 19, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 0}},
        {"G2 YZ", 2, 19, {0, 0, 1, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"G2 half circle", 2, 17, {-1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"G3 full circle", 3, 17, {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    };
    for (const arc_case& k : cases) {
        place(k.start);
        sent_records().clear();
        int st = -1;
        move_arc(k.dir, k.start, k.end, k.centre, k.plane, 0, 0, &st);
        ASSERT_EQ(st, 0) << k.name;
        int f = 0, s = 1, n = 2;
        plane_axes_of(k.plane, &f, &s, &n);
        double r = std::hypot(k.start[f] - k.centre[f], k.start[s] - k.centre[s]) * 10000;
        double cx = k.centre[f] * 10000, cy = k.centre[s] * 10000;
        double x = k.start[f] * 10000, y = k.start[s] * 10000;
        const auto& recs = sent_records();
        ASSERT_GT(recs.size(), 20u) << k.name;
        double turned = 0, last_angle = std::atan2(y - cy, x - cx);
        for (size_t i = 0; i < recs.size(); ++i) {
            const card_cmd& c = recs[i];
            ASSERT_TRUE(record_is_move(c.b));
            EXPECT_EQ(move_flags(c.b) & MOVE_FLAG_FEED, MOVE_FLAG_FEED) << k.name;
            EXPECT_EQ(move_marker(c.b), 94) << k.name;
            x += move_increment(c.b, f);
            y += move_increment(c.b, s);
            if (i + 1 < recs.size()) {
                // A corner: half a count off the radius, plus the rounding to
                // whole counts of both axes.
                EXPECT_NEAR(std::hypot(x - cx, y - cy), r, 0.5 + std::sqrt(0.5)) << k.name << " corner " << i;
                double a = std::atan2(y - cy, x - cx);
                double d = std::remainder(a - last_angle, 2 * 3.14159265358979323846);
                EXPECT_EQ(d > 0, k.dir == 3) << k.name << " corner " << i << " turns the wrong way";
                turned += d;
                last_angle = a;
            }
        }
        // The end lies exactly on the programmed point.
        EXPECT_EQ(motion_state.counts[f], std::lround(k.end[f] * 10000)) << k.name;
        EXPECT_EQ(motion_state.counts[s], std::lround(k.end[s] * 10000)) << k.name;
        EXPECT_EQ(x, std::lround(k.end[f] * 10000)) << k.name;
        EXPECT_EQ(y, std::lround(k.end[s] * 10000)) << k.name;
        EXPECT_EQ(travelled(n), 0) << k.name;
        (void)turned;
    }
}

TEST_F(records_test, QuarterCircleSegmentsAndRate)
{
    const double start[5] = {1, 0, 0, 0, 0}, end[5] = {0, 1, 0, 0, 0}, centre[5] = {};
    place(start);
    move_arc(3, start, end, centre, 17, 0, 0, nullptr);
    // 56 chords, then the straight move to the exact end (when it moves).
    ASSERT_GE(sent_records().size(), 56u);
    ASSERT_LE(sent_records().size(), 57u);
    // Rate of a full chord: F10 along a chord of 4 sqrt(R h) inches, the lead's share.
    const card_cmd& c = sent_records()[10];
    double lead = std::abs(static_cast<int16_t>(move_lead_count(c.b)));
    double chord = 0;
    for (int a = 0; a < 2; ++a)
        chord += std::pow(move_increment(c.b, a), 2);
    chord = std::sqrt(chord);
    EXPECT_NEAR(static_cast<int16_t>(move_rate_word(c.b)), 10.0 * 10000 * lead / chord / 480, 1.0);
}

TEST_F(records_test, HelixSplitsSoNoSegmentMovesZMoreThan32600)
{
    const double start[5] = {1, 0, 0, 0, 0}, centre[5] = {};
    const double end[5] = {std::cos(0.01), std::sin(0.01), 10, 0, 0};
    place(start);
    move_arc(3, start, end, centre, 17, 0, 0, nullptr);
    ASSERT_GE(sent_records().size(), 4u);
    for (const card_cmd& c : sent_records())
        EXPECT_LE(std::abs(move_increment(c.b, 2)), 32600);
    EXPECT_EQ(travelled(2), 100000);
    EXPECT_EQ(motion_state.counts[2], 100000);
    EXPECT_EQ(motion_state.counts[0], std::lround(std::cos(0.01) * 10000));
}

// The chords after an arc's first go by a short way (the moving axes
// alone, the two plane axes written out); every arc here runs both ways
// from the same state and must leave the same records, reports and motion
// state to the bit: planes and directions, helices in the normal axis and
// in the fourth, zeros of both signs on the standing axes, counts that do
// not match the position, soft limits crossed, near and far (graph
// context: reported, the move goes on), a standing axis moved between
// chords (the general way moves it on, the short way must see it).
TEST_F(records_test, ArcChordsTheSameByTheShortAndTheGeneralWay)
{
    struct arc_run {
        const char* name;
        int dir, plane;
        double start[5], end[5], centre[5];
        double x_limit;       // plus travel limit of X (0: none)
        int count_offset;     // added to the counts of X before the arc
        int disturb_after;    // records after which an axis is set to -0.0 and 7 counts on (0: never)
        int disturb_axis;
    };
    const double nz = -0.0;
    const arc_run runs[] = {
        {"G3 XY quarter", 3, 17, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, 0, 0, 0, 2},
        {"G3 XY full circle of radius 2", 3, 17, {2, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0, 0, 0, 2},
        {"G2 XY full circle", 2, 17, {0.3, 0.2, 0, 0, 0}, {0.3, 0.2, 0, 0, 0}, {0.1, 0.2, 0, 0, 0}, 0, 0, 0, 2},
        {"G2 ZX", 2, 18, {0.5, 0, 1.5, 0, 0}, {1.5, 0, 0.5, 0, 0}, {1.5, 0, 1.5, 0, 0}, 0, 0, 0, 2},
        {"G3 ZX", 3, 18, {0, 0.25, 1, 0, 0}, {1, 0.25, 0, 0, 0}, {0, 0.25, 0, 0, 0}, 0, 0, 0, 2},
        {"G3 YZ", 3, 19, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 0}, 0, 0, 0, 2},
        {"G2 YZ half", 2, 19, {0.7, 0, -1, 0, 0}, {0.7, 0, 1, 0, 0}, {0.7, 0, 0, 0, 0}, 0, 0, 0, 2},
        {"helix in Z", 3, 17, {1, 0, 0, 0, 0}, {-1, 0, -0.3, 0, 0}, {0, 0, 0, 0, 0}, 0, 0, 0, 2},
        {"helix in the fourth", 2, 17, {1, 0, 0.1, 2, 0}, {0, -1, 0.1, 1.5, 0}, {0, 0, 0.1, 0, 0}, 0, 0, 0, 2},
        {"helix in Y of a ZX arc", 3, 18, {0, 0, 1, 0, 0}, {1, 0.2, 0, 0, 0}, {0, 0, 0, 0, 0}, 0, 0, 0, 2},
        {"standing axes at -0", 3, 17, {0.5, 0, nz, nz, nz}, {0, 0.5, nz, 0, nz}, {0, 0, 0, 0, 0}, 0, 0, 0, 2},
        {"standing axes to -0", 2, 17, {0.5, 0, 0, 0, 0}, {0, -0.5, nz, nz, 0}, {0, 0, 0, 0, 0}, 0, 0, 0, 2},
        {"counts off the position", 3, 17, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, 0, 3, 0, 2},
        {"crossing the X limit", 3, 17, {0, -1, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, 0.5, 0, 0, 2},
        {"touching the X limit", 3, 17, {0, -1, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, 1.0, 0, 0, 2},
        {"far from the X limit", 3, 17, {0, -1, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, 9.0, 0, 0, 2},
        {"a standing axis moved", 3, 17, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, 0, 0, 5, 2},
        {"the standing fourth moved", 2, 19, {0, 1, 0, 0, 0}, {0, 0, -1, 0, 0}, {0, 0, 0, 0, 0}, 0, 0, 9, 3},
    };
    struct outcome {
        int status = -1;
        std::vector<std::string> records;
        std::vector<std::string> reports;
        uint64_t position[5] = {};
        int32_t counts[5] = {};
        int16_t direction[5] = {};
        int limit_updates = 0;  // the graph status updated by a soft-limit report
    };
    static const arc_run* current = nullptr;
    static int updates = 0;
    producer_hooks.graph_status_update = [] { ++updates; };
    mcmd_set_graph_routine([](const card_cmd& c, int, int* st) {
        sent_records().push_back(c);
        if (current->disturb_after != 0 && sent_records().size() == static_cast<size_t>(current->disturb_after)) {
            motion_state.position[current->disturb_axis] = -0.0;
            motion_state.counts[current->disturb_axis] += 7;
        }
        *st = 0;
    });
    auto run = [this](const arc_run& r, bool general) {
        current = &r;
        travel_limits_on[0] = r.x_limit != 0;
        travel_limit_table[0][0] = -10;
        travel_limit_table[1][0] = r.x_limit;
        job_file.home_state[0] = 1;
        place(r.start);
        motion_state.counts[0] += r.count_offset;
        motion_state.block_counter = 5;
        for (int a = 0; a < 5; ++a)
            motion_state.direction[a] = motion_state.direction_queued[a] = 1;
        sent_records().clear();
        messages.entries.clear();
        updates = 0;
        move_arc_general_chords(general);
        outcome o;
        move_arc(r.dir, r.start, r.end, r.centre, r.plane, 0, 0, &o.status);
        move_arc_general_chords(false);
        for (const card_cmd& c : sent_records())
            o.records.push_back(hex(c));
        for (const auto& e : messages.entries)
            o.reports.push_back(e.key);
        o.limit_updates = updates;
        for (int a = 0; a < 5; ++a) {
            o.position[a] = std::bit_cast<uint64_t>(motion_state.position[a]);
            o.counts[a] = motion_state.counts[a];
            o.direction[a] = motion_state.direction[a];
        }
        return o;
    };
    for (const arc_run& r : runs) {
        const outcome general = run(r, true), fast = run(r, false);
        EXPECT_EQ(fast.status, general.status) << r.name;
        EXPECT_GT(general.records.size(), 10u) << r.name;
        ASSERT_EQ(fast.records.size(), general.records.size()) << r.name;
        for (size_t i = 0; i < general.records.size(); ++i)
            ASSERT_EQ(fast.records[i], general.records[i]) << r.name << " record " << i;
        EXPECT_EQ(fast.reports, general.reports) << r.name;
        EXPECT_EQ(fast.limit_updates, general.limit_updates) << r.name;
        for (int a = 0; a < 5; ++a) {
            EXPECT_EQ(fast.position[a], general.position[a]) << r.name << " axis " << a;
            EXPECT_EQ(fast.counts[a], general.counts[a]) << r.name << " axis " << a;
            EXPECT_EQ(fast.direction[a], general.direction[a]) << r.name << " axis " << a;
        }
        EXPECT_EQ(general.limit_updates > 0, r.x_limit == 0.5) << r.name;
    }
    travel_limits_on[0] = false;
    travel_limit_table[1][0] = 0;
    job_file.home_state[0] = 0;
    producer_hooks.graph_status_update = nullptr;
}

// An arc whose end lies past the card's count range is refused before
// anything is sent (status 60, the message given); up to half a count short of the
// range's end it goes.  Here the end of the fourth axis of a helix, each
// side, around the end (counts rounded half away from zero).
TEST_F(records_test, ArcRefusedWhenItsEndLiesPastTheCountRange)
{
    const double max = 2147483647.0;
    for (double counts : {max - 1, max + 0.25, max + 0.49, max + 0.5, max + 0.75, max + 3}) {
        for (double sign : {1.0, -1.0}) {
            const double v = sign * counts / 10000;
            const double start[5] = {1, 0, 0, v - sign * 0.0001, 0}, end[5] = {0, 1, 0, v, 0}, centre[5] = {};
            place(start);
            sent_records().clear();
            error_text.clear();
            int st = -1;
            move_arc(3, start, end, centre, 17, 0, 0, &st);
            const bool fits = std::fabs(std::round(v * 10000)) <= max;
            EXPECT_EQ(st, fits ? 0 : CS_SOFT_LIMIT) << v;
            EXPECT_EQ(error_text.rfind("@COUNT_RANGE_FMT", 0) == 0, !fits) << v;
            EXPECT_EQ(sent_records().empty(), !fits) << v;
            if (fits) {
                EXPECT_EQ(motion_state.counts[3], static_cast<int32_t>(std::round(v * 10000))) << v;
            }
        }
    }
}

// Z stands still in an XY arc but is paired on X (P75): its counts follow
// X's machine position, read again between the chords, so every chord
// after the first carries Z's share of the change (10 counts here), not
// only the end.
TEST_F(records_test, ArcKeepsAStandingPairedAxisFollowingItsBase)
{
    const double start[5] = {1, 0, 0, 0, 0}, end[5] = {0, 1, 0, 0, 0}, centre[5] = {};
    place(start);
    machine_position[0] = 0;
    machine_info->p[75] = 100;  // slot 2 on slot 0
    mcmd_set_graph_routine([](const card_cmd& c, int, int* st) {
        sent_records().push_back(c);
        machine_position[0] += 0.001;
        *st = 0;
    });
    int st = -1;
    move_arc(3, start, end, centre, 17, 0, 0, &st);
    EXPECT_EQ(st, 0);
    const std::vector<card_cmd>& recs = sent_records();
    ASSERT_GE(recs.size(), 56u);
    for (size_t i = 1; i < recs.size(); ++i)
        EXPECT_EQ(move_increment(recs[i].b, 2), -10) << "record " << i;
    machine_info->p[75] = 0;
    axis_partners_update();
    machine_position[0] = 0;
}

TEST_F(records_test, ThreadRecords)
{
    cur.run_block->put_f64(CB_LEAD, 0.1);
    cur.run_block->put_f64(CB_SPINDLE, 100);
    machine_info->p[34] = 4096;
    for (int m : {3, 4}) {
        const double origin[5] = {};
        place(origin);
        sent_records().clear();
        cur.run_block->put_i32(CB_SPINDLE_M, m);
        const double target[5] = {0, 0, -1, 0, 0};
        int st = -1;
        move_thread(target, &st);
        ASSERT_EQ(st, 0);
        // 10000 counts of Z and 40960 of the spindle: three segments of 16000 at most.
        int sg = m == 4 ? -1 : 1;
        // Feed moves with the spindle slot (4) in bits 0-2 of the flags.
        std::vector<card_cmd> expect = {move_record(0, 0x84, {0, 0, -3333, 0, sg * 13653}, ' '),
                                        move_record(0, 0x84, {0, 0, -3334, 0, sg * 13654}, ' '),
                                        move_record(0, 0x84, {0, 0, -3333, 0, sg * 13653}, ' ')};
        std::vector<card_cmd> got = unstamped();
        ASSERT_EQ(got.size(), 3u) << m;
        for (size_t i = 0; i < 3; ++i) {
            move_set_lead_count(expect[i].b, std::abs(move_increment(expect[i].b, 2)));
            EXPECT_EQ(hex(got[i]), hex(expect[i])) << "M" << m << " record " << i;
        }
    }
    // Too fast for Z: S x lead above its maximum rate.
    cur.run_block->put_f64(CB_SPINDLE, 5000);
    const double target[5] = {0, 0, -2, 0, 0};
    int st = 0;
    move_thread(target, &st);
    EXPECT_EQ(st, CS_THREAD_TOO_FAST);
    EXPECT_EQ(graph_pending_message.rfind("@THREAD_MAX_RATE_FMT", 0), 0u);
}

TEST_F(records_test, Dwells)
{
    struct row {
        const char* line;
        double p2;
        std::vector<int> hundredths;
    } rows[] = {
        {"G4 P2.5", 0, {250}},
        {"G4 P0.001", 0, {1}},
        {"G4 P400", 0, {32767, 7233}},  // the whole time, in two records
        {"G4 P1500", 4, {150}},         // P2 bit 2: milliseconds
        {"G9 X1", 0, {1}},
        {"G1 X1", 0, {}},
    };
    for (const row& r : rows) {
        machine_info->p[2] = r.p2;
        sent_records().clear();
        ASSERT_EQ(parse(r.line), 0) << r.line;
        int st = -1;
        dwell_command(7, &st);
        EXPECT_EQ(st, 0);
        std::vector<int> got;
        for (const card_cmd& c : sent_records()) {
            const control_fields f = control_record_read(c.b);
            EXPECT_EQ(f.cls, RC_CONTROL);
            EXPECT_EQ(f.sub, CTL_DWELL);
            EXPECT_EQ(f.axis, 255);
            EXPECT_EQ(f.code, 7);
            got.push_back(static_cast<int>(control_dwell(f)));
        }
        EXPECT_EQ(got, r.hundredths) << r.line;
    }
}

TEST_F(records_test, OutputsDepthAndQueuedCommands)
{
    // Outputs: the mirror follows, a bit above the low byte sends nothing.
    set_card_outputs(0x05, 1, nullptr);
    set_card_outputs(0x200, 1, nullptr);
    set_card_outputs(0x01, 0, nullptr);
    EXPECT_EQ(cur.card_block->i32(CB_OUTPUTS), 0x204);
    ASSERT_EQ(sent_records().size(), 2u);
    EXPECT_EQ(control_record_read(sent_records()[0].b).state, 0x05);
    EXPECT_EQ(control_record_read(sent_records()[0].b).axis, 1);
    EXPECT_EQ(control_record_read(sent_records()[1].b).axis, 0);
    // In queued mode 2 a command waits as a type-3 node; in a canned cycle's
    // own M function as class 12.
    ctx_set_kind(QUEUE_MODE_READER);
    sent_records().clear();
    cur.modal->depth = 2;
    motion_state.depth = 3;
    send_card_cmd_7_12(nullptr);
    cur.modal->cycle_m_flag = 1;
    set_card_outputs(0x02, 1, nullptr);
    EXPECT_TRUE(sent_records().empty());
    const list_node* anchor = &current_queue()->other_list;
    std::vector<const list_node*> nodes;
    for (const list_node* n = anchor->prev; n != anchor; n = n->prev)
        nodes.push_back(n);
    std::vector<uint32_t> types;
    for (const list_node* n : nodes)
        types.push_back(n->type);
    // oldest first: the 7/12, the card-block change of the outputs, the 7/15
    EXPECT_EQ(types, (std::vector<uint32_t>{3, 7, 3}));
    EXPECT_EQ(nodes[0]->payload.bytes[1], 12);
    EXPECT_EQ(nodes[0]->payload.bytes[12], 3) << "the depth recorded for the queue";
    EXPECT_EQ(nodes[2]->payload.bytes[0], 12);
    EXPECT_EQ(nodes[2]->payload.bytes[1], 15);
}

}  // namespace

// The linear builder's short cuts (axes at rest skipped, kept conversions,
// the moving axes' list) against its general way (move_linear_general):
// one chain of lines and set-up changes run both ways from the same start,
// every record, report, status and the motion state after each step the same.
// A third run takes the feed lines through queue_move (its short cut to the
// direct line, which builds the line in the same step) with the block's
// stamp that of the motion state: the same again, and the modal end.
TEST_F(records_test, LinesTheSameByTheShortAndTheGeneralWay)
{
    struct step {
        const char* name;
        int feed;                 // -1: a change of the set-up or state, no move
        double target[5];
        void (*change)() = nullptr;
        int context = 1;          // the context the move runs in
    };
    const double nz = -0.0;
    auto table_on = [] {
        screw_comp_table& t = screw_comp_tables[2];
        t.n = 2;
        t.intervals_per_unit = 1;
        t.forward = {30, -20, 10, 40, 0, 0};
        t.backward = {-30, 20, -10, -40, 0, 0};
        axis_table[2].screw_comp = 1;
    };
    const step steps[] = {
        {"X alone", 1, {1, 0, 0, 0, 0}},
        {"Y alone", 1, {1, 0.25, 0, 0, 0}},
        {"Z alone, rapid", 0, {1, 0.25, -0.5, 0, 0}},
        {"A alone", 1, {1, 0.25, -0.5, 12, 0}},
        {"B alone", 1, {1, 0.25, -0.5, 12, 3}},
        {"all five", 1, {1.5, -0.75, 0.125, 10, 2}},
        {"nothing moves", 1, {1.5, -0.75, 0.125, 10, 2}},
        {"below the direction tolerance", 1, {1.49995, -0.75, 0.125, 10, 2}},
        {"one count", 1, {1.49985, -0.75, 0.125, 10, 2}},
        {"half a count", 1, {1.49980, -0.75, 0.12505, 10, 2}},
        {"huge, many segments", 0, {40, -30, 0.125, 10, 2}},
        {"beyond the card's counts", 1, {300000, -30, 0.125, 10, 2}},
        {"back", 1, {1, 0, 0, 0, 0}},
        {"to -0", 1, {nz, 0.5, nz, nz, 0}},
        {"from -0 to 0", 1, {0, 0.5, 0, nz, 0}},
        {"limits on", -1, {}, [] {
             for (int a = 0; a < 3; ++a) {
                 travel_limits_on[a] = true;
                 job_file.home_state[a] = 1;
                 travel_limit_table[0][a] = -2;
                 travel_limit_table[1][a] = 2;
             }
         }},
        {"at the X limit", 1, {2, 0.5, 0, 0, 0}},
        {"within the tolerance", 1, {2.00009, 0.5, 0, 0, 0}},
        {"beyond it", 1, {2.0002, 0.5, 0, 0, 0}},
        {"Y and Z beyond", 1, {1, 3, -3, 0, 0}},
        {"back inside", 1, {1, 0.5, 0, 0, 0}},
        {"Z to 0.3", 1, {1, 0.5, 0.3, 0, 0}},
        {"X with Z standing", 1, {1.1, 0.5, 0.3, 0, 0}},
        {"a table on Z", -1, {}, table_on},
        {"X with Z standing on the table", 1, {1.2, 0.5, 0.3, 0, 0}},
        {"Z on the table up", 1, {1.2, 0.5, 0.7, 0, 0}},
        {"Z on the table down", 1, {1.2, 0.5, 0.3, 0, 0}},
        {"the table off", -1, {}, [] {
             axis_table[2].screw_comp = 0;
             screw_comp_tables[2] = screw_comp_table{};
         }},
        {"X with Z standing off the table", 1, {1.4, 0.5, 0.3, 0, 0}},
        {"counts per unit of Y", -1, {}, [] { axis_table[1].counts_per_unit = 12345.5; }},
        {"X with Y standing", 1, {1.6, 0.5, 0.3, 0, 0}},
        {"Y's counts per unit a stored 0", -1, {}, [] { axis_table[1].counts_per_unit = 0; }},
        {"Y moved", 1, {1.6, 0.75, 0.3, 0, 0}},
        {"X with Y standing again", 1, {1.8, 0.75, 0.3, 0, 0}},
        {"Y's counts per unit back", -1, {}, [] { axis_table[1].counts_per_unit = 10000; }},
        {"X's counts disturbed", -1, {}, [] { motion_state.counts[0] += 3; }},
        {"Y with X standing", 1, {1.8, 0.5, 0.3, 0, 0}},
        {"a direction word cleared", -1, {}, [] { motion_state.direction[2] = 0; }},
        {"X with Z standing", 1, {1.7, 0.5, 0.3, 0, 0}},
        {"a slower Y", -1, {}, [] { axis_table[1].max_rate = 20; }},
        {"X and Y at the slower Y", 0, {1.2, -0.5, 0.3, 0, 0}},
        {"millimetres", -1, {}, [] {
             cfg_general.machine_units = UNITS_MM;
             for (int a = 0; a < 4; ++a)
                 axis_table[a].counts_per_unit /= 25.4;
             for (int a = 0; a < 3; ++a) {
                 travel_limit_table[0][a] *= 25.4;
                 travel_limit_table[1][a] *= 25.4;
             }
         }},
        {"X in mm, Y standing", 1, {10, -0.5, 0.3, 0, 0}},
        {"below the mm direction tolerance", 1, {10.002, -12.7, 0.3, 0, 0}},
        {"at the mm limit", 1, {50.8, -12.7, 0.3, 0, 0}},
        {"within the mm tolerance", 1, {50.8025, -12.7, 0.3, 0, 0}},
        {"beyond it in mm", 1, {50.81, -12.7, 0.3, 0, 0}},
        {"paired axes", -1, {}, [] { machine_info->p[75] = 1; }},
        {"X with the pairs", 1, {20, -12.7, 0.3, 0, 0}},
        {"pairs off", -1, {}, [] { machine_info->p[75] = 0; }},
        {"X without", 1, {25, -12.7, 0.3, 0, 0}},
        {"the machine context", 1, {25, -12.7, 5, 0, 7}, nullptr, 0},
        {"beyond the limit there", 1, {60, -12.7, 5, 0, 7}, nullptr, 0},
        {"the spindle slot's axis there", 1, {25, -10, 5, 1, 9}, nullptr, 0},
    };
    struct outcome {
        int status = -1;
        std::vector<std::string> records;
        std::vector<std::string> reports;
        int updates = 0;
        uint64_t position[5] = {};
        int32_t counts[5] = {};
        int16_t direction[5] = {};
        uint64_t modal_end[5] = {};
        int last_move_type = 0;
    };
    static int updates = 0;
    producer_hooks.graph_status_update = [] { ++updates; };
    enum way { general_way, short_way, through_the_queue };
    auto run = [this, &steps](way w) {
        const bool general = w == general_way;
        std::vector<outcome> out;
        cfg_general.machine_units = UNITS_INCH;
        for (int a = 0; a < 4; ++a) {
            axis_table[a].counts_per_unit = 10000;
            axis_table[a].max_rate = 200;
            axis_table[a].screw_comp = 0;
            screw_comp_tables[a] = screw_comp_table{};
            travel_limits_on[a] = false;
            job_file.home_state[a] = 0;
        }
        machine_info->p[75] = 0;
        varnlead_reset();
        graph();
        const double origin[5] = {};
        place(origin);
        motion_state.block_counter = 5;
        for (int a = 0; a < 5; ++a)
            motion_state.direction[a] = motion_state.direction_queued[a] = 1;
        move_linear_general(general);
        for (const step& s : steps) {
            if (s.feed < 0) {
                s.change();
                continue;
            }
            ctx_select(s.context);
            sent_records().clear();
            messages.entries.clear();
            graph_pending_message.clear();
            updates = 0;
            outcome o;
            if (w == through_the_queue && s.feed == 1) {
                // The stamp the line's nodes and records carry: the motion
                // state's, as the other ways leave it.
                modal_state& m = *cur.modal;
                m.depth = motion_state.depth;
                m.program[m.depth] = motion_state.program;
                m.line[m.depth] = motion_state.line;
                m.last_n[m.depth] = motion_state.n_number;
                m.last_move_type = 0;
                queue_move(1, nullptr, s.target, 0, &o.status);
                EXPECT_TRUE(node_list_empty(&current_queue()->move_list)) << s.name << ": not the direct path";
            } else {
                move_linear(s.feed, s.target, &o.status);
                for (int a = 0; a < 5; ++a)
                    cur.modal->position[a] = s.target[a];
                cur.modal->last_move_type = s.feed;
            }
            for (int a = 0; a < 5; ++a)
                o.modal_end[a] = std::bit_cast<uint64_t>(cur.modal->position[a]);
            o.last_move_type = cur.modal->last_move_type;
            for (const card_cmd& c : sent_records())
                o.records.push_back(hex(c));
            for (const auto& e : messages.entries)
                o.reports.push_back(e.key);
            o.reports.push_back(graph_pending_message);
            o.updates = updates;
            for (int a = 0; a < 5; ++a) {
                o.position[a] = std::bit_cast<uint64_t>(motion_state.position[a]);
                o.counts[a] = motion_state.counts[a];
                o.direction[a] = motion_state.direction[a];
            }
            out.push_back(o);
        }
        move_linear_general(false);
        return out;
    };
    const std::vector<outcome> general = run(general_way);
    int refused = 0, reported_limits = 0;
    for (way w : {short_way, through_the_queue}) {
        const std::vector<outcome> fast = run(w);
        ASSERT_EQ(fast.size(), general.size());
        size_t i = 0;
        for (const step& s : steps) {
            if (s.feed < 0)
                continue;
            const outcome &g = general[i], &f = fast[i];
            ++i;
            SCOPED_TRACE(w == short_way ? "move_linear" : "queue_move");
            EXPECT_EQ(f.status, g.status) << s.name;
            EXPECT_EQ(f.records, g.records) << s.name;
            EXPECT_EQ(f.reports, g.reports) << s.name;
            EXPECT_EQ(f.updates, g.updates) << s.name;
            EXPECT_EQ(f.last_move_type, g.last_move_type) << s.name;
            for (int a = 0; a < 5; ++a) {
                EXPECT_EQ(f.position[a], g.position[a]) << s.name << " axis " << a;
                EXPECT_EQ(f.counts[a], g.counts[a]) << s.name << " axis " << a;
                EXPECT_EQ(f.direction[a], g.direction[a]) << s.name << " axis " << a;
                EXPECT_EQ(f.modal_end[a], g.modal_end[a]) << s.name << " axis " << a;
            }
            if (w == short_way) {
                refused += g.status != 0;
                reported_limits += g.updates;
            }
        }
    }
    // The chain reaches what it is for: refused blocks (the card's counts,
    // the machine context's limit) and limits reported in the graph.
    EXPECT_GE(refused, 2);
    EXPECT_GE(reported_limits, 3);
    for (int a = 0; a < 4; ++a) {
        travel_limits_on[a] = false;
        job_file.home_state[a] = 0;
        axis_table[a].screw_comp = 0;
        screw_comp_tables[a] = screw_comp_table{};
    }
    cfg_general.machine_units = UNITS_INCH;
    machine_info->p[75] = 0;
    producer_hooks.graph_status_update = nullptr;
}
