// test_service.cpp - background service, mcmd_send's waits, capture dump, feed hold, start-up choice.
#include <cstdlib>

#include "support/card_fixture.h"
#include "control/motion/varnlook.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnunit.h"
#include "shared/ui/forms/menuloop.h"

namespace {

std::vector<std::string> g_steps;

// An open form whose live hook records its step.
class ServiceTest : public CardTest {
protected:
    // The card comes up first, then a form is opened, because the live hook shows when
    // background_service serves the open form. TearDown undoes the two in the opposite order.
    void SetUp() override
    {
        CardTest::SetUp();
        menuboss_reset();
        menu_select(0);
        menu_init(&screen_rect, 0, 0, 0, 0, 0);
        menu_set_live_hook([] { g_steps.push_back("form"); });
    }
    void TearDown() override
    {
        menuboss_reset();
        CardTest::TearDown();
    }
};

TEST_F(ServiceTest, StepsByLevel)
{
    power(MPX5_POWER_FIRMWARE);
    bg_hooks.handwheel_poll = [] { g_steps.push_back("handwheel"); };
    bg_hooks.read_card_status = [] { g_steps.push_back("status"); };
    bg_hooks.paired_axes = [](int) { g_steps.push_back("paired"); return 0; };
    bg_hooks.rigid_tap = [](int*) { g_steps.push_back("tap"); return 0; };
    bg_hooks.spindle_drive = [] { g_steps.push_back("spindle"); return 0; };
    bg_hooks.temperature = [] { g_steps.push_back("temperature"); return 0; };
    bg_hooks.carousel_bin = [] { g_steps.push_back("bin"); };
    bg_hooks.plc_lao = [] { g_steps.push_back("lao"); };
    // Higher levels leave out steps from the end: 1 drops the form, 2 also the temperature and the
    // bin. The lists check the order as well.
    struct {
        int level;
        std::vector<std::string> want;
    } cases[] = {
        {0, {"handwheel", "status", "paired", "tap", "spindle", "temperature", "bin", "form"}},
        {1, {"handwheel", "status", "paired", "tap", "spindle", "temperature", "bin"}},
        {2, {"handwheel", "status", "paired", "tap", "spindle"}},
    };
    for (const auto& c : cases) {
        g_steps.clear();
        EXPECT_EQ(background_service(c.level), 0);
        EXPECT_EQ(g_steps, c.want) << c.level;
    }
    // The logic-analyser samples go out when PLC bit 155 has risen, once.
    ASSERT_EQ(send_card_cmd_7_1(155, 1), 0);
    run_ms(3);
    // The first pass sees the bit risen and sends the samples after the form, so lao is last. The
    // second finds it set but not rising, and the form is last again.
    for (int pass = 0; pass < 2; ++pass) {
        g_steps.clear();
        background_service(0);
        EXPECT_EQ(g_steps.back(), pass == 0 ? "lao" : "form");
    }
    // A status from tapping ends the pass there.
    bg_hooks.rigid_tap = [](int*) { g_steps.push_back("tap"); return 240; };
    g_steps.clear();
    // The 240 comes back as the result, the spindle, temperature, bin and form steps do not run,
    // and the busy flag is back at 0 on this early way out too.
    EXPECT_EQ(background_service(0), 240);
    EXPECT_EQ(g_steps, (std::vector<std::string>{"handwheel", "status", "paired", "tap"}));
    EXPECT_EQ(background_service_busy, 0);
}

TEST_F(ServiceTest, TheTemperatureModelsCodeEndsThePassWithIt)
{
    power(MPX5_POWER_FIRMWARE);
    bg_hooks.read_card_status = [] { g_steps.push_back("status"); };
    bg_hooks.spindle_drive = [] { g_steps.push_back("spindle"); return 0; };
    bg_hooks.temperature = [] { g_steps.push_back("temperature"); return 120; };
    bg_hooks.carousel_bin = [] { g_steps.push_back("bin"); };
    // At levels 0 and 1 the 120 ends the pass, so neither the bin nor the form follows. Level 2
    // does not reach the temperature step, so the same hook has no effect and the result is 0.
    struct {
        int level, code;
        std::vector<std::string> want;
    } cases[] = {
        {0, 120, {"status", "spindle", "temperature"}},
        {1, 120, {"status", "spindle", "temperature"}},
        {2, 0, {"status", "spindle"}},
    };
    for (const auto& c : cases) {
        g_steps.clear();
        int st = -1;
        EXPECT_EQ(background_service(c.level, &st), c.code) << c.level;
        EXPECT_EQ(st, c.code) << c.level;
        EXPECT_EQ(g_steps, c.want) << c.level;
    }
    EXPECT_EQ(background_service_busy, 0);
}

TEST_F(ServiceTest, StatusLineCodeEndsThePassAndRestoresTheContext)
{
    power(MPX5_POWER_FIRMWARE);
    mpx5_set_motion_state(MSTATE_STOP_POINT, 0);
    run_ms(3);
    // Context 1 is selected to show that the service puts the caller's context back even when it
    // leaves early. Only the form's hook records a step here, so an empty list means that the form
    // was not served.
    ctx_select(1);
    g_steps.clear();
    EXPECT_EQ(background_service(0), 11);
    EXPECT_TRUE(g_steps.empty());
    EXPECT_EQ(interp_context, 1);
    ctx_select(0);
    EXPECT_EQ(keys_while_moving(0), 11);
}

TEST_F(ServiceTest, UtilityModeServesOnlyTheForm)
{
    power(MPX5_POWER_FIRMWARE);
    utility_menu_mode = 1;
    bg_hooks.read_card_status = [] { g_steps.push_back("status"); };
    g_steps.clear();
    EXPECT_EQ(background_service(0), 0);
    EXPECT_EQ(g_steps, std::vector<std::string>{"form"});
}

TEST_F(ServiceTest, KeysWhileMovingReportsAStopAsThree)
{
    power(MPX5_POWER_FIRMWARE);
    EXPECT_EQ(keys_while_moving(0), 0);
    mpx5_set_panel_flags(0x02);
    run_ms(3);
    EXPECT_EQ(keys_while_moving(0), 3);
}

TEST_F(ServiceTest, McmdSendWaitsForRoomAndStopsOnRequest)
{
    power(MPX5_POWER_FIRMWARE);
    card_cmd stop_point = control(16);
    ASSERT_EQ(mcmd_send(&stop_point), 0);
    run_ms(3);
    // The card stands: fill the ring behind the stop point.
    int sent = 0;
    card_cmd m = move(1);
    // A move takes 32 bytes and a put needs more than that free, so at 32 or less the ring is full
    // for moves.
    while (cmdq_free() > 32) {
        ASSERT_EQ(cmdq_put(m.b), 0);
        ++sent;
    }
    // The next send sees state 11 first and returns it from the service.
    card_cmd n = move(1);
    EXPECT_EQ(mcmd_send(&n), 11);
    // With the card going on, the send waits for room and gets in.
    ASSERT_EQ(dp_command_sync(CC_CONTINUE), 0);
    EXPECT_EQ(mcmd_send(&n), 0);
    // The move waits in the lookahead ring until the ring is flushed.
    while (lookahead_flush_all() == LOOKAHEAD_BUSY)
        run_ms(1);
    run_ms(10);
    // Each move is one count. The send that gave 11 left nothing behind: had it queued its move,
    // the count would be sent + 2.
    EXPECT_EQ(mpx5_axis_count(0), sent + 1);
    // A stop request while the ring stays full (the feed held: state 0, moves wait):
    // command 2, or 4 with the feed-hold latch, and status 3.
    for (int latch : {0, 1}) {
        ASSERT_EQ(dp_command_sync(CC_FEED_HOLD), 0);
        while (cmdq_free() > 32)
            ASSERT_EQ(cmdq_put(m.b), 0);
        // The send waits only when the lookahead ring is full as well.
        while (lookahead_count() < LOOKAHEAD_SIZE - 1)
            ASSERT_EQ(lookahead_put(m, -1), 0);
        mpx5_set_panel_flags(0x02);
        run_ms(3);
        feed_hold_latch = latch;
        mpx5_traffic_clear();
        EXPECT_EQ(mcmd_send(&n), 3) << latch;
        run_ms(3);
        EXPECT_EQ(mailbox_codes(), std::vector<int>{latch ? CC_FEED_HOLD : CC_STOP}) << latch;
        // Puts the card back for the second round: the panel's stop goes off first, the stop
        // command drops the held moves from the ring and leaves state 3, and leave-wait ends that
        // state.
        mpx5_set_panel_flags(0);
        ASSERT_EQ(dp_command_sync(CC_FEED_RELEASE), 0);
        ASSERT_EQ(dp_command_sync(CC_STOP), 0);
        ASSERT_EQ(dp_command_sync(CC_LEAVE_WAIT), 0);
        run_ms(10);
    }
}

TEST_F(ServiceTest, FeedHoldHoldsMovesButNotOtherRecords)
{
    power(MPX5_POWER_FIRMWARE);
    ASSERT_EQ(dp_command_sync(CC_FEED_HOLD), 0);
    card_cmd m = move(5);
    ASSERT_EQ(cmdq_put(m.b), 0);
    run_ms(5);
    EXPECT_EQ(mpx5_axis_count(0), 0);
    EXPECT_EQ(dp_status_byte() & 3, CARD_STATUS_PAUSED);
    // A paused feed has the handled code 0, so it does not end a wait of the host as a stop point
    // with its 11 does.
    int code = -1;
    status_display(4, &code);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(dp_command_sync(CC_FEED_RELEASE), 0);
    run_ms(3);
    EXPECT_EQ(mpx5_axis_count(0), 5);
}

TEST_F(ServiceTest, CaptureDumpThroughTheRing)
{
    power(MPX5_POWER_FIRMWARE);
    // In the stopped state a marker does not hold the card, so the one sent below lets the records
    // run on.
    ASSERT_EQ(dp_command_sync(CC_STOP), 0);
    // Byte 1 is the captured axis; byte 2 has the density less one in its low five bits and the
    // type above them. This asks for axis 0, density 1, type 1.
    uint8_t pid[96] = {8, 0, static_cast<uint8_t>((1 << 5) | 0)};
    ASSERT_EQ(cmdq_put_retry(pid), 0);
    for (int i = 1; i <= 10; ++i) {
        card_cmd m = move(1000);
        ASSERT_EQ(cmdq_put_retry(m.b), 0);
    }
    card_cmd marker = control(9);
    ASSERT_EQ(cmdq_put_retry(marker.b), 0);
    ASSERT_EQ(dp_send_command(CC_CAPTURE_DUMP), 0);
    while (dp_motion_status() != 0)
        ;
    std::vector<std::vector<uint8_t>> recs;
    // 2000 records of 16 bytes are 32000 bytes, far more than the ring holds, so card and host
    // take turns, with the host now the reader. An empty ring is not the end of the dump; it just
    // means that the card has to get on first.
    while (recs.size() < 2000) {
        uint8_t b[16];
        int st = cmdq_get(b);
        if (st == CMDQ_EMPTY) {
            background_service(0);  // as the capture reader does while it waits
            continue;
        }
        recs.emplace_back(b, b + 16);
    }
    run_ms(5);
    EXPECT_EQ(dp_motion_status(), MSTATE_CAPTURE_END);
    EXPECT_EQ(dp_status_byte(), 0);
    uint8_t b[16];
    EXPECT_EQ(cmdq_get(b), CMDQ_EMPTY);
    auto word = [](const std::vector<uint8_t>& r, int w) { return r[2 * w] | (r[2 * w + 1] << 8); };
    for (int i = 0; i < 2000; ++i) {
        // the count in words 6-7; type 1 sends w0 and w2 exchanged (w2: the negated count)
        int32_t count = word(recs[i], 6) | (word(recs[i], 7) << 16);
        // Ten moves of 1000 give 1000, 2000 and so on to 10000, and the axis then stands, so the
        // samples from index 9 on hold 10000. The negated count is cut to 16 bits: -1000 goes as
        // 64536.
        EXPECT_EQ(count, 1000 * std::min(i + 1, 10)) << i;
        EXPECT_EQ(word(recs[i], 0), (-count) & 0xFFFF) << i;
        EXPECT_EQ(word(recs[i], 2), 0) << i;
        EXPECT_EQ(word(recs[i], 4), 128) << i;
    }
}

TEST_F(ServiceTest, StartUpTakesTheCardOfThePlatformSetting)
{
    ::setenv("VARN_CARD", "cosim:firmware", 1);
    ASSERT_EQ(dp_init(DP_WINDOW_D0000), 0);
    ::unsetenv("VARN_CARD");
    EXPECT_FALSE(dp_no_card());
    EXPECT_EQ(card_id_read(), MPX5_DEFAULT_IDENT & 0x7FFFFFFFu);
    ::setenv("VARN_CARD", "none", 1);
    // Having no card is a valid choice and gives 0, unlike a shared-memory file that is not there,
    // which gives -1. The variable is unset after each dp_init, so a later one does not inherit
    // it.
    ASSERT_EQ(dp_init(DP_WINDOW_D0000), 0);
    ::unsetenv("VARN_CARD");
    EXPECT_TRUE(dp_no_card());
    EXPECT_EQ(feed_override_get(), 100);
    ::setenv("VARN_CARD", "shm:varn_card_missing_file", 1);
    EXPECT_EQ(dp_init(DP_WINDOW_D0000), -1);
    ::unsetenv("VARN_CARD");
}

TEST_F(ServiceTest, AxisHelpers)
{
    varnsetf_reset();
    varnsetp_reset();
    ASSERT_EQ(init_setp(), 0);
    const char labels[] = "XNSAY";
    for (int i = 0; i < 5; ++i)
        axis_table[i].label = labels[i];
    param_set(machine_info.get(), 35, 2);  // the 'S' slot is the spindle
    // A slot labelled N has no axis, and the spindle's slot is present without being in use. Slot
    // 5 lies past the five labelled slots and counts as not present.
    struct {
        int slot;
        bool present, in_use;
        char letter;
    } cases[] = {{0, true, true, 'X'}, {1, false, false, 'N'}, {2, true, false, 'S'},
                 {3, true, true, 'A'}, {4, true, true, 'Y'}};
    for (auto c : cases) {
        EXPECT_EQ(axis_present(c.slot), c.present) << c.slot;
        EXPECT_EQ(axis_in_use(c.slot), c.in_use) << c.slot;
        EXPECT_EQ(axis_letter(c.slot), c.letter) << c.slot;
    }
    EXPECT_FALSE(axis_present(5));
    cfg_general.machine_units = 21;
    EXPECT_EQ(units_index(), 1);
    uint8_t bytes[3] = {};
    // Bits count from 0 across the bytes: 9 is bit 1 of byte 1 (0x02), and 23 is bit 7 of byte 2
    // (0x80).
    bit_set(bytes, 9, true);
    bit_set(bytes, 23, true);
    EXPECT_EQ(bytes[1], 0x02);
    EXPECT_EQ(bytes[2], 0x80);
    bit_set(bytes, 9, false);
    EXPECT_EQ(bytes[1], 0);
    double a[5] = {1, 2, 3, 4, 5}, b[5];
    axes_copy(b, a);
    EXPECT_EQ(b[4], 5);
    axes_clear(b);
    EXPECT_EQ(b[0] + b[4], 0);
    varnsetf_reset();
    varnsetp_reset();
}

}  // namespace
