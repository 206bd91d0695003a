// The probing menu's settings and arguments: each type's record, the
// mapping of its orientation and side to the cycle's arguments, the entry
// limits by units, the manual rotation's two points and the result box's
// lines; the work-system step and the work-system box: the wrap within
// 1 .. 18, the job marked changed, the rotation recomputed, and the box's
// second line only for a rotated system.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "control/probe/varnprob.h"
#include "shared/config/varnsetf.h"

#include "control/interp/varnctx.h"
#include "control/probe/varnpsel.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetw.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/text/text.h"
#include "support/run_program.h"
#include "support/toolkit_fixture.h"

namespace {

// Shared ground for the tests of the probing menu and the work-system box. They work on
// process-wide state (the context block, rotation_table, job_file, cfg_general), so whatever one
// test writes must be undone before the next one runs.
class WcsSelectTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        // One test leaves 0.5 in rotation_table[1] and another expects system 2 to start without a
        // rotation, so the work-system data is reset on both sides of each test.
        varnsetw_reset();
        ASSERT_EQ(ctx_init(), 0);
        interp_context = 0;  // the machine's context, as at the main menu
        // Comes after interp_context is chosen, since the tests reach the context only through
        // cur.context_block, which the next line requires to be set.
        ctx_repoint();
        ASSERT_NE(cur.context_block, nullptr);
        ASSERT_EQ(tmsg_load_main_buffer(project_catalogue(), "LANGUAGE.MSG", 0), 0);
    }
    void TearDown() override
    {
        ctx_free();
        varnsetw_reset();
        tmsg_reset();
        ToolkitTest::TearDown();
    }
    // Pixels that differ from the corner's colour in the band of rows.
    static int inked(int x1, int y1, int x2, int y2)
    {
        // The background colour is sampled 40 pixels right of the band, on its first row: for x2 =
        // 169 that is x = 209. The point must lie outside whatever is drawn, or the count is
        // inverted.
        const int bg = gr_get_pixel(x2 + 40, y1);
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                n += gr_get_pixel(x, y) != bg;
        return n;
    }
};

TEST_F(WcsSelectTest, StepWrapsMarksTheJobAndRecomputesTheRotation)
{
    // The rows 5, -3 to 4 and 17, 2 to 18 pin down that only the sign of the direction counts: a
    // call moves one system, whatever the magnitude. The first two rows are the wrap at either
    // end.
    struct row {
        int32_t from;
        int direction;
        int32_t to;
    } rows[] = {{1, -1, 18}, {18, 1, 1}, {5, 1, 6}, {5, -3, 4}, {17, 2, 18}};
    for (const row& r : rows) {
        cur.context_block->set_i32(CB_WCS, r.from);
        // Cleared for each row, so that the flag seen afterwards comes from this step and not from
        // an earlier one.
        job_dirty = false;
        wcs_step(r.direction);
        EXPECT_EQ(cur.context_block->wcs(), r.to) << r.from << " " << r.direction;
        EXPECT_TRUE(job_dirty);
    }
    // The table counts from 0 and the systems from 1, so entry 1 belongs to system 2. Stepping 1
    // to 2 must switch the rotation on, and 2 to 3 must switch it off again because entry 2 is
    // still zero.
    rotation_table[1] = 0.5;
    cur.context_block->set_i32(CB_WCS, 1);
    wcs_step(1);
    EXPECT_EQ(cur.context_block->i32(CB_ROT_ACTIVE), 1);
    wcs_step(1);
    EXPECT_EQ(cur.context_block->i32(CB_ROT_ACTIVE), 0);
}

TEST_F(WcsSelectTest, BoxShowsTheRotationLineOnlyForARotatedSystem)
{
    view_rect screen{0, 0, 639, 479};
    gr_set_viewport(&screen);
    text_scheme_select(3);
    const int line = text_height();
    text_scheme_select(0);
    const int h = text_height();
    // Scheme 3 is selected again before the box is drawn, so that the checks at the end can tell
    // whether the box put the caller's scheme back after using another.
    text_scheme_select(3);
    // The second line starts 1.2 text heights below the first, rounded to the nearest pixel in
    // integers: a height of 16 gives (192 + 5) / 10 = 19, so y2 = 119.
    const int y2 = 100 + (h * 12 + 5) / 10;
    cur.context_block->set_i32(CB_WCS, 2);
    wcs_info_box(50, 100);
    EXPECT_GT(inked(50, 100, 169, 100 + h - 1), 0);
    // This must be checked before the rotation is set: the second call draws over the same place
    // without clearing it.
    EXPECT_EQ(inked(50, y2, 169, y2 + h - 1), 0);
    rotation_table[1] = 0.5;
    wcs_info_box(50, 100);
    EXPECT_GT(inked(50, y2, 169, y2 + h - 1), 0);
    // The caller's scheme and viewport stay.
    EXPECT_EQ(text_scheme_current(), 3);
    EXPECT_EQ(text_height(), line);
    view_rect v;
    gr_get_viewport(&v);
    EXPECT_EQ(v.x2, 639);
}

TEST_F(WcsSelectTest, SettingsBecomeTheCyclesArguments)
{
    using K = probe_cycle_kind;
    // For boss, web, angle and surface below orientation 4, a is the axis from the orientation's
    // low bit and b turns to -1 from 2 on: 3 gives 1, -1. Surface 4 is axis 2 toward -1. A slot's
    // a is the orientation plus one, a mask of axes: 2 gives 3, both X and Y. For an outside
    // corner a is the side.
    struct row {
        int type, side, orientation;
        K kind;
        int a, b, c;
    } rows[] = {
        {0, 0, 0, K::bore, 0, 0, 0},
        {1, 0, 0, K::boss, 0, 1, 0},
        {1, 0, 2, K::boss, 0, -1, 0},
        {1, 0, 3, K::boss, 1, -1, 0},
        {2, 0, 0, K::slot, 1, 0, 0},
        {2, 0, 2, K::slot, 3, 0, 0},
        {3, 0, 1, K::web, 1, 1, 0},
        {4, 0, 0, K::inside_corner, 1, 1, 0},
        {4, 0, 1, K::inside_corner, -1, 1, 0},
        {4, 0, 3, K::inside_corner, 1, -1, 0},
        {5, 0, 0, K::outside_corner, 0, 1, -1},
        {5, 0, 2, K::outside_corner, 0, -1, 1},
        {5, 1, 1, K::outside_corner, 1, 1, 1},
        {5, 1, 2, K::outside_corner, 1, -1, 1},
        {5, 1, 3, K::outside_corner, 1, -1, -1},
        {6, 0, 1, K::surface, 1, 1, 0},
        {6, 0, 3, K::surface, 1, -1, 0},
        {6, 0, 4, K::surface, 2, -1, 0},
        {7, 0, 2, K::angle, 0, -1, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << " side " << r.side << " orientation "
                                        << r.orientation);
        // Rows of the same type share one record, so side and orientation are both written each
        // time; otherwise a value from the row before would carry over.
        probe_setting_set(r.type, PROBE_SET_SIDE, r.side);
        probe_setting_set(r.type, PROBE_SET_ORIENTATION, r.orientation);
        // Both numbers are exact in binary, so they can be compared for equality after passing
        // through the record, whatever its floating-point width.
        job_file.probe[r.type].size = 2.5;
        job_file.probe[r.type].clearance = 0.25;
        const probe_cycle_call c = probe_cycle_call_of(r.type);
        EXPECT_EQ(c.kind, r.kind);
        EXPECT_EQ(c.a, r.a);
        EXPECT_EQ(c.b, r.b);
        EXPECT_EQ(c.c, r.c);
        EXPECT_EQ(c.value, 2.5);
        EXPECT_EQ(c.clearance, 0.25);
    }
    // Type 7's mode is the manual flag; type 8 runs nothing and keeps no record.
    probe_setting_set(7, PROBE_SET_MODE, 1);
    EXPECT_EQ(probe_cycle_call_of(7).c, 1);
    probe_setting_set(8, PROBE_SET_ORIENTATION, 3);
    EXPECT_EQ(probe_setting(8, PROBE_SET_ORIENTATION), 0);
    EXPECT_EQ(probe_cycle_call_of(8).kind, K::none);
    // The record's words are the first six bytes, little-endian.
    probe_setting_set(3, PROBE_SET_MODE, -1);
    // The mode is the third 16-bit word, bytes 4 and 5. Storing -1 fills both with 0xff, and
    // reading it back must extend the sign, or it would come out as 65535.
    EXPECT_EQ(job_file.probe[3].head[4], 0xff);
    EXPECT_EQ(job_file.probe[3].head[5], 0xff);
    EXPECT_EQ(probe_setting(3, PROBE_SET_MODE), -1);
}

TEST_F(WcsSelectTest, PicturesFollowOrientationAndSide)
{
    // Both outside-corner rows fit twice the orientation plus the side plus one: orientation 1,
    // side 0 gives picture 3, and orientation 3, side 1 gives picture 8.
    struct row {
        int type, side, orientation;
        const char* name;
    } rows[] = {
        {0, 0, 0, "BMPS\\M_BORE.BMP"},      {1, 0, 1, "BMPS\\M_BOSSF.BMP"},  {2, 0, 2, "BMPS\\M_PRBSQR.BMP"},
        {3, 0, 3, "BMPS\\M_WEBB.BMP"},      {4, 0, 2, "BMPS\\M_INCOR3.BMP"}, {5, 0, 1, "BMPS\\MOUTCOR3.BMP"},
        {5, 1, 3, "BMPS\\MOUTCOR8.BMP"},    {6, 0, 4, "BMPS\\M_AXIS5.BMP"},  {7, 0, 0, "BMPS\\M_CSR_l.BMP"},
        {8, 0, 0, "BMPS\\M_CSR_f.BMP"},
    };
    for (const row& r : rows) {
        probe_setting_set(r.type, PROBE_SET_SIDE, r.side);
        probe_setting_set(r.type, PROBE_SET_ORIENTATION, r.orientation);
        EXPECT_STREQ(probe_cycle_picture(r.type), r.name) << r.type;
    }
}

TEST_F(WcsSelectTest, EntryLimitsByUnits)
{
    // The metric limits are fixed figures, not conversions: 9999.9999 times 25.4 is
    // 253999.9974..., which would fail the exact comparison. Type 7 alone takes a negative value
    // and a zero clearance here.
    struct row {
        int type, units;
        double value_lo, value_hi, clearance_lo;
    } rows[] = {
        {1, 0, 0.0001, 9999.9999, 0.0001},
        {1, 1, 0.003, 253999.997, 0.003},
        {7, 0, -9999.9999, 9999.9999, 0.0},
        {7, 1, -253999.997, 253999.997, 0.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.type << " " << r.units);
        EXPECT_EQ(probe_value_limits(r.type, r.units).lo, r.value_lo);
        EXPECT_EQ(probe_value_limits(r.type, r.units).hi, r.value_hi);
        EXPECT_EQ(probe_clearance_limits(r.type, r.units).lo, r.clearance_lo);
        EXPECT_EQ(probe_clearance_limits(r.type, r.units).hi, r.value_hi);
    }
}

TEST_F(WcsSelectTest, ManualRotationOfTwoPoints)
{
    const double first[2] = {0, 0};
    // An X difference under 0.1 in magnitude is refused, with the text depending on whether Y is
    // close too; exactly 0.1 passes. Accepted angles come back within 45 degrees of zero by taking
    // off quarter turns: 63.43 - 90 = -26.57, and 153.43 - 180 = -26.57.
    struct row {
        double x, y;
        const char* refusal;
        double degrees;
    } rows[] = {
        {0.05, 0.2, "SECOND point must have different X value.", 0},
        {0.05, 0.05, "SECOND point too close to FIRST point.", 0},
        {-0.0999, 3, "SECOND point must have different X value.", 0},
        {2, 1, nullptr, 26.5650512},
        {1, 2, nullptr, -26.5650512},    // 63.4 folded by a quarter turn
        {-2, 1, nullptr, -26.5650512},   // 153.4 folded
        {0.1, 0, nullptr, 0},
        {-1, -std::tan(100 * std::numbers::pi / 180), nullptr, 10},  // 100 degrees stored as 10
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << " " << r.y);
        const double second[2] = {r.x, r.y};
        // A value no row can produce, so that the check after a refusal proves the caller's angle
        // was left untouched.
        double angle = 99;
        const char* refusal = manual_csr_angle(first, second, &angle);
        if (r.refusal) {
            ASSERT_NE(refusal, nullptr);
            EXPECT_STREQ(refusal, r.refusal);
            EXPECT_EQ(angle, 99);
        } else {
            EXPECT_EQ(refusal, nullptr);
            EXPECT_NEAR(angle * 180 / std::numbers::pi, r.degrees, 1e-6);
        }
    }
}

TEST_F(WcsSelectTest, ResultLinesByType)
{
    for (int a = 0; a < 3; ++a)
        axis_table[static_cast<size_t>(a)].label = "XYZ"[a];
    const char x = 'X', y = 'Y', zl = 'Z';
    auto text = [](const char* key) { return std::string(tmsg(key)); };
    // The arguments are the mask, the two sizes, then X, Y and Z. The rows below change only the
    // mask, so these figures serve them all.
    probe_result_store(3, 1.25, 0.5, 3.0, 5.5, -1.5);
    // The mask picks the length lines of slots and webs, while their X and Y positions appear
    // whatever it holds. The single-axis type prints one position, that of the lowest axis set:
    // mask 6 holds Y and Z and gives Y.
    struct row {
        int type, units, mask;
        std::vector<std::string> lines;
    } rows[] = {
        {0, 0, 3, {text("@BORE_TITLE"), std::string(1, x) + ": 3.0000", std::string(1, y) + ": 5.5000",
                   "Diameter: 1.2500"}},
        {1, 1, 3, {text("@BOSS_TITLE"), std::string(1, x) + ": 3.000", std::string(1, y) + ": 5.500",
                   "Diameter: 1.250"}},
        {2, 0, 1, {text("@SLOT_TITLE"), std::string(1, x) + ": 3.0000", std::string(1, y) + ": 5.5000",
                   std::string(1, x) + " length: 1.2500"}},
        {3, 0, 3, {text("@WEB_TITLE"), std::string(1, x) + ": 3.0000", std::string(1, y) + ": 5.5000",
                   std::string(1, x) + " length: 1.2500", std::string(1, y) + " length: 0.5000"}},
        {3, 0, 2, {text("@WEB_TITLE"), std::string(1, x) + ": 3.0000", std::string(1, y) + ": 5.5000",
                   std::string(1, y) + " length: 0.5000"}},
        {4, 0, 3, {text("@IN_CNR_TITLE"), std::string(1, x) + ": 3.0000", std::string(1, y) + ": 5.5000"}},
        {6, 0, 6, {text("@PROBE_AXIS_TITLE"), std::string(1, y) + ": 5.5000"}},
        {6, 0, 4, {text("@PROBE_AXIS_TITLE"), std::string(1, zl) + ": -1.5000"}},
        {7, 0, 3, {}},
        {8, 0, 3, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.type);
        // 20 prints four decimals and 21 three, as in 1.2500 against 1.250.
        cfg_general.machine_units = static_cast<int16_t>(20 + r.units);
        probe_result.mask = r.mask;
        EXPECT_EQ(probe_result_lines(r.type), r.lines);
    }
    // Put back because the setting is global and the last row's choice would otherwise outlive
    // this test.
    cfg_general.machine_units = 20;
}

TEST_F(WcsSelectTest, RotatedSlotAndWebSizesAreCorrectedAroundTheTip)
{
    // No probe tool: the tip is 0, so the size shrinks with the cosine.
    cfg_general.machine_units = 20;
    axis_table[0].label = 'X';
    // 60 degrees, whose cosine is 0.5: the stored X size of 2.0 must be shown as 1.0000. The
    // length is the fourth line, after the title and the two positions.
    rotation_table[0] = std::numbers::pi / 3;
    cur.context_block->set_i32(CB_WCS, 1);
    probe_result_store(1, 2.0, 0, 0, 0, 0);
    const std::vector<std::string> lines = probe_result_lines(2);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "X length: 1.0000");
}

TEST_F(WcsSelectTest, BoxShowsTheRotationInDegrees)
{
    view_rect screen{0, 0, 639, 479};
    gr_set_viewport(&screen);
    text_scheme_select(0);
    const int h = text_height();
    const int y2 = 100 + (h * 12 + 5) / 10;
    cur.context_block->set_i32(CB_WCS, 1);
    rotation_table[0] = std::numbers::pi / 18;
    // Copies just the rows of the second line, so the first line, which the reference drawing
    // lacks, cannot make the comparison fail.
    auto band = [&] {
        std::vector<int> v;
        for (int y = y2; y < y2 + h; ++y)
            for (int x = 50; x < 170; ++x)
                v.push_back(gr_get_pixel(x, y));
        return v;
    };
    gr_clear_viewport();
    wcs_info_box(50, 100);
    const std::vector<int> drawn = band();
    // Without this clear the box's own pixels would still be there, and the comparison would pass
    // even if the reference text differed by missing strokes.
    gr_clear_viewport();
    text_set_justify(-1, -1);
    // The padding and the three decimals are part of what is checked, since the pixels must match
    // exactly. pi / 18 is 10 degrees.
    text_draw("CSR:     10.000\u00b0", 50, y2);
    EXPECT_EQ(drawn, band());
}

}  // namespace
