// The screen blanker on the virtual clock.
#include <gtest/gtest.h>

#include "control/link/dpram.h"
#include "mpx5/card.h"
#include "pc/dpmi/dpmi.h"
#include "shared/ui/pictures/blank.h"
#include "support/toolkit_fixture.h"

namespace {

class BlankTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        blank_reset();
        for (int i = 0; i < 16; ++i)
            gr_set_palette(i, 0x010203 * (i + 1));
    }
    void TearDown() override
    {
        blank_reset();
        mpx5_reset();
        dpmi_reset();
        ToolkitTest::TearDown();
    }
    static bool all_black()
    {
        for (int i = 0; i < 16; ++i)
            if (gr_get_palette(i) != 0)
                return false;
        return true;
    }
    static void pass_ms(int ms) { pc_clock_advance_us(static_cast<uint64_t>(ms) * 1000); }
};

TEST_F(BlankTest, ModeZeroBlanksAfterTheBlankTimeAndModeTwoRestores)
{
    cfg_general.screen_blank_ms = 10000;
    screen_saver(0);  // the idle time starts
    pass_ms(9000);
    screen_saver(0);
    EXPECT_EQ(screen_blanked, 0);
    pass_ms(1100);
    screen_saver(0);
    EXPECT_EQ(screen_blanked, 1);
    EXPECT_TRUE(all_black());
    screen_saver(2);
    EXPECT_EQ(screen_blanked, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(gr_get_palette(i), 0x010203 * (i + 1)) << i;
    // Mode 2 restarts the idle time, also when not blanked.
    pass_ms(9000);
    screen_saver(2);
    pass_ms(9000);
    screen_saver(0);
    EXPECT_EQ(screen_blanked, 0);

    // Not while a job runs.
    screen_blank_allowed = 0;
    pass_ms(20000);
    screen_saver(0);
    screen_saver(1);
    EXPECT_EQ(screen_blanked, 0);
    screen_blank_allowed = 1;

    // A blank time of 0 never blanks through mode 0; mode 1 still does.
    cfg_general.screen_blank_ms = 0;
    pass_ms(100000);
    screen_saver(0);
    EXPECT_EQ(screen_blanked, 0);
    screen_saver(1);
    EXPECT_EQ(screen_blanked, 1);
    screen_saver(2);
}

TEST_F(BlankTest, ACardBlankingConsoleSwitchesTheDisplayThroughTheCard)
{
    uint8_t* dp = dpmi_local_window(0xD0000);
    mpx5_cosim_attach(dp, MPX5_POWER_FIRMWARE);
    dp_use_window(dp);
    cfg_general.console = 1;  // Q-2 9.4": card_blanking
    screen_saver(1);
    screen_saver(2);
    cfg_general.console = 0;
    screen_saver(1);
    screen_saver(2);
    std::vector<int> codes;
    wait_ms(5);
    for (const auto& t : mpx5_traffic_log())
        if (t.kind == MPX5_TRAFFIC_MAILBOX)
            codes.push_back(t.code);
    EXPECT_EQ(codes, (std::vector<int>{27, 26}));
}

TEST_F(BlankTest, TheKeyPollReachesTheBlankerByDefault)
{
    cfg_general.screen_blank_ms = 5000;
    screen_saver(2);  // as the start-up does
    operator_script("wait 6000\nkey a\nkey b\n");
    key_code k = -1;
    // The wait, at a key wait: each poll lets 100 ms of its time pass at once.
    for (int turn = 0; turn < 100 && screen_blanked == 0; ++turn) {
        key_read_scope wait(KEY_READ_GET_KEY);
        key_poll_panel(&k);
        EXPECT_EQ(k, 0);
    }
    EXPECT_EQ(screen_blanked, 1);
    EXPECT_EQ(get_key(), 'b');  // the a only woke the screen
    EXPECT_EQ(screen_blanked, 0);
}

}  // namespace
