// test_link.cpp - the host's mailbox, locks, accessors and identification against the card.
#include "support/card_fixture.h"

#include "control/interp/varnctx.h"

namespace {

using LinkTest = CardTest;

// Sends each code with a sync behind it and compares the card's complete mailbox log with the
// expected list, so a lost, repeated or extra command fails the test as well as a refused one.
TEST_F(LinkTest, EveryMailboxCodeIsTakenAndCleared)
{
    power(MPX5_POWER_FIRMWARE);
    // 3 (capture dump) has its own test: it runs only after a capture.
    const int codes[] = {1,  2,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 20,
                         21, 22, 23, 24, 25, 26, 27, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
                         41, 42, 255};
    std::vector<int> sent;
    for (int code : codes) {
        // A successful call leaves two entries in the log: the code itself and then 255.
        ASSERT_EQ(dp_command_sync(code), 0) << code;
        sent.push_back(code);
        sent.push_back(255);
        EXPECT_EQ(dp_command_byte(), 0) << code;
        // leave no state behind that would hold the next record
        dp_command_sync(CC_STOP);
        dp_command_sync(CC_LEAVE_WAIT);
        // The two clean-up commands are logged too, as codes 2 and 6, each with its sync. Every
        // pass therefore adds six entries.
        sent.insert(sent.end(), {2, 255, 6, 255});
    }
    EXPECT_EQ(mailbox_codes(), sent);
}

TEST_F(LinkTest, CommandEffectsOnTheCard)
{
    power(MPX5_POWER_FIRMWARE);
    ASSERT_EQ(dp_command_sync(CC_RUN_ON), 0);
    EXPECT_TRUE(mpx5_run_mode());
    ASSERT_EQ(dp_command_sync(CC_RUN_OFF), 0);
    EXPECT_FALSE(mpx5_run_mode());

    ASSERT_EQ(dp_command_sync(CC_FEED_HOLD), 0);
    // Only the low two bits of the status byte hold the run state, so the others are masked off.
    EXPECT_EQ(dp_status_byte() & 3, CARD_STATUS_PAUSED);
    // Panel bit 0x10 works the opposite way to the hold: clear while held, set again after the
    // release.
    EXPECT_EQ(dp_panel_flags() & 0x10, 0);
    ASSERT_EQ(dp_command_sync(CC_FEED_RELEASE), 0);
    EXPECT_EQ(dp_status_byte() & 3, CARD_STATUS_STOPPED);
    EXPECT_EQ(dp_panel_flags() & 0x10, 0x10);

    // The value has to be in the window before the command that makes the card pick it up.
    dp_set_word1022(2048);
    ASSERT_EQ(dp_command_sync(CC_SPINDLE_ANALOG), 0);
    EXPECT_EQ(mpx5_spindle_analog(), 2048);

    // 40 / 41: PLC bit 159 (output 79) follows.
    ASSERT_EQ(dp_command_sync(CC_MODE159_ON), 0);
    // Bits are counted from 1 here: byte 19, mask 0x40 is 19 * 8 + 6 + 1 = 159.
    EXPECT_TRUE(plc_image_byte(19) & 0x40);
    ASSERT_EQ(dp_command_sync(CC_MODE159_OFF), 0);
    EXPECT_FALSE(plc_image_byte(19) & 0x40);
}

TEST_F(LinkTest, MailboxTimeOutAfterTenSecondsMarksTheCardFailed)
{
    power(MPX5_POWER_FIRMWARE);
    ASSERT_EQ(dp_command_sync(CC_RUN_ON), 0);
    // The hold must outlast the ten-second limit, or the card would empty the mailbox and the send
    // would succeed.
    mpx5_hold_mailbox_ms(20000);
    dp_set_command(CC_TAKE_UP);  // a command the card leaves untaken
    uint64_t start = pc_clock_elapsed_us();
    int status = -1;
    // The send has to wait for an empty mailbox before it writes, and the untaken command keeps it
    // full. The same 254 comes back as the return value and through the pointer.
    EXPECT_EQ(dp_send_command(CC_RUN_OFF, &status), 254);
    EXPECT_EQ(status, 254);
    uint64_t waited_ms = (pc_clock_elapsed_us() - start) / 1000;
    // 10,000 ms on the millisecond clock, which moves in BIOS ticks of 55 ms.
    EXPECT_GE(waited_ms, 10000u - 55u);
    EXPECT_LT(waited_ms, 10200u);
    EXPECT_EQ(dp_peek(DP_CARD_STATUS), 0);
    EXPECT_EQ(dp_motion_status(), MSTATE_FAILED);
    EXPECT_EQ(dp_peek(DP_MAILBOX), CC_TAKE_UP);  // the 7 was never written
    int code = -1;
    // The time-out is also kept for the status display, which reports 254 afterwards.
    status_display(4, &code);
    EXPECT_EQ(code, 254);
}

TEST_F(LinkTest, OperatorStopAbortsOnlyTheAbortableCodes)
{
    power(MPX5_POWER_FIRMWARE);
    mpx5_set_panel_flags(0x02);  // stop
    // The card needs a moment to publish the new panel flags in the window before the host can see
    // them.
    run_ms(5);
    ASSERT_EQ(stop_requested(), 1);
    for (int code : {1, 3, 5, 36}) {
        mpx5_hold_mailbox_ms(20000);
        dp_set_command(CC_TAKE_UP);
        uint64_t start = pc_clock_elapsed_us();
        // For these codes the stop ends the wait with 3, and the limit of 100 ms below shows that
        // it does so long before the time-out.
        EXPECT_EQ(dp_send_command(code), 3) << code;
        EXPECT_LT(pc_clock_elapsed_us() - start, 100000u) << code;
        // Lets the card take the command still in the mailbox, so the next code starts from an
        // idle one.
        mpx5_hold_mailbox_ms(0);
        ASSERT_EQ(dp_wait_idle(1500), 0);
    }
    // Any other code waits for the time-out.
    mpx5_hold_mailbox_ms(20000);
    dp_set_command(CC_TAKE_UP);
    // Stop itself must not be given up because a stop is requested, so it waits the full time and
    // fails with 254.
    EXPECT_EQ(dp_send_command(CC_STOP), 254);
}

TEST_F(LinkTest, EscWaitingAlsoStops)
{
    power(MPX5_POWER_FIRMWARE);
    // Stands in for the keyboard: a waiting key counts as a stop request with no panel flag set.
    stop_requested_set_key_test([] { return true; });
    mpx5_hold_mailbox_ms(20000);
    dp_set_command(CC_TAKE_UP);
    EXPECT_EQ(dp_send_command(CC_CONTINUE), 3);
}

TEST_F(LinkTest, FeedHoldFlagStopsOnlyWithTheRunOptionAndSetsTheLatch)
{
    power(MPX5_POWER_FIRMWARE);
    EXPECT_EQ(run_option(), 0);  // no card parameter block yet
    ASSERT_EQ(ctx_init(), 0);
    mpx5_set_panel_flags(0x08);
    run_ms(5);
    EXPECT_EQ(stop_requested(), 0);
    // The resume-enable bit is bit 8 of the block's output mirror.
    cur.card_block->set_i32(CB_OUTPUTS, 7 | RUN_OPTION_BIT);
    EXPECT_EQ(run_option(), 1);
    EXPECT_EQ(stop_requested(), 1);
    EXPECT_EQ(feed_hold_latch, 1);
    EXPECT_EQ(job_resume_pending, 1);  // one variable under both names
    // The flag is still set on the panel; the latch set by the first call is what keeps the second
    // from reporting it again.
    EXPECT_EQ(stop_requested(), 0);  // latched: once
    ctx_free();
}

TEST_F(LinkTest, CommandSyncStopsAtTheFirstFailingStep)
{
    power(MPX5_POWER_FIRMWARE);
    mpx5_hold_mailbox_ms(20000);
    dp_set_command(CC_TAKE_UP);
    EXPECT_EQ(dp_command_sync(CC_ID_ON), 254);
    // The command never got into the mailbox, so the sync that normally follows must not appear in
    // the log either.
    for (int c : mailbox_codes())
        EXPECT_NE(c, 255);
}

TEST_F(LinkTest, WaitIdleGivesUpAtItsLimit)
{
    power(MPX5_POWER_FIRMWARE);
    // The sync stays unanswered, so the wait can end only by its limit.
    mpx5_refuse_sync(true);
    dp_set_command(CC_SYNC);
    uint64_t start = pc_clock_elapsed_us();
    EXPECT_EQ(dp_wait_idle(1500), 254);
    // The millisecond clock moves in BIOS ticks of about 55 ms.
    EXPECT_GE((pc_clock_elapsed_us() - start) / 1000, 1440u);
}

TEST_F(LinkTest, IdentificationMasksTheTopBit)
{
    power(MPX5_POWER_FIRMWARE);
    // The top bit is set on purpose: card_id_read() returns the number without it, while
    // card_ident_word keeps the word as the card gave it.
    mpx5_set_identification(0x80000000u | 123456u);
    EXPECT_EQ(card_id_read(), 123456u);
    EXPECT_EQ(card_ident_word, 0x80000000u | 123456u);
    // Lets the card take the closing 9, which the log shows is sent without a sync behind it.
    run_ms(5);
    std::vector<int> want = {10, 255, 9};
    EXPECT_EQ(mailbox_codes(), want);
    EXPECT_EQ(dp_get_byte1020(), 0);  // back to the depth byte
}

TEST_F(LinkTest, IdentificationOfASilentCardIsZero)
{
    // No firmware is running to answer the request, and the result is 0 rather than an error code.
    power(MPX5_POWER_LOADER);
    EXPECT_EQ(card_id_read(), 0u);
    EXPECT_EQ(card_ident_word, 0u);
}

TEST_F(LinkTest, StatusLockTakenAndReleased)
{
    uint8_t* dp = power(MPX5_POWER_FIRMWARE);
    EXPECT_EQ(dp_lock2(), 0);
    EXPECT_EQ(dp[DP_LOCK2_HOST], 1);
    // While the host holds it the card publishes nothing multi-byte.
    ASSERT_EQ(dp_send_command(CC_RUN_ON), 0);
    dp_unlock2();
    EXPECT_EQ(dp[DP_LOCK2_HOST], 0);
}

TEST_F(LinkTest, StatusLockHeldByTheCardIsBoundedAndFailsTheCard)
{
    power(MPX5_POWER_FIRMWARE);
    run_ms(5);
    mpx5_hold_status_lock(true);
    uint64_t start = pc_clock_elapsed_us();
    // The wait for the card's flag is bounded at about 1500 ms, checked below less one clock tick.
    // On failure the host's own flag is down again, so it does not go on claiming the lock.
    EXPECT_EQ(dp_lock2(), 254);
    EXPECT_GE((pc_clock_elapsed_us() - start) / 1000, 1440u);
    EXPECT_EQ(dp_peek(DP_LOCK2_HOST), 0);
    EXPECT_EQ(dp_peek(DP_MOTION_STATE), MSTATE_FAILED);
    int code = -1;
    status_display(4, &code);
    EXPECT_EQ(code, 254);
}

// Each side of lock one has a flag of its own. Releasing clears the host's and must leave the
// card's alone, even while the card holds it.
TEST_F(LinkTest, LockOneIsOnlyReleasedByTheHost)
{
    uint8_t* dp = power(MPX5_POWER_FIRMWARE);
    dp[DP_LOCK1_HOST] = 1;
    mpx5_hold_lock1(true);
    run_ms(2);
    EXPECT_EQ(dp[DP_LOCK1_CARD], 1);
    dp_unlock1();
    EXPECT_EQ(dp[DP_LOCK1_HOST], 0);
    EXPECT_EQ(dp[DP_LOCK1_CARD], 1);  // the card's flag is the card's
}

TEST_F(LinkTest, AccessorsAndOverrides)
{
    uint8_t* dp = bare_window();
    struct {
        int in, stored;
    } cases[] = {{250, 200}, {-5, 0}, {100, 100}, {200, 200}, {0, 0}};
    // Both overrides are limited to 0 through 200 when stored: 250 reads back as 200 and -5 as 0,
    // while the end values pass unchanged.
    for (auto c : cases) {
        feed_override_set(c.in);
        spindle_override_set(c.in);
        EXPECT_EQ(feed_override_get(), c.stored);
        EXPECT_EQ(spindle_override_get(), c.stored);
    }
    dp[1010] = 0x12;
    dp[1009] = 0x34;
    dp[1008] = 0x56;
    // The sequence number is three bytes with the highest at 1010 and the lowest at 1008.
    EXPECT_EQ(dp_exec_sequence(), 0x123456u);
    dp[900 + 24] = 0xFE;
    dp[901 + 24] = 0xFF;
    dp[902 + 24] = 0xFF;
    dp[903 + 24] = 0xFF;
    // Four bytes from 924, lowest first, make 0xFFFFFFFE, which must be read as signed: -2.
    EXPECT_EQ(dp_axis_count(2), -2);
    dp[DP_BCD_TOOL] = 0x42;
    // Each half of the byte is one decimal digit: 0x42 is 4 * 10 + 2 = 42, not 66.
    EXPECT_EQ(dp_bcd_tool_get(), 42);
    dp[1018] = 0xFF;
    dp[1019] = 0xFF;
    // The word is signed, so 0xFFFF is -1 and not 65535.
    EXPECT_EQ(dp_get_word1018(), -1);
}

TEST_F(LinkTest, NoCardModeHasFeedOverride100)
{
    dp_use_no_card();
    EXPECT_TRUE(dp_no_card());
    // With no window to read, the accessors give fixed answers: full feed override and an empty
    // mailbox.
    EXPECT_EQ(feed_override_get(), 100);
    EXPECT_EQ(dp_command_byte(), 0);
    EXPECT_EQ(background_service(0), 0);
}

TEST_F(LinkTest, PlatformSettingChoosesTheCard)
{
    // The part before the colon chooses the kind of card, the part after it the power state or the
    // shared memory name. An unknown power state and an empty name are both refused.
    dpmi_card_setting s;
    ASSERT_TRUE(dpmi_card_setting_parse("cosim:bare", &s));
    EXPECT_EQ(s.kind, DPMI_CARD_COSIM);
    EXPECT_EQ(s.power, "bare");
    ASSERT_TRUE(dpmi_card_setting_parse("shm:varn_card", &s));
    EXPECT_EQ(s.kind, DPMI_CARD_SHARED);
    EXPECT_EQ(s.shm_name, "varn_card");
    ASSERT_TRUE(dpmi_card_setting_parse("none", &s));
    EXPECT_EQ(s.kind, DPMI_CARD_NONE);
    EXPECT_FALSE(dpmi_card_setting_parse("cosim:flash", &s));
    EXPECT_FALSE(dpmi_card_setting_parse("shm:", &s));
}

TEST_F(LinkTest, ThreadCardAnswersOnRealTime)
{
    // The card runs in its own thread here, so time must pass by itself; the other tests move it
    // on with run_ms.
    pc_clock_set_mode(PC_CLOCK_REAL, false);
    uint8_t* dp = dpmi_local_window(DP_WINDOW_D0000);
    mpx5_thread_start(dp, MPX5_POWER_FIRMWARE);
    dp_use_window(dp);
    EXPECT_EQ(card_id_read(), MPX5_DEFAULT_IDENT & 0x7FFFFFFFu);
    // The check above is an EXPECT, so a wrong number does not skip this and leave the thread
    // running.
    mpx5_thread_stop();
}

}  // namespace
