// The keys a run serves while the machine moves, the stop test, the
// low-override feed hold and the override keys, against the co-simulated
// card's recorded mailbox.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "control/interp/varnctx.h"
#include "control/machine/varnplc.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varn.h"
#include "control/varn/varnchck.h"
#include "control/varn/varncfg.h"
#include "control/varn/varnrun.h"
#include "control/varn/varntchk.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/pictures/blank.h"
#include "support/card_fixture.h"
#include "support/console_row.h"

namespace {

// Feeds keys, panel bits and parameters to VARN's run-time key handling and checks the overrides,
// flags, messages and mailbox codes that result. A co-simulated card stands behind it and advances
// when run_ms gives it time. The usual path is to set run_state (0 idle, 1 job, 2 MDI), clear the
// traffic log, push a key, serve it and read the log with commands. Clearing has to follow the
// preparing commands, or they would be counted as the key's own. Much of the state is global, so
// tests put back what they change.
class MovingKeysTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        keyqueue_reset();
        msgbox_reset();
        varnchck_reset();
        kb_jog_reset();
        varnrun_reset();
        varncfg_reset();
        varn_reset();
        ASSERT_EQ(init_setp(), 0);
        ASSERT_EQ(ctx_init(), 0);
        job_record_alloc();
        // The card is powered and given time before the key handler is installed, and the log is
        // cleared last, so start-up traffic is not counted in a test.
        power(MPX5_POWER_FIRMWARE);
        run_ms(5);
        varnchck_install();
        mpx5_traffic_clear();
    }
    void TearDown() override
    {
        // The handler goes first, so no key can be served while the contexts and the card below it
        // are taken down.
        keys_while_moving_set_handler(nullptr);
        keyqueue_reset();
        varnchck_reset();
        varnrun_reset();
        run_state = 0;
        cfg_general.console = 0;
        ctx_free();
        CardTest::TearDown();
    }
    static void resume_enable(bool on)
    {
        // The low three output bits stay set in both cases; only the option bit that permits a
        // stop with resume changes.
        cur.card_block->set_i32(CB_OUTPUTS, on ? 7 | RUN_OPTION_BIT : 7);
    }
    // The mailbox codes sent since the last clear (the card given the time
    // to take the last one), without the synchronisations of the
    // background service.
    static std::vector<int> commands()
    {
        run_ms(5);
        std::vector<int> v;
        for (int c : mailbox_codes())
            if (c != CC_SYNC)
                v.push_back(c);
        return v;
    }
};

// ---- the table of keys against the run state and the console ------------------------------

TEST_F(MovingKeysTest, KeysByRunStateAndConsole)
{
    struct row {
        const char* what;
        int32_t state;
        const char* console;
        key_code key;
        int feed;  // the feed override afterwards (it starts at 100)
        int spindle;
        std::vector<int> sent;
        // 0 lets the run go on and 3 asks it to stop.
        int status;
        int resume;  // job_resume_pending afterwards
    };
    // The feed characters act in a job with the PC keyboard but not with the Omnipad-2, and F1 and
    // '-' do nothing in MDI. The spindle brackets and braces act in both run states. Plain keys
    // step by 1 and shifted ones by 10, so from 100 '-' gives 99 and '_' gives 90.
    const std::vector<row> rows = {
        {"'-' in MDI", 2, "Keyboard", '-', 100, 100, {}, 0, 0},
        {"F1 in MDI", 2, "Keyboard", KEY_F1, 100, 100, {}, 0, 0},
        {"'-' in a job, PC keyboard", 1, "Keyboard", '-', 99, 100, {}, 0, 0},
        {"'-' in a job, Omnipad-2", 1, "Omnipad-2", '-', 100, 100, {}, 0, 0},
        {"F1", 1, "Keyboard", KEY_F1, 99, 100, {}, 0, 0},
        {"'='", 1, "Keyboard", '=', 101, 100, {}, 0, 0},
        {"F2", 1, "Keyboard", KEY_F2, 101, 100, {}, 0, 0},
        {"'_'", 1, "Keyboard", '_', 90, 100, {}, 0, 0},
        {"Shift-F1", 1, "Keyboard", KEY_SHIFT_F1, 90, 100, {}, 0, 0},
        {"'+'", 1, "Keyboard", '+', 110, 100, {}, 0, 0},
        {"Shift-F2", 1, "Keyboard", KEY_SHIFT_F2, 110, 100, {}, 0, 0},
        {"'+' in a job, Omnipad-2", 1, "Omnipad-2", '+', 100, 100, {}, 0, 0},
        {"'[' in MDI, Omnipad-2", 2, "Omnipad-2", '[', 100, 99, {}, 0, 0},
        {"']'", 1, "Omnipad-2", ']', 100, 101, {}, 0, 0},
        {"'{'", 1, "Keyboard", '{', 100, 90, {}, 0, 0},
        {"'}'", 2, "Keyboard", '}', 100, 110, {}, 0, 0},
        {"space: feed hold on", 1, "Omnipad-2", KEY_SPACE, 100, 100, {CC_FEED_HOLD}, 0, 0},
        {"F7: feed hold on", 2, "Keyboard", KEY_F7, 100, 100, {CC_FEED_HOLD}, 0, 0},
        {"Esc", 1, "Keyboard", KEY_ESC, 100, 100, {}, 3, 0},
        {"Alt-O: stop to resume", 1, "Omnipad-2", KEY_ALT_O, 100, 100, {}, 3, 1},
        {"'a': no action", 1, "Keyboard", 'a', 100, 100, {}, 0, 0},
        {"panel start: not a key of the table", 1, "Keyboard", KEY_PANEL_START, 100, 100, {}, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        run_state = r.state;
        cfg_general.console = console_row(r.console);
        job_resume_pending = 0;
        feed_override_set(100);
        spindle_override_set(100);
        // The rows for space and F7 leave the feed held, and another press would then release it.
        // Each row therefore starts from a released feed, with the release itself cleared from the
        // log.
        ASSERT_EQ(dp_command_sync(CC_FEED_RELEASE), 0);
        run_ms(5);
        mpx5_traffic_clear();
        key_push(r.key);
        // A start value that no row expects proves that the call writes the status.
        int status = -1;
        keys_while_moving(0, &status);
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(feed_override_get(), r.feed);
        EXPECT_EQ(spindle_override_get(), r.spindle);
        EXPECT_EQ(commands(), r.sent);
        EXPECT_EQ(job_resume_pending, r.resume);
        // The key is consumed even when it has no action, as with 'a'; otherwise it would wait in
        // the queue for a later reader.
        EXPECT_EQ(key_queue_count(), 0);
    }
}

TEST_F(MovingKeysTest, SpaceReleasesAHeldFeed)
{
    run_state = 1;
    ASSERT_EQ(dp_command_sync(CC_FEED_HOLD), 0);
    run_ms(5);
    // The hold must be visible from the card before the key is served, because space chooses
    // between hold and release by the state it finds.
    ASSERT_EQ(feed_hold_active(), 1);
    mpx5_traffic_clear();
    key_push(KEY_SPACE);
    keys_while_moving(1);
    EXPECT_EQ(commands(), std::vector<int>{CC_FEED_RELEASE});
    run_ms(5);
    EXPECT_EQ(feed_hold_active(), 0);
}

TEST_F(MovingKeysTest, FunctionsNotBuiltYetSayItInTheMessageAreaNeverInABox)
{
    runtime_graph_enabled = 1;
    run_state = 1;
    box_recorder rec;
    for (key_code k : {KEY_ALT_Q, KEY_ALT_J, KEY_ALT_G, KEY_ALT_T, KEY_CTRL_F12}) {
        key_push(k);
        int st = -1;
        keys_while_moving(0, &st);
        EXPECT_EQ(st, 0) << k;
    }
    std::vector<std::string> lines;
    for (const box_event& e : rec.events) {
        EXPECT_EQ(e.kind, box_event::AREA) << e.text;
        // Only area events with this value are kept as message lines; the check above them still
        // covers the kind of every event.
        if (e.kind == box_event::AREA && e.value == 11)
            lines.push_back(e.text);
    }
    // Keyboard jog during a job shows only the jog panel picture; the next
    // handwheel axis and the panel's function keys are built: they say
    // nothing.  The motor temperatures are one line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Temps:", 0), 0u) << lines[0];
    EXPECT_EQ(jog_panel_shown, 1);
    // Alt-J left the panel picture shown, and that flag changes how other keys and the
    // low-override hold behave.
    jog_panel_hide();
    EXPECT_TRUE(commands().empty());
}

TEST_F(MovingKeysTest, F8WithoutTheRunTimeGraphDoesNothing)
{
    // runtime_graph_enabled is not switched on here, unlike in the test before, so F8 is taken
    // without any box or message.
    run_state = 1;
    box_recorder rec;
    key_push(KEY_F8);
    keys_while_moving(0);
    EXPECT_TRUE(rec.events.empty());
}

TEST_F(MovingKeysTest, AltSContinuesOnlyAtAProgramStop)
{
    run_state = 1;
    key_push(KEY_ALT_S);
    keys_while_moving(0);
    EXPECT_TRUE(commands().empty());  // the card stands in state 0
    card_cmd stop = control(3);
    // The stop is queued like a motion block and reached by the card in its own time. The 50 ms
    // let it arrive at the wait state, which the two assertions confirm before the key is tried
    // again.
    ASSERT_EQ(cmdq_put_retry(stop.b), 0);
    run_ms(50);
    int state = 0, number = 0;
    dp_motion_state(nullptr, &state, &number);
    ASSERT_EQ(state, MSTATE_WAIT);
    ASSERT_EQ(number, STOP_NUMBER_PROGRAM_STOP);
    mpx5_traffic_clear();
    key_push(KEY_ALT_S);
    keys_while_moving(0);
    // The same key that sent nothing in state 0 now sends one continue, so it is the card's state
    // and stop number that decide.
    EXPECT_EQ(commands(), std::vector<int>{CC_CONTINUE});
}

TEST_F(MovingKeysTest, TheJobsRunFlagsChangeOnlyInAJob)
{
    struct row {
        int32_t state;
        key_code key;
        int16_t repeat, skip;
        int32_t single_option, stops;
    };
    // In a job F3 sets job repeat, F4 block skip, F5 turns single block off and F6 optional stops
    // off. The three rows with state 2 keep the starting values.
    const row rows[] = {
        {1, KEY_F3, 1, 0, 1, 1}, {1, KEY_F4, 0, 1, 1, 1}, {1, KEY_F5, 0, 0, 0, 1},
        {1, KEY_F6, 0, 0, 1, 0}, {2, KEY_F3, 0, 0, 1, 1}, {2, KEY_F5, 0, 0, 1, 1},
        {2, KEY_F6, 0, 0, 1, 1},
    };
    for (const row& r : rows) {
        run_state = r.state;
        *job_record = job_record_info{};
        // These flags start at 1 while repeat and skip start at 0 in the cleared record, so each
        // toggle shows as a change: F5 in a job ends with 0, 0, 0, 1.
        single_block_option = 1;
        single_block = 1;
        optional_stops = 1;
        key_push(r.key);
        keys_while_moving(0);
        EXPECT_EQ(job_record->job_repeat, r.repeat) << r.key;
        EXPECT_EQ(job_record->block_skip, r.skip) << r.key;
        EXPECT_EQ(single_block_option, r.single_option) << r.key;
        EXPECT_EQ(single_block, r.single_option) << r.key;  // PLC bit 158 is off
        EXPECT_EQ(optional_stops, r.stops) << r.key;
    }
    // The F5 row is followed by others that set the flag again, so it is cleared here for the next
    // test.
    single_block = 0;
}

TEST_F(MovingKeysTest, F9TogglesTheRapidOverrideAndWaitsForItsBit)
{
    run_state = 1;
    key_push(KEY_F9);
    keys_while_moving(0);
    // No run_ms is needed before reading the bit: the key's own handling waits until the card has
    // followed.
    EXPECT_EQ(rapid_override_on, 1);
    EXPECT_EQ(plc_bit(159), 1);  // followed within the wait
    key_push(KEY_F9);
    keys_while_moving(0);
    EXPECT_EQ(rapid_override_on, 0);
    EXPECT_EQ(plc_bit(159), 0);
    EXPECT_EQ(commands(), (std::vector<int>{CC_MODE159_ON, CC_MODE159_OFF}));
}

TEST_F(MovingKeysTest, RapidSyncFollowsAPanelChangeOfBit159)
{
    run_state = 2;
    // With the flag and the bit in agreement the first call sends nothing.
    rapid_override_sync();
    EXPECT_TRUE(commands().empty());
    ASSERT_EQ(dp_command_sync(CC_MODE159_ON), 0);  // as the panel's own rapid key does
    run_ms(5);
    // The test's own command is dropped from the log, so the code found afterwards is the one that
    // rapid_override_sync sends after taking over the changed bit.
    mpx5_traffic_clear();
    rapid_override_sync();
    EXPECT_EQ(rapid_override_on, 1);
    EXPECT_EQ(commands(), std::vector<int>{CC_MODE159_ON});
}

// ---- the levels, the queued Esc, the stop-with-resume bit -----------------------------------

TEST_F(MovingKeysTest, LevelTwoLeavesTypedKeysQueued)
{
    run_state = 1;
    cfg_general.console = console_row("Keyboard");
    key_push('-');
    key_push(KEY_F9);
    int st = -1;
    // Level 2 runs the checks without serving typed keys: both keys stay, the feed keeps its 100
    // and F9 sends nothing.
    keys_while_moving(2, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(key_queue_count(), 2);
    EXPECT_EQ(feed_override_get(), 100);
    EXPECT_TRUE(commands().empty());
    keys_while_moving(1, &st);  // one key a call
    // Level 1 took the '-' and left F9 for the next call.
    EXPECT_EQ(key_queue_count(), 1);
}

TEST_F(MovingKeysTest, AQueuedEscStopsBeforeAnythingReadsIt)
{
    run_state = 1;
    key_push(KEY_ESC);
    // The stop test looks into the queue without removing the Esc, so a long wait can end while
    // the key remains for its reader.
    EXPECT_EQ(stop_requested(), 1);
    EXPECT_EQ(key_queue_count(), 1);  // still queued
    int st = -1;
    keys_while_moving(2, &st);  // serves no key: the stop test finds it
    EXPECT_EQ(st, 3);
    EXPECT_EQ(key_queue_count(), 1);
}

TEST_F(MovingKeysTest, StopWithResumeBitNeedsTheResumeEnableBitAndTheMarkerWaitThenHoldsTheFeed)
{
    run_state = 1;
    mpx5_set_panel_flags(0x08);
    run_ms(5);
    resume_enable(false);
    // The panel bit alone is not enough: without the option bit in the outputs it asks for no stop
    // and leaves no resume pending.
    EXPECT_EQ(stop_requested(), 0);
    EXPECT_EQ(job_resume_pending, 0);

    resume_enable(true);
    mpx5_traffic_clear();
    int st = 0;
    // Waiting for a marker also runs the stop test. Here it ends with status 3 although the marker
    // itself was not what ended it.
    run_wait_marker(&st);
    EXPECT_EQ(st, 3);
    EXPECT_EQ(job_resume_pending, 1);
    EXPECT_EQ(feed_hold_latch, 1);
    const std::vector<int> sent = commands();
    EXPECT_NE(std::find(sent.begin(), sent.end(), CC_FEED_HOLD), sent.end());
    // The feed is held and the stop command left out, which is what separates this stop from one
    // that abandons the motion.
    EXPECT_EQ(std::find(sent.begin(), sent.end(), CC_STOP), sent.end());
    // Once: the bit still set asks nothing more.
    EXPECT_EQ(stop_requested(), 0);
    mpx5_set_panel_flags(0);
}

TEST_F(MovingKeysTest, PanelBits)
{
    mpx5_set_panel_flags(0x04);
    run_ms(5);
    EXPECT_EQ(card_status_bit2(), 1);
    // The two panel states are read independently: flag 0x04 shows as bit 2 without a feed hold,
    // and a feed hold shows without bit 2.
    EXPECT_EQ(feed_hold_active(), 0);
    mpx5_set_panel_flags(0);
    ASSERT_EQ(dp_command_sync(CC_FEED_HOLD), 0);
    run_ms(5);
    EXPECT_EQ(card_status_bit2(), 0);
    EXPECT_EQ(feed_hold_active(), 1);
}

// ---- the low-override hold ------------------------------------------------------------------

TEST_F(MovingKeysTest, LowOverrideHoldAgainstP146)
{
    // The minimum is rounded before comparing: 49.6 becomes 50, so 50 percent is allowed and 49 is
    // held.
    param_set(machine_info.get(), 146, 49.6);  // 50 to the nearest integer
    struct step {
        const char* what;
        int percent;
        bool release_elsewhere;  // command 5 from someone else first
        int32_t jog_panel;
        std::vector<int> sent;
        int16_t hold;
    };
    // The steps build on one another, since the hold left by one is the start of the next. A
    // second poll below the minimum sends nothing while the hold stands, but a release from
    // elsewhere makes the poll hold again. With the jog panel shown it does not hold again, yet
    // low_override_hold stays 1, so reaching 50 still sends the release.
    const std::vector<step> steps = {
        {"at the minimum", 50, false, 0, {}, 0},
        {"below: hold once", 49, false, 0, {CC_FEED_HOLD}, 1},
        {"still below: nothing more", 40, false, 0, {}, 1},
        {"released elsewhere: hold again", 40, true, 0, {CC_FEED_RELEASE, CC_FEED_HOLD}, 1},
        {"released while the jog panel is shown", 40, true, 1, {CC_FEED_RELEASE}, 1},
        {"at the minimum again: release", 50, false, 0, {CC_FEED_RELEASE}, 0},
        {"above: nothing", 120, false, 0, {}, 0},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.what);
        mpx5_traffic_clear();
        if (s.release_elsewhere) {
            // This is sent after the clear on purpose, so it appears first in the expected list,
            // ahead of any hold that answers it.
            ASSERT_EQ(dp_send_command(CC_FEED_RELEASE), 0);
            run_ms(5);
        }
        jog_panel_shown = s.jog_panel;
        feed_override_set(s.percent);
        EXPECT_EQ(feed_override_poll(), s.percent);
        run_ms(5);
        EXPECT_EQ(commands(), s.sent);
        EXPECT_EQ(low_override_hold, s.hold);
    }
}

TEST_F(MovingKeysTest, ResetForgetsTheHoldAndPollsAgain)
{
    param_set(machine_info.get(), 146, 50);
    feed_override_set(20);
    feed_override_poll();
    run_ms(5);
    mpx5_traffic_clear();
    // The override is still 20 against a minimum of 50. Forgetting the earlier hold makes the poll
    // inside the reset send it anew, where a plain poll would stay silent.
    feed_override_poll_reset();  // a new run: the hold is asked for again
    EXPECT_EQ(low_override_hold, 1);
    EXPECT_EQ(commands(), std::vector<int>{CC_FEED_HOLD});
}

TEST_F(MovingKeysTest, AFeedKeyBelowTheMinimumHoldsAtOnce)
{
    // A minimum of 100 puts the first step down, 99, below it at once. The single call that serves
    // the key must therefore also poll and hold.
    param_set(machine_info.get(), 146, 100);
    run_state = 1;
    cfg_general.console = console_row("Keyboard");
    feed_override_set(100);
    key_push('-');
    keys_while_moving(0);
    EXPECT_EQ(feed_override_get(), 99);
    EXPECT_EQ(low_override_hold, 1);
    EXPECT_EQ(commands(), std::vector<int>{CC_FEED_HOLD});
}

// ---- the override nudges and char_key ---------------------------------------------------------

TEST_F(MovingKeysTest, NudgesStopAtTheCardsLimits)
{
    struct row {
        void (*nudge)();
        int from;
        int feed;
        int spindle;
    };
    // Results are clamped to 0 and 200: 30 less 100 gives 0, 150 plus 100 gives 200 and 195 plus
    // 10 gives 200. Both overrides start from the same value, so each row also shows that the
    // other one is untouched.
    const row rows[] = {
        {feed_override_dec100, 150, 50, 150},  {feed_override_dec100, 30, 0, 30},
        {feed_override_inc100, 150, 200, 150}, {spindle_override_inc100, 50, 50, 150},
        {spindle_override_dec100, 50, 50, 0},  {spindle_override_inc10, 195, 195, 200},
        {feed_override_dec1, 0, 0, 0},
    };
    for (const row& r : rows) {
        feed_override_set(r.from);
        spindle_override_set(r.from);
        r.nudge();
        EXPECT_EQ(feed_override_get(), r.feed) << r.from;
        EXPECT_EQ(spindle_override_get(), r.spindle) << r.from;
    }
}

TEST_F(MovingKeysTest, CharKeyTakesTheOverrideKeysOnAnyConsole)
{
    // This console makes keys_while_moving ignore '-' and '+', so the rows show that char_key
    // applies no such test. F1 is not among its keys and returns 0.
    cfg_general.console = console_row("Omnipad-2");
    struct row {
        int32_t key;
        int taken;
        int feed;
        int spindle;
    };
    const row rows[] = {
        {'-', 1, 99, 100}, {'=', 1, 101, 100}, {'_', 1, 90, 100}, {'+', 1, 110, 100}, {'[', 1, 100, 99},
        {']', 1, 100, 101}, {'{', 1, 100, 90}, {'}', 1, 100, 110}, {'a', 0, 100, 100}, {KEY_F1, 0, 100, 100},
    };
    for (const row& r : rows) {
        feed_override_set(100);
        spindle_override_set(100);
        EXPECT_EQ(char_key(r.key, nullptr), r.taken) << r.key;
        EXPECT_EQ(feed_override_get(), r.feed) << r.key;
        EXPECT_EQ(spindle_override_get(), r.spindle) << r.key;
    }
    mpx5_traffic_clear();
    // Space works as a feed hold key here too. It is checked apart from the table because its
    // effect is a mailbox code, not a percentage.
    EXPECT_EQ(char_key(KEY_SPACE, nullptr), 1);
    EXPECT_EQ(commands(), std::vector<int>{CC_FEED_HOLD});
}

TEST_F(MovingKeysTest, AltHTogglesTheFeedHold)
{
    int32_t key = KEY_ALT_H;
    varn_hot_key(&key, HOT_KEY_ELSEWHERE, nullptr);
    EXPECT_EQ(key, 0);
    // The toggle depends on the card's present hold, so the card needs time to show the first
    // command before the second press; the two contexts then give hold and release in turn.
    run_ms(5);
    key = KEY_ALT_H;
    varn_hot_key(&key, HOT_KEY_MENU, nullptr);
    EXPECT_EQ(commands(), (std::vector<int>{CC_FEED_HOLD, CC_FEED_RELEASE}));
}

TEST_F(MovingKeysTest, AltMDoesNothingOutsideTheMenus)
{
    box_recorder rec;
    int32_t redraw = 0;
    int32_t key = KEY_ALT_M;
    varn_hot_key(&key, HOT_KEY_ELSEWHERE, &redraw);
    EXPECT_EQ(key, 0);  // taken all the same
    EXPECT_EQ(redraw, 0);
    EXPECT_TRUE(rec.events.empty());
}

// ---- the global hot keys ------------------------------------------------------------------

TEST_F(MovingKeysTest, HotKeySetIsExactlyTheTablesKeys)
{
    // The list is written out here so that a key added to or lost from the handler fails the test.
    std::set<int32_t> hot = {KEY_CTRL_D, KEY_BACKSPACE, KEY_ALT_Z, KEY_CTRL_P, KEY_ALT_Q, KEY_ALT_W, KEY_ALT_E,
                             KEY_ALT_R, KEY_ALT_T, KEY_ALT_Y, KEY_ALT_G, KEY_ALT_I, KEY_ALT_O, KEY_PANEL_THIRD,
                             KEY_ALT_P, KEY_ALT_A, KEY_ALT_S, KEY_PANEL_START, KEY_ALT_D, KEY_ALT_F, KEY_ALT_H,
                             KEY_ALT_J, KEY_ALT_K, KEY_ALT_C, KEY_ALT_V, KEY_ALT_B, KEY_ALT_M, KEY_CTRL_F11,
                             KEY_CTRL_F12, KEY_ALT_MINUS, KEY_ALT_EQUALS};
    for (int32_t k = KEY_CTRL_F1; k <= KEY_CTRL_F10; ++k)
        hot.insert(k);
    for (int32_t k = KEY_ALT_1; k <= KEY_ALT_0; ++k)
        hot.insert(k);
    for (int32_t k = KEY_AUX_FIRST; k <= KEY_AUX_LAST; ++k)
        hot.insert(k);
    // Walking all codes from -1 to 700 checks both directions: listed keys must answer 1 and all
    // others in that span 0.
    for (int32_t k = -1; k <= 700; ++k)
        EXPECT_EQ(varn_is_hot_key(k), hot.count(k) ? 1 : 0) << k;
    // The neighbours of the table's keys.
    for (int32_t k : {KEY_ALT_U, int32_t{5}, int32_t{560}, int32_t{573}, KEY_ALT_L, int32_t{392}, int32_t{395}})
        EXPECT_EQ(varn_is_hot_key(k), 0) << k;
}

TEST_F(MovingKeysTest, HotKeysByContextRunStateScreenAndJogPanel)
{
    struct row {
        const char* what;
        int32_t key;
        int context;
        int32_t state;
        int32_t screen;
        int32_t jog;
        int32_t wcs_before;
        int32_t wcs_after;
        const char* box;   // the one box, or ""
        const char* area;  // the one message line, or ""
        int32_t redraw;
    };
    // Work coordinate systems wrap within 1 to 18: Alt-minus from 1 gives 18 and Alt-equals from
    // 18 gives 1, while Alt-0 selects 10. During a job they stay fixed unless the jog panel is
    // shown, as the two rows starting from 5 show.
    const row rows[] = {
        {"Alt-2 idle", KEY_ALT_2, 28, 0, 16, 0, 1, 2, "", "", 0},
        {"Alt-0 idle", KEY_ALT_0, 29, 0, 17, 0, 1, 10, "", "", 0},
        {"Alt-1 in a job", KEY_ALT_1, 28, 1, 18, 0, 3, 3, "", "", 0},
        {"Alt-minus from 1", KEY_ALT_MINUS, 28, 0, 16, 0, 1, 18, "", "", 0},
        {"Alt-equals from 18", KEY_ALT_EQUALS, 28, 0, 16, 0, 18, 1, "", "", 0},
        {"Alt-minus in a job", KEY_ALT_MINUS, 29, 1, 18, 0, 5, 5, "", "", 0},
        {"Alt-minus in a job, jog panel", KEY_ALT_MINUS, 29, 1, 18, 1, 5, 4, "", "", 0},
        {"Alt-equals in MDI, jog panel", KEY_ALT_EQUALS, 29, 2, 18, 1, 5, 6, "", "", 0},
        {"Alt-K", KEY_ALT_K, 28, 0, 16, 0, 1, 1, "ATC BIN 7", "", 0},
        {"Alt-R", KEY_ALT_R, 28, 0, 16, 0, 1, 1, "", "", 0},
        {"Alt-Q", KEY_ALT_Q, 29, 1, 18, 0, 1, 1, "", "", 0},
        {"Alt-A", KEY_ALT_A, 28, 0, 16, 0, 1, 1, "", "", 0},
        {"Alt-E", KEY_ALT_E, 28, 0, 16, 0, 1, 1, "", "", 0},
        {"Alt-C", KEY_ALT_C, 28, 0, 16, 0, 1, 1, "", "", 0},
        {"Alt-W", KEY_ALT_W, 28, 0, 16, 0, 1, 1, "", "", 0},
        {"Alt-T", KEY_ALT_T, 28, 0, 16, 0, 1, 1, "", "Temps:", 0},  // then the axes
        {"Alt-Y", KEY_ALT_Y, 28, 0, 16, 0, 1, 1, "", "", 0},
        {"Alt-G", KEY_ALT_G, 28, 0, 16, 0, 1, 1, "", "", 0},
        {"Ctrl-F11", KEY_CTRL_F11, 28, 0, 16, 0, 1, 1, "", "", 0},
        // The tool check: Z not homed in the job, nothing.
        {"Alt-O", KEY_ALT_O, 28, 0, 16, 0, 1, 1, "", "", 0},
        {"panel 515", KEY_PANEL_THIRD, 29, 0, 17, 0, 1, 1, "", "", 0},
        {"Alt-J with the picture shown", KEY_ALT_J, 28, 0, 16, 1, 1, 1, "", "", 1},
        {"Alt-J in MDI", KEY_ALT_J, 29, 2, 18, 0, 1, 1, "", "", 1},
        {"Alt-J in a job", KEY_ALT_J, 29, 1, 18, 0, 1, 1, "", "", 1},
        {"Alt-M elsewhere", KEY_ALT_M, 29, 0, 18, 0, 1, 1, "", "", 0},
        {"aux key 1 in the main menu", KEY_AUX_FIRST, 28, 0, 16, 0, 1, 1, "", "", 0},
        {"aux key 12 in the setup menu", KEY_AUX_LAST, 28, 0, 17, 0, 1, 1, "", "", 0},
        {"Backspace", KEY_BACKSPACE, 28, 0, 16, 0, 1, 1, "", "", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        run_state = r.state;
        screen_id = r.screen;
        jog_panel_shown = r.jog;
        // The bin number is what Alt-K reports, hence the box text "ATC BIN 7" in its row.
        job_record->tool_bin = 7;
        cur.context_block->set_i32(CB_WCS, r.wcs_before);
        box_recorder rec;
        int32_t redraw = 0;
        int32_t key = r.key;
        varn_hot_key(&key, r.context, &redraw);
        // The key is taken in every row, including those where nothing else happens, so a menu
        // does not see it as input.
        EXPECT_EQ(key, 0);
        EXPECT_EQ(cur.context_block->wcs(), r.wcs_after);
        EXPECT_EQ(redraw, r.redraw);
        std::vector<std::string> boxes, lines;
        for (const box_event& e : rec.events) {
            // Box events without text are left out, so only boxes that say something are compared.
            if (e.kind == box_event::BOX && !e.text.empty())
                boxes.push_back(e.text);
            if (e.kind == box_event::AREA && e.value == 11)
                lines.push_back(e.text);
        }
        EXPECT_EQ(boxes, *r.box ? std::vector<std::string>{r.box} : std::vector<std::string>{});
        if (std::string(r.area) == "Temps:") {
            ASSERT_EQ(lines.size(), 1u);
            // Only the start of the line is compared, because the axis readings follow it.
            EXPECT_EQ(lines[0].rfind("Temps:", 0), 0u) << lines[0];
        } else {
            EXPECT_EQ(lines, *r.area ? std::vector<std::string>{r.area} : std::vector<std::string>{});
        }
    }
    // The state is put back to idle first; the last check then covers all rows together, none of
    // which may have sent a mailbox command.
    run_state = 0;
    jog_panel_shown = 0;
    EXPECT_TRUE(commands().empty());
}

TEST_F(MovingKeysTest, AltBBlanksAtOnceAndAsksForTheRedraw)
{
    int32_t redraw = 0;
    int32_t key = KEY_ALT_B;
    varn_hot_key(&key, HOT_KEY_ELSEWHERE, &redraw);
    EXPECT_EQ(key, 0);
    // Blanking destroys what was on the screen, so the caller is told through this flag to draw
    // again.
    EXPECT_EQ(redraw, 1);
    EXPECT_EQ(screen_blanked, 1);
    screen_saver(2);
}

TEST_F(MovingKeysTest, CtrlFKeysAreTheAuxPanelKeysInOrder)
{
    // Ctrl-F1 to Ctrl-F10 have consecutive codes and can be counted through; F11 and F12 lie apart
    // and are checked by name.
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(aux_panel_key_number(KEY_CTRL_F1 + n - 1), n);
    EXPECT_EQ(aux_panel_key_number(KEY_CTRL_F11), 11);
    EXPECT_EQ(aux_panel_key_number(KEY_CTRL_F12), 12);
    // 0 is the answer for a key that is no aux panel key, which works because the numbering starts
    // at 1.
    for (key_code k : {KEY_F1, KEY_ALT_F1, int32_t{392}, int32_t{395}})
        EXPECT_EQ(aux_panel_key_number(k), 0) << k;
}

TEST_F(MovingKeysTest, KeysWhileMovingReachTheHotKeysEntries)
{
    // The motor temperatures say the same line from a menu and while the
    // machine moves.
    run_state = 1;
    for (key_code k : {KEY_ALT_T}) {
        std::vector<std::string> got[2];
        for (int moving = 0; moving < 2; ++moving) {
            box_recorder rec;
            int32_t key = k;
            // moving_key_action is the path while the machine moves and varn_hot_key the path from
            // a menu; the same key goes through each in turn.
            if (moving)
                EXPECT_EQ(moving_key_action(k), 0);
            else
                varn_hot_key(&key, HOT_KEY_ELSEWHERE, nullptr);
            for (const box_event& e : rec.events)
                if (e.kind == box_event::AREA && e.value == 11)
                    got[moving].push_back(e.text);
        }
        // Without this count two empty lists would pass as equal.
        ASSERT_EQ(got[0].size(), 1u) << k;
        EXPECT_EQ(got[0], got[1]) << k;
    }
    // The panel's function keys send the same key events to the card from a
    // menu and while the machine moves.
    const auto panel_codes = [] {
        std::vector<int> v;
        // Only panel events are kept, so mailbox commands and other traffic of the card do not
        // disturb the comparison.
        for (const auto& t : mpx5_traffic_log())
            if (t.kind == MPX5_TRAFFIC_PANEL)
                v.push_back(t.code);
        return v;
    };
    struct panel_row {
        key_code key;
        std::vector<int> codes;
    };
    // The codes are expected in this order, from both paths. Alt-Q sends four, for example, and
    // Alt-W one.
    const panel_row panel_rows[] = {
        {KEY_ALT_Q, {100, 36, 101, 37}}, {KEY_ALT_W, {75}},       {KEY_ALT_E, {108, 104}}, {KEY_ALT_R, {101, 37}},
        {KEY_ALT_A, {99}},               {KEY_ALT_C, {107, 104}}, {KEY_CTRL_F1, {88, 24}}, {KEY_CTRL_F11, {98, 34}},
    };
    for (const panel_row& r : panel_rows) {
        for (int moving = 0; moving < 2; ++moving) {
            // Cleared for each path, or the second would find the codes of the first in front of
            // its own.
            mpx5_traffic_clear();
            box_recorder rec;
            int32_t key = r.key;
            if (moving)
                EXPECT_EQ(moving_key_action(r.key), 0);
            else
                varn_hot_key(&key, HOT_KEY_ELSEWHERE, nullptr);
            run_ms(5);
            EXPECT_EQ(panel_codes(), r.codes) << r.key << " moving " << moving;
            for (const box_event& e : rec.events)
                EXPECT_NE(e.kind, box_event::AREA) << e.text;
        }
    }
    // Alt-J during a job shows the jog panel picture from a menu and while
    // moving alike; Alt-G selects the next handwheel axis from both.
    for (int moving = 0; moving < 2; ++moving) {
        int32_t key = KEY_ALT_J;
        if (moving)
            EXPECT_EQ(moving_key_action(KEY_ALT_J), 0);
        else
            varn_hot_key(&key, HOT_KEY_ELSEWHERE, nullptr);
        EXPECT_EQ(jog_panel_shown, 1) << moving;
        // Hidden again so that the second path starts from the same state and has to show the
        // picture itself.
        jog_panel_hide();
        const int32_t before = handwheel_flags.selected_axis;
        key = KEY_ALT_G;
        if (moving)
            EXPECT_EQ(moving_key_action(KEY_ALT_G), 0);
        else
            varn_hot_key(&key, HOT_KEY_ELSEWHERE, nullptr);
        // The selection steps through 0, 1 and 2 and then wraps, so it is compared with the value
        // read just before the key, not with a fixed axis.
        EXPECT_EQ(handwheel_flags.selected_axis, (before + 1) % 3) << moving;
    }
    // Alt-Y while moving is the panel keys 41/42 (the hot key: the handwheel
    // axis): 106 while PLC bit 152 is off, 105 while it is on.
    for (int on = 0; on < 2; ++on) {
        mpx5_set_plc_input(152, on != 0);
        // The input needs this time to show as the PLC bit before the key is handled; the clear
        // comes after it.
        run_ms(2);
        mpx5_traffic_clear();
        moving_key_action(KEY_ALT_Y);
        run_ms(5);
        EXPECT_EQ(panel_codes(), std::vector<int>{on ? 105 : 106});
    }
}


// The tool check's decision, with the move recorded: the tolerance below
// the G28 point's Z, P93 bit 2, P94 bit 6, Z homed and in use, quiet.
std::vector<int> g_return_masks;

TEST_F(MovingKeysTest, ToolCheckMovesOnlyWhenG28ZIsNotBelowZ)
{
    // The hook records the axis mask in place of the real return move. The lambda captures
    // nothing, so the list it fills is a global that each row clears.
    tool_check_hooks.return_move = [](int mask) { g_return_masks.push_back(mask); };
    struct row {
        const char* what;
        int quiet;
        int homed;
        char label;
        double g28_below;  // inches below the current Z
        double p93, p94;
        std::vector<int> moves;
        bool box;
    };
    // The tolerance lies between 0.00005 and 0.0002 inches. Beyond it the move is refused with a
    // box, or silently when quiet, unless P93 has bit 2 set (4). Mask 4 is Z alone, bit 2 for axis
    // index 2. P94 bit 6 (64) adds 8 for the fourth axis and gives 12.
    const row rows[] = {
        {"0.00005 below: inside the tolerance", 0, 1, 'Z', 0.00005, 0, 0, {4}, false},
        {"above", 0, 1, 'Z', -1, 0, 0, {4}, false},
        {"0.0002 below refuses", 0, 1, 'Z', 0.0002, 0, 0, {}, true},
        {"0.0002 below, quiet", 1, 1, 'Z', 0.0002, 0, 0, {}, false},
        {"P93 bit 2 moves anyway", 0, 1, 'Z', 0.5, 4, 0, {4}, false},
        {"P94 bit 6 takes the fourth axis", 0, 1, 'Z', 0, 0, 64, {12}, false},
        {"Z not homed", 0, 0, 'Z', 0, 0, 0, {}, false},
        {"Z not in use", 0, 1, 'N', 0, 0, 0, {}, false},
    };
    const char saved_label = axis_table[2].label;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        g_return_masks.clear();
        job_file.home_state[2] = static_cast<int16_t>(r.homed);
        axis_table[2].label = r.label;
        param_set(machine_info.get(), 93, r.p93);
        param_set(machine_info.get(), 94, r.p94);
        // The machine position must be current before the next line reads it to place the G28
        // point.
        update_axis_positions(22);
        // Subtracting makes a positive figure lie below the present Z: 0.5 is half an inch under
        // it and -1 an inch above.
        return_point_table[0][2] = machine_position[2] - r.g28_below;
        // A context other than 0 is selected before the call, so the check afterwards can tell
        // whether the tool check restored it.
        ctx_select(1);
        box_recorder rec;
        tool_check_move(r.quiet);
        EXPECT_EQ(interp_context, 1);  // the caller's context back
        ctx_select(0);
        EXPECT_EQ(g_return_masks, r.moves);
        std::vector<std::string> boxes;
        for (const box_event& e : rec.events)
            if (e.kind == box_event::BOX && !e.text.empty())
                boxes.push_back(e.text);
        // The count is asserted first because the text check below reads boxes[0].
        ASSERT_EQ(boxes.size(), r.box ? 1u : 0u);
        if (r.box) {
            EXPECT_EQ(boxes[0], tmsg_fmt("@AXIS_G28_TOO_LOW_FMT", "Z"));
        }
    }
    // Label, home state, parameters and hooks are globals that later tests also use, so the values
    // from before or the defaults go back.
    axis_table[2].label = saved_label;
    job_file.home_state[2] = 0;
    param_set(machine_info.get(), 93, 0);
    param_set(machine_info.get(), 94, 0);
    tool_check_hooks = tool_check_hooks_rec{};
    EXPECT_TRUE(commands().empty());
}

}  // namespace
