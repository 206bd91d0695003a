// Tests of the millisecond clock, day numbers and the midnight keeper.
#include <gtest/gtest.h>

#include "shared/varntime.h"

namespace {

// Puts the clock in simulated mode before each test, so time passes by pc_clock_advance_us or
// wait_ms and results don't depend on the host's speed. The clock reset comes first because the
// mode must be set on a fresh clock.
struct time_fixture : ::testing::Test {
    void SetUp() override
    {
        pc_clock_reset();
        pc_clock_set_mode(PC_CLOCK_SIMULATED, false);
        varntime_reset();
    }
    void TearDown() override { pc_clock_reset(); }
};

dos_date_rec date(int y, int m, int d)
{
    // Value-initialised, so the fields not set below are zero.
    dos_date_rec r{};
    r.year = static_cast<int16_t>(y);
    r.month = static_cast<int8_t>(m);
    r.day = static_cast<int8_t>(d);
    return r;
}

// Day 1 is 1 January of year 1. The century rule is checked from both sides: 1900 has no 29
// February, so 1 March is one day after the 28th, while 2000 has one, so it is two days after.
TEST(DayNumbers, KnownDaysAndRoundTrips)
{
    EXPECT_EQ(date_to_days(date(1, 1, 1)), 1);
    EXPECT_EQ(date_to_days(date(1970, 1, 1)), 719163);
    EXPECT_EQ(date_to_days(date(2004, 6, 25)), 731757);
    EXPECT_EQ(date_to_days(date(1900, 3, 1)), date_to_days(date(1900, 2, 28)) + 1);
    EXPECT_EQ(date_to_days(date(2000, 3, 1)), date_to_days(date(2000, 2, 28)) + 2);
    dos_date_rec out;
    days_to_date(date_to_days(date(2000, 2, 29)), &out);
    EXPECT_EQ(out.year, 2000);
    EXPECT_EQ(out.month, 2);
    EXPECT_EQ(out.day, 29);
    // The step of 997 samples 803 days up to about the year 2191, and days_to_date must be undone
    // exactly by date_to_days.
    for (int32_t n = 1; n < 800000; n += 997) {
        days_to_date(n, &out);
        ASSERT_EQ(date_to_days(out), n);
    }
}

// A result of 0 means the text was refused, which can't be mistaken for a date because the
// numbering starts at 1. Years before 1970 are refused too.
TEST(DayNumbers, FromLibraryTimeText)
{
    struct Case {
        const char* text;
        int32_t days;
    } cases[] = {
        {"Fri Jun 25 10:11:12 2004\n", 731757},
        {"Thu Jan  1 00:00:00 1970\n", 719163},  // the C library's leading blank
        {"Thu Jan 01 00:00:00 1969\n", 0},
        {"Thu Xyz 01 00:00:00 2004\n", 0},
        {"Thu Jan 32 00:00:00 2004\n", 0},
        {"Thu Jan 1x 00:00:00 2004\n", 0},
        {"short", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(date_from_text(c.text), c.days) << c.text;
}

TEST(DayNumbers, FromMonthDayYearText)
{
    struct Case {
        const char* text;
        int32_t days;
    } cases[] = {
        {"Jun 25 2004", 731757},
        {"jUN 25 2004", 731757},  // the month in any case
        {"Jan  1 1970", 719163},  // a leading blank before the day
        {"Jan 01 1969", 0},
        {"Jan 00 2004", 0},
        {"Jan 32 2004", 0},
        {"Jux 25 2004", 0},
        {"Jun 25 20x4", 0},
        {"Jun 25 200", 0},  // too short
        {"25-Jun-2004", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(date_text_to_days(c.text), c.days) << c.text;
    EXPECT_EQ(date_text_to_days(nullptr), 0);
}

TEST_F(time_fixture, MillisecondsFromTicksAcrossMidnight)
{
    // 23:59:59 is 86399000 ms after midnight. Three seconds later the clock shows 00:00:02, and
    // the counted midnight makes that about 86402000. The limits leave room for the 55 ms timer
    // tick.
    pc_clock_set_start(2026, 12, 21, 23, 59, 59);
    int32_t start = time_ms();
    EXPECT_GT(start, 86390000);
    pc_clock_advance_us(3000000);
    int32_t after = time_ms();
    EXPECT_GT(after, 86400000);  // one midnight counted
    uint32_t d = time_since_ms(start);
    EXPECT_GE(d, 2900u);
    EXPECT_LE(d, 3100u);
}

TEST_F(time_fixture, SinceAcrossTheThirtyTwoBitWrap)
{
    pc_clock_set_start(2026, 1, 1, 0, 0, 0);
    // Run the clock to 5 s before the 32-bit millisecond value wraps (about 49.7 days),
    // reading it twice a day so that every midnight is counted.
    const uint64_t target_us = (4294967296ull - 5000ull) * 1000ull;
    const uint64_t half_day_us = 12ull * 3600 * 1000000;
    time_ms();
    while (pc_clock_elapsed_us() + half_day_us < target_us) {
        pc_clock_advance_us(half_day_us);
        time_ms();
    }
    // The loop stops after 99 half-days, about five hours short of the target, and this covers the
    // remainder.
    pc_clock_advance_us(target_us - pc_clock_elapsed_us());
    int32_t start = time_ms();
    pc_clock_advance_us(10000000);
    int32_t after = time_ms();
    // The int32_t results are compared as unsigned: 5 s before the wrap the value is about -5000
    // when signed, which would look smaller than the 5000 read after it.
    EXPECT_GT(static_cast<uint32_t>(start), static_cast<uint32_t>(after));  // the value wrapped
    uint32_t d = time_since_ms(start);
    EXPECT_GE(d, 9900u);
    EXPECT_LE(d, 10100u);
}

TEST_F(time_fixture, BusyWaitEndsOnSimulatedTime)
{
    pc_clock_set_start(2026, 12, 21, 8, 0, 0);
    uint64_t t0 = pc_clock_elapsed_us();
    wait_ms(0);
    wait_ms(50);
    uint64_t t1 = pc_clock_elapsed_us();
    EXPECT_LE(t1 - t0, 56000u);  // returns at the first tick change
    wait_ms(1000);
    uint64_t t2 = pc_clock_elapsed_us();
    // A wait may start and end inside a tick, so one tick of error is allowed either way.
    EXPECT_GE(t2 - t1, 1000000u - 55000u);
    EXPECT_LE(t2 - t1, 1000000u + 56000u);
}

TEST_F(time_fixture, RolloverAdvancesTheDateOnce)
{
    pc_clock_set_start(2026, 12, 31, 23, 59, 59);
    date_rollover();
    pc_clock_advance_us(2000000);
    // The first advance crosses into 1 January at 00:00:01 and the second stays on that day, so
    // the last call must not add another day.
    date_rollover();
    pc_clock_advance_us(2000000);
    date_rollover();
    dos_date_rec d;
    dos_get_date(&d);
    EXPECT_EQ(d.year, 2027);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 1);
}

TEST_F(time_fixture, RolloverWithoutTheMidnightPairDoesNothing)
{
    pc_clock_set_start(2026, 6, 10, 22, 0, 0);
    date_rollover();
    // The field order is year, day, month: this is 10 June 2026, the clock's own date.
    dos_date_rec d{2026, 10, 6, 0};
    dos_set_date(&d);  // the program's own date, held as an offset
    pc_clock_advance_us(3ull * 3600 * 1000000);  // 01:00 next day
    date_rollover();
    dos_date_rec got;
    dos_get_date(&got);
    EXPECT_EQ(got.day, 11);  // the clock's own day change, not a second one
}

}  // namespace
