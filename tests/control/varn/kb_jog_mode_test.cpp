// Keyboard jog mode on the co-simulated card with the control core: what it
// sends at its start (the feed override lowered to a multiple of 10, a feed
// hold released, command 7), when it does nothing or only shows the
// picture, how a card fault ends it, the BIOS keyboard flags after it and
// the pending key at the queue's head.
#include <algorithm>
#include <string>
#include <vector>

#include "control/run/e2e_fixture.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varnchck.h"
#include "control/varn/varnrun.h"
#include "front/front.h"
#include "pc/kbd/kbd.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/keys/rawkb.h"

namespace {

class kb_jog_mode_test : public e2e_test {
protected:
    void SetUp() override
    {
        e2e_test::SetUp();
        kb_jog_reset();
        varnrun_reset();
        keyqueue_reset();
        varnrun_connect();
        bg_hooks.read_card_status = card_status_service;
        run_state = 0;
    }
    void TearDown() override
    {
        front_close();
        kb_jog_reset();
        rawkb_reset_module();
        bg_hooks.read_card_status = nullptr;
        varnrun_reset();
        keyqueue_reset();
        e2e_test::TearDown();
    }
    // The operator's keys while the mode runs (the script ends it).
    static void keys(const std::string& text)
    {
        front_script sc = front_script_parse(text);
        ASSERT_TRUE(sc.errors.empty());
        front_open_with(FRONT_HEADLESS, &sc, "", FRONT_NO_OPERATOR_ESC);
    }
    static int count(const std::vector<int>& v, int code) { return static_cast<int>(std::count(v.begin(), v.end(), code)); }
};

TEST_F(kb_jog_mode_test, StartLowersTheFeedOverrideReleasesAFeedHoldAndLeavesRunMode)
{
    feed_override_set(57);
    ASSERT_EQ(dp_command_sync(CC_FEED_HOLD), 0);
    run_ms(5);
    ASSERT_EQ(feed_hold_active(), 1);
    mpx5_traffic_clear();
    keys("key Esc\n");
    kb_jog_mode();
    EXPECT_EQ(feed_override_get(), 50);
    const std::vector<int> codes = mailbox_codes();
    const auto five = std::find(codes.begin(), codes.end(), CC_FEED_RELEASE);
    const auto seven = std::find(codes.begin(), codes.end(), CC_RUN_OFF);
    ASSERT_NE(five, codes.end());
    ASSERT_NE(seven, codes.end());
    EXPECT_LT(five - codes.begin(), seven - codes.begin());
    run_ms(5);
    EXPECT_EQ(feed_hold_active(), 0);
    EXPECT_EQ(run_state, 0);
    EXPECT_EQ(jog_panel_shown, 0);
    EXPECT_FALSE(rawkb_installed());
}

TEST_F(kb_jog_mode_test, NothingInMdiOrWhileThePictureIsShownOnlyThePictureInAJob)
{
    struct row {
        const char* what;
        int state;
        int shown;
        int shown_after;
    };
    const row rows[] = {
        {"MDI", 2, 0, 0},
        {"the picture already shown", 0, 1, 1},
        {"a job run", 1, 0, 1},
        {"single moves", 4, 0, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        run_state = r.state;
        jog_panel_shown = r.shown;
        feed_override_set(57);
        run_ms(5);
        mpx5_traffic_clear();
        kb_jog_mode();
        run_ms(5);
        EXPECT_TRUE(mailbox_codes().empty());
        EXPECT_EQ(feed_override_get(), 57);
        EXPECT_EQ(jog_panel_shown, r.shown_after);
        EXPECT_EQ(run_state, r.state);
        EXPECT_FALSE(rawkb_installed());
        if (jog_panel_shown && !r.shown)
            jog_panel_hide();
        jog_panel_shown = 0;
    }
    run_state = 0;
}

TEST_F(kb_jog_mode_test, ACardFaultEndsItWithTheJogPanelError)
{
    mpx5_set_motion_state(7, 3);
    run_ms(5);
    box_recorder rec;
    kb_jog_mode();
    bool said = false;
    for (const box_event& e : rec.events)
        said = said || (e.kind == box_event::AREA && e.text == "Jog panel error (7)");
    EXPECT_TRUE(said);
    EXPECT_EQ(run_state, 0);
    EXPECT_EQ(jog_panel_shown, 0);
}

TEST_F(kb_jog_mode_test, TheBiosFlagsFollowTheKeysStillHeldAndAPendingKeyGoesFirst)
{
    struct row {
        const char* what;
        uint8_t flags_before;
        const char* script;
        uint8_t flags_after;
        key_code pending;
    };
    const row rows[] = {
        // Ctrl still down at the end; Ctrl-F3 waits at the queue's head.
        {"Ctrl-F3", KBD_NUM, "down Ctrl\nkey F3\n", KBD_NUM | KBD_CTRL, KEY_CTRL_F3},
        // Alt held from the Alt-J (the BIOS saw its press): J alone ends it
        // and Alt still counts as held.
        {"Alt held from before, then J", KBD_ALT | KBD_NUM, "key J\n", KBD_ALT | KBD_NUM, 0},
        {"Shift held, F7", KBD_CAPS, "down Shift\nup Shift\nkey F7\n", KBD_CAPS, KEY_F7},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        keyqueue_reset();
        bios_kbd.flags = r.flags_before;
        key_push(KEY_F1);  // emptied at the start
        keys(r.script);
        kb_jog_mode();
        EXPECT_EQ(bios_kbd.flags, r.flags_after);
        EXPECT_EQ(jog_pending_key, r.pending);
        if (r.pending) {
            ASSERT_GE(key_queue_count(), 1);
            EXPECT_EQ(key_queue_slot(0), r.pending);
        } else {
            EXPECT_EQ(key_queue_count(), 0);
        }
        front_close();
    }
}

}  // namespace
