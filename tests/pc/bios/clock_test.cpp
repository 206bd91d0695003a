// Tests of the BIOS/DOS clock on simulated time.
#include <gtest/gtest.h>

#include "pc/bios/clock.h"
#include "pc/bios/machine.h"

namespace {

// Drives the tick count, the DOS date and the far heap from known starting figures. The fixture
// switches the shared clock to simulated mode and resets it afterwards, so results do not follow
// the host's time. Readings themselves move the clock, so the expected values have to count them
// in.
struct sim_clock : ::testing::Test {
    void SetUp() override
    {
        pc_clock_reset();
        pc_clock_set_mode(PC_CLOCK_SIMULATED, false);
    }
    void TearDown() override { pc_clock_reset(); }
};

TEST_F(sim_clock, TickCountFollowsTheTimeOfDay)
{
    pc_clock_set_start(2026, 12, 21, 12, 0, 0);
    // The reading steps the clock by 1 ms first, and 43200.001 s at about 18.2065 ticks a second
    // cuts down to 786520.
    uint32_t t = bios_tick_count();
    // 12:00:00.001 x 1193180 / 65536
    EXPECT_EQ(t, static_cast<uint32_t>(43200001000ull * 1193180ull / 65536ull / 1000000ull));
}

TEST_F(sim_clock, TickCountWrapsAtMidnightWithTheFlag)
{
    pc_clock_set_start(2026, 12, 21, 23, 59, 59);
    int midnight = -1;
    uint32_t before = bios_tick_count(&midnight);
    EXPECT_EQ(midnight, 0);
    EXPECT_GT(before, BIOS_TICKS_PER_DAY - 20);
    // One second is about 18.2 ticks: 23:59:59 lies within 20 of the day's end, and two seconds
    // more lead to 00:00:01, again below 20.
    pc_clock_advance_us(2000000);
    uint32_t after = bios_tick_count(&midnight);
    EXPECT_LT(after, 20u);
    EXPECT_EQ(midnight, 1);
    bios_tick_count(&midnight);
    EXPECT_EQ(midnight, 0);  // the flag is consumed
    dos_date_rec d;
    dos_get_date(&d);
    EXPECT_EQ(d.day, 22);
}

TEST_F(sim_clock, ReadingsStepTimeAndRunHooks)
{
    pc_clock_set_step_us(250);
    int calls = 0;
    int id = pc_clock_add_hook([](void* c) { ++*static_cast<int*>(c); }, &calls);
    uint64_t a = pc_clock_read_us();
    uint64_t b = pc_clock_read_us();
    EXPECT_EQ(b - a, 250u);
    EXPECT_EQ(calls, 2);
    pc_clock_remove_hook(id);
    pc_clock_read_us();
    EXPECT_EQ(calls, 2);
}

TEST_F(sim_clock, SettingTheDosDateChangesOnlyTheOffset)
{
    pc_clock_set_start(2026, 12, 21, 10, 0, 0);
    // The fields run year, day, month, so this is 15 June, and the 31, 4 further down is a day
    // April lacks.
    dos_date_rec d{2030, 15, 6, 0};
    ASSERT_EQ(dos_set_date(&d), 0);
    dos_date_rec got;
    dos_get_date(&got);
    EXPECT_EQ(got.year, 2030);
    EXPECT_EQ(got.month, 6);
    EXPECT_EQ(got.day, 15);
    dos_date_rec bad{2030, 31, 4, 0};
    EXPECT_EQ(dos_set_date(&bad), -1);
    dos_time_rec t;
    dos_get_time(&t);
    EXPECT_EQ(t.hours, 10);
}

}  // namespace

TEST(FarHeap, StartsAtTheDpmiFigureAndDropsWithEachBlock)
{
    bios_machine_reset();
    dpmi_set_largest_free_block(80000);
    EXPECT_EQ(far_coreleft(), 80000u);
    void* a = far_malloc(16384);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(far_coreleft(), 80000u - 16384u);
    // Only 80000 - 16384 = 63616 bytes remain, so 70000 must fail.
    EXPECT_EQ(far_malloc(70000), nullptr);
    far_free(a);
    EXPECT_EQ(far_coreleft(), 80000u);
    bios_machine_reset();
}
