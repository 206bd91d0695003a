// servo_card_test.cpp - the servo card as the host sees it: the hold and the
// standing records that wait for it, the stall faults and command 2, 20 and
// 21, the drive blocks, 899 and 967 on both cards, the move sync record and
// the plant file at power-up.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/card_fixture.h"
#include "support/temp_root.h"

namespace {

// Axes 0-2 in use, 10,000 counts per inch, 240 in/min (40,000 counts/s).
class ServoCardTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        power(MPX5_POWER_FIRMWARE);
        mpx5_servo_card(true);
        run_ms(2);
        send_axes_packet(10000, 240);
        const int defaults[7] = {256, 32000, 0, 256, 0, 3840, 0};  // the set-up's
        for (int a = 0; a < 5; ++a)
            for (int w = 0; w < 7; ++w)
                gains[a][w] = a < 3 ? defaults[w] : 0;
        send_gains();
        run_ms(3);
    }
    void send_gains()
    {
        uint8_t pid[96] = {8};
        for (int a = 0; a < 5; ++a)
            for (int w = 0; w < 7; ++w) {
                pid[16 + 16 * a + 2 * w] = static_cast<uint8_t>(gains[a][w]);
                pid[16 + 16 * a + 2 * w + 1] = static_cast<uint8_t>(gains[a][w] >> 8);
            }
        ASSERT_EQ(cmdq_put_retry(pid), 0);
        run_ms(2);
    }
    static int state() { return dp_motion_status(); }
    static int stop_number() { return dpr_get(dp_window.base, DP_STOP_NUMBER); }
    static int ring_held()
    {
        return (dpr_get(dp_window.base, DP_RING_WRITE) - dpr_get(dp_window.base, DP_RING_READ) + 56) % 56;
    }
    static card_cmd rapid(int dx, int cps)
    {
        card_cmd c = move(dx);
        card_cmd_set16(&c, 4, cps / 8);
        return c;
    }
    static card_cmd dwell(int hundredths)
    {
        card_cmd c = control(4);
        card_cmd_set16(&c, 12, hundredths);
        return c;
    }
    // Class 10 sub 12: the axis's command jumps to count at once.
    static card_cmd jump(int axis, int32_t count)
    {
        card_cmd c;
        c.b[0] = 10;
        c.b[1] = 12;
        card_cmd_set16(&c, 2 + 6 * axis, 3);
        card_cmd_set16(&c, 4 + 6 * axis, count & 0xFFFF);
        card_cmd_set16(&c, 6 + 6 * axis, count >> 16);
        return c;
    }
    static card_cmd enable(int axis, int on)
    {
        card_cmd c;
        c.b[0] = 10;
        c.b[1] = 11;
        card_cmd_set16(&c, 2 + 4 * axis, 1);
        card_cmd_set16(&c, 4 + 4 * axis, on);
        return c;
    }
    static void stick(int axis)
    {
        servo_plant p = mpx5_plant(axis);
        p.static_friction = 1000;
        p.gravity = 0;
        mpx5_set_plant(axis, p);
    }
    static int16_t word(int axis, int at)
    {
        return static_cast<int16_t>(dp_drive_byte(axis, at) | (dp_drive_byte(axis, at + 1) << 8));
    }
    int gains[5][7] = {};
};

TEST_F(ServoCardTest, CountLagsDuringTheMoveAndStandingRecordsWaitForTheHold)
{
    put(rapid(10000, 20000));
    put(dwell(1));
    put(control(16));
    bool lagged = false, waited = false, dwelled = false;
    for (int i = 0; i < 3000 && state() != MSTATE_STOP_POINT; ++i) {
        pc_clock_read_us();  // one millisecond
        const servo_axis_state x = mpx5_servo_axis(0);
        if (x.command > 1000 && x.command < 9000 && x.e > 0 && dp_axis_word4(0) > 0)
            lagged = true;
        if (x.command == 10000 && !x.held && state() == MSTATE_IDLE && ring_held() == 2)
            waited = true;  // the dwell stands at the ring head
        if (state() == MSTATE_DWELL) {
            dwelled = true;
            EXPECT_EQ(dp_axis_count(0), 10000) << "the count the host reads at the stop is the command";
        }
    }
    EXPECT_TRUE(lagged);
    EXPECT_TRUE(waited);
    EXPECT_TRUE(dwelled);
    ASSERT_EQ(state(), MSTATE_STOP_POINT);
    EXPECT_EQ(dp_axis_count(0), 10000);
    EXPECT_EQ(word(0, 4), 0) << "e";
}

TEST_F(ServoCardTest, StandingRecordOfAnAxisThatCannotSettleRunsAfter2000Ms)
{
    stick(0);
    put(jump(0, 50));
    run_ms(5);
    put(dwell(1));
    run_ms(1900);
    EXPECT_EQ(ring_held(), 1) << "the dwell still waits";
    EXPECT_EQ(state(), MSTATE_IDLE);
    run_ms(200);
    EXPECT_EQ(ring_held(), 0);
    EXPECT_EQ(dp_axis_count(0), 0);
    EXPECT_EQ(word(0, 4), 50);
}

TEST_F(ServoCardTest, StallFaultsStopTheCardInState7UntilCommand2)
{
    struct row {
        const char* what;
        int axis;
        int32_t jump_to;
        int level, ticks;
        int stop;
    } rows[] = {
        {"position error on X", 0, 32001, 0, 0, 1 * 8 + 0},
        {"full power on Y", 1, 120, 100, 8, 2 * 8 + 1},
    };
    for (const row& r : rows) {
        SetUp();
        stick(r.axis);
        uint8_t limits[96] = {5};
        limits[72] = static_cast<uint8_t>(r.level);
        limits[76] = static_cast<uint8_t>(r.ticks);
        ASSERT_EQ(cmdq_put_retry(limits), 0);
        run_ms(3);
        put(jump(r.axis, r.jump_to));
        put(rapid(5000, 20000));  // dropped with the ring
        run_ms(20);
        EXPECT_EQ(state(), MSTATE_CAPTURE_END) << r.what;
        EXPECT_EQ(stop_number(), r.stop) << r.what;
        EXPECT_EQ(dp_status_byte(), CARD_STATUS_STOPPED) << r.what;
        EXPECT_EQ(status_handled_code(dp_status_byte(), state(), stop_number()), 7) << "a card fault";
        EXPECT_EQ(ring_held(), 0) << r.what;
        EXPECT_EQ(mpx5_servo_axis(r.axis).command, 0) << "the command stands where the count is";
        EXPECT_EQ(dp_axis_count(r.axis), 0) << r.what;
        put(rapid(5000, 20000));
        run_ms(20);
        EXPECT_EQ(ring_held(), 2) << "a faulted card takes no record";
        ASSERT_EQ(dp_command_sync(CC_STOP), 0);
        run_ms(3);
        EXPECT_EQ(state(), MSTATE_STOPPED) << r.what;
        EXPECT_EQ(stop_number(), 0);
    }
}

TEST_F(ServoCardTest, Commands21And20TurnStallDetectionOffAndOn)
{
    stick(0);
    ASSERT_EQ(dp_command_sync(CC_STALL_OFF), 0);
    put(jump(0, 40000));
    run_ms(50);
    EXPECT_EQ(state(), MSTATE_IDLE);
    EXPECT_EQ(word(0, 4), 32767) << "e saturated";
    ASSERT_EQ(dp_command_sync(CC_STALL_ON), 0);
    run_ms(5);
    EXPECT_EQ(state(), MSTATE_CAPTURE_END);
    EXPECT_EQ(stop_number(), 8);
}

TEST_F(ServoCardTest, DriveBlockOfALoopingAxisAndOfAFreedOne)
{
    stick(0);
    gains[0][1] = 0;  // Limit 0: no integrator
    gains[0][5] = 0;
    send_gains();
    mpx5_set_standing_load(0, 10);
    put(jump(0, 100));
    run_ms(10);
    EXPECT_EQ(dp_axis_count(0), 0);
    EXPECT_EQ(word(0, 4), 100) << "e";
    EXPECT_EQ(word(0, 6), 0) << "Sum within a Limit of 0";
    EXPECT_EQ(word(0, 8), 0) << "Delta";
    EXPECT_EQ(dp_drive_byte10(0), 128 + 100 + 10) << "u + the standing load";
    EXPECT_EQ(dp_get_byte899(), 0x9F);
    put(enable(0, 0));
    run_ms(3);
    EXPECT_EQ(dp_get_byte899(), 0x9E);
    EXPECT_FALSE(mpx5_servo_axis(0).looping);
    EXPECT_EQ(dp_drive_byte10(0), 128) << "a freed axis";
    EXPECT_EQ(dp_axis_count(0), 100) << "follows its command";
    EXPECT_EQ(word(0, 4), 0);
    put(enable(0, 1));
    run_ms(3);
    EXPECT_TRUE(mpx5_servo_axis(0).looping);
    EXPECT_EQ(word(0, 4), 0) << "the loop starts where the axis stands";
    EXPECT_EQ(dp_drive_byte10(0), 138);
}

// A drive of the card's own on axis 1 (4 poles, 4,000 counts per revolution:
// a cycle of 2,000 counts, the zero at 666): 967 shows it unsynchronised
// until a move sync record turns it to its zero.  The ideal card keeps 3Fh.
TEST_F(ServoCardTest, AxisBitsOf967AndTheMoveSyncRecord)
{
    for (bool servo : {false, true}) {
        SetUp();
        mpx5_servo_card(servo);
        uint8_t drives[96] = {13};
        drives[32] = 4;
        drives[33] = 4000 & 0xFF;
        drives[34] = 4000 >> 8;
        drives[35] = 16;
        drives[37] = 0x10;  // PWM Kp 4096
        ASSERT_EQ(cmdq_put_retry(drives), 0);
        run_ms(3);
        EXPECT_EQ(dp_get_byte967(), servo ? 0x3D : 0x3F);
        EXPECT_EQ(dp_drive_byte11(1), servo ? 170 : 0) << "commutation at count 0";
        uint8_t sync[96] = {11, 5};
        sync[2 + 2 * 1] = 1;
        ASSERT_EQ(cmdq_put_retry(sync), 0);
        run_ms(1000);  // 666 counts at Y's slow jog of 0: 1,000 counts/s
        EXPECT_EQ(ring_records().back().size(), 32u) << "the ring carries class 11's 32 bytes";
        EXPECT_EQ(dp_get_byte967(), 0x3F);
        EXPECT_EQ(dp_axis_count(1), servo ? 666 : 0);
        EXPECT_EQ(dp_drive_byte11(1), 0);
    }
}

// A capture of X on the servo card (the card stopped, the class-8 packet
// with the axis and type, the records run, the dump): its 2,000 records in
// the host's order (w0 and w2 of types 1-4 put back).
struct capture_words {
    int16_t w[5];
    uint16_t clock;
    int32_t position;
};

class ServoCaptureTest : public ServoCardTest {
protected:
    std::vector<capture_words> capture(int type, const std::vector<card_cmd>& moves, bool stall_off = false)
    {
        std::vector<capture_words> out;
        EXPECT_EQ(dp_command_sync(CC_STOP), 0);
        if (stall_off) {
            EXPECT_EQ(dp_command_sync(CC_STALL_OFF), 0);
        }
        uint8_t pid[96] = {8, 1, static_cast<uint8_t>(type << 5)};
        for (int a = 0; a < 3; ++a)
            for (int w = 0; w < 7; ++w) {
                pid[16 + 16 * a + 2 * w] = static_cast<uint8_t>(gains[a][w]);
                pid[16 + 16 * a + 2 * w + 1] = static_cast<uint8_t>(gains[a][w] >> 8);
            }
        EXPECT_EQ(cmdq_put_retry(pid), 0);
        for (const card_cmd& c : moves)
            put(c);
        put(control(9));
        EXPECT_EQ(dp_send_command(CC_CAPTURE_DUMP), 0);
        while (dp_motion_status() != 0)
            ;
        while (out.size() < 2000) {
            uint8_t b[16];
            if (cmdq_get(b) == CMDQ_EMPTY) {
                background_service(0);
                continue;
            }
            capture_words r{};
            for (int i = 0; i < 5; ++i)
                r.w[i] = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
            if (type >= 1 && type <= 4)
                std::swap(r.w[0], r.w[2]);
            r.clock = static_cast<uint16_t>(b[10] | (b[11] << 8));
            r.position = static_cast<int32_t>(b[12] | (b[13] << 8) | (b[14] << 16) | (static_cast<uint32_t>(b[15]) << 24));
            out.push_back(r);
        }
        return out;
    }
    // A drive of the card's own on X: 4 poles (the plant's), 4,000 counts a
    // revolution, full current, angle 0, the PWM Kp and Ki given (x 4096, x 65536).
    void own_drive(int16_t kp, int16_t ki)
    {
        uint8_t drives[96] = {13};
        drives[16] = 4;
        drives[17] = 4000 & 0xFF;
        drives[18] = 4000 >> 8;
        drives[19] = 16;
        drives[21] = static_cast<uint8_t>(kp);
        drives[22] = static_cast<uint8_t>(kp >> 8);
        drives[23] = static_cast<uint8_t>(ki);
        drives[24] = static_cast<uint8_t>(ki >> 8);
        ASSERT_EQ(cmdq_put_retry(drives), 0);
        run_ms(3);
    }
    // counts per clock count over samples s - 20 .. s + 20 of a signal.
    template <typename F>
    static double rate(const std::vector<capture_words>& r, int s, F value)
    {
        const int dt = r[s + 20].clock - r[s - 20].clock;
        return dt == 0 ? 0.0 : static_cast<double>(value(r[s + 20]) - value(r[s - 20])) / dt;
    }
    static int32_t count_of(const capture_words& r) { return r.position - r.w[0]; }
};

// Type 0 of a feed move: w0 the following error of the plant (command -
// count), w1 Sum, w2 the loop's e, w4 its output; position - w0 the count,
// which ends held at the command.
TEST_F(ServoCaptureTest, FeedMoveRecordsTheLoopAndThePlant)
{
    const std::vector<capture_words> r = capture(0, {rapid(2000, 20000)});
    bool lagged = false, driven = false, summed = false;
    int32_t last = INT32_MIN;
    for (const capture_words& c : r) {
        lagged = lagged || c.w[0] > 0;
        driven = driven || c.w[4] != 128;
        summed = summed || c.w[1] != 0;
        EXPECT_LE(std::abs(c.w[2] - c.w[0]), 40) << "e of the same period";
        EXPECT_GE(c.position, last) << "the command rises";
        last = c.position;
    }
    EXPECT_TRUE(lagged);
    EXPECT_TRUE(driven);
    EXPECT_TRUE(summed);
    EXPECT_EQ(r.back().position, 2000);
    EXPECT_EQ(count_of(r.back()), 2000);
    EXPECT_EQ(r.back().w[0], 0) << "held at the command";
}

// A fast positioning (the command set at once): sampling begins with it and
// goes on while the loop follows; the velocity of w2 is the plant's, the
// count's.
TEST_F(ServoCaptureTest, FastPositioningShowsThePlantsSpeedInW2)
{
    const std::vector<capture_words> r = capture(0, {jump(0, 30000)}, true);
    EXPECT_EQ(r[1].clock - r[0].clock, 4) << "every servo period (density 1) while it stands";
    EXPECT_EQ(r.back().position, 30000);
    double top = 0;
    for (int s = 21; s < 1980; ++s) {
        const double from_w2 = -rate(r, s, [](const capture_words& c) { return c.w[2]; });
        // e is the loop's of the period, before the plant moved: the count one sample earlier.
        const double from_count =
            static_cast<double>(count_of(r[s + 19]) - count_of(r[s - 21])) / (r[s + 20].clock - r[s - 20].clock);
        ASSERT_NEAR(from_w2, from_count, 0.05) << s;
        top = std::max(top, from_w2);
    }
    // Full output would be 400,000 x 125 / 127 counts/s, 98 per clock count.
    EXPECT_GT(top, 50.0);
    EXPECT_LT(top, 99.0);
    EXPECT_GE(count_of(r.back()), 29990);
}

// Types 1 and 2 with a drive of the card's own: three phase currents that
// sum to 0 (120 degrees apart), the measured current moved to its request by
// the correction;
// with PWM Kp and Ki 0 the currents stay 0; w2 - w0 the counts moved.
TEST_F(ServoCaptureTest, OwnDriveRecordsThePhaseCurrents)
{
    own_drive(2048, 0);
    std::vector<capture_words> r = capture(1, {rapid(6000, 20000)});
    int peak = 0, moved = 0;
    for (const capture_words& c : r) {
        peak = std::max<int>(peak, std::abs(c.w[0]));
        EXPECT_LE(std::abs(c.w[0] + c.w[1] + c.w[3]), 3) << c.w[0] << " " << c.w[1] << " " << c.w[3];
        moved += c.w[2] - c.w[0];
    }
    EXPECT_GT(peak, 100);
    EXPECT_EQ(moved, count_of(r.back()) - count_of(r.front()));
    // A PWM Kp of 1: the measured current reaches its request in the period.
    SetUp();
    own_drive(4096, 0);
    r = capture(2, {rapid(-6000, 20000)});
    int corrected = 0;
    for (const capture_words& c : r) {
        ASSERT_EQ(c.w[1], c.w[0]) << "measured A, request A";
        corrected += c.w[3] != 0;
    }
    EXPECT_GT(corrected, 100);
    SetUp();
    own_drive(0, 0);
    r = capture(1, {rapid(6000, 20000)});
    for (const capture_words& c : r)
        ASSERT_TRUE(c.w[0] == 0 && c.w[1] == 0 && c.w[3] == 0);
}

// The ideal card's records stay: w0 0, w1 the counts moved, w2 the negated count.
TEST_F(ServoCaptureTest, IdealCardRecordsStay)
{
    mpx5_servo_card(false);
    const std::vector<capture_words> r = capture(0, {rapid(2000, 20000)});
    int32_t last = r.front().position;
    for (const capture_words& c : r) {
        EXPECT_EQ(c.w[0], 0);
        EXPECT_EQ(c.w[2], static_cast<int16_t>(-c.position));
        EXPECT_EQ(c.w[4], 128);
        EXPECT_EQ(c.w[1], static_cast<int16_t>(c.position - last));
        last = c.position;
    }
    EXPECT_EQ(last, 2000);
}

TEST(ServoCardPowerUp, PlantFileOfTheSettingOrOfTheMachineRootChoosesTheServoCard)
{
    temp_root root;
    uint8_t* dp = dpmi_local_window(DP_WINDOW_D0000);
    auto power = [&] {
        mpx5_reset();
        mpx5_power_up(dp, MPX5_POWER_FIRMWARE);
    };
    unsetenv("VARN_PLANT");
    power();
    EXPECT_FALSE(mpx5_servo_card_on()) << "no plant file: the ideal card";
    root.write("plant.txt", "");
    power();
    EXPECT_TRUE(mpx5_servo_card_on()) << "an empty plant.txt in the machine root";
    EXPECT_EQ(mpx5_plant(2).gravity, 6);
    root.write("other.txt", "axis 2 gravity 0\n");
    setenv("VARN_PLANT", root.host("other.txt").c_str(), 1);
    power();
    EXPECT_TRUE(mpx5_servo_card_on());
    EXPECT_EQ(mpx5_plant(2).gravity, 0);
    setenv("VARN_PLANT", root.host("missing.txt").c_str(), 1);
    ::testing::internal::CaptureStderr();
    power();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(mpx5_servo_card_on()) << "a file that cannot be read keeps the ideal card";
    EXPECT_NE(err.find(root.host("missing.txt")), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    setenv("VARN_PLANT", "", 1);
    power();
    EXPECT_TRUE(mpx5_servo_card_on()) << "empty: plant.txt again";
    unsetenv("VARN_PLANT");
    mpx5_reset();
    dpmi_reset();
}

}  // namespace
