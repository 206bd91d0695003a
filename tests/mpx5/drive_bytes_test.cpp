// drive_bytes_test.cpp - the drive blocks of the ideal card (no plant file):
// byte 10 as the servo output + 128 (the standing load, the speed term while
// an axis moves), the drive words at 0, and byte 899's axis bits under the
// class-10 sub-11 records, on the card alone.
#include <cstdlib>

#include "support/card_fixture.h"

namespace {

// 10,000 counts per inch and 240 in/min on every axis: a maximum rate of
// 40,000 counts per second, reached within 25 ms (T = 0.05 s).
constexpr int k_max_cps = 40000;

class DriveBytesTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        power(MPX5_POWER_FIRMWARE);
        run_ms(2);
        send_axes_packet(10000, 240);
        run_ms(2);
    }
    // A rapid move at cps lead-axis counts per second (the rate word is 8 cps).
    static card_cmd rapid(int dx, int dy, int cps)
    {
        move_fields m = move_record_read(move(dx, dy).b);
        m.rate_word = static_cast<uint16_t>(cps / 8);
        return card_cmd_of(m);
    }
    // Class 10 sub 11: the pair (select, value) of each axis.
    static card_cmd enable(const int select[5], const int value[5])
    {
        drive_fields d;
        for (int a = 0; a < 5; ++a) {
            d.select[a] = static_cast<int16_t>(select[a]);
            d.value[a] = static_cast<int16_t>(value[a]);
        }
        return card_cmd_of(d);
    }
    static int16_t word(int axis, int at)
    {
        return static_cast<int16_t>(dp_drive_byte(axis, at) | (dp_drive_byte(axis, at + 1) << 8));
    }
};

TEST_F(DriveBytesTest, AtRestEveryAxisReadsNoLoadWithItsDriveWordsAtZero)
{
    EXPECT_EQ(dp_get_byte899(), 0x9F);
    EXPECT_EQ(dp_get_byte967(), 0x3F);
    for (int a = 0; a < 5; ++a) {
        EXPECT_EQ(dp_drive_byte10(a), 128) << a;
        EXPECT_EQ(dp_drive_byte11(a), 0) << a;
        for (int at : {4, 6, 8})
            EXPECT_EQ(word(a, at), 0) << a << " +" << at;
    }
}

TEST_F(DriveBytesTest, StandingLoadIsAddedWithinOneTo255)
{
    struct row {
        int load;
        int byte10;
    } rows[] = {{0, 128}, {40, 168}, {-40, 88}, {127, 255}, {-127, 1}, {300, 255}, {-300, 1}};
    for (const row& r : rows) {
        mpx5_set_standing_load(1, r.load);
        run_ms(2);
        EXPECT_EQ(dp_drive_byte10(1), r.byte10) << r.load;
        EXPECT_EQ(dp_drive_byte10(0), 128) << "the other slots keep theirs";
    }
}

// At half its maximum rate an axis's speed term is 20, signed by its
// direction; a diagonal move gives each axis its share; the load adds.
TEST_F(DriveBytesTest, MovingAxisAddsItsSpeedTermAndStandsAt128Again)
{
    struct row {
        int dx, dy, load_x;
        int x_byte, y_byte;
    } rows[] = {
        {10000, 0, 0, 148, 128},
        {-10000, 0, 0, 108, 128},
        {10000, 5000, 0, 148, 138},   // Y at half X's speed: a term of 10
        {10000, 0, 120, 255, 128},    // 128 + 120 + 20 kept at 255
        {-10000, 0, -120, 1, 128},    // 128 - 120 - 20 kept at 1
    };
    for (const row& r : rows) {
        mpx5_set_standing_load(0, r.load_x);
        put(rapid(r.dx, r.dy, k_max_cps / 2));
        run_ms(150);  // cruising
        ASSERT_EQ(dp_status_byte(), CARD_STATUS_MOVING) << r.dx;
        EXPECT_EQ(dp_drive_byte10(0), r.x_byte) << r.dx << " " << r.dy << " " << r.load_x;
        EXPECT_EQ(dp_drive_byte10(1), r.y_byte) << r.dx << " " << r.dy;
        run_ms(600);
        ASSERT_EQ(dp_status_byte(), CARD_STATUS_STOPPED);
        EXPECT_EQ(dp_drive_byte10(0), std::clamp(128 + r.load_x, 1, 255)) << "standing again";
        EXPECT_EQ(dp_drive_byte10(1), 128);
    }
    // Under a feed hold the speed falls to 0 and so does the term.
    mpx5_set_standing_load(0, 0);
    put(rapid(20000, 0, k_max_cps / 2));
    run_ms(150);
    ASSERT_EQ(dp_send_command(CC_FEED_HOLD), 0);
    run_ms(100);
    EXPECT_EQ(dp_drive_byte10(0), 128);
    ASSERT_EQ(dp_send_command(CC_FEED_RELEASE), 0);
    run_ms(100);
    EXPECT_EQ(dp_drive_byte10(0), 148);
}

TEST_F(DriveBytesTest, AxisEnableRecordsSetAndClearTheAxisBitsOf899)
{
    mpx5_set_standing_load(0, 50);
    mpx5_set_standing_load(2, -50);
    struct row {
        int select[5];
        int value[5];
        int byte899;
    } rows[] = {
        {{1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0x9E},  // X freed
        {{0, 1, 1, 0, 0}, {1, 0, 0, 0, 0}, 0x98},  // Y and Z freed, X's pair not selected
        {{1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, 0x9F},  // the job start's enabling of every moving axis
        {{2, 0, 1, 0, 1}, {0, 0, 0, 0, 0}, 0x8B},  // a first word other than 1 selects nothing
    };
    for (const auto& r : rows) {
        put(enable(r.select, r.value));
        run_ms(3);
        EXPECT_EQ(dp_get_byte899(), r.byte899);
        for (int a = 0; a < 5; ++a) {
            const bool on = (r.byte899 >> a) & 1;
            const int load = a == 0 ? 50 : a == 2 ? -50 : 0;
            EXPECT_EQ(dp_drive_byte10(a), on ? 128 + load : 128) << "a freed axis reads no load: " << a;
        }
    }
    // A freed axis moving shows no speed term either.
    card_cmd m = rapid(0, 0, k_max_cps / 2);
    move_set_increment(m.b, 4, 10000);
    put(m);
    run_ms(150);
    EXPECT_EQ(dp_drive_byte10(4), 128);
    run_ms(600);
    // The firmware's start sets the five bits again.
    mpx5_power_up(dp_window.base, MPX5_POWER_FIRMWARE);
    run_ms(3);
    EXPECT_EQ(dp_get_byte899(), 0x9F);
    EXPECT_EQ(dp_drive_byte10(0), 178);
}

}  // namespace
