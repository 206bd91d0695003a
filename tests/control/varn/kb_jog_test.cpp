// The jog panel: the readers of its state (the panel status byte's bits as
// the status window reads them) and the key layer of keyboard jog.
#include <gtest/gtest.h>

#include <vector>

#include "control/link/dpram.h"
#include "control/varn/kb_jog.h"
#include "proto/dpram_proto.h"
#include "shared/services.h"
#include "shared/varntime.h"
#include "support/card_fixture.h"

namespace {

class JogReadTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        kb_jog_reset();
        window = bare_window();
    }
    void TearDown() override
    {
        kb_jog_reset();
        CardTest::TearDown();
    }
    uint8_t* window = nullptr;
};

TEST_F(JogReadTest, PanelStatusBits)
{
    struct row {
        int byte1021;
        int fast, continuous;
        double scale;
        int exponent;
    };
    const row rows[] = {
        {0x00, 0, 0, 1, 0},      {0x01, 0, 0, 10, 1},    {0x02, 0, 0, 100, 2}, {0x03, 0, 0, 1000, 3},
        {0x20, 0, 1, 1, 0},      {0x40, 1, 0, 1, 0},     {0x62, 1, 1, 100, 2},
        // the handwheel switch (bit 7) and the other bits change nothing here
        {0x9C, 0, 0, 1, 0},      {0xFF, 1, 1, 1000, 3},
    };
    for (const row& r : rows) {
        window[1021] = static_cast<uint8_t>(r.byte1021);
        EXPECT_EQ(jog_fast_read(), r.fast) << std::hex << r.byte1021;
        EXPECT_EQ(jog_continuous_read(), r.continuous) << std::hex << r.byte1021;
        EXPECT_DOUBLE_EQ(jog_scale_read(), r.scale) << std::hex << r.byte1021;
        EXPECT_EQ(jog_fast_state, r.fast);
        EXPECT_EQ(jog_continuous_state, r.continuous);
        EXPECT_EQ(jog_scale_exponent, r.exponent);
    }
}

}  // namespace

namespace {

// The key layer of keyboard jog on a window with no card behind it: the
// key-event byte 966 keeps what was written, so each test sees the one code
// that got through (and that later ones were dropped, never waited for).
struct hot_key_seen {
    int32_t key = 0;
    int context = 0;
    int calls = 0;
};
hot_key_seen g_hot;

class JogKeysTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        kb_jog_reset();
        w = bare_window();
        w[DP_FEED_OVERRIDE] = 50;
        w[DP_SPINDLE_OVERRIDE] = 100;
        g_hot = {};
        services().hot_key = [](int32_t* key, int context, int32_t*) {
            g_hot.key = *key;
            g_hot.context = context;
            ++g_hot.calls;
        };
        jog_keymap_build();
    }
    void TearDown() override
    {
        kb_jog_reset();
        CardTest::TearDown();
    }
    uint8_t* w = nullptr;
};

constexpr int SC_SHIFT = 42, SC_CTRL = 29, SC_ALT = 56, SC_RIGHT = 205, SC_MINUS = 12;

TEST_F(JogKeysTest, KeyEventsByScanCodeStateAndRepeat)
{
    struct row {
        const char* what;
        std::vector<int> held;  // modifiers down before the event
        int scan;
        int pressed;
        bool repeat;  // the key is down already (a typematic repeat)
        int held_alt;
        // expected
        int byte966;  // -1: nothing written
        int feed;
        int end;
        key_code pending;
        int32_t hot;  // 0: no hot key
    };
    const row rows[] = {
        {"Right press", {}, SC_RIGHT, 1, false, 0, 76, 50, 0, 0, 0},
        {"Right repeat dropped", {}, SC_RIGHT, 1, true, 0, -1, 50, 0, 0, 0},
        {"Right release", {}, SC_RIGHT, 0, true, 0, 12, 50, 0, 0, 0},
        {"Right release while up dropped", {}, SC_RIGHT, 0, false, 0, -1, 50, 0, 0, 0},
        {"Insert press", {}, 128 + 82, 1, false, 0, 84, 50, 0, 0, 0},
        {"Delete release", {}, 128 + 83, 0, true, 0, 21, 50, 0, 0, 0},
        {"End press", {}, 128 + 79, 1, false, 0, 83, 50, 0, 0, 0},
        {"minus", {}, SC_MINUS, 1, false, 0, -1, 49, 0, 0, 0},
        {"minus repeat steps again", {}, SC_MINUS, 1, true, 0, -1, 49, 0, 0, 0},
        {"Shift minus", {SC_SHIFT}, SC_MINUS, 1, false, 0, -1, 40, 0, 0, 0},
        {"Ctrl equals", {SC_CTRL}, 13, 1, false, 0, -1, 150, 0, 0, 0},
        {"period from exponent 0", {}, 52, 1, false, 0, 69, 50, 0, 0, 0},
        {"back-quote", {}, 41, 1, false, 0, 74, 50, 0, 0, 0},
        {"backslash", {}, 43, 1, false, 0, 73, 50, 0, 0, 0},
        {"Alt+Q", {SC_ALT}, 16, 1, false, 0, -1, 50, 0, 0, 272},
        {"Alt+J", {SC_ALT}, 36, 1, false, 0, -1, 50, 1, 0, 0},
        {"Alt+J with Alt held from before", {}, 36, 1, false, 1, -1, 50, 1, 0, 0},
        {"Esc", {}, 1, 1, false, 0, -1, 50, 1, 0, 0},
        {"Shift+Esc", {SC_SHIFT}, 1, 1, false, 0, -1, 50, 1, 0, 0},
        {"Alt+S", {SC_ALT}, 31, 1, false, 0, -1, 50, 1, KEY_ALT_S, 0},
        {"F5", {}, 63, 1, false, 0, -1, 50, 1, KEY_F5, 0},
        {"Ctrl+F3", {SC_CTRL}, 61, 1, false, 0, -1, 50, 1, KEY_CTRL_F3, 0},
        {"F5 release", {}, 63, 0, true, 0, -1, 50, 0, 0, 0},
        {"Shift+F5", {SC_SHIFT}, 63, 1, false, 0, -1, 50, 0, 0, 0},
        {"a letter", {}, 30, 1, false, 0, -1, 50, 0, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        kb_jog_reset();
        jog_keymap_build();
        w[DP_PANEL_EVENT] = 0;
        w[DP_FEED_OVERRIDE] = 50;
        g_hot = {};
        for (int m : r.held)
            panel_key_state[m] = 1;
        if (r.repeat)
            panel_key_state[r.scan] = 1;
        jog_held_alt = r.held_alt;
        jog_key_event(r.scan, r.pressed);
        EXPECT_EQ(w[DP_PANEL_EVENT], r.byte966 < 0 ? 0 : r.byte966);
        EXPECT_EQ(feed_override_get(), r.feed);
        EXPECT_EQ(jog_end_request, r.end);
        EXPECT_EQ(jog_pending_key, r.pending);
        EXPECT_EQ(g_hot.calls, r.hot ? 1 : 0);
        if (r.hot) {
            EXPECT_EQ(g_hot.key, r.hot);
            EXPECT_EQ(g_hot.context, 29);
        }
    }
}

TEST_F(JogKeysTest, HeldMinusLowersTheFeedOverrideDownToZeroAndAltEventClearsTheHeldFlag)
{
    w[DP_FEED_OVERRIDE] = 3;
    for (int i = 0; i < 5; ++i)
        jog_key_event(SC_MINUS, 1);
    EXPECT_EQ(feed_override_get(), 0);
    // Alt held from before the mode: Alt+Q is a hot key until an Alt event.
    jog_held_alt = 1;
    jog_key_event(16, 1);
    EXPECT_EQ(g_hot.key, 272);
    jog_key_event(SC_ALT, 0);
    EXPECT_EQ(jog_held_alt, 0);
    g_hot = {};
    jog_key_event(16, 1);
    EXPECT_EQ(g_hot.calls, 0);
}

TEST_F(JogKeysTest, ScanCodeTranslations)
{
    struct row {
        int scan;
        key_code plain, ctrl, alt;
    };
    const row rows[] = {
        {59, KEY_F1, KEY_CTRL_F1, 0},     {68, KEY_F10, KEY_CTRL_F10, 0}, {87, KEY_F11, KEY_CTRL_F11, 0},
        {88, KEY_F12, KEY_CTRL_F12, 0},   {2, 0, 0, 376},                 {13, 0, 0, 387},
        {16, 0, 0, 272},                  {25, 0, 0, 281},                {30, 0, 0, 286},
        {38, 0, 0, 294},                  {44, 0, 0, 300},                {50, 0, 0, 306},
        {1, 0, 0, 0},                     {14, 0, 0, 0},                  {26, 0, 0, 0},
        {39, 0, 0, 0},                    {51, 0, 0, 0},                  {58, 0, 0, 0},
        {69, 0, 0, 0},                    {86, 0, 0, 0},                  {89, 0, 0, 0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(fkey_scan_to_code(r.scan), r.plain) << r.scan;
        EXPECT_EQ(ctrl_fkey_scan_to_code(r.scan), r.ctrl) << r.scan;
        EXPECT_EQ(alt_scan_to_code(r.scan), r.alt) << r.scan;
    }
}

TEST_F(JogKeysTest, IncrementKeysByTheExponent)
{
    struct row {
        int bits;
        int prev, next;
    };
    const row rows[] = {{0, 70, 69}, {1, 71, 69}, {2, 71, 70}, {3, 71, 69}};
    for (const row& r : rows) {
        w[DP_PANEL_BITS] = static_cast<uint8_t>(0x80 | r.bits);
        w[DP_PANEL_EVENT] = 0;
        jog_increment_key_prev();
        EXPECT_EQ(w[DP_PANEL_EVENT], r.prev) << r.bits;
        w[DP_PANEL_EVENT] = 0;
        jog_increment_key_next();
        EXPECT_EQ(w[DP_PANEL_EVENT], r.next) << r.bits;
        // A byte still taken: dropped.
        w[DP_PANEL_EVENT] = 99;
        jog_increment_key_next();
        EXPECT_EQ(w[DP_PANEL_EVENT], 99);
    }
}

TEST_F(JogKeysTest, EventsToACardThatDoesNotTakeThemAreDroppedNotWaitedFor)
{
    // The byte stays taken: press and release go nowhere, at once.
    w[DP_PANEL_EVENT] = 99;
    int32_t start = time_ms();
    panel_key12_press();
    panel_key12_release();
    EXPECT_EQ(w[DP_PANEL_EVENT], 99);
    EXPECT_LT(time_since_ms(start), 50u);
    // A Shift wrap waits at most 100 ms for the card; the jog key's press
    // then finds the byte taken by the wrap's code.
    w[DP_PANEL_EVENT] = 0;
    panel_key_state[SC_SHIFT] = 1;
    start = time_ms();
    panel_key14_press();
    const uint32_t waited = time_since_ms(start);
    EXPECT_GE(waited, 100u);
    EXPECT_LT(waited, 300u);
    EXPECT_EQ(w[DP_PANEL_EVENT], 74);
    // A wrap's restore whose status byte never reads 0 sends after 1000 ms.
    w[DP_PANEL_EVENT] = 0;
    w[DP_CARD_STATUS] = CARD_STATUS_MOVING;
    start = time_ms();
    panel_shift_wrap_restore();
    EXPECT_GE(time_since_ms(start), 1000u);
    EXPECT_EQ(w[DP_PANEL_EVENT], 74);
}

}  // namespace
