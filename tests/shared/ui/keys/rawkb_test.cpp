// The raw keyboard handler: events from scan codes, the ring, install and
// remove, the memory locks.
#include <gtest/gtest.h>

#include "front/front.h"
#include "keys_fixture.h"
#include "pc/dpmi/dpmi.h"

namespace {

struct raw_event {
    int code, pressed;
    bool operator==(const raw_event& o) const { return code == o.code && pressed == o.pressed; }
};
std::vector<raw_event> g_events;
void record(int code, int pressed)
{
    g_events.push_back({code, pressed});
}

void feed(std::initializer_list<int> codes)
{
    for (int c : codes)
        kbd_feed_scan(static_cast<uint8_t>(c));
}

std::ostream& operator<<(std::ostream& o, const raw_event& e)
{
    return o << "(" << e.code << "," << e.pressed << ")";
}

using events = std::vector<raw_event>;

TEST_F(KeysTest, RawEventsFromScanCodes)
{
    ASSERT_EQ(rawkb_install(), 0);
    rawkb_set_callback(record);
    const struct {
        std::initializer_list<int> codes;
        events want;
    } cases[] = {
        {{0xE0, 0x48, 0xE0, 0xC8}, {{200, 1}, {200, 0}}},                      // Up
        {{0x48, 0xC8}, {{72, 1}, {72, 0}}},                                    // keypad 8
        {{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {{0x9D, 1}, {0xC5, 1}, {0x9D, 0}, {0xC5, 0}}},  // pause
        {{0x1E, 0xE0, 0x1D, 0x9E, 0xE0, 0x9D}, {{0x1E, 1}, {0x9D, 1}, {0x1E, 0}, {0x9D, 0}}},
    };
    for (const auto& c : cases) {
        g_events.clear();
        feed(c.codes);
        EXPECT_TRUE(rawkb_poll());
        EXPECT_EQ(g_events, c.want);
    }
    // An empty ring: false, no callback.
    g_events.clear();
    EXPECT_FALSE(rawkb_poll());
    EXPECT_TRUE(g_events.empty());
    // Nothing reached the BIOS or the queue.
    EXPECT_EQ(bios_kbd_count(), 0);
    EXPECT_EQ(key_queue_count(), 0);

    // The default callback keeps the key states.
    rawkb_use_default();
    feed({0xE0, 0x4B, 0x1E});
    rawkb_poll();
    EXPECT_EQ(rawkb_key_down(0x4B + 128), 1);
    EXPECT_EQ(rawkb_state_table()[0x1E], 1);
    feed({0x9E});
    rawkb_wait();
    EXPECT_EQ(rawkb_key_down(0x1E), 0);
    rawkb_clear_state();
    EXPECT_EQ(rawkb_key_down(0x4B + 128), 0);
    rawkb_remove();
}

// The raw wait waits for nothing but a key: a script's wait passes there, on
// the program's clock, and its key follows.
TEST_F(KeysTest, RawWaitLetsAScriptsWaitPass)
{
    rawkb_install();
    front_script sc = front_script_parse("wait 2000\ndown a\n");
    front_open_with(FRONT_HEADLESS, &sc, "");
    const uint64_t before = pc_clock_elapsed_us();
    rawkb_wait();
    EXPECT_GE(pc_clock_elapsed_us() - before, 2000000u);
    EXPECT_TRUE(front_script_done());
    EXPECT_EQ(rawkb_key_down(0x1E), 1);
    front_close();
    rawkb_remove();
}

TEST_F(KeysTest, RawRingOverwritesUnreadCodes)
{
    rawkb_install();
    for (int i = 0; i < 300; ++i)
        kbd_feed_scan(static_cast<uint8_t>(i & 0x7F));
    kbd_deliver();
    EXPECT_EQ(rawkb_count(), 44);
    EXPECT_EQ(rawkb_pop(), 256 & 0x7F);
    EXPECT_EQ(rawkb_count(), 43);
    testing::internal::CaptureStdout();
    rawkb_dump();
    std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_EQ(dump.rfind("\nScan codes in buffer: 1  2 ", 0), 0u) << dump;
    EXPECT_EQ(rawkb_count(), 0);
    EXPECT_EQ(rawkb_pop(), 0);
    feed({0x10});
    kbd_deliver();
    rawkb_reset();
    EXPECT_EQ(rawkb_count(), 0);
    rawkb_remove();
}

TEST_F(KeysTest, InstallAndRemoveTheHandler)
{
    kbd_irq_vector bios = kbd_get_irq1();
    ASSERT_EQ(rawkb_install(), 0);
    EXPECT_NE(kbd_get_irq1().fn, bios.fn);
    EXPECT_EQ(dpmi_locked_regions(), 5);
    rawkb_remove();
    EXPECT_EQ(kbd_get_irq1().fn, bios.fn);
    kbd_set_irq1({nullptr, nullptr});  // someone else's handler
    rawkb_remove();                    // the second remove restores nothing
    EXPECT_EQ(kbd_get_irq1().fn, nullptr);
    kbd_set_irq1(bios);
    // The BIOS has the keys again.
    type("a");
    EXPECT_EQ(key_take(), 'a');

    // A failed lock is reported and the install goes on.
    dpmi_fail_locks(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(rawkb_install(), 0);
    std::string out = testing::internal::GetCapturedStdout();
    std::string want;
    for (int i = 0; i < 5; ++i)
        want += "Error in locking memory\n!";
    EXPECT_EQ(out, want);
    EXPECT_TRUE(rawkb_installed());
    feed({0x1E});
    EXPECT_TRUE(rawkb_poll());
    rawkb_remove();
    dpmi_fail_locks(false);
}

}  // namespace
