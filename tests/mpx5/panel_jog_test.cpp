// panel_jog_test.cpp - the card's panel keys from byte 966: the increment
// and mode codes over the panel status byte 1021, the jog keys' moves and
// their limits, and the traffic's panel entries.
#include <vector>

#include "support/card_fixture.h"

namespace {

// 1,000 counts per inch, slow jog 60 in/min (1,000 counts/s), fast jog 240,
// axes 0-2 in use, axis 3 present only.
class PanelJogTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        dp = power(MPX5_POWER_FIRMWARE);
        run_ms(2);
        uint8_t axes[96] = {RC_SETUP_AXES, 0x07, 0x08};
        setup_axes_set_accel_time(axes, 0.05f);
        for (int a = 0; a < 5; ++a) {
            setup_axis_fields f;
            f.counts_per_unit = 1000;
            f.max_rate = 240;
            f.slow_jog = 60;
            f.fast_jog = 240;
            setup_axes_put_axis(axes, a, f);
        }
        ASSERT_EQ(cmdq_put_retry(axes), 0);
        run_ms(2);
    }
    // The class-5 packet: X within -1 .. 0.5 inch, the jog increment.
    void send_limits(float increment)
    {
        uint8_t limits[96] = {RC_SETUP_LIMITS};
        setup_limits_put_travel(limits, 0, -1.0f, 0.5f);
        setup_limits_put_jog_increment(limits, increment);
        ASSERT_EQ(cmdq_put_retry(limits), 0);
        run_ms(2);
    }
    // An event into 966 as the host writes it, taken at the card's next step.
    void event(int code)
    {
        dp[DP_PANEL_EVENT] = static_cast<uint8_t>(code);
        run_ms(2);
        ASSERT_EQ(dp[DP_PANEL_EVENT], 0) << code;
    }
    std::vector<int> panel_codes() const
    {
        std::vector<int> v;
        for (const auto& t : mpx5_traffic_log())
            if (t.kind == MPX5_TRAFFIC_PANEL)
                v.push_back(t.code);
        return v;
    }
    uint8_t* dp = nullptr;
};

TEST_F(PanelJogTest, IncrementAndModeCodesOverThePanelStatusByte)
{
    EXPECT_EQ(dp[DP_PANEL_BITS], 0xA0);  // continuous, slow, exponent 0, switch off
    struct row {
        int code;
        uint8_t after;
    };
    const row rows[] = {
        {69, 0x80},  // from continuous: incremental, exponent 0
        {69, 0x81}, {69, 0x82}, {69, 0x82},  // up to 2
        {71, 0x81}, {71, 0x80}, {71, 0x80},  // down to 0
        {70, 0xA0},                          // continuous, exponent 0
        {71, 0xA0},                          // not in incremental
        {73, 0x80}, {73, 0xA0},              // continuous <-> incremental
        {74, 0xE0}, {74, 0xA0},              // fast <-> slow
        {75, 0xA0}, {40, 0xA0},              // taken, nothing changes
    };
    std::vector<int> sent;
    for (const row& r : rows) {
        event(r.code);
        sent.push_back(r.code);
        EXPECT_EQ(mpx5_panel_bits(), r.after) << r.code;
        EXPECT_EQ(dp[DP_PANEL_BITS], r.after) << r.code;
    }
    EXPECT_EQ(panel_codes(), sent);
    // The handwheel switch keeps the other bits.
    mpx5_set_handwheel_switch(true);
    run_ms(2);
    EXPECT_EQ(dp[DP_PANEL_BITS], 0x20);
}

TEST_F(PanelJogTest, ContinuousJogRunsUntilReleaseAndBrakesAtATravelLimitWithoutState15)
{
    send_limits(0.001f);
    // Y has no limits: the release brakes it.
    event(64 + 14);
    run_ms(100);
    EXPECT_TRUE(mpx5_jogging());
    EXPECT_EQ(dp[DP_CARD_STATUS], CARD_STATUS_MOVING);
    event(14);
    run_ms(200);
    EXPECT_FALSE(mpx5_jogging());
    const int32_t y = mpx5_axis_count(1);
    EXPECT_GT(y, 50);
    EXPECT_LT(y, 200);
    EXPECT_EQ(dp[DP_CARD_STATUS], CARD_STATUS_STOPPED);
    // X toward plus stands at its limit (500 counts) without a release.
    event(64 + 12);
    run_ms(1500);
    EXPECT_FALSE(mpx5_jogging());
    EXPECT_EQ(mpx5_axis_count(0), 500);
    EXPECT_EQ(dp[DP_MOTION_STATE], 0);
    // A press at the limit moves nothing; toward minus it moves again.
    event(64 + 12);
    EXPECT_FALSE(mpx5_jogging());
    event(64 + 13);
    run_ms(100);
    event(13);
    run_ms(200);
    EXPECT_LT(mpx5_axis_count(0), 500);
}

TEST_F(PanelJogTest, IncrementalJogMovesOneIncrementAndIgnoresAPressDuringIt)
{
    send_limits(0.1f);
    event(69);  // incremental, exponent 0: 100 counts
    event(64 + 16);
    event(64 + 16);  // during the move: ignored
    run_ms(500);
    EXPECT_EQ(mpx5_axis_count(2), 100);
    event(69);  // exponent 1: 1,000 counts toward minus
    event(64 + 17);
    run_ms(1500);
    EXPECT_EQ(mpx5_axis_count(2), -900);
    // Fast (74) and the feed override scale the rate, not the distance.
    event(74);
    dp[DP_FEED_OVERRIDE] = 50;
    event(64 + 16);
    run_ms(1500);
    EXPECT_EQ(mpx5_axis_count(2), 100);
}

TEST_F(PanelJogTest, PressesThatMoveNothing)
{
    send_limits(0.01f);
    struct row {
        const char* what;
        int code;
        bool run_mode;
    };
    const row rows[] = {
        {"axis 3 present, not in use", 64 + 18, false},
        {"axis 4 not present", 64 + 20, false},
        {"in run mode", 64 + 12, true},
        {"a release with nothing held", 12, false},
    };
    for (const row& r : rows) {
        if (r.run_mode) {
            ASSERT_EQ(dp_send_command(CC_RUN_ON), 0);
            run_ms(2);
        }
        event(r.code);
        run_ms(100);
        EXPECT_FALSE(mpx5_jogging()) << r.what;
        for (int a = 0; a < 5; ++a)
            EXPECT_EQ(mpx5_axis_count(a), 0) << r.what << " axis " << a;
        if (r.run_mode) {
            ASSERT_EQ(dp_send_command(CC_RUN_OFF), 0);
        }
    }
}

}  // namespace
