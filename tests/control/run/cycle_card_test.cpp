// Canned cycles from program files, on the co-simulated card and in the
// graph context: the same moves in both; rigid tapping on the card with its
// strokes, tap stops and releases.
#include <algorithm>
#include <functional>

#include "control/run/e2e_fixture.h"
#include "control/run/varncan.h"
#include "control/machine/varnspin.h"
#include "mpx5/motion.h"

namespace {

int16_t inc(const record& r, int axis)
{
    return move_increment(r.data(), axis);
}

// The size test comes first because ring records can be shorter than a move record, and
// record_is_move alone says nothing about the length.
bool is_move(const record& r)
{
    return r.size() >= MOVE_RECORD_SIZE && record_is_move(r.data());
}

// Thread strokes can carry the feed flag too, so the marker is tested as well; without it tapping
// strokes would count as drilling feeds.
bool is_feed(const record& r)
{
    return is_move(r) && (move_flags(r.data()) & MOVE_FLAG_FEED) && move_marker(r.data()) != MOVE_MARKER_THREAD;
}

bool is_thread(const record& r)
{
    return is_move(r) && move_record_is_thread(r.data());
}

// Z increments of the feed moves, in counts.
std::vector<int> z_feeds(const std::vector<record>& v)
{
    // Feed moves that leave Z alone are skipped, so the list holds just the drilling strokes, down
    // negative and up positive, at 10,000 counts per inch.
    std::vector<int> out;
    for (const record& r : v)
        if (is_feed(r) && inc(r, 2) != 0)
            out.push_back(inc(r, 2));
    return out;
}

// Dwell records (class 7 / sub 4): hundredths of a second.
std::vector<int> dwells(const std::vector<record>& v)
{
    std::vector<int> out;
    for (const record& r : v)
        if (record_class(r.data()) == RC_CONTROL && record_sub(r.data()) == CTL_DWELL)
            out.push_back(static_cast<int>(control_dwell(control_record_read(r.data()))));
    return out;
}

struct hole_mark {
    double diameter, x, y, z;
};
// Emptied in SetUp and again by both() just before the graph pass, so the counts and indexes the
// tests use belong to a single pass of one program.
std::vector<hole_mark> g_marks;

// X and Y come from the axis positions, but the depth comes from the separate z argument;
// position[2] is not looked at.
void record_mark(double diameter, const double position[5], double z)
{
    g_marks.push_back({diameter, position[0], position[1], z});
}

class cycle_card_test : public e2e_test {
protected:
    // The base SetUp has to run first: it builds the machine and starts the core, and the canned
    // cycle state and the marker hook are then set on top of that.
    void SetUp() override
    {
        e2e_test::SetUp();
        varncan_reset();
        g_marks.clear();
        services().graph_hole_marker = record_mark;
    }
    // A test can end with the spindle still stalled when its handler never reached the release, so
    // the stall is lifted here and not left to the tests.
    void TearDown() override
    {
        keys_while_moving_set_handler(nullptr);
        mpx5_spindle_stall(false);
        e2e_test::TearDown();
    }
    // The program in the machine context, then in the graph context from
    // the same start: the records each made.
    void both(const std::string& text, std::vector<record>* machine, std::vector<record>* graph)
    {
        // The start is taken before the machine run, which moves the card. The graph pass is later
        // put back to these positions and counts by graph_start_at_machine, otherwise its first
        // increments would differ from the card's.
        double start[5];
        machine_position_now(start);
        for (int a = 0; a < 5; ++a) {
            g_start[a] = start[a];
            g_start_counts[a] = machine_counts[a];
        }
        int end = 0;
        // An ASSERT in this helper leaves the helper alone, not the calling test, which then goes
        // on with empty record lists. The card's records are copied out right after this run
        // because the next run() clears the traffic log.
        ASSERT_EQ(run(text, 0, &end), CS_FILE_END) << (messages.entries.empty() ? "" : messages.entries.back().key);
        EXPECT_EQ(end, 1);
        *machine = card_records();
        // Marks left from before the graph pass are dropped, so that g_marks.size() can be
        // compared with the row's count.
        g_marks.clear();
        ASSERT_EQ(run(text, 1, &end), CS_FILE_END);
        EXPECT_EQ(end, 1);
        *graph = g_graph;
    }
    // A message that begins with the text of the key was shown.
    bool shown(const char* key) const { return shown_text(tmsg(key)); }
    // rfind with start 0 can match at the very beginning and nowhere else, so this is a prefix
    // test; text appended to a message, such as a value or a place, does not matter.
    bool shown_text(const std::string& text) const
    {
        for (const auto& e : messages.entries)
            if (e.key.rfind(text, 0) == 0)
                return true;
        return false;
    }
    // Subtracts the G54 shift from the machine position. The fixture shifts X and Y but not Z, so
    // Z is passed on as it is; tool offsets are not taken into account.
    void part_position_now(double out[3])
    {
        double m[5];
        machine_position_now(m);
        out[0] = m[0] - origin_table[0][0];
        out[1] = m[1] - origin_table[0][1];
        out[2] = m[2];
    }
};

// ---- the cycles in both contexts ------------------------------------------------------

TEST_F(cycle_card_test, CyclesMakeTheSameMovesOnTheCardAndInTheGraph)
{
    // The peck rows below depend on these two values: 0.05 inch is the 500 count retract of G73,
    // and 0.02 inch is the 200 count clearance of G83.
    machine_info->p[73] = 0.05;
    machine_info->p[83] = 0.02;
    struct row {
        const char* name;
        const char* program;
        // Not the number of holes: the single pecked hole of the G73 row expects 5 marks, as does
        // that of the G83 row.
        size_t marks;  // hole marks of the graph pass
        // Called with the card's records; the graph's are covered by the record by record
        // comparison after it.
        std::function<void(const std::vector<record>&)> check;
    } rows[] = {
        {"G81 K3 under G91 steps by the increment",
         "G20 G90 G54 F20\nG0 X0 Y0 Z1\nG91 G98 G81 X1 Y1 Z-0.5 R-0.9 K3\nG80 G90\n", 3,
         [](const std::vector<record>& v) { EXPECT_EQ(z_feeds(v), (std::vector<int>{-5000, -5000, -5000})); }},
        {"G82 and G89 dwell; a P of 400 s as two records",
         "G20 G90 G54 F20\nG0 X0 Y0 Z1\nG99 G82 X1 Y1 R0.1 Z-0.5 P0.5\nG89 X2 R0.1 Z-0.5 P400\nG80\n", 2,
         [](const std::vector<record>& v) {
             // P0.5 gives 50 hundredths. P400 gives 40000, more than one record takes here, so it
             // is split into 32767 and 7233.
             EXPECT_EQ(dwells(v), (std::vector<int>{50, 32767, 7233}));
             // G89 feeds out: down and up at the feed.
             EXPECT_EQ(z_feeds(v), (std::vector<int>{-6000, -6000, 6000}));
         }},
        {"G85 feeds out; G98 returns to the first Z, G99 to R",
         "G20 G90 G54 F20\nG0 X0 Y0 Z1\nG98 G85 X1 Y1 R0.1 Z-0.5\nG99 X2\nX3\nG80\n", 3,
         [](const std::vector<record>& v) {
             // From R 0.1 to Z -0.5 is 0.6 inch, hence 6000 counts down and the same up at the
             // feed for each of the three holes.
             EXPECT_EQ(z_feeds(v), (std::vector<int>{-6000, 6000, -6000, 6000, -6000, 6000}));
             int rapid_up = 0;
             bool drilling = false;
             for (const record& r : v) {
                 // Set from the first feed on, so that rapid moves made before the first hole are
                 // left out of the sum.
                 drilling = drilling || is_feed(r);
                 if (drilling && is_move(r) && !is_feed(r) && inc(r, 2) > 0)
                     rapid_up += inc(r, 2);
             }
             // The return from R 0.1 to Z 1 is 0.9 inch, or 9000 counts. The two G99 holes stay at
             // R and add nothing.
             EXPECT_EQ(rapid_up, 9000) << "only the G98 hole goes back to Z1";
         }},
        {"G73 pecks with the retract of P73",
         "G20 G90 G54 F20\nG0 X0 Y0 Z1\nG73 X1 Y1 R0.1 Z-0.25 Q0.1\nG80\n", 5,
         [](const std::vector<record>& v) {
             // 0.1 to 0, then back 0.05 and on 0.15 each time, the last 0.1.
             EXPECT_EQ(z_feeds(v), (std::vector<int>{-1000, -1500, -1500, -1000}));
         }},
        {"G83 pecks back to R and down to P83 above",
         "G20 G90 G54 F20\nG0 X0 Y0 Z1\nG83 X1 Y1 R0.1 Z-0.25 Q-0.1\nG80\n", 5,
         [](const std::vector<record>& v) {
             // The negative Q works as 0.1. The first peck goes from 0.1 to 0; the next starts at
             // 0.02 and ends at -0.1, which is 1200; then -0.08 to -0.2, again 1200; the last runs
             // from -0.18 to -0.25, which is 700.
             EXPECT_EQ(z_feeds(v), (std::vector<int>{-1000, -1200, -1200, -700}));
         }},
        {"floating G84 and G74",
         "G20 G90 G54 F20 M3 S500\nG0 X0 Y0 Z1\nG84 X1 Y1 R0.1 Z-0.5\nM4\nG74 X2 R0.1 Z-0.5\nG80\n", 2,
         [](const std::vector<record>& v) {
             EXPECT_EQ(z_feeds(v), (std::vector<int>{-6000, 6000, -6000, 6000}));
             int outputs = 0;
             for (const record& r : v)
                 outputs += record_class(r.data()) == RC_CONTROL && record_sub(r.data()) == CTL_OUTPUTS &&
                            control_record_read(r.data()).state == 7;
             // Two holes with two such records each make 4.
             EXPECT_EQ(outputs, 4) << "bits 0-2 off and on again around each hole";
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<record> machine, graph;
        both(r.program, &machine, &graph);
        r.check(machine);
        EXPECT_EQ(g_marks.size(), r.marks);
        // Markers and stop points are taken out by comparable() because the two contexts need not
        // agree on them.
        std::vector<record> a = comparable(machine), b = comparable(graph);
        // Has to be an ASSERT: the loop indexes b with a's size and would read past its end if the
        // graph list were shorter.
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i], b[i]) << "record " << i;
    }
}

TEST_F(cycle_card_test, DrillingThreeHolesEndsAboveTheLastAndMarksEachHoleInTheGraph)
{
    const char* program = "G20 G90 G54 F20\nG10 D3 R0.125\nD3\nG0 X0 Y0 Z1\nG91 G98 G81 X1 Y1 Z-0.5 R-0.9 K3\nG80 G90\n";
    std::vector<record> machine, graph;
    both(program, &machine, &graph);
    ASSERT_EQ(g_marks.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(g_marks[k].diameter, 0.125);  // the D offset as G10 set it
        EXPECT_NEAR(g_marks[k].x, origin_table[0][0] + k + 1, 1e-9);
        // Under G91 the levels add up: Z 1 with R -0.9 gives 0.1, and Z -0.5 from there gives the
        // bottom at -0.4. X steps by 1 per repeat, so the marks lie at 1, 2 and 3 from the origin.
        EXPECT_NEAR(g_marks[k].z, -0.4, 1e-9);
    }
    EXPECT_NEAR(motion_state.position[0], origin_table[0][0] + 3, 1e-9);
    // The machine run too.
    int end = 0;
    ASSERT_EQ(run(program, 0, &end), CS_FILE_END);
    double part[3];
    part_position_now(part);
    // The tolerance of 1e-4 inch is one count of the card, since positions read back from it are
    // whole counts.
    EXPECT_NEAR(part[0], 3, 1e-4);
    EXPECT_NEAR(part[1], 3, 1e-4);
    EXPECT_NEAR(part[2], 1, 1e-4);
}

TEST_F(cycle_card_test, CycleErrorsStopTheRunWithTheirMessages)
{
    struct row {
        const char* name;
        const char* cycle_line;
        int status;
        // Keys beginning with @ are looked up in the message table before the comparison; other
        // text is compared as it stands.
        const char* key;
    } rows[] = {
        {"no R level", "G81 X1 Y1 Z-0.5", CS_CYCLE_ERROR, "@NO_R_POINT_MESSAGE"},
        {"no Z level", "G81 X1 Y1 R0.1", CS_CYCLE_ERROR, "@NO_Z_POINT_MESSAGE"},
        {"Q0", "G83 X1 Y1 R0.1 Z-0.5 Q0", CS_CYCLE_ERROR, "@Q_EQUAL_ZERO_MESSAGE"},
        {"Q out of range", "G83 X1 Y1 R0.1 Z-0.5 Q10000", CS_CYCLE_ERROR, "@INVALID_Q_MESSAGE"},
        {"G73 without Q", "G73 X1 Y1 R0.1 Z-0.5", CS_CYCLE_ERROR, "@NO_Q_VALUE_MESSAGE"},
        {"G83 without Q", "G83 X1 Y1 R0.1 Z-0.5", CS_CYCLE_ERROR, "@NO_Q_VALUE_MESSAGE"},
        {"G76", "G76 X1 Y1 R0.1 Z-0.5", CS_CYCLE_ERROR, "G76 is not"},
        {"G82 without P", "G82 X1 Y1 R0.1 Z-0.5", CS_CYCLE_ERROR, "@NO_P_VALUE_MESSAGE"},
        {"under cutter compensation", "G10 D1 R0.1\nG41 D1 G1 X0.5 Y0.5\nG81 X1 Y1 R0.1 Z-0.5",
         CS_COMP_CONFLICT, "@COMP_CAN_CYCLE_MESSAGE"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Without this a message from an earlier row could satisfy the check of a later one, as
        // some rows expect the same key.
        messages.entries.clear();
        int end = 0;
        const std::string program = std::string("G20 G90 G54 F20\nG0 X0 Y0 Z1\n") + r.cycle_line + "\nG80\n";
        EXPECT_EQ(run(program, 0, &end), r.status);
        EXPECT_TRUE(r.key[0] == '@' ? shown(r.key) : shown_text(r.key));
        // In the compensation row this covers the G1 move of the G41 line as well: it must not
        // have reached the card when the cycle is refused.
        for (const record& rec : card_records())
            EXPECT_FALSE(is_feed(rec)) << "no hole was drilled";
    }
}

// ---- rigid tapping ---------------------------------------------------------------------

class rigid_tap_test : public cycle_card_test {
protected:
    // Sets up a spindle with which tapping works; the error test later takes away one condition
    // per row. P37 is the one second wait that the feed hold test measures.
    void SetUp() override
    {
        cycle_card_test::SetUp();
        machine_info->p[36] = 1;
        machine_info->p[31] = 3;   // the host's analog spindle: configured
        machine_info->p[34] = 1000;
        machine_info->p[37] = 1;
        cfg_general.spindle_max_high = 3000;
        // Above any count Z reaches, so the first sample replaces it. The stall test also uses a
        // value over 0 to mean that no stall has happened yet.
        g_min_z = 1e9;
        mpx5_motion_trace(false);
    }
    // Events of the card's traffic, as text: "m N" for a mailbox command,
    // "sync", "down", "up" for the stroke records, "7/16", "12/1" ...
    static std::vector<std::string> events()
    {
        std::vector<std::string> out;
        for (const auto& t : mpx5_traffic_log()) {
            if (t.kind == MPX5_TRAFFIC_MAILBOX) {
                // Mailbox sync commands are left out, so a "sync" in the list stands for a
                // synchronised feed move from the ring.
                if (t.code != CC_SYNC)
                    out.push_back("m " + std::to_string(t.code));
                continue;
            }
            if (t.kind != MPX5_TRAFFIC_RING)
                continue;
            record r = t.bytes;
            // Control records arrive with 16 bytes; padding the copy lets the 32 byte readers work
            // on it without running past its end.
            r.resize(32, 0);
            // Compares all three bits of the mask, so a move with the third bit set as well does
            // not count as a sync.
            if (is_move(r) && (move_flags(r.data()) & 0xE0) == (MOVE_FLAG_FEED | MOVE_FLAG_SYNC)) {
                out.push_back("sync");
            } else if (is_thread(r)) {
                std::string e = inc(r, 2) < 0 ? "down" : "up";
                // A stroke is made of many records; neighbours in the same direction become one
                // event. A command sent in the middle splits the stroke into two.
                if (out.empty() || out.back() != e)
                    out.push_back(e);
            } else if (!is_move(r)) {
                out.push_back(std::to_string(r[0]) + "/" + std::to_string(r[1]));
            }
        }
        return out;
    }
    // The first index of each wanted event in order, -1 when one is missing.
    static bool in_order(const std::vector<std::string>& all, const std::vector<std::string>& wanted)
    {
        // The result is true or false: the wanted events must occur in this order, with others
        // allowed between them. The search goes on after each hit, so "m 1" wanted twice needs two
        // separate commands.
        size_t at = 0;
        for (const std::string& w : wanted) {
            while (at < all.size() && all[at] != w)
                ++at;
            if (at == all.size())
                return false;
            ++at;
        }
        return true;
    }
    static std::string joined(const std::vector<std::string>& v)
    {
        std::string s;
        for (const std::string& e : v)
            s += e + ", ";
        return s;
    }
    // The lowest Z the card reached, in counts (from the stop checks).
    static inline int32_t g_min_z = 0;
    // Samples Z while the run waits for motion, so the lowest value is the lowest sample. The 0
    // lets the wait go on.
    static int watch_z(int)
    {
        g_min_z = std::min(g_min_z, mpx5_axis_count(2));
        return 0;
    }
    std::vector<record> thread_records()
    {
        std::vector<record> out;
        for (record r : card_records()) {
            r.resize(32, 0);
            if (is_thread(r))
                out.push_back(r);
        }
        return out;
    }
};

TEST_F(rigid_tap_test, G84HoleRunsItsStrokesAndEndsAtTheRLevel)
{
    // A lambda used as the handler can capture nothing, so the value lives in a static, which is
    // set afresh on the next line in case the test is repeated in one process.
    static double lowest_factor;
    lowest_factor = 1.0;
    keys_while_moving_set_handler([](int level) {
        if (rigid_tap.state == TAP_DOWN)
            lowest_factor = std::min(lowest_factor, spindle_speed_factor);
        return watch_z(level);
    });
    int end = 0;
    ASSERT_EQ(run("G20 G90 G54 M3 S1000 F20\nG0 X1 Y1 Z1\nG99 G84 X1 Y1 R0.1 Z-0.5 Q0.05\nG80\n", 0, &end),
              CS_FILE_END);
    EXPECT_EQ(end, 1);
    auto ev = events();
    // Two tap stops are wanted, one ending each stroke; the stop point record 7/16 falls after the
    // second.
    EXPECT_TRUE(in_order(ev, {"sync", "down", "m 36", "m 37", "m 1", "up", "m 36", "7/16", "m 1", "m 37", "m 1"}))
        << joined(ev);
    // The bottom: past the reversal depth (-0.5) by no more than the braking.
    EXPECT_LT(g_min_z, -5000);
    // Leaves 200 counts, 0.02 inch, for the overrun beyond -0.5.
    EXPECT_GT(g_min_z, -5200);
    double part[3];
    part_position_now(part);
    EXPECT_NEAR(part[2], 0.1, 1e-4);
    // The up stroke starts where the card stood: its Z is the rest to R.
    auto strokes = thread_records();
    int up = 0;
    for (const record& r : strokes)
        up += inc(r, 2) > 0 ? inc(r, 2) : 0;
    // R is at 1000 counts, so a card that stood at -5100 has to climb 6100. An up stroke computed
    // from the programmed depth would give 6000 and end above or below R.
    EXPECT_EQ(up, 1000 - g_min_z);
    EXPECT_EQ(rigid_tap.state, TAP_IDLE);
    EXPECT_EQ(spindle_speed_factor, 1.0);
    // Slowing down towards the bottom: with P68 0 the speed heads for 0 there.
    EXPECT_LT(lowest_factor, 0.3);
    EXPECT_GE(lowest_factor, 0.0);
}

TEST_F(rigid_tap_test, G74NeedsM4AndRunsLikewise)
{
    int end = 0;
    EXPECT_EQ(run("G20 G90 G54 M3 S1000 F50\nG0 X1 Y1 Z1\nG74 X1 Y1 R0.1 Z-0.5\n", 0, &end), CS_CYCLE_ERROR);
    EXPECT_TRUE(shown("@RIGID_TAP_WRONG_DIRECTION_MESSAGE"));
    auto failed = events();
    EXPECT_TRUE(in_order(failed, {"7/16", "m 2"})) << joined(failed);
    EXPECT_EQ(std::count(failed.begin(), failed.end(), "sync"), 0);
    // Installed after the refused run, so that the lowest Z comes from the good one.
    keys_while_moving_set_handler(watch_z);
    ASSERT_EQ(run("G20 G90 G54 M4 S1000 F50\nG0 X1 Y1 Z1\nG74 X1 Y1 R0.1 Z-0.5\nG80\n", 0, &end), CS_FILE_END);
    auto ev = events();
    EXPECT_TRUE(in_order(ev, {"sync", "down", "m 36", "m 37", "m 1", "up", "m 36", "m 1", "m 37", "m 1"}))
        << joined(ev);
    EXPECT_LT(g_min_z, -5000);
    // Axis 4 is the spindle, which the fixture moved to the fifth slot with P35. Z and spindle
    // must have the same sign in both strokes here.
    for (const record& r : thread_records())
        EXPECT_EQ(inc(r, 2) < 0, inc(r, 4) < 0) << "M4 down, M3 up: the spindle counts change sign";
}

TEST_F(rigid_tap_test, AStallReversesWhereItStalled)
{
    keys_while_moving_set_handler([](int) {
        // The last condition holds until the first stall is noted, so the stall is set once and
        // g_min_z keeps that position; in this test it is not the lowest Z.
        if (rigid_tap.state == TAP_DOWN && mpx5_axis_count(2) < -2000 && g_min_z > 0) {
            g_min_z = mpx5_axis_count(2);  // where it stalls
            mpx5_spindle_stall(true);
        }
        if (rigid_tap.state == TAP_AT_BOTTOM && dp_motion_status() == MSTATE_TAP_OFF)
            mpx5_spindle_stall(false);  // standing released: the axis follows again
        return 0;
    });
    int end = 0;
    ASSERT_EQ(run("G20 G90 G54 M3 S1000 F20\nG0 X1 Y1 Z1\nG99 G84 X1 Y1 R0.1 Z-0.5 Q0.05\nG80\n", 0, &end),
              CS_FILE_END);
    int down = 0, up = 0;
    // The conditional picks the variable that is added to, so both strokes are summed in one pass.
    for (const record& r : thread_records())
        (inc(r, 2) < 0 ? down : up) += inc(r, 2);
    // With a stall at -2010, for example, the way up to R is 3010 counts.
    EXPECT_EQ(up, 1000 - g_min_z) << "the up stroke starts at the stall";
    double part[3];
    part_position_now(part);
    EXPECT_NEAR(part[2], 0.1, 1e-4);
}

TEST_F(rigid_tap_test, AStrokeThatRunsOutIsTooDeepAndStopsTheCard)
{
    // The down stroke ends at the travel limit of -0.3 before the reversal at -0.5 is reached,
    // which is what brings up the too deep error.
    travel_limit_table[0][2] = -0.3;  // above the reversal depth
    travel_limits_on[2] = true;
    int end = 0;
    EXPECT_EQ(run("G20 G90 G54 M3 S1000 F20\nG0 X1 Y1 Z1\nG84 X1 Y1 R0.1 Z-0.5 Q0.05\n", 0, &end), CS_CYCLE_ERROR);
    EXPECT_TRUE(shown("@RIGID_TAP_TOO_DEEP_MESSAGE"));
    auto ev = events();
    EXPECT_TRUE(in_order(ev, {"sync", "down", "7/16", "m 2"})) << joined(ev);
    EXPECT_EQ(rigid_tap.state, TAP_IDLE);
}

TEST_F(rigid_tap_test, AFeedHoldDuringTheDownStrokeStopsWithTheTapStopThenTheCard)
{
    cur.context_block->set_i32(CB_OUTPUTS, cur.context_block->i32(CB_OUTPUTS) | RUN_OPTION_BIT);
    keys_while_moving_set_handler([](int) {
        // Acts at -0.1 inch, early in the stroke, to leave plenty of room above -5000 for the
        // check that the hold ended it and not the bottom.
        if (rigid_tap.state == TAP_DOWN && mpx5_axis_count(2) < -1000)
            mpx5_set_panel_flags(0x08);
        return 0;
    });
    int end = 0;
    EXPECT_EQ(run("G20 G90 G54 M3 S1000 F20\nG0 X1 Y1 Z1\nG84 X1 Y1 R0.1 Z-0.5 Q0.05\n", 0, &end), CS_ABORT);
    // Released before the ASSERTs below, which could leave the test early with the hold still on.
    mpx5_set_panel_flags(0);
    uint64_t t36 = 0, t2 = 0;
    for (const auto& t : mpx5_traffic_log()) {
        if (t.kind != MPX5_TRAFFIC_MAILBOX)
            continue;
        // Zero means not seen yet. The first tap stop is kept, and then the first card stop after
        // it; stops sent earlier are ignored.
        if (t.code == CC_TAP_ON && !t36)
            t36 = t.time_us;
        if (t.code == CC_STOP && t36 && !t2)
            t2 = t.time_us;
    }
    ASSERT_NE(t36, 0u);
    ASSERT_NE(t2, 0u);
    EXPECT_GE(t2 - t36, 1000000u) << "the wait of P37 seconds";
    // The 0.2 s above the wait allows for the polling and the sending of the stop.
    EXPECT_LT(t2 - t36, 1200000u);
    EXPECT_GT(mpx5_axis_count(2), -5000) << "stopped well above the bottom";
    EXPECT_EQ(rigid_tap.state, TAP_IDLE);
}

TEST_F(rigid_tap_test, RigidTapErrorsBeforeAnythingIsSent)
{
    machine_info->p[67] = 0;  // the ratio of range 1 (PLC input 63, bit 6 of input byte 7)
    struct row {
        const char* name;
        const char* program;
        double p31, top_speed;
        bool range_1;
        const char* key;
    } rows[] = {
        {"no serial drive", "G20 G90 G54 M3 S1000 F20\nG84 X1 Y1 R0.1 Z-0.5\n", 0, 3000, false,
         "@LATHE_NO_SPIN_MESSAGE"},
        {"no spindle speed", "G20 G90 G54 M3 S0 F20\nG84 X1 Y1 R0.1 Z-0.5\n", 3, 3000, false,
         "@RIGID_TAP_NO_SPEED_MESSAGE"},
        {"no spindle acceleration", "G20 G90 G54 M3 S1000 F20\nG84 X1 Y1 R0.1 Z-0.5\n", 3, 0, false,
         "@RIGID_TAP_NO_SPEED_MESSAGE"},
        {"a range of ratio 0", "G20 G90 G54 M3 S1000 F20\nG84 X1 Y1 R0.1 Z-0.5\n", 3, 3000, true,
         "@RIGID_TAP_NO_SPEED_MESSAGE"},
    };
    // Has to follow the change of P67, so that the ratios in use are worked out with the 0 for
    // range 1.
    spindle_range_ratios_set();
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        machine_info->p[31] = r.p31;
        cfg_general.spindle_max_high = r.top_speed;
        mpx5_set_plc_input(63, r.range_1);
        // Lets the simulated clock run so that the new input level can get from the card to the
        // control before the program starts.
        run_ms(5);
        messages.entries.clear();
        int end = 0;
        EXPECT_EQ(run(r.program, 0, &end), CS_CYCLE_ERROR);
        EXPECT_TRUE(shown(r.key));
        for (const auto& e : events())
            EXPECT_NE(e, "sync");
        EXPECT_EQ(rigid_tap.state, TAP_IDLE);
    }
    mpx5_set_plc_input(63, false);
}

}  // namespace

namespace {

// The monitor's 240 goes only to a caller that asked for a status: a wait
// without one (the ring's retry, the lookahead) leaves it for the next.
TEST_F(rigid_tap_test, StoodAtTheBottomIsReportedOnlyThroughAStatus)
{
    rigid_tap.state = TAP_STOP_BOTTOM;  // the tap stop sent; the card stands
    // Repeated with time passing between, to show that the state stays pending however often the
    // service runs without a status.
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(background_service(1), 0);
        run_ms(5);
    }
    EXPECT_EQ(rigid_tap.state, TAP_STOP_BOTTOM);
    int st = 0;
    // Taking the report also moves the state on to TAP_AT_BOTTOM, so the event is handed over here
    // and no longer pending afterwards.
    background_service(1, &st);
    EXPECT_EQ(st, CS_TAP_AT_BOTTOM);
    EXPECT_EQ(rigid_tap.state, TAP_AT_BOTTOM);
    // The state was set by hand with no tapping cycle behind it, so it is cleared before TearDown
    // runs.
    varncan_reset();
}

}  // namespace
