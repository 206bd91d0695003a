// lead_test.cpp - lead-screw tables: the three file versions on inch and
// millimetre machines, their failures, the rewrite as version 2, the count
// conversions through a table and without one, and round_to_increment.
#include "control/motion/lead_fixture.h"

#include <cfloat>
#include <cmath>

#include "control/motion/varnline.h"
#include "control/run/cardstat.h"
#include "pc/kbd/kbd.h"
#include "shared/msg/tmsg.h"
#include "shared/str_util.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/keys/keyqueue.h"

namespace {

const std::vector<double> k_fwd = {0, 10, 25, 30, 50};
const std::vector<double> k_bwd = {0, -5, 10, 0, 20};
const std::vector<double> k_fwd_mm = {0, 25, 60, 75, 130};
const std::vector<double> k_bwd_mm = {0, -15, 30, 5, 45};

std::vector<double> tail(const std::vector<double>& v)
{
    return std::vector<double>(v.begin() + 1, v.end());
}
std::vector<double> head(const std::vector<double>& v)
{
    return std::vector<double>(v.begin(), v.end() - 1);
}

}  // namespace

// Each version and unit on both machines gives the corrections of the
// formulas; the spacing comes in machine units; versions 0 and 1 get points
// 0 and n from their neighbours, version 0 no correction at point 0.
TEST_F(lead_test, CorrectionsByVersionAndUnits)
{
    struct row {
        int version;
        int file_units;
    } rows[] = {{2, 20}, {2, 21}, {1, 20}, {1, 21}, {0, 0}};
    for (int machine_units : {20, 21}) {
        for (const row& r : rows) {
            machine(machine_units);
            varnlead_reset();
            const double cpu = axis_table[0].counts_per_unit;
            const int file_units = r.version == 0 ? machine_units : r.file_units;
            const bool mm_file = file_units == 21;
            const std::vector<double>& f = mm_file ? k_fwd_mm : k_fwd;
            const std::vector<double>& b = mm_file ? k_bwd_mm : k_bwd;
            const double spacing = mm_file ? 25.4 : 1.0;
            const long length = static_cast<long>(std::lround(4 * 40000.0));
            // Version 0 keeps counts; its values are the inch table's counts.
            std::vector<double> f0 = {0, 40, 100, 120, 200}, b0 = {0, -20, 40, 0, 80};
            std::string file;
            if (r.version == 2)
                file = table_v2(4, spacing, file_units, length, 'X', f, b);
            else if (r.version == 1)
                file = table_v1(4, spacing, file_units, length, tail(f), head(b));
            else
                file = table_v0(4, length, tail(f0), head(b0));
            write_table('X', file);
            axis_table[0].screw_comp = 1;
            SCOPED_TRACE(testing::Message() << "machine " << machine_units << " version " << r.version << " file "
                                            << file_units);
            ASSERT_EQ(screw_comp_load(0), 1);
            EXPECT_TRUE(boxes().empty());
            const screw_comp_table& t = screw_comp_tables[0];
            std::vector<int32_t> want_f(5), want_b(5);
            for (int i = 0; i < 5; ++i) {
                double vf = r.version == 0 ? f0[i] / cpu * (machine_units == 21 ? 1000 : 10000) : f[i];
                double vb = r.version == 0 ? b0[i] / cpu * (machine_units == 21 ? 1000 : 10000) : b[i];
                want_f[i] = formula_counts(vf, file_units, machine_units, cpu);
                want_b[i] = formula_counts(vb, file_units, machine_units, cpu);
            }
            if (r.version < 2) {
                want_f[0] = want_b[0] + want_f[1] - want_b[1];
                want_b[4] = want_f[4] + (want_b[3] - want_f[3]);
            }
            if (r.version == 0)
                want_f[0] = want_b[0] = 0;
            EXPECT_EQ(points(t.forward, 4), want_f);
            EXPECT_EQ(points(t.backward, 4), want_b);
            EXPECT_EQ(t.n, 4);
            EXPECT_EQ(t.length_counts, 160000);
            EXPECT_NEAR(t.spacing, machine_units == 21 ? 25.4 : 1.0, 1e-9);
            EXPECT_EQ(t.start, 0.0);
            EXPECT_EQ(manual_comp_units, file_units);
            EXPECT_NEAR(manual_comp_interval, t.spacing, 1e-12);
            EXPECT_NEAR(t.intervals_per_unit, 4 * cpu / 160000, 1e-12);
            EXPECT_NEAR(t.counts_per_interval, 40000, 1e-9);
            EXPECT_EQ(t.counts_rise, 1);
        }
    }
}

// The literal counts of the inch table on the inch machine, and the +1 of an
// inch table on a millimetre machine.
TEST_F(lead_test, CountsOfTheInchTable)
{
    write_table('X', table_v2(4, 1.0, 20, 160000, 'X', k_fwd, k_bwd));
    axis_table[0].screw_comp = 1;
    ASSERT_EQ(screw_comp_load(0), 1);
    EXPECT_EQ(points(screw_comp_tables[0].forward, 4), (std::vector<int32_t>{0, 40, 100, 120, 200}));
    EXPECT_EQ(points(screw_comp_tables[0].backward, 4), (std::vector<int32_t>{0, -20, 40, 0, 80}));
    machine(21);
    ASSERT_EQ(screw_comp_load(0), 1);
    EXPECT_EQ(screw_comp_tables[0].forward[0], 1);   // trunc(0) + 1
    EXPECT_EQ(screw_comp_tables[0].forward[1], 41);  // trunc(40.0...) + 1
    EXPECT_EQ(screw_comp_tables[0].forward[4], 201); // trunc(200.0...) + 1
}

// A version-1 file: points 0 and n extrapolated, rewritten as version 2 in
// exactly these bytes (the file's units and spacing kept), and read back to
// the same corrections, on an inch and on a millimetre machine.
TEST_F(lead_test, Version1RewrittenAsVersion2)
{
    const std::string want =
        "2 4 1.000000 20 160000 0.000000 ; Ver. 2 compensation tables for Y axis\r\n"
        " 15.0000\r\n 10.0000\r\n 25.0000\r\n 30.0000\r\n 50.0000\r\n"
        "; backward data\r\n"
        "  0.0000\r\n -5.0000\r\n 10.0000\r\n  0.0000\r\n 20.0000\r\n";
    for (int units : {20, 21}) {
        SCOPED_TRACE(units);
        machine(units);
        varnlead_reset();
        write_table('Y', table_v1(4, 1.0, 20, 160000, tail(k_fwd), head(k_bwd)));
        axis_table[1].screw_comp = 1;
        ASSERT_EQ(screw_comp_load(1), 1);
        const std::vector<int32_t> fwd = points(screw_comp_tables[1].forward, 4);
        const std::vector<int32_t> bwd = points(screw_comp_tables[1].backward, 4);
        EXPECT_EQ(screw_comp_work_forward[0], 15);
        EXPECT_EQ(screw_comp_work_backward[4], 20);
        if (units == 20) {
            EXPECT_EQ(fwd, (std::vector<int32_t>{60, 40, 100, 120, 200}));
            EXPECT_EQ(bwd, (std::vector<int32_t>{0, -20, 40, 0, 80}));
        }
        EXPECT_EQ(table_bytes('Y'), want);
        ASSERT_EQ(screw_comp_load(1), 1);
        EXPECT_EQ(points(screw_comp_tables[1].forward, 4), fwd);
        EXPECT_EQ(points(screw_comp_tables[1].backward, 4), bwd);
        EXPECT_EQ(table_bytes('Y'), want);  // a version-2 file is not rewritten
        EXPECT_TRUE(boxes().empty());
    }
}

// The first header form that parses decides the version: six fields with a
// first 2, four, two.
TEST_F(lead_test, FirstLineDecidesTheVersion)
{
    struct row {
        std::string file;
        int version;
    } rows[] = {
        {table_v2(4, 1.0, 20, 160000, 'X', k_fwd, k_bwd), 2},
        {table_v1(4, 1.0, 20, 160000, tail(k_fwd), head(k_bwd)), 1},
        {table_v0(4, 160000, {40, 100, 120, 200}, {0, -20, 40, 0}), 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.version);
        varnlead_reset();
        write_table('X', r.file);
        axis_table[0].screw_comp = 1;
        ASSERT_EQ(screw_comp_load(0), 1);
        const screw_comp_table& t = screw_comp_tables[0];
        // Version 2 reads point 0 from the file, the others take it from
        // the neighbours (version 0 refers it to 0).
        EXPECT_EQ(t.forward[1], 40);
        EXPECT_EQ(t.forward[0], r.version == 2 ? 0 : r.version == 1 ? 60 : 0);
        EXPECT_EQ(table_bytes('X') == r.file, r.version == 2);
        EXPECT_EQ(table_bytes('X').rfind("2 4 1.000000 20 160000 ", 0), 0u);
    }
}

// A missing file turns the compensation off silently; a bad file, one with
// fewer than two intervals or a length of 0 shows the format message.
TEST_F(lead_test, MissingAndBadFiles)
{
    axis_table[0].screw_comp = 1;
    EXPECT_EQ(screw_comp_load(0), 0);
    EXPECT_EQ(axis_table[0].screw_comp, 0);
    EXPECT_TRUE(boxes().empty());

    std::string bad_value = table_v2(4, 1.0, 20, 160000, 'X', k_fwd, k_bwd);
    bad_value.replace(bad_value.find(" 25.0000"), 8, "  twenty");
    const std::string cases[] = {
        bad_value,
        "garbage\r\n",
        table_v2(1, 1.0, 20, 40000, 'X', {0, 10}, {0, 10}),
        table_v2(4, 1.0, 20, 0, 'X', k_fwd, k_bwd),
        table_v2(4, 1.0, 7, 160000, 'X', k_fwd, k_bwd),                      // no such unit
        table_v2(4, 1.0, 20, 160000, 'X', {0, 10, 25}, {}),                    // short
        table_v1(1000000000, 1.0, 20, 160000, {1, 2}, {}),                     // far more points than lines
        table_v2(4, 1.0, 20, 160000, 'X', k_fwd, {0, 1, 2}),                   // short backward section
    };
    for (const std::string& file : cases) {
        SCOPED_TRACE(file.substr(0, 40));
        messages.entries.clear();
        write_table('X', file);
        axis_table[0].screw_comp = 1;
        EXPECT_EQ(screw_comp_load(0), 0);
        EXPECT_EQ(axis_table[0].screw_comp, 0);
        EXPECT_FALSE(screw_comp_tables[0].allocated());
        const auto shown = boxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].key, "@INV_LEADSCREW_FILE_FORMAT_FMT");
        EXPECT_EQ(shown[0].args, report_args{"VARNX.TAB"});
        EXPECT_EQ(shown[0].ms, 3000);
        EXPECT_EQ(table_bytes('X'), file);
    }
    // An axis that does not move has no table.
    write_table('X', table_v2(4, 1.0, 20, 160000, 'X', k_fwd, k_bwd));
    axis_table[0].label = 'M';
    axis_table[0].screw_comp = 1;
    EXPECT_EQ(screw_comp_load(0), 0);
    EXPECT_FALSE(screw_comp_tables[0].allocated());
}

// A table without a backward section is reversed in place when its length
// runs against the axis, and the backward table is a copy of the forward.
TEST_F(lead_test, TableWithoutBackwardSection)
{
    struct row {
        long length;
        int reversed_axis;
        bool turned;
    } rows[] = {{160000, 0, false}, {-160000, 0, true}, {160000, 1, true}, {-160000, 1, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.length << " " << r.reversed_axis);
        varnlead_reset();
        axis_table[0].direction_reversed = static_cast<uint8_t>(r.reversed_axis);
        write_table('X', table_v1(4, 1.0, 20, r.length, {10, 25, 30, 50}, {}));
        axis_table[0].screw_comp = 1;
        ASSERT_EQ(screw_comp_load(0), 1);
        const screw_comp_table& t = screw_comp_tables[0];
        std::vector<int32_t> body(t.forward.begin() + 1, t.forward.begin() + 5);
        EXPECT_EQ(body, r.turned ? (std::vector<int32_t>{200, 120, 100, 40}) : (std::vector<int32_t>{40, 100, 120, 200}));
        EXPECT_EQ(points(t.backward, 4), points(t.forward, 4));
        EXPECT_EQ(screw_comp_work_forward, screw_comp_work_backward);
        EXPECT_EQ(screw_comp_work_forward[1], r.turned ? 50 : 10);
    }
}

// Without a table (or with the flag off) the conversions are the products.
TEST_F(lead_test, PlainConversionsAreExact)
{
    const double xs[] = {0.0, 1.0, -2.5, 0.00001249, 0.0000125, -0.0000125, 3.14159, 123.456789};
    for (int flag : {0, 1}) {
        axis_table[0].screw_comp = static_cast<uint8_t>(flag);
        for (double x : xs) {
            EXPECT_EQ(pos_to_counts(x, 0, 1), round_to_int(x * 40000)) << x;
            EXPECT_EQ(pos_to_counts(x, 0, -1), round_to_int(x * 40000)) << x;
        }
        for (int32_t q : {0, 1, -1, 80100, -2147483647})
            EXPECT_EQ(counts_to_pos(q, 0, -1), q / 40000.0) << q;
    }
    // A stored 0: counts as 1 toward the card, positions 0 back.
    axis_table[0].counts_per_unit = 0;
    EXPECT_EQ(pos_to_counts(2.6, 0, 1), 3);
    EXPECT_EQ(counts_to_pos(5, 0, 1), 0.0);
    // Beyond the card's counts: saturated, and counts_fit says so.
    axis_table[0].counts_per_unit = 40000;
    EXPECT_EQ(pos_to_counts(999999.9999, 0, 1), 2147483647);
    EXPECT_FALSE(counts_fit(pos_to_counts_wide(999999.9999, 0, 1)));
    EXPECT_TRUE(counts_fit(pos_to_counts_wide(-50000, 0, 1)));
    EXPECT_FALSE(counts_fit(pos_to_counts_wide(-60000, 0, 1)));
}

// Through a table in both directions: inside, before point 0 (also within
// the first interval's width below it) and beyond point n.
TEST_F(lead_test, ConversionsThroughATable)
{
    write_table('X', table_v2(4, 1.0, 20, 160000, 'X', k_fwd, k_bwd));
    axis_table[0].screw_comp = 1;
    ASSERT_EQ(screw_comp_load(0), 1);
    struct row {
        double x;
        int dir;
        int32_t counts;
    } rows[] = {
        {2.0, 1, 80100},  {1.5, -1, 60010}, {2.5, 1, 100110}, {0.25, 1, 10010}, {4.0, 1, 160200},
        {-0.5, 1, -20000}, {-0.5, -1, -20000}, {-3, -1, -120000}, {5.0, 1, 200200}, {7.25, -1, 290080},
        {3.999, -1, 159960 + 80 - 0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(pos_to_counts(r.x, 0, r.dir), r.counts) << r.x << " " << r.dir;
        EXPECT_NEAR(counts_to_pos(r.counts, 0, r.dir), r.x, 1.0 / 40000) << r.x << " " << r.dir;
    }
    EXPECT_EQ(counts_to_pos(60010, 0, -1), 1.5);
}

// counts_to_pos(pos_to_counts(x)) is x within one count over the travel and
// past its ends, both directions; with and without travel limits, and on an
// axis whose counts run against its positions.
TEST_F(lead_test, RoundTripWithinOneCount)
{
    struct row {
        double cpu;
        double minus, plus;
        long length;
    } rows[] = {
        {40000, 0, 4, 160000}, {40000, 0, 0, 160000}, {-40000, 0, 4, -160000}, {-40000, 0, 0, -160000},
        {40000, -4, 0, 160000}, {12345.678, -2, 2, 49383},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.cpu << " " << r.minus << ".." << r.plus);
        varnlead_reset();
        axis_table[0].counts_per_unit = r.cpu;
        travel_limit_table[0][0] = r.minus;
        travel_limit_table[1][0] = r.plus;
        wcs_limits_update();
        write_table('X', table_v2(4, 1.0, 20, r.length, 'X', {0, 60, -25, 130, 50}, {-40, 10, 30, -60, 0}));
        axis_table[0].screw_comp = 1;
        ASSERT_EQ(screw_comp_load(0), 1);
        const double start = screw_comp_tables[0].start;
        int worst = 0;
        for (int dir : {1, -1})
            for (double x = start - 3; x <= start + 7; x += 0.00037) {
                int32_t q = pos_to_counts(x, 0, dir);
                double back = counts_to_pos(q, 0, dir);
                double err = std::fabs(back - x) * std::fabs(r.cpu);
                if (err > 1.0 && ++worst < 5)
                    ADD_FAILURE() << "x " << x << " dir " << dir << " counts " << q << " back " << back;
            }
        EXPECT_EQ(worst, 0);
    }
}

TEST_F(lead_test, RoundToIncrement)
{
    struct row {
        double minus, plus, spacing, start;
        int units;
    } rows[] = {
        {-20, 0, 1, -20, 20},       {-19.5, 0, 1, -19, 20},    {-20, 5, 1, -20, 20},
        {0, 10, 0.5, 0, 20},        {-2.99999, 0, 1, -3, 20},  {-2.9, 0, -1, -2, 20},
        {-508, 0, 25, -500, 21},    {-507.999, 0, 25, -500, 21}, {-3, 0, 0, -3, 20},
    };
    for (const row& r : rows) {
        machine(r.units);
        travel_limit_table[0][2] = r.minus;
        travel_limit_table[1][2] = r.plus;
        EXPECT_DOUBLE_EQ(round_to_increment(2, r.spacing), r.start) << r.minus << " " << r.plus << " " << r.spacing;
    }
}

// ==== paired axes ==============================================================

TEST_F(lead_test, PairsFromTheDigitsOfP75)
{
    struct want {
        int base, partner, display, follow, with_partner;
    };
    struct row {
        double p75;
        want slots[5];
    } rows[] = {
        {10, {{-1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}}},
        {2, {{1, 1, 0, 0, 0}, {-1, 0, 0, 0, 0}, {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}}},
        {400, {{-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}, {3, 3, 0, 0, 0}, {-1, 2, 0, 0, 0}, {-1, -1, 0, 0, 0}}},
        {40500, {{-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}, {4, 4, 0, 0, 0}, {-1, 4, 0, 0, 0}, {3, 3, 0, 0, 0}}},
        {87600, {{-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}, {-1, -1, 1, 0, 0}, {-1, -1, 1, 1, 0}, {-1, -1, 1, 0, 1}}},
        {0, {{-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}}},
        {10.9, {{-1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}}},
    };
    for (const row& r : rows) {
        machine_info->p[75] = r.p75;
        axis_partners_update();
        for (int i = 0; i < 5; ++i) {
            const axis_pair_row& a = axis_pairs[i];
            const want& w = r.slots[i];
            EXPECT_EQ((std::vector<int>{a.base_axis, a.partner_axis, a.display_flag, a.flag_follow, a.flag_partner}),
                      (std::vector<int>{w.base, w.partner, w.display, w.follow, w.with_partner}))
                << r.p75 << " slot " << i;
            EXPECT_EQ(a.last_pos, DBL_MAX);
            EXPECT_EQ(a.sent_shift[0], DBL_MAX);
        }
    }
    // The rows are rebuilt only when P75 changes.
    machine_info->p[75] = 10;
    axis_partners_update();
    axis_pairs[1].limit_shift[0] = 0.5;
    axis_pairs[1].last_pos = 2;
    axis_partners_update();
    EXPECT_EQ(axis_pairs[1].limit_shift[0], 0.5);
    machine_info->p[75] = 10.4;  // the same integer
    axis_partners_update();
    EXPECT_EQ(axis_pairs[1].last_pos, 2);
    machine_info->p[75] = 20;
    axis_partners_update();
    EXPECT_EQ(axis_pairs[1].limit_shift[0], 0.0);
    EXPECT_EQ(axis_pairs[1].base_axis, 1);
}

// The base axis's position is subtracted before the conversion to counts
// and added after the conversion back, table or not.
TEST_F(lead_test, PartnerPositionAroundTheConversions)
{
    machine_info->p[75] = 10;  // slot 1 on slot 0
    machine_position[0] = 1.5;
    EXPECT_EQ(partner_position(1), 1.5);
    EXPECT_EQ(partner_position(0), 0.0);
    EXPECT_EQ(pos_to_counts(2.0, 1, 1), 20000);
    EXPECT_EQ(counts_to_pos(20000, 1, 1), 2.0);
    EXPECT_EQ(pos_to_counts(2.0, 0, 1), 80000);
    write_table('Y', table_v2(4, 1.0, 20, 160000, 'Y', k_fwd, k_bwd));
    axis_table[1].screw_comp = 1;
    ASSERT_EQ(screw_comp_load(1), 1);
    EXPECT_EQ(pos_to_counts(3.5, 1, 1), 80100);  // 2.0 in the table
    EXPECT_EQ(counts_to_pos(80100, 1, 1), 3.5);
    machine_info->p[75] = 0;
    EXPECT_EQ(pos_to_counts(3.5, 1, 1), 140000 + 160);
    machine_position[0] = 0;
}

// The display flags follow the axis (digit 7) or its partner (digit 8);
// each change asks the read-out for a redraw.
TEST_F(lead_test, DisplayFlagsAskForRedraws)
{
    static std::vector<int> requests;
    requests.clear();
    services().dro_update = [](int r) {
        requests.push_back(r);
        return 0;
    };
    machine_info->p[75] = 17;  // slot 0 follows itself, slot 1 paired with slot 0
    axis_partners_update();
    paired_display_flags(0, 0);
    EXPECT_EQ(axis_pairs[0].display_flag, 0);
    paired_display_flags(0, 0);  // no change, no request
    paired_display_flags(1, 1);  // slot 1's partner 0 does not follow its partner
    EXPECT_EQ(requests, std::vector<int>{30});
    machine_info->p[75] = 18;
    axis_partners_update();
    paired_display_flags(1, 0);  // slot 0 does not follow itself
    paired_display_flags(0, 1);  // but its partner's state
    EXPECT_EQ(axis_pairs[0].display_flag, 0);
    paired_display_flags(1, 1);
    EXPECT_EQ(axis_pairs[0].display_flag, 1);
    EXPECT_EQ(requests, (std::vector<int>{30, 30, 30}));
}

// ==== boxes that wait for the operator ===========================================

namespace {

class lead_keys_test : public lead_test {
protected:
    void SetUp() override
    {
        lead_test::SetUp();
        kbd_reset();
        keyqueue_reset();
        keypad_reset();
    }
    void TearDown() override
    {
        keyqueue_reset();
        keypad_reset();
        lead_test::TearDown();
    }
    // Keys as the operator presses them, first one first.
    static void press(const std::vector<key_code>& keys)
    {
        for (auto k = keys.rbegin(); k != keys.rend(); ++k)
            key_push(*k);
    }
};

}  // namespace

// The confirm boxes stay up over any other key until a yes key, a no key or
// Esc, and come down with it.
TEST_F(lead_keys_test, ConfirmBoxesUntilAnAnswer)
{
    const std::string disabling = std::string(tmsg("@LEADSCREW_DISABLING_MSG")) + "\n" +
                                  tmsg("@F10_CONT_OTHER_CANCEL_MSG");
    const std::string homing = std::string(tmsg("@LEADSCREW_HOME_DISABLE_MSG")) + "\n" +
                               tmsg("@F10_CONT_OTHER_CANCEL_MSG");
    struct row {
        std::vector<key_code> keys;
        key_code answer;
        bool home;
    } rows[] = {
        {{'q', KEY_F1, 'y'}, 'y', false},
        {{'N'}, 'N', false},
        {{KEY_DOWN, KEY_ESC}, KEY_ESC, true},
        {{'Y'}, 'Y', true},
    };
    for (const row& r : rows) {
        messages.entries.clear();
        press(r.keys);
        EXPECT_EQ(r.home ? screw_comp_home_confirm() : screw_comp_disable_confirm(), r.answer);
        ASSERT_EQ(messages.entries.size(), 2u);
        EXPECT_EQ(messages.entries[0].kind, recording_reporter::BOX);
        EXPECT_EQ(messages.entries[0].key, r.home ? homing : disabling);
        EXPECT_EQ(messages.entries[0].ms, 0);
        EXPECT_EQ(messages.entries[1].kind, recording_reporter::BOX_REMOVE);
        EXPECT_EQ(key_queue_count(), 0);
    }
}

// A table file that cannot be made: the box waits for a key, the old file
// stays whole, the result is 0.
TEST_F(lead_keys_test, SaveThatFailsLeavesTheOldFile)
{
    const std::string old_file = table_v2(4, 1.0, 20, 160000, 'X', k_fwd, k_bwd);
    write_table('X', old_file);
    axis_table[0].screw_comp = 1;
    ASSERT_EQ(screw_comp_load(0), 1);
    screw_comp_work_forward[2] = 99;
    messages.entries.clear();
    dos_fault_write_once("VARNX.TAB");
    press({'x', 'z'});
    EXPECT_EQ(screw_comp_save(0), 0);
    EXPECT_EQ(table_bytes('X'), old_file);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].key, "@LASER_COULD_NOT_CREATE_FILE_FMT");
    EXPECT_EQ(boxes()[0].args, report_args{"VARNX.TAB"});
    EXPECT_EQ(boxes()[0].ms, 0);
    EXPECT_EQ(messages.entries.back().kind, recording_reporter::BOX_REMOVE);
    EXPECT_EQ(key_queue_count(), 1);  // one key taken
    // Saved, the values as written.
    EXPECT_EQ(screw_comp_save(0), 1);
    EXPECT_NE(table_bytes('X').find("\r\n 99.0000\r\n"), std::string::npos);
}

// Values far beyond the counts saturate instead of overflowing, and a P75
// beyond every digit pattern pairs nothing.
TEST_F(lead_test, ExtremeValuesSaturate)
{
    write_table('X', table_v1(4, 1.0, 20, 160000, {1e30, -1e30, 1e30, -1e30}, {-1e30, 1e30, -1e30, 1e30}));
    axis_table[0].screw_comp = 1;
    ASSERT_EQ(screw_comp_load(0), 1);
    EXPECT_EQ(screw_comp_tables[0].forward[1], 2147483647);
    EXPECT_EQ(screw_comp_tables[0].forward[0], -2147483647);  // -max + max - max
    for (double x : {-1.0, 0.5, 1.5, 2.5, 9.0})
        for (int dir : {1, -1}) {
            int32_t q = pos_to_counts(x, 0, dir);
            EXPECT_TRUE(std::isfinite(counts_to_pos(q, 0, dir))) << x;
        }
    machine_info->p[75] = 1e12;
    EXPECT_EQ(partner_position(1), 0.0);
    EXPECT_EQ(axis_pairs[1].base_axis, -1);
}
