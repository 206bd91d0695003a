// The key queue: codes, the five slots, push, save and restore, panel
// buttons, card activity and the blanker, the key click, get_key.
#include <gtest/gtest.h>

#include "keys_fixture.h"

namespace {

using keys = std::vector<key_code>;

TEST_F(KeysTest, KeyboardKeysBecomeKeyCodes)
{
    power(MPX5_POWER_FIRMWARE);
    const struct {
        const char* name;
        key_code code;
    } cases[] = {
        {"F1", KEY_F1},         {"Alt-S", KEY_ALT_S},     {"Shift-Tab", KEY_SHIFT_TAB},
        {"Ctrl-F1", KEY_CTRL_F1}, {"Down", KEY_DOWN},     {"KP2", KEY_DOWN},
        {"Esc", KEY_ESC},       {"a", 'a'},               {"Shift-A", 'A'},
        {"Ctrl-D", KEY_CTRL_D}, {"Enter", KEY_ENTER},     {"F12", KEY_F12},
        {"Alt-F1", KEY_ALT_F1}, {"Del", KEY_DEL},         {"Alt-1", KEY_ALT_1},
    };
    for (const auto& c : cases) {
        type(c.name);
        EXPECT_EQ(key_take(), c.code) << c.name;
        EXPECT_EQ(key_take(), 0) << c.name;
    }
}

TEST_F(KeysTest, QueueRules)
{
    power(MPX5_POWER_FIRMWARE);
    // Six keys before a poll leave the last five.
    for (const char* k : {"a", "b", "c", "d", "e", "f"})
        type(k);
    key_poll();
    EXPECT_EQ(queued(), (keys{'b', 'c', 'd', 'e', 'f'}));
    // A push on a full queue drops the last slot and puts the key first.
    key_push(KEY_ESC);
    EXPECT_EQ(queued(), (keys{KEY_ESC, 'b', 'c', 'd', 'e'}));
    key_push(0);
    EXPECT_EQ(queued(), (keys{KEY_ESC, 'b', 'c', 'd', 'e'}));
    EXPECT_EQ(key_in_queue('d'), 1);
    EXPECT_EQ(key_in_queue('f'), 0);
    EXPECT_EQ(key_in_queue(0), 0);
    key_flush();
    EXPECT_EQ(queued(), keys{});

    // Save and restore around a nested loop: the keys typed before it stay,
    // new keys go behind them.
    type("x");
    type("y");
    key_queue_save();
    EXPECT_EQ(queued(), keys{});
    type("Up");
    EXPECT_EQ(key_take(), KEY_UP);  // the nested loop's own key
    key_push('q');
    type("z");
    key_queue_restore();
    EXPECT_EQ(queued(), (keys{'x', 'y', 'z'}));
    EXPECT_EQ(key_take(), 'x');
    type("w");
    key_queue_clear();
    EXPECT_EQ(queued(), keys{});
    EXPECT_EQ(bios_kbd_count(), 0);
}

TEST_F(KeysTest, PanelButtonsGiveTheirKeyOnARisingBit)
{
    power(MPX5_POWER_FIRMWARE);
    run_ms(3);
    auto poll_with = [](uint8_t flags) {
        mpx5_set_panel_flags(flags);
        run_ms(2);
        key_code k = -1;
        key_poll_panel(&k);
        return k;
    };
    EXPECT_EQ(poll_with(0x00), 0);
    // Held: once, and again only after a release.
    EXPECT_EQ(poll_with(0x04), KEY_PANEL_START);
    EXPECT_EQ(poll_with(0x04), 0);
    EXPECT_EQ(poll_with(0x00), 0);
    EXPECT_EQ(poll_with(0x04), KEY_PANEL_START);
    EXPECT_EQ(poll_with(0x00), 0);
    EXPECT_EQ(poll_with(0x08), KEY_PANEL_THIRD);
    EXPECT_EQ(poll_with(0x00), 0);
    // Bits 1 and 2 together: 514, and 513 never follows.
    EXPECT_EQ(poll_with(0x06), KEY_PANEL_STOP);
    EXPECT_EQ(poll_with(0x06), 0);
    EXPECT_EQ(poll_with(0x04), 0);
    EXPECT_EQ(poll_with(0x00), 0);
    // A queued key comes first; the panel is not read at that poll.
    key_push('k');
    EXPECT_EQ(poll_with(0x04), 'k');
    EXPECT_EQ(poll_with(0x04), KEY_PANEL_START);
    EXPECT_EQ(poll_with(0x00), 0);

    // A card_keys console never gives 514.
    cfg_general.console = 19;
    EXPECT_EQ(poll_with(0x02), 0);
    EXPECT_EQ(poll_with(0x06), KEY_PANEL_START);
    EXPECT_EQ(poll_with(0x00), 0);

    // In the utility-menu mode no panel bit is read.
    cfg_general.console = 0;
    utility_menu_mode = 1;
    EXPECT_EQ(poll_with(0x04), 0);
    EXPECT_EQ(poll_with(0x02), 0);
}

struct blanker_record {
    std::vector<int> modes;
    int32_t blanked = 0;
};
blanker_record g_blank;

TEST_F(KeysTest, BlankerSeesKeysAndCardActivity)
{
    power(MPX5_POWER_FIRMWARE);
    run_ms(3);
    g_blank = blanker_record{};
    key_set_blanker({[](int mode) { g_blank.modes.push_back(mode); }, [] { return g_blank.blanked; }});
    key_code k = -1;
    key_poll_panel(&k);  // settles the card memory
    g_blank.modes.clear();

    key_poll_panel(&k);
    EXPECT_EQ(k, 0);
    key_push('a');
    key_poll_panel(&k);
    EXPECT_EQ(k, 'a');
    mpx5_set_motion_state(MSTATE_STOP_POINT, 0);
    run_ms(2);
    key_poll_panel(&k);
    EXPECT_EQ(k, 0);
    key_poll_panel(&k);
    dp_send_command(CC_FEED_HOLD);  // PLC input 77 drops with the feed held
    run_ms(2);
    key_poll_panel(&k);
    EXPECT_EQ(g_blank.modes, (std::vector<int>{0, 2, 2, 0, 2}));

    // While blanked a key only wakes the screen.
    g_blank.blanked = 1;
    g_blank.modes.clear();
    key_push('b');
    key_poll_panel(&k);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(g_blank.modes, std::vector<int>{2});
    EXPECT_EQ(key_queue_count(), 0);

    // The utility-menu mode watches nothing.
    g_blank.blanked = 0;
    g_blank.modes.clear();
    utility_menu_mode = 1;
    mpx5_set_motion_state(MSTATE_IDLE, 0);
    run_ms(2);
    key_poll_panel(&k);
    EXPECT_TRUE(g_blank.modes.empty());
}

TEST_F(KeysTest, KeyClickOnKeyClickConsolesOnly)
{
    power(MPX5_POWER_FIRMWARE);
    cfg_general.console = 19;
    type("a");
    type("b");
    key_poll();  // two keys, one click
    key_poll();  // none
    ASSERT_EQ(speaker_tones().size(), 1u);
    EXPECT_NEAR(speaker_tones()[0].frequency_hz, 4000.0, 5.0);
    EXPECT_GE(speaker_tones()[0].length_ms, 50u);
    EXPECT_LE(speaker_tones()[0].length_ms, 60u);
    EXPECT_FALSE(speaker_sounding());
    EXPECT_EQ(queued(), (keys{'a', 'b'}));

    cfg_general.console = 0;
    type("c");
    key_poll();
    EXPECT_EQ(speaker_tones().size(), 1u);
}

TEST_F(KeysTest, GetKeyServiceStatusRedrawAndStop)
{
    power(MPX5_POWER_FIRMWARE);
    run_ms(3);
    // A motion error in a job run: Esc without taking the queued key.
    run_state = 1;
    bg_hooks.paired_axes = [](int) { return 7; };
    key_push('a');
    int32_t k = 0;
    EXPECT_EQ(get_key(&k), KEY_ESC);
    EXPECT_EQ(k, KEY_ESC);
    EXPECT_EQ(wait_service_status, 7);
    EXPECT_EQ(queued(), keys{'a'});
    // Status 1 is no error.
    bg_hooks.paired_axes = [](int) { return 1; };
    EXPECT_EQ(get_key(nullptr), 'a');
    EXPECT_EQ(wait_service_status, 1);

    // Outside a run the service has no status; a redraw request comes once.
    run_state = 0;
    bg_hooks.paired_axes = nullptr;
    redraw_request = 1;
    key_push('b');
    EXPECT_EQ(get_key(), KEY_REDRAW);
    EXPECT_EQ(redraw_request, 0);
    EXPECT_EQ(wait_service_status, 0);
    EXPECT_EQ(get_key(), 'b');
    EXPECT_EQ(redraw_pending, 0);

    // A panel button is a key too.
    mpx5_set_panel_flags(0x04);
    EXPECT_EQ(get_key(), KEY_PANEL_START);
    mpx5_set_panel_flags(0);

    // An Esc waiting in the queue is a stop request.
    EXPECT_EQ(stop_requested(), 0);
    key_push(KEY_ESC);
    EXPECT_EQ(stop_requested(), 1);
    type("Esc");
    key_take();
    EXPECT_EQ(stop_requested(), 1);  // the typed one
    key_flush();
    EXPECT_EQ(stop_requested(), 0);
}

}  // namespace
