// plc_model_test.cpp - the card's PLC model (timed rules, switches, the
// changer bin), its homing and seek steps (7/5, 7/6, 7/7), the input stop
// (7/17) and the set-position mask (class 6), on the card alone.
#include <cmath>
#include <cstring>
#include <fstream>

#include "support/card_fixture.h"
#include "support/temp_root.h"
#include "control/machine/varnplc.h"

namespace {

constexpr float k_counts_per_unit = 10000.0f;  // per inch

class PlcModelTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        power(MPX5_POWER_FIRMWARE);
        run_ms(2);
        // 10,000 counts per inch, 200 in/min, T = 0.05 s on every axis.
        send_axes_packet(k_counts_per_unit, 200);
        run_ms(2);
        mpx5_traffic_clear();
    }
    static int state() { return dp_motion_status(); }
    static int stop_number() { return dpr_get(dp_window.base, DP_STOP_NUMBER); }
    static int ring_held() { return (dpr_get(dp_window.base, DP_RING_WRITE) - dpr_get(dp_window.base, DP_RING_READ) + 56) % 56; }
    // A homing step record: sub, input, direction byte, axis slot, rate (in/min).
    static card_cmd step(int sub, int input, int dir, int axis, float rate)
    {
        control_fields f;
        f.sub = static_cast<uint8_t>(sub);
        control_set_rate(&f, rate);
        f.bit = static_cast<uint8_t>(input);
        f.state = static_cast<uint8_t>(dir);
        f.axis = static_cast<uint8_t>(axis + 1);
        return card_cmd_of(f);
    }
    static card_cmd input_stop(int bit, int state_byte)
    {
        control_fields f;
        f.sub = CTL_INPUT_STOP;
        f.bit = static_cast<uint8_t>(bit);
        f.state = static_cast<uint8_t>(state_byte);
        return card_cmd_of(f);
    }
    static card_cmd feed_move(int dz)
    {
        move_fields m;
        m.rate_word = 500;  // 4,000 counts/s
        m.flags = MOVE_FLAG_FEED;
        m.lead_count = static_cast<uint16_t>(std::abs(dz));
        m.increment[2] = static_cast<int16_t>(dz);
        return card_cmd_of(m);
    }
    static void run_until(bool (*done)(), int ms_max)
    {
        for (int i = 0; i < ms_max && !done(); ++i)
            run_ms(1);
    }
};

TEST_F(PlcModelTest, TheLdtByteReadsZeroUntilTheHookSetsIt)
{
    EXPECT_EQ(dpr_get(dp_window.base, DP_LDT_SOURCE), 0);
    mpx5_set_ldt_byte(0x3C);
    run_ms(2);
    EXPECT_EQ(dpr_get(dp_window.base, DP_LDT_SOURCE), 0x3C);
}

TEST_F(PlcModelTest, TimedRuleAnswersAfterItsTime)
{
    mpx5_plc_rule(48, true, 32, true, 300);
    put([] {
        control_fields f;
        f.sub = CTL_PLC_BIT;
        f.bit = 48;
        f.state = 1;
        return card_cmd_of(f);
    }());
    run_ms(100);
    EXPECT_TRUE(mpx5_plc_bit(48));
    EXPECT_FALSE(mpx5_plc_bit(32));
    run_ms(300);
    EXPECT_TRUE(mpx5_plc_bit(32));
    EXPECT_TRUE(plc_bit(32));  // the host sees it in the image
}

TEST_F(PlcModelTest, ToolRequestPutsTheBinIntoOutputs41To48AsBcd)
{
    struct row {
        int bin;
        int byte983;
    } rows[] = {{7, 0x07}, {23, 0x23}, {199, 0x99}, {255, 0x55}};
    for (const row& r : rows) {
        control_fields f;
        f.sub = CTL_TOOL_REQUEST;
        f.bit = 48;
        f.axis = static_cast<uint8_t>(r.bin);
        put(card_cmd_of(f));
        run_ms(5);
        EXPECT_EQ(dpr_get(dp_window.base, 983), r.byte983) << r.bin;
    }
}

// The Z axis homes toward minus against a switch at Z -0.5: input 3 on at
// or below it.  Seek (5) stops on the switch, leave (6) stops where it
// opens, index (7) goes on to the next mark of 8,000 counts.
TEST_F(PlcModelTest, HomingStepsAgainstASwitchRuleEndOnTheIndexMark)
{
    mpx5_plc_switch(3, 2, false, -0.5);
    run_ms(2);
    ASSERT_FALSE(mpx5_plc_bit(3));
    put(step(5, 3, 1, 2, 60.0f));  // toward minus, 60 in/min = 10,000 counts/s
    run_ms(20);
    EXPECT_LT(mpx5_axis_count(2), 0);
    EXPECT_EQ(ring_held(), 1);  // the record stays at the head while it runs
    run_until([] { return mpx5_plc_bit(3); }, 2000);
    run_ms(5);
    EXPECT_TRUE(mpx5_plc_bit(3));
    const int32_t on_switch = mpx5_axis_count(2);
    EXPECT_NEAR(on_switch, -5000, 15);
    EXPECT_EQ(ring_held(), 0);
    EXPECT_EQ(state(), 0);
    put(step(6, 3, 0, 2, 6.0f));  // off the switch toward plus
    run_until([] { return !mpx5_plc_bit(3); }, 2000);
    run_ms(5);
    EXPECT_GT(mpx5_axis_count(2), on_switch);
    EXPECT_FALSE(mpx5_plc_bit(3));
    put(step(7, 80, 0, 2, 60.0f));  // index marks every 8,000 counts
    run_ms(3000);
    EXPECT_EQ(mpx5_axis_count(2), 0);
    EXPECT_EQ(ring_held(), 0);
    // From a mark toward minus: the next mark, not the one it stands on.
    put(step(7, 80, 1, 2, 60.0f));
    run_ms(3000);
    EXPECT_EQ(mpx5_axis_count(2), -8000);
    EXPECT_EQ(state(), 0);
}

TEST_F(PlcModelTest, SeekThatNeverSeesItsInputStopsInState16AndDropsTheRing)
{
    struct row {
        int sub;
        int dir;
        int32_t end;
    } rows[] = {{5, 1, -100000}, {6, 0, 100000}};
    for (const row& r : rows) {
        put(step(r.sub, 9, r.dir, 0, 600.0f));  // 100,000 counts/s; input 9 never changes
        put(control(1));
        put(move(100));
        run_until([] { return state() == 16; }, 3000);
        EXPECT_EQ(state(), 16) << r.sub;
        EXPECT_EQ(stop_number(), 0);
        EXPECT_EQ(mpx5_axis_count(0), r.end) << r.sub;
        EXPECT_EQ(ring_held(), 0);  // the records behind it are gone
        ASSERT_EQ(dp_command_sync(CC_LEAVE_WAIT), 0);
        run_ms(5);
        EXPECT_EQ(state(), 0);
        ASSERT_EQ(dp_command_sync(CC_STOP), 0);
        run_ms(2);
        ASSERT_EQ(dp_command_sync(CC_LEAVE_WAIT), 0);
        uint8_t home[32] = {6};  // back to 0
        ASSERT_EQ(cmdq_put_retry(home), 0);
        run_ms(5);
    }
}

TEST_F(PlcModelTest, InputStopArmsOnAndOffAndClears)
{
    struct row {
        const char* what;
        int state_byte;  // byte 13
        bool bit_on;     // the input when the stop point comes
        int shown;       // the stop point's state
    } rows[] = {
        {"armed for on, input on", 1, true, 12},
        {"armed for on, input off", 1, false, 11},
        {"armed for off, input off", 0, false, 12},
        {"armed for off, input on", 2, true, 11},  // bit 1 of byte 13 changes nothing
        {"armed for on with bit 1", 3, true, 12},
    };
    for (const row& r : rows) {
        mpx5_set_plc_input(5, !(r.state_byte & 1));  // armed away from its state
        run_ms(2);
        put(input_stop(5, r.state_byte));
        run_ms(2);
        mpx5_set_plc_input(5, r.bit_on);
        run_ms(2);
        put(control(16));
        run_ms(3);
        EXPECT_EQ(state(), r.shown) << r.what;
        ASSERT_EQ(dp_command_sync(CC_CONTINUE), 0);
        put(input_stop(0, 0));
        run_ms(3);
    }
    // It compares states: armed in its state, it trips at once.
    put(input_stop(5, 1));
    put(control(16));
    run_ms(3);
    EXPECT_EQ(state(), 12);
    ASSERT_EQ(dp_command_sync(CC_CONTINUE), 0);
    // Cleared: the input changes and the stop point is a plain one.
    mpx5_set_plc_input(5, false);
    put(input_stop(5, 1));
    put(input_stop(0, 0));
    run_ms(2);
    mpx5_set_plc_input(5, true);
    run_ms(2);
    put(control(16));
    run_ms(3);
    EXPECT_EQ(state(), 11);
}

TEST_F(PlcModelTest, InputTripDuringAFeedMoveBrakesAndDropsUpToTheStopPoint)
{
    mpx5_set_plc_input(5, true);
    put(input_stop(5, 0));  // trips when input 5 goes off
    put(feed_move(-20000));
    put(feed_move(-20000));
    put(step(1, 100, 1, 0, 0));  // a PLC bit record behind the moves (bit 100)
    run_ms(200);
    const int32_t moving = mpx5_axis_count(2);
    EXPECT_LT(moving, 0);
    mpx5_set_plc_input(5, false);
    run_ms(100);
    const int32_t stood = mpx5_axis_count(2);
    run_ms(50);
    EXPECT_EQ(mpx5_axis_count(2), stood);  // braked to a stand
    EXPECT_GT(stood, -20000);
    EXPECT_EQ(ring_held(), 0);
    EXPECT_FALSE(mpx5_plc_bit(100));  // dropped
    put(feed_move(-1000));           // still dropped: no stop point yet
    put(control(16));
    run_ms(50);
    EXPECT_EQ(mpx5_axis_count(2), stood);
    EXPECT_EQ(state(), 12);
    ASSERT_EQ(dp_command_sync(CC_CONTINUE), 0);
    put(feed_move(-1000));  // runs again; the stop tripped once
    run_ms(500);
    EXPECT_EQ(mpx5_axis_count(2), stood - 1000);
}

TEST_F(PlcModelTest, SetPositionTakesOnlyTheAxesOfItsMask)
{
    put(move(300, 400));
    run_ms(50);
    ASSERT_EQ(mpx5_axis_count(0), 300);
    struct row {
        int mask;
        int32_t x, y;
    } rows[] = {{0x2, 300, 20000}, {0x1, 10000, 20000}, {0, 30000, 40000}};
    float values[3][2] = {{9.0f, 2.0f}, {1.0f, 7.0f}, {3.0f, 4.0f}};
    for (int i = 0; i < 3; ++i) {
        uint8_t rec[32] = {6, static_cast<uint8_t>(rows[i].mask)};
        put_f32(rec + 12, values[i][0]);
        put_f32(rec + 16, values[i][1]);
        ASSERT_EQ(cmdq_put_retry(rec), 0);
        run_ms(5);
        EXPECT_EQ(mpx5_axis_count(0), rows[i].x) << rows[i].mask;
        EXPECT_EQ(mpx5_axis_count(1), rows[i].y) << rows[i].mask;
    }
}

TEST_F(PlcModelTest, RulesFileNamesItsBadLinesAndKeepsTheRest)
{
    const std::string text =
        "# tool changer\n"
        "when 48 on set 32 on after 300\n"
        "\n"
        "when 47 on set 15 on   # M39\n"
        "when 47 of set 15 off\n"
        "switch 3 while axis 2 <= -0.5\n"
        "switch 4 while axis 7 >= 1\n"
        "when 48 off set 32 off after 300\r\n";
    mpx5_plc_model_clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(mpx5_plc_model_read(text, "plc-model.txt"), 2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("plc-model.txt line 5:"), std::string::npos) << err;
    EXPECT_NE(err.find("plc-model.txt line 7:"), std::string::npos) << err;
    EXPECT_EQ(err.find("line 8"), std::string::npos) << err;
    run_ms(2);
    EXPECT_FALSE(mpx5_plc_bit(3));
    mpx5_set_plc_input(47, true);
    run_ms(3);
    EXPECT_TRUE(mpx5_plc_bit(15));
    mpx5_set_plc_input(48, true);
    run_ms(310);
    EXPECT_TRUE(mpx5_plc_bit(32));
    mpx5_set_plc_input(48, false);
    run_ms(310);
    EXPECT_FALSE(mpx5_plc_bit(32));
}

TEST_F(PlcModelTest, PanelRulesActWhenTheCardTakesTheirEvent)
{
    const std::string text =
        "panel 101 set 238 on\n"
        "panel 102 set 238 off\n"
        "panel 100 set 239 toggle\n"
        "panel 0 set 238 on\n"
        "panel 101 set 241 on\n"
        "panel 101 set 238 flip\n"
        "panel 101 238 on\n";
    mpx5_plc_model_clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(mpx5_plc_model_read(text, "plc-model.txt"), 4);
    testing::internal::GetCapturedStderr();
    struct row {
        int code;
        bool run, dir;
    };
    // 37 (a release) and 104 have no rule: taken without effect.
    const row rows[] = {{101, true, false}, {37, true, false}, {100, true, true}, {102, false, true},
                        {100, false, false}, {104, false, false}, {101, true, false}};
    for (const row& r : rows) {
        dp_window.base[DP_PANEL_EVENT] = static_cast<uint8_t>(r.code);
        run_ms(2);
        EXPECT_EQ(dp_window.base[DP_PANEL_EVENT], 0) << r.code;
        EXPECT_EQ(mpx5_plc_bit(238), r.run) << r.code;
        EXPECT_EQ(mpx5_plc_bit(239), r.dir) << r.code;
    }
    mpx5_plc_model_clear();
    dp_window.base[DP_PANEL_EVENT] = 102;
    run_ms(2);
    EXPECT_TRUE(mpx5_plc_bit(238));
}

TEST(PlcModelSetting, PowerUpReadsTheFileOfTheSettingOrOfTheMachineRoot)
{
    temp_root root;
    {
        std::ofstream f(root.path() + "/plc-model.txt");
        f << "when 47 on set 15 on\n";
    }
    unsetenv("VARN_PLC_MODEL");
    EXPECT_EQ(dpmi_plc_model_path(), root.path() + "/plc-model.txt");
    setenv("VARN_PLC_MODEL", "/elsewhere/rules.txt", 1);
    EXPECT_EQ(dpmi_plc_model_path(), "/elsewhere/rules.txt");
    unsetenv("VARN_PLC_MODEL");
    mpx5_reset();
    uint8_t* dp = dpmi_local_window(DP_WINDOW_D0000);
    mpx5_power_up(dp, MPX5_POWER_FIRMWARE);
    mpx5_set_plc_input(47, true);
    mpx5_step(1000, true);
    mpx5_step(2000, true);
    EXPECT_TRUE(mpx5_plc_bit(15));
    mpx5_reset();
    dpmi_reset();
}

}  // namespace
