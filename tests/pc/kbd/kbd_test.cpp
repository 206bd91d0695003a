// The keyboard: scan codes through IRQ1 into the BIOS buffer, the services
// and DOS direct input.
#include <gtest/gtest.h>

#include <vector>

#include "front/keys.h"
#include "pc/kbd/kbd.h"
#include "pc/pump.h"

namespace {

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pc_pump_reset();
        kbd_reset();
    }
    // Queues the whole sequence before the single pump, so several codes are waiting at once and
    // each further one depends on the handler ending the interrupt before it.
    static void feed(std::vector<uint8_t> codes)
    {
        for (uint8_t c : codes)
            kbd_feed_scan(c);
        pc_pump();
    }
    static void stroke(const char* combo)
    {
        // A combo that does not parse fails the ASSERT, which leaves only this helper; the calling
        // test goes on without the key.
        const front_key* key;
        std::vector<const front_key*> mods;
        ASSERT_TRUE(front_key_combo(combo, &key, &mods)) << combo;
        std::vector<uint8_t> codes;
        front_combo_stroke(*key, mods, &codes);
        feed(codes);
    }
};

// SetUp does not clear this list, so each test that reads it clears it first.
std::vector<uint8_t> g_seen;
void recording_irq1(void*)
{
    g_seen.push_back(kbd_port_in(0x60));
    // The end of interrupt (20h at port 20h) lets the next waiting code raise IRQ1.
    kbd_port_out(0x20, 0x20);
}
// Reads the code but sends no end of interrupt, so IRQ1 stays in service.
void forgetful_irq1(void*) { g_seen.push_back(kbd_port_in(0x60)); }

}  // namespace

TEST_F(KeyboardTest, KeysBecomeBiosKeyWords)
{
    struct key_case {
        const char* combo;
        uint16_t word;      // INT 16h AH=10h
        uint16_t std_word;  // INT 16h AH=00h
    } cases[] = {
        {"F1", 0x3B00, 0x3B00},       {"Alt-S", 0x1F00, 0x1F00},     {"Esc", 0x011B, 0x011B},
        {"A", 0x1E61, 0x1E61},        {"Shift-A", 0x1E41, 0x1E41},   {"Ctrl-C", 0x2E03, 0x2E03},
        {"Enter", 0x1C0D, 0x1C0D},    {"Shift-Tab", 0x0F00, 0x0F00}, {"Shift-F3", 0x5600, 0x5600},
        {"Ctrl-F1", 0x5E00, 0x5E00},  {"Alt-F10", 0x7100, 0x7100},   {"F12", 0x8600, 0x8600},
        {"Up", 0x48E0, 0x4800},       {"Del", 0x53E0, 0x5300},       {"Ctrl-Right", 0x74E0, 0x7400},
        {"Alt-Up", 0x9800, 0x9800},   {"KP8", 0x4800, 0x4800},       {"KPEnter", 0xE00D, 0x1C0D},
        {"KP/", 0xE02F, 0x352F},      {"Shift-1", 0x0221, 0x0221},   {"Alt-1", 0x7800, 0x7800},
        {"Space", 0x3920, 0x3920},    {"Backspace", 0x0E08, 0x0E08}, {"Shift-KP8", 0x4838, 0x4838},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.combo);
        stroke(c.combo);
        uint16_t w = 0;
        // Peeking leaves the key in the buffer, so both peeks and the read below see one
        // keystroke. Up is 48E0h to the extended service and 4800h to the standard one, and
        // KPEnter's E00Dh becomes 1C0Dh.
        ASSERT_EQ(bios_kbd_peek(&w), 1);
        EXPECT_EQ(w, c.word);
        ASSERT_EQ(bios_kbd_peek_std(&w), 1);
        EXPECT_EQ(w, c.std_word);
        EXPECT_EQ(bios_kbd_read(), c.word);
        EXPECT_EQ(bios_kbd_peek(&w), 0);
        EXPECT_EQ(bios_kbd_shift_flags() & (KBD_LSHIFT | KBD_CTRL | KBD_ALT), 0);
    }
}

TEST_F(KeyboardTest, LockKeysAndShiftFlags)
{
    feed({0x2A});  // left Shift down
    EXPECT_EQ(bios_kbd_shift_flags(), KBD_LSHIFT);
    feed({0xE0, 0x38});  // right Alt down
    EXPECT_EQ(bios_kbd_shift_flags(), KBD_LSHIFT | KBD_ALT);
    EXPECT_EQ(bios_kbd_ext_shift_flags() >> 8, 0x08);
    // A release is the press code with bit 7 set: 2Ah gives AAh, and E0h 38h gives E0h B8h.
    feed({0xAA, 0xE0, 0xB8});
    EXPECT_EQ(bios_kbd_shift_flags(), 0);

    // Caps Lock toggles once per press, however long the key repeats.
    feed({0x3A, 0x3A, 0x3A, 0xBA});
    EXPECT_EQ(bios_kbd_shift_flags(), KBD_CAPS);
    stroke("A");
    stroke("Shift-A");
    // Caps Lock turns Shift round for letters: plain A gives 41h and Shift-A gives 61h.
    EXPECT_EQ(bios_kbd_read(), 0x1E41);
    EXPECT_EQ(bios_kbd_read(), 0x1E61);
    feed({0x3A, 0xBA, 0x45, 0xC5});  // Caps off, Num on
    EXPECT_EQ(bios_kbd_shift_flags(), KBD_NUM);
    stroke("KP8");
    stroke("Up");  // the grey arrow ignores Num Lock
    EXPECT_EQ(bios_kbd_read(), 0x4838);
    EXPECT_EQ(bios_kbd_read(), 0x48E0);
    // Pause gives no key.
    feed({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
    EXPECT_EQ(bios_kbd_count(), 0);
    // Pause's sequence contains 45h, Num Lock's own code, so an unchanged flag shows it was not
    // taken for that key.
    EXPECT_EQ(bios_kbd_shift_flags(), KBD_NUM);
}

TEST_F(KeyboardTest, DosDirectInputGivesExtendedKeysAsZeroThenScanCode)
{
    stroke("F1");
    stroke("Alt-S");
    stroke("Up");
    stroke("G");
    stroke("KPEnter");
    std::vector<int> got;
    // Eight reads drain five keys: F1, Alt-S and Up take two each, G and KPEnter one each.
    for (int i = 0; i < 8; ++i)
        got.push_back(dos_direct_input());
    EXPECT_EQ(got, (std::vector<int>{0, 0x3B, 0, 0x1F, 0, 0x48, 'g', 13}));
    EXPECT_EQ(dos_input_status(), 0x00);
    stroke("Del");
    EXPECT_EQ(dos_input_status(), 0xFF);
    EXPECT_EQ(dos_direct_input(), 0);
    // After the 0 the scan code is still owed, so the status stays FFh. A caller that stopped at
    // the 0 would next read 53h as the letter S.
    EXPECT_EQ(dos_input_status(), 0xFF);
    EXPECT_EQ(dos_direct_input(), 0x53);
}

TEST_F(KeyboardTest, ScanCodesReachPortSixtyThroughIrqOne)
{
    g_seen.clear();
    kbd_set_irq1({recording_irq1, nullptr});
    stroke("Up");
    // One interrupt per byte: two for the press of Up and two for its release.
    EXPECT_EQ(g_seen, (std::vector<uint8_t>{0xE0, 0x48, 0xE0, 0xC8}));
    EXPECT_EQ(bios_kbd_count(), 0);  // the BIOS saw nothing
    EXPECT_EQ(kbd_waiting(), 0);
}

TEST_F(KeyboardTest, NoFurtherIrqUntilEndOfInterrupt)
{
    g_seen.clear();
    kbd_set_irq1({forgetful_irq1, nullptr});
    feed({0x1E, 0x9E, 0x30});
    EXPECT_EQ(g_seen, (std::vector<uint8_t>{0x1E}));
    EXPECT_EQ(kbd_waiting(), 2);
    // The handler is exchanged before the late end of interrupt; the forgetful one would stop
    // again after 9Eh and leave 30h waiting.
    kbd_set_irq1({recording_irq1, nullptr});
    kbd_port_out(0x20, 0x20);
    pc_pump();
    EXPECT_EQ(g_seen, (std::vector<uint8_t>{0x1E, 0x9E, 0x30}));
}

TEST_F(KeyboardTest, FullBufferDropsNewKeysAndStoreFillsIt)
{
    for (int i = 0; i < 20; ++i)
        stroke("Q");
    // Head equal to tail means empty, so a ring of 16 words holds only 15 keys.
    EXPECT_EQ(bios_kbd_count(), 15);
    EXPECT_EQ(bios_kbd_store(0x1234), 1);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(bios_kbd_read(), 0x1071);
    // Store returns 0 on success and 1 when full; reading 3B00h next shows that the refused 1234h
    // left nothing behind.
    EXPECT_EQ(bios_kbd_store(0x3B00), 0);
    EXPECT_EQ(bios_kbd_read(), 0x3B00);
    EXPECT_EQ(bios_kbd.head, bios_kbd.tail);
}
