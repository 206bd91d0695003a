// The status window's fields by what they show, and the two averages.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "control/machine/varnspin.h"
#include "control/varn/kb_jog.h"
#include "shared/config/varncons.h"
#include "status_fixture.h"

namespace {

class StatusWindowTest : public StatusTest {
protected:
    void SetUp() override
    {
        StatusTest::SetUp();
        param(35, 5);  // the spindle axis is none of the moving slots
        axis_table[0].label = 'X';
        axis_table[0].counts_per_unit = 10000;
        for (int a = 1; a < 5; ++a)
            axis_table[a].label = 'N';
        feed_override_set(100);
    }
    // The card's tick word and axis counts as the execution status holds them.
    static void status(int tick, int32_t x_counts, int32_t counts4 = 0)
    {
        cur.exec->word964 = static_cast<int16_t>(tick);
        cur.exec->counts[0] = x_counts;
        cur.exec->counts[4] = counts4;
    }
    // Three samples of one rate in inches per minute (X alone), 24000 ticks
    // (0.1 minute) apart, from tick 1000 and X at 0 on.
    static void steady_rate(double per_minute)
    {
        const int32_t step = static_cast<int32_t>(std::lround(per_minute * 0.1 * 10000));
        status(1000, 0);
        feedrate_average(2);
        feedrate_average(4);  // the positions from here
        for (int i = 1; i <= 3; ++i) {
            status((1000 + 24000 * i) & 0xFFFF, step * i);
            feedrate_average(4);
        }
    }
    static std::string shown(int f) { return status_win.text[f]; }
};

TEST_F(StatusWindowTest, FeedFieldShowsTheOverrideFor400MsAfterEachChangeThenTheRate)
{
    run_state = 1;
    status_window_draw(2);
    steady_rate(123.4);
    status_window_draw(4);
    EXPECT_EQ(shown(SW_FEED), "100%     ");
    // (The clock's reading moves in BIOS ticks of about 55 ms.)
    advance_ms(300);
    status_window_draw(4);
    EXPECT_EQ(shown(SW_FEED), "100%     ");
    advance_ms(200);
    status_window_draw(4);
    EXPECT_EQ(shown(SW_FEED), std::string("123 ") + tmsg("@INCHES_PER_MIN_LABEL") + " ");
    feed_override_set(50);
    status_window_draw(4);
    EXPECT_EQ(shown(SW_FEED), " 50%     ");
    advance_ms(300);
    feed_override_set(60);  // a second change restarts the period
    status_window_draw(4);
    advance_ms(300);
    status_window_draw(4);
    EXPECT_EQ(shown(SW_FEED), " 60%     ");
    advance_ms(200);
    status_window_draw(4);
    EXPECT_EQ(shown(SW_FEED).substr(0, 4), "123 ");

    // With P56 = 1 the rate stays through a change.
    param(56, 1);
    feed_override_set(70);
    status_window_draw(4);
    EXPECT_EQ(shown(SW_FEED).substr(0, 4), "123 ");

    // Outside a job the field always shows the override.
    run_state = 0;
    status_window_draw(4);
    EXPECT_EQ(shown(SW_FEED), " 70%     ");
    feed_override_set(101);  // 101 counts as 100
    status_window_draw(4);
    EXPECT_EQ(shown(SW_FEED), "100%     ");
}

TEST_F(StatusWindowTest, RatesEitherSideOf995AndTheMillimetreLabel)
{
    const struct {
        double rate;
        int dro_units;
        std::string text;
    } table[] = {
        {9.94, 20, std::string("9.9 ") + tmsg("@INCHES_PER_MIN_LABEL")},
        {9.96, 20, std::string("10 ") + tmsg("@INCHES_PER_MIN_LABEL")},
        {0.5, 20, std::string("0.5 ") + tmsg("@INCHES_PER_MIN_LABEL")},
        {1234.0, 20, std::string("1234 ") + tmsg("@INCHES_PER_MIN_LABEL")},
        {10.0, 21, std::string("254 ") + tmsg("@MM_PER_MIN_LABEL")},  // inch machine, millimetre read-out
    };
    run_state = 1;
    param(56, 1);
    for (const auto& row : table) {
        cfg_general.dro_units = static_cast<int16_t>(row.dro_units);
        status_window_draw(2);
        steady_rate(row.rate);
        status_window_draw(4);
        std::string want = row.text;
        want.resize(9, ' ');
        EXPECT_EQ(shown(SW_FEED), want) << row.rate;
    }
}

TEST_F(StatusWindowTest, PartCountDownFromFiveWithTwoDone)
{
    job_record->part_target = -5;
    job_file.part_count = 2;
    status_window_draw(2);
    EXPECT_EQ(shown(SW_RIGHT_37), tmsg("@PART_CNT_LABEL"));
    EXPECT_EQ(shown(SW_PART_COUNT), "5    ");
    EXPECT_EQ(shown(SW_RIGHT_54), tmsg_fmt("@PART_NUMBER_FMT", '\x19'));
    EXPECT_EQ(shown(SW_PART_NUMBER), "2    ");
    // Counting up: the other arrow.
    job_record->part_target = 8;
    job_file.part_count = 3;
    status_window_draw(4);
    EXPECT_EQ(shown(SW_RIGHT_54), tmsg_fmt("@PART_NUMBER_FMT", '\x18'));
    EXPECT_EQ(shown(SW_PART_COUNT), "8    ");
    EXPECT_EQ(shown(SW_PART_NUMBER), "3    ");
    // No setting, none done, no job: the rows stay empty.
    job_record->part_target = 0;
    job_file.part_count = 0;
    status_window_draw(2);
    EXPECT_EQ(shown(SW_PART_COUNT), "");
}

TEST_F(StatusWindowTest, ToolAndLengthOffsetField)
{
    const struct {
        int run, p3, p6, tool, h, h_on, bcd;
        const char* text;  // null: the row is not drawn
    } table[] = {
        {0, 0, 0, 255, 0, 0, 0, "T---H---"},
        {0, 0, 0, 5, 12, 1, 0, "T5  H12 "},
        {0, 0, 0, 5, 12, 0, 0, "T5  H---"},
        {0, 1, 0, 5, 12, 1, 0, nullptr},      // idle with P3 not 0: no tool row
        {1, 1, 0, 5, 12, 1, 0, "T5      "},  // no H field while P3 is not 0
        {1, 0, 1, 5, 0, 0, 0x17, "T17 H---"}, // the PLC's BCD tool
        {1, 0, 1, 5, 0, 0, 0, "T5  H---"},    // BCD 0: the card block's
    };
    for (const auto& row : table) {
        run_state = row.run;
        param(3, row.p3);
        param(6, row.p6);
        cur.card_block->put_i32(CB_TOOL, row.tool);
        cur.card_block->put_i32(CB_H + 8, row.h);
        cur.card_block->put_i32(CB_LEN_SIGN + 8, row.h_on);
        dp_poke(DP_BCD_TOOL, row.bcd);
        status_window_draw(2);
        EXPECT_EQ(shown(SW_TOOL), row.text ? row.text : "") << row.tool << " P3 " << row.p3;
    }
}

TEST_F(StatusWindowTest, PartTimeRedrawnOnlyAtWholeSeconds)
{
    run_state = 1;
    part_start_ms = time_ms();
    advance_ms(59400);
    status_window_draw(2);
    EXPECT_EQ(shown(SW_PART_TIME), "  0:00:59 ");
    status_win.text[SW_PART_TIME] = "(kept)";
    advance_ms(300);
    status_window_draw(4);
    EXPECT_EQ(shown(SW_PART_TIME), "(kept)");
    advance_ms(400);
    status_window_draw(4);
    EXPECT_EQ(shown(SW_PART_TIME), "  0:01:00 ");
    advance_ms(3600 * 1000);
    status_window_draw(4);
    EXPECT_EQ(shown(SW_PART_TIME), "  1:01:00 ");
    // Request 2 draws it whatever its seconds.
    status_win.text[SW_PART_TIME] = "(kept)";
    status_window_draw(2);
    EXPECT_EQ(shown(SW_PART_TIME), "  1:01:00 ");
}

TEST_F(StatusWindowTest, CoolantSymbolsOnlyWithTheExecutor)
{
    status_window_draw(2);
    EXPECT_EQ(shown(SW_COOLANT), "");
    EXPECT_EQ(shown(SW_COOLANT_MODE), "");
    attach_plcrun();
    const struct {
        bool b252, b245, b244, b246;
        const char* symbol;
        const char* mode;
    } table[] = {
        {false, true, true, true, "", ""},  // the executor's coolant bit off: nothing
        {true, false, false, false, "@COOLANT_LABEL", "@SHORT_MANUAL_LABEL"},
        {true, true, false, false, "@MIST_SYMBOL", "@SHORT_MANUAL_LABEL"},
        {true, false, true, true, "@FLOOD_SYMBOL", "@SHORT_AUTO_LABEL"},
        {true, true, true, false, "@FLOOD_MIST_SYMBOL", "@SHORT_MANUAL_LABEL"},
    };
    for (const auto& row : table) {
        plcrun.mem_bits[251] = row.b252;
        plcrun.mem_bits[244] = row.b245;
        plcrun.mem_bits[243] = row.b244;
        plcrun.mem_bits[245] = row.b246;
        status_window_draw(2);
        EXPECT_EQ(shown(SW_COOLANT), *row.symbol ? tmsg(row.symbol) : "") << row.symbol;
        EXPECT_EQ(shown(SW_COOLANT_MODE), *row.mode ? tmsg(row.mode) : "") << row.symbol;
    }
}

TEST_F(StatusWindowTest, FeedHoldSymbolWhilePanelInput77IsClear)
{
    dp_poke(DP_PANEL_FLAGS, 0);
    status_window_draw(2);
    EXPECT_EQ(shown(SW_FEED_HOLD), tmsg("@FEED_HOLD_SYMBOL"));
    EXPECT_EQ(status_win.colours[SW_FEED_HOLD], SW_ALERT);
    dp_poke(DP_PANEL_FLAGS, 0x10);
    status_window_draw(4);
    EXPECT_EQ(status_win.colours[SW_FEED_HOLD], SW_INVISIBLE);
}

TEST_F(StatusWindowTest, FeedAverageTakesTheTickDifferenceModulo65536)
{
    // 1 inch in 24000 ticks (0.1 minute) across the word's wrap: 10 per minute.
    status(65000, 0);
    feedrate_average(2);
    status((65000 + 24000) & 0xFFFF, 10000);
    EXPECT_NEAR(feedrate_average(4), 10.0 / 3, 1e-9);
    // An axis with 0 counts per unit is left out (no infinite rate).
    axis_table[1].label = 'Y';
    axis_table[1].counts_per_unit = 0;
    cur.exec->counts[1] = 5000;
    status((65000 + 48000) & 0xFFFF, 20000);
    EXPECT_NEAR(feedrate_average(4), 20.0 / 3, 1e-9);
    // The same tick: no new rate.
    EXPECT_NEAR(feedrate_average(4), 20.0 / 3, 1e-9);
}

TEST_F(StatusWindowTest, SpindleAverageTakesNoSampleWhileP34IsZero)
{
    param(35, 4);  // the spindle's encoder on slot 4
    status(0, 0, 0);
    spindle_rpm_average(2);
    status(2400, 0, 1000);
    EXPECT_EQ(spindle_rpm_average(4), 0);  // P34 = 0: no sample
    param(34, 1000);
    int tick = 2400, count = 1000;
    for (int i = 1; i <= 7; ++i) {
        tick += 2400;     // 0.01 minute
        count += 1000;    // one revolution: 100 per minute
        status(tick, 0, count);
        EXPECT_EQ(spindle_rpm_average(4), 100 * i / 7) << i;
    }
    EXPECT_EQ(spindle_rpm_measured, 100);
    // A spindle axis number above 5: reset on every call.
    param(35, 6);
    EXPECT_EQ(spindle_rpm_average(4), 0);
}

TEST_F(StatusWindowTest, SpindleSpeedFromTheOutputByteWithItsRange)
{
    cfg_general.spindle_min_high = 100;
    cfg_general.spindle_max_high = 2650;  // step 10 per count
    spindle_range_ratio[0] = 1.0;
    spindle_range_ratio[1] = 0.5;
    dp_poke(DP_OUTPUT_BYTE2, 100);
    bit(146, true);
    bit(65, true);
    bit(33, true);
    status_window_draw(2);
    EXPECT_EQ(shown(SW_SPINDLE), std::string("+1100  ") + tmsg("@SHORT_AUTO_LABEL"));
    // Range 1 (input 63): a change of range alone redraws.
    bit(63, true);
    status_window_draw(4);
    EXPECT_EQ(shown(SW_SPINDLE), std::string("+550   ") + tmsg("@SHORT_AUTO_LABEL"));
    bit(146, false);
    status_window_draw(4);
    EXPECT_EQ(shown(SW_SPINDLE), std::string(" 550   ") + tmsg("@SHORT_MANUAL_LABEL"));
}

TEST_F(StatusWindowTest, DrawingStopsOnRequest0AndNothingWhileTheRuntimeGraphIsShown)
{
    status_window_draw(2);
    EXPECT_EQ(status_win.shown, 1);
    status_window_draw(0);
    EXPECT_EQ(status_win.shown, 0);
    feed_override_set(40);
    status_window_draw(4);  // the field follows its value undrawn
    EXPECT_EQ(status_win.override_pct, 40);
    status_window_draw(1);
    EXPECT_EQ(status_win.shown, 1);
    runtime_graph_active = 1;
    feed_override_set(30);
    status_window_draw(4);
    EXPECT_EQ(status_win.override_pct, 40);
    runtime_graph_active = 0;
}

}  // namespace

namespace {

TEST_F(StatusWindowTest, JogModeInTheSpindleRowOnKeypadConsoles)
{
    cfg_general.console = 1;  // a console with the keypad driver
    ASSERT_NE(console_current().keyboard_jog, 0);
    param(40, 0.0001);
    param(41, 0.05);
    const struct {
        int byte1021;
        const char* speed;
        const char* mode;
        const char* inc;
    } table[] = {
        {0x81, "@FAST_JOG_SYMBOL", "@JOG_INCREMENTAL_LABEL", ".0010"},
        {0xC2, "@SLOW_JOG_SYMBOL", "@JOG_INCREMENTAL_LABEL", ".0100"},
        {0x83, "@FAST_JOG_SYMBOL", "@JOG_INCREMENTAL_LABEL", ".0500"},
        {0xA0, "@FAST_JOG_SYMBOL", "@JOG_CONTINUOUS_LABEL", ""},
        {0x40, "@SLOW_JOG_SYMBOL", "@MPG_NAME", ".0001"},
    };
    status_window_draw(2);
    for (const auto& row : table) {
        dp_poke(DP_PANEL_BITS, row.byte1021);
        status_window_draw(4);
        EXPECT_EQ(shown(SW_SPINDLE), tmsg(row.speed)) << row.byte1021;
        EXPECT_EQ(shown(SW_JOG_MODE), tmsg(row.mode)) << row.byte1021;
        EXPECT_EQ(shown(SW_JOG_INC), row.inc) << row.byte1021;
    }
}

}  // namespace

namespace {

TEST_F(StatusWindowTest, JogPanelRowsInPlaceOfThePartCount)
{
    param(40, 0.0001);
    job_record->part_target = 4;
    job_file.part_count = 1;
    status_window_draw(2);
    EXPECT_EQ(shown(SW_PART_NUMBER), "1    ");
    jog_panel_shown = 1;
    const struct {
        int byte1021;
        std::string row37, row54;
    } table[] = {
        {0x01, tmsg_fmt("Inc. %1.4f", 0.001), tmsg("Slow Jog")},
        {0x42, tmsg_fmt("Inc. %1.4f", 0.01), tmsg("Fast Jog")},
        {0x60, tmsg("Continuous"), tmsg("Fast Jog")},
    };
    for (const auto& row : table) {
        dp_poke(DP_PANEL_BITS, row.byte1021);
        status_window_draw(4);
        EXPECT_EQ(shown(SW_RIGHT_37), row.row37) << row.byte1021;
        EXPECT_EQ(shown(SW_RIGHT_54), row.row54) << row.byte1021;
        EXPECT_EQ(shown(SW_PART_NUMBER), "") << row.byte1021;
    }
    // The panel gone: the part count comes back.
    jog_panel_shown = 0;
    status_window_draw(4);
    EXPECT_EQ(shown(SW_PART_NUMBER), "1    ");
    EXPECT_EQ(shown(SW_RIGHT_37), tmsg("@PART_CNT_LABEL"));
}

// With the build's fonts every text of the right column ends inside the
// window: the part time of a long run too.
TEST_F(StatusWindowTest, RightColumnFitsTheWindowWithTheRealFonts)
{
    const std::filesystem::path fonts = std::filesystem::path(VARN_BUILD_DIR) / "fonts";
    for (const char* name : screen_font_files) {
        std::ifstream in(fonts / name, std::ios::binary);
        ASSERT_TRUE(in) << (fonts / name);
        root.write(std::string("C/VARN/") + name, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    graphics_close();
    ASSERT_EQ(graphics_init(1), 0);
    run_state = 1;
    job_record->part_target = -32000;
    job_file.part_count = 32000;
    status_window_draw(2);
    status_window_draw(4);
    const int area_w = status_rect.x2 - status_rect.x1 + 1;
    text_scheme_select(1);
    for (const char* t : {"  0:00:01 ", " 10:59:59 ", "999:59:59 "})
        EXPECT_LE(status_win.part_time_x + text_width(t), area_w) << t;
    EXPECT_LE(status_win.part_count_x + text_width("99999"), area_w);
    EXPECT_LE(status_win.part_number_x + text_width("99999"), area_w);
    EXPECT_LE(status_win.program_x + text_width("99999"), area_w);
}

}  // namespace
