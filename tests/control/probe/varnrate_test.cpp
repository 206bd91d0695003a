// varnrate_test.cpp - feedrate detection: the limits and defaults by Z's
// counts and the units, the pass's counting over made-up deviations, and
// the test on the co-simulated card where RATE.OUT cannot be created or the
// touches aim at the plus travel limit; the digitizing result messages.
#include <cmath>
#include <vector>

#include "control/probe/probe_fixture.h"
#include "control/probe/varndigt.h"
#include "control/probe/varnrate.h"
#include "control/run/cardstat.h"
#include "mpx5/card.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetw.h"
#include "shared/msg/tmsg.h"
#include "shared/ui/boxes/msgbox.h"

namespace {

// Checks the feedrate search in layers: the limits and defaults come from global tables that a
// test changes and puts back, a single pass runs over callbacks with no card behind it, and the
// full detection runs against the simulated card. The card tests first place a workpiece and the
// probe, then judge the run by the outcome's status, the touches of its first pass and the
// messages recorded. The digitizing messages at the end need no fixture, being a plain mapping
// from inputs to an outcome.
class FeedrateTest : public probe_test {
protected:
    // Keeps the order of the events, so comparing the result with a one-element vector also proves
    // that no second AREA message appeared.
    static std::vector<std::string> area(const box_recorder& rec)
    {
        std::vector<std::string> v;
        for (const box_event& e : rec.events)
            if (e.kind == box_event::AREA)
                v.push_back(e.text);
        return v;
    }
};

TEST_F(FeedrateTest, LimitsAndDefaultsByZsCountsAndTheUnits)
{
    // The limits follow 5 and 500 counts of Z, whatever the sign: -40000 gives 5/40000 = 0.000125
    // and 500/40000 = 0.0125. The low limit is capped at 0.0005, so 400 counts do not raise it to
    // 0.0125. Zero counts must not divide by zero; they give the limits of one count per unit.
    struct row {
        double counts;
        int units;
        double lo, hi, slow, fast, start;
    } rows[] = {
        {10000, 20, 0.0005, 0.05, 0.002975, 0.00545, 5},
        {-40000, 20, 0.000125, 0.0125, 0.000125 + 0.05 * (0.0125 - 0.000125), 0.000125 + 0.1 * (0.0125 - 0.000125), 5},
        {0, 20, 0.0005, 500, 0.0005 + 0.05 * 499.9995, 0.0005 + 0.1 * 499.9995, 5},
        {400, 21, 0.0005, 1.25, 0.0005 + 0.05 * 1.2495, 0.0005 + 0.1 * 1.2495, 127},
    };
    const double counts = axis_table[2].counts_per_unit;
    const int16_t units = cfg_general.machine_units;
    for (const row& r : rows) {
        SCOPED_TRACE(r.counts);
        axis_table[2].counts_per_unit = r.counts;
        cfg_general.machine_units = static_cast<int16_t>(r.units);
        const feedrate_detect_limits l = feedrate_limits();
        EXPECT_DOUBLE_EQ(l.lo, r.lo);
        EXPECT_DOUBLE_EQ(l.hi, r.hi);
        // The tolerances lie 5% and 10% of the way from the low to the high limit: 0.0005 + 0.05 *
        // 0.0495 = 0.002975 in the first row.
        const feedrate_detect_settings s = feedrate_defaults();
        EXPECT_NEAR(s.slow_tolerance, r.slow, 1e-12);
        EXPECT_NEAR(s.fast_tolerance, r.fast, 1e-12);
        EXPECT_EQ(s.start_rate, r.start);
        // Metric rates are the inch ones times 25.4, as is the start rate: 5 becomes 127.
        EXPECT_EQ(l.rate_lo, r.units == 21 ? 2.54 : 0.1);
        EXPECT_EQ(l.rate_hi, r.units == 21 ? 1270 : 50);
    }
    cfg_general.machine_units = 20;
    // The padding is part of the result: row 0 fills ten characters and row 2 eight, both with
    // five decimals, while row 6 in metric has four.
    EXPECT_EQ(feedrate_row_text(0, 0.002975), "   0.00298");
    EXPECT_EQ(feedrate_row_text(2, 5), " 5.00000");
    cfg_general.machine_units = 21;
    EXPECT_EQ(feedrate_row_text(6, 0.0756), "    0.0756");
    // The checks above are EXPECTs, so a failed one still reaches this restore and the changed
    // globals do not leak into later tests.
    axis_table[2].counts_per_unit = counts;
    cfg_general.machine_units = units;
}

// A pass is found after 20 touches in a row within the tolerance. The first two are not judged, so
// the shortest pass takes 2 + 20 = 22 touches.
TEST_F(FeedrateTest, APassCountsTouchesAsItsEdgeCasesDo)
{
    struct row {
        const char* what;
        std::vector<double> deviations;  // by touch; the last repeats
        int limit;
        bool found;
        // Counted takes in the two unjudged touches and each stray, but not the first good touch
        // after a stray. In the row with two strays that is 2 + 2 = 4; touch 5 only ends the
        // straying, and touches 6 to 25 are the streak.
        int touches, counted, lowered;
        double rate;  // of the streak's first touch, or the last rate set
    } rows[] = {
        {"every touch within", {0.001}, 120, true, 22, 2, 0, 5},
        {"never within, slow pass", {0.01}, 120, false, 120, 120, 118, 5 * std::pow(0.9, 117)},
        {"never within, fast pass", {0.01}, 80, false, 80, 80, 78, 5 * std::pow(0.9, 77)},
        // The first two are never judged, however far they stray (the
        // third, within, follows a stray: the streak starts with the fourth).
        {"two wild first touches", {0.5, 0.5, 0.001}, 120, true, 23, 2, 0, 5},
        // Two strays: each lowers the rate; the streak starts after them.
        {"strays then within", {0.001, 0.001, 0.01, 0.01, 0.001}, 120, true, 25, 4, 2, 5 * 0.81},
        {"not comparable", {NAN}, 80, false, 80, 80, 78, 5 * std::pow(0.9, 77)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<double> rates;
        double last_set = 0;
        const feedrate_pass_result p = feedrate_pass(
            0.002975, 5, r.limit,
            [&](int n, double m, double* d) {
                // Touches are numbered from 1, hence the n - 1 when picking the deviation.
                rates.push_back(m);
                *d = r.deviations[std::min<size_t>(static_cast<size_t>(n - 1), r.deviations.size() - 1)];
                return 0;
            },
            [&](double m) { last_set = m; });
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.found, r.found);
        EXPECT_EQ(p.touches, r.touches);
        EXPECT_EQ(p.counted, r.counted);
        EXPECT_EQ(p.lowered, r.lowered);
        // A pass that fails has no streak, so the last rate set is compared instead. The lowering
        // after the final touch is not set any more: 118 lowerings in 120 touches leave the last
        // touch at 5 * 0.9^117.
        EXPECT_NEAR(r.found ? p.rate : last_set, r.rate, 1e-9);
        ASSERT_GE(rates.size(), 3u);
        // The first judgement falls on touch 3, so a lowered rate can show from touch 4 at the
        // earliest.
        EXPECT_EQ(rates[0], 5);
        EXPECT_EQ(rates[1], 5);
        EXPECT_EQ(rates[2], 5);
    }
    // A failing touch ends the pass with its status.
    const feedrate_pass_result p = feedrate_pass(
        0.002975, 5, 120, [](int n, double, double* d) { *d = 0; return n == 4 ? 231 : 0; }, [](double) {});
    EXPECT_EQ(p.status, 231);
    // The failing fourth touch is not included in the number.
    EXPECT_EQ(p.touches, 3);
}

TEST_F(FeedrateTest, ARateFileThatCannotBeCreatedMovesNothing)
{
    // A current directory that has been removed leaves no place to create a file by its relative
    // name.
    ASSERT_EQ(dos_mkdir("C:\\GONE"), 0);
    ASSERT_EQ(dos_chdir("C:\\GONE"), 0);
    ASSERT_EQ(dos_rmdir("C:\\GONE"), 0);
    piece("block 2 2 -2 8 8 -1\n");
    go(5, 5, -0.5);
    // Drops the traffic of the positioning above, so that moves() sees only what the detection
    // sends.
    mpx5_traffic_clear();
    const double p15 = param_value(15);
    box_recorder rec;
    feedrate_detect_settings s = feedrate_defaults();
    feedrate_detect_outcome out;
    feedrate_detect(&s, nullptr, &out);
    EXPECT_EQ(out.status, 201);
    EXPECT_EQ(moves(), 0);
    EXPECT_EQ(param_value(15), p15);
    EXPECT_EQ(area(rec), std::vector<std::string>{tmsg("@ERR_OPEN_FILE")});
    // Later tests must not start in the removed directory.
    dos_chdir("C:\\VARN");
}

TEST_F(FeedrateTest, AZeroMinusLimitAimsAtThePlusLimit)
{
    piece("block 2 2 -2 8 8 -1\n");
    go(5, 5, -0.5);
    travel_limits_on[2] = 1;
    const double minus = travel_limit_table[0][2], plus = travel_limit_table[1][2];
    // With the minus limit at zero the touch goes up from -0.5 toward 0.25, away from the block
    // whose top is at -1.
    travel_limit_table[0][2] = 0;
    travel_limit_table[1][2] = 0.25;
    feedrate_detect_settings s = feedrate_defaults();
    feedrate_detect_outcome out;
    feedrate_detect(&s, nullptr, &out);
    EXPECT_EQ(out.status, PROBE_STATUS_NO_CONTACT);  // nothing above the probe
    EXPECT_NEAR(z(), 0.25, 1e-4);
    EXPECT_EQ(out.touches[0], 0);
    travel_limit_table[0][2] = minus;
    travel_limit_table[1][2] = plus;
}

TEST_F(FeedrateTest, AContactDuringARetractIs230)
{
    // The card reports a contact from the fourth move on: the first touch,
    // its back-off and the reference touch go as usual, the first lift (a
    // plain feed move up) meets it.
    piece("block 2 2 -2 8 8 -1\n");
    go(5, 5, -0.5);
    const size_t before = records(10, 14).size();
    // Static because the hook is a plain function pointer: its lambda cannot capture a local.
    static size_t s_from = 0;
    s_from = before + 4;
    const int hook = pc_clock_add_hook(
        [](void*) {
            if (records(10, 14).size() >= s_from)
                mpx5_probe_contact(true);
        },
        nullptr);
    feedrate_detect_settings s = feedrate_defaults();
    feedrate_detect_outcome out;
    feedrate_detect(&s, nullptr, &out);
    // The hook goes first; otherwise it could set the contact again after the release.
    pc_clock_remove_hook(hook);
    mpx5_probe_contact(false);
    EXPECT_EQ(out.status, PROBE_STATUS_UNEXPECTED_CONTACT);
    EXPECT_EQ(out.touches[0], 0);  // before the first pass
}

TEST(DigitizeMessage, ByStatusKindAndFile)
{
    // In this table a file is removed only for kind 0 with no points and no multi-patch, and even
    // then not for status 201, where it could not be opened.
    struct row {
        int kind, points, status;
        bool multi;
        const char* key;
        bool stop, remove;
    } rows[] = {
        {0, 10, 1, false, "@DIGITIZE_COMPLETE_MESSAGE", true, false},
        {1, 10, 1, true, "@DIGITIZE_PATCH_COMPLETE_MESSAGE", true, false},
        {3, 0, 1, false, nullptr, false, false},
        {0, 0, 201, false, "@DIGITIZE_CANCELLED_MESSAGE", true, false},
        {0, 5, 201, false, "@ERR_OPEN_FILE", true, false},
        {3, 0, 201, false, "@ERR_OPEN_FILE", true, false},
        {0, 0, 203, false, "@DIGITIZE_DISK_FULL_MESSAGE", true, true},
        {0, 0, 203, true, "@DIGITIZE_DISK_FULL_MESSAGE", true, false},  // a further patch keeps its file
        {1, 0, 205, false, "@MULTIPLE_PATCH_FILE_ERR", true, false},
        {0, 0, 230, false, "@PROBE_CONTACT_NOT_EXPECTED_MSG", true, true},
        {3, 0, 230, false, "@PROBE_CONTACT_NOT_EXPECTED_MSG", false, false},
        {0, 0, 234, false, "@DIGITIZE_WALL_TOO_HIGH", true, true},
        {1, 3, 234, false, "@RADIAL_WALL_TOO_HIGH", true, false},
        {3, 0, 234, false, "@RADIAL_WALL_TOO_HIGH", false, false},
        {0, 0, 3, false, "@DIGITIZE_CANCELLED_MESSAGE", true, true},
        {3, 0, 231, false, nullptr, false, false},
    };
    for (const row& r : rows) {
        // No single field identifies a row, so all four inputs go into the trace.
        SCOPED_TRACE(testing::Message() << r.kind << " " << r.points << " " << r.status << " " << r.multi);
        const digitize_outcome o = digitize_outcome_of(r.kind, r.points, r.status, r.multi);
        if (r.key)
            EXPECT_STREQ(o.key, r.key);
        else
            EXPECT_EQ(o.key, nullptr);
        EXPECT_EQ(o.stop, r.stop);
        EXPECT_EQ(o.remove, r.remove);
    }
}

}  // namespace
