// servo_test.cpp - the servo card's loop, plant, drive factor, commutation
// and move sync, period by period on the module alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mpx5/motion.h"
#include "mpx5/servo/servo.h"

namespace {

// Each test writes raw parameter bytes into setup, hands them over with servo_configure (mostly
// through set_gains), changes command and lets periods advance the clock. Results are read back
// through calls such as servo_axis, servo_axis_words and servo_take_fault. The module is reached
// through free functions and keeps its state between calls, so SetUp resets it, and table tests
// call SetUp again for every row. Bytes changed in setup have no effect until the next
// servo_configure, so a test edits them first. A period is 1 ms, which lets speeds and distances
// be worked out by counting periods.
constexpr uint64_t k_period = MPX5_SERVO_PERIOD_US;

// Stores the low 16 bits, low byte first, so one helper serves signed and unsigned words: -20
// becomes EC FF and 40000 becomes 40 9C. The vector must already reach o + 1, since nothing here
// grows it.
void put16(std::vector<uint8_t>& p, size_t o, int v)
{
    p[o] = static_cast<uint8_t>(v);
    p[o + 1] = static_cast<uint8_t>(v >> 8);
}

// Copies the bit pattern and shifts it out low byte first, so the result doesn't depend on the
// host's byte order. 10000.0f is 0x461C4000 and is stored as 00 40 1C 46.
void put_f32(std::vector<uint8_t>& p, size_t o, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    for (int i = 0; i < 4; ++i)
        p[o + static_cast<size_t>(i)] = static_cast<uint8_t>(u >> (8 * i));
}

// The tests fill this by position, so the order of the fields matters: {256} sets Kp alone and
// leaves the other gains at 0. It is also the order in which set_gains writes the words.
struct gains {
    int kp = 0, limit = 0, kg = 0, ki = 0, kv1 = 0, kd = 0, ka = 0;
};

class ServoTest : public ::testing::Test {
protected:
    // Must bring back everything an earlier row may have changed, because the table tests call it
    // in their loops as well as the framework before each test. The gains are left at 0, so no
    // axis loops until a test calls set_gains.
    void SetUp() override
    {
        setup = servo_setup{};
        for (int32_t& c : command)
            c = 0;
        now = 0;
        servo_reset();
        // Has to follow servo_reset, which leaves the servo card switched off.
        servo_choose(true);
        // 96 bytes are a 16-byte head and five axis records of 16 bytes.
        setup.axes.assign(96, 0);
        setup.axes[1] = 0x07;  // axes 0-2 in use
        for (int a = 0; a < SERVO_AXES; ++a) {
            put_f32(setup.axes, 16 + 16 * a, 10000.0f);  // counts per unit
            // 6 units a minute at 10,000 counts per unit are 60,000 counts a minute, hence the
            // 1,000 a second. Move sync turns the motor at this rate.
            put16(setup.axes, 16 + 16 * a + 6, 6);       // slow jog: 1,000 counts/s
        }
        setup.pid.assign(96, 0);
        servo_firmware_start();
        // Run at time 0 so that the first call of periods, at k_period, covers exactly one period.
        servo_run(0, command);  // the clock starts
    }
    // Writes seven words from the start of the axis record, Kp at +0 up to Ka at +12, then
    // configures with the whole of setup. Changes a test made to the axes, limits, drives or
    // enabled fields are therefore handed over by the same call.
    void set_gains(int axis, const gains& g)
    {
        const size_t o = 16 + 16 * static_cast<size_t>(axis);
        const int w[7] = {g.kp, g.limit, g.kg, g.ki, g.kv1, g.kd, g.ka};
        for (int i = 0; i < 7; ++i)
            put16(setup.pid, o + 2 * static_cast<size_t>(i), w[i]);
        servo_configure(setup);
    }
    // An axis whose plant never moves: the count stays where it is.
    static void stick(int axis)
    {
        servo_plant p = servo_plant_get(axis);
        // Far above the largest output, which is limited to -128..127, so no gain can move the
        // plant. Gravity goes to 0 so that no load acts on it either.
        p.static_friction = 1000;
        p.gravity = 0;
        servo_plant_set(axis, p);
    }
    // n periods; a move sync's shift moves the command along, as the card does.
    void periods(int n)
    {
        for (int i = 0; i < n; ++i) {
            now += k_period;
            servo_run(now, command);
            // Taken after every period, so the command stays level with an axis that a move sync
            // has turned.
            for (int a = 0; a < SERVO_AXES; ++a)
                command[a] += servo_take_command_shift(a);
        }
    }
    // Runs until the axis is held (at most ms periods); true when it is.
    bool settle(int axis, int ms)
    {
        // A period is 1 ms, so the count of periods is also the time limit in ms. The other axes
        // run on meanwhile.
        for (int i = 0; i < ms; ++i) {
            periods(1);
            if (servo_axis(axis).held)
                return true;
        }
        return false;
    }
    servo_setup setup;
    int32_t command[SERVO_AXES] = {};
    uint64_t now = 0;
};

// The command of axis 0 steps to n at once and stands; the plant stands
// still, so each period's words follow by hand:
//   e = n (saturated), Sum = k n within the Limit, Delta = n then 0,
//   the command's speed n/dt in the first period (Kv1's sign), its
//   acceleration n/dt^2 then -n/dt^2 (Ka / 2^20 of it).
TEST_F(ServoTest, LoopWordsOfEachPeriodFollowTheScalingAndTheLimit)
{
    // Expected words after one period. Kp and Kd count 256 as 1.0, and Ki 65535 passes Sum on
    // almost one for one. With Ki and Limit 100, an error of 40 gives Sum 40, 80, then 100 instead
    // of 120.
    struct period_words {
        int e, sum, delta, u;
    };
    // Kp 40000 is 156.25, so e = -3 drives u to -128; read as signed it would be negative and push
    // u to the other end. For Ka, 3 counts in 1 ms are 3,000,000 counts/s^2, times 16 / 2^20 is
    // 45.8, shown as 46. Every n is at least 3 away from 0, because an error of 2 or less would be
    // held and its e set to 0.
    struct row {
        const char* what;
        gains g;
        int n;
        period_words p[3];
    } rows[] = {
        {"Kp 1.0", {256, 0, 0, 0, 0, 0, 0}, 100, {{100, 0, 100, 100}, {100, 0, 0, 100}, {100, 0, 0, 100}}},
        {"Kp 2.0 limits u", {512, 0, 0, 0, 0, 0, 0}, 100, {{100, 0, 100, 127}, {100, 0, 0, 127}, {100, 0, 0, 127}}},
        {"Kp above 32767 is unsigned", {40000, 0, 0, 0, 0, 0, 0}, -3, {{-3, 0, -3, -128}, {-3, 0, 0, -128}, {-3, 0, 0, -128}}},
        {"Ki 65535 within Limit 100", {0, 100, 0, 65535, 0, 0, 0}, 40, {{40, 40, 40, 40}, {40, 80, 0, 80}, {40, 100, 0, 100}}},
        {"Limit 0 keeps Sum at 0", {0, 0, 0, 65535, 0, 0, 0}, 40, {{40, 0, 40, 0}, {40, 0, 0, 0}, {40, 0, 0, 0}}},
        {"Kd 2.0", {0, 0, 0, 0, 0, 512, 0}, 30, {{30, 0, 30, 60}, {30, 0, 0, 0}, {30, 0, 0, 0}}},
        {"Kd above 32767 is unsigned", {0, 0, 0, 0, 0, 40000, 0}, -3, {{-3, 0, -3, -128}, {-3, 0, 0, 0}, {-3, 0, 0, 0}}},
        {"Kg and Kv1 on a rising command", {1, 0, -20, 0, 10, 0, 0}, 3, {{3, 0, 3, -10}, {3, 0, 0, -20}, {3, 0, 0, -20}}},
        {"Kv1 on a falling command", {1, 0, 0, 0, 10, 0, 0}, -3, {{-3, 0, -3, -10}, {-3, 0, 0, 0}, {-3, 0, 0, 0}}},
        {"Ka on the command's acceleration", {1, 0, 0, 0, 0, 0, 16}, 3, {{3, 0, 3, 46}, {3, 0, 0, -46}, {3, 0, 0, 0}}},
        {"e saturated to 16 bits", {256, 0, 0, 0, 0, 0, 0}, 40000, {{32767, 0, 32767, 127}, {32767, 0, 0, 127}, {32767, 0, 0, 127}}},
    };
    for (const row& r : rows) {
        SetUp();
        // The last row's error is past the 32,000 at which stall detection faults.
        servo_stall_detection(false);
        stick(0);
        set_gains(0, r.g);
        // Two periods standing at 0 leave no earlier speed or acceleration, so the step alone
        // makes the first period's words.
        periods(2);
        command[0] = r.n;
        for (int k = 0; k < 3; ++k) {
            periods(1);
            const servo_axis_state s = servo_axis(0);
            ASSERT_TRUE(s.looping) << r.what;
            EXPECT_EQ(s.count, 0) << r.what;
            EXPECT_EQ(s.e, r.p[k].e) << r.what << " period " << k + 1;
            EXPECT_EQ(s.sum, r.p[k].sum) << r.what << " period " << k + 1;
            EXPECT_EQ(s.delta, r.p[k].delta) << r.what << " period " << k + 1;
            EXPECT_EQ(s.u, r.p[k].u) << r.what << " period " << k + 1;
        }
    }
}

// The stuck plant tells the two cases apart: a looping axis stays at 0, while one that doesn't
// loop ignores the plant and reports its command of 500. Looping needs the axis in use, its
// enabled bit, and Kp, Ki or Kd other than 0.
TEST_F(ServoTest, OnlyAnAxisInUseWithAGainAndItsBitLoops)
{
    struct row {
        const char* what;
        int in_use_mask;
        gains g;
        uint8_t enabled;
        bool loops;
    } rows[] = {
        {"in use, Kp set", 0x01, {256}, 0x1F, true},
        {"only Kd set", 0x01, {0, 0, 0, 0, 0, 3840, 0}, 0x1F, true},
        {"not in use", 0x02, {256}, 0x1F, false},
        {"Kp, Ki and Kd 0 (Kg, Kv1, Ka alone set up no loop)", 0x01, {0, 100, 20, 0, 10, 0, 10}, 0x1F, false},
        {"freed (899 bit clear)", 0x01, {256}, 0x1E, false},
    };
    for (const row& r : rows) {
        SetUp();
        stick(0);
        // Both masks carry axis 0 in bit 0, so 0x02 and 0x1E each leave it out. They are set ahead
        // of set_gains, which hands them over.
        setup.axes[1] = static_cast<uint8_t>(r.in_use_mask);
        setup.enabled = r.enabled;
        set_gains(0, r.g);
        periods(1);
        command[0] = 500;
        periods(5);
        const servo_axis_state s = servo_axis(0);
        EXPECT_EQ(s.looping, r.loops) << r.what;
        EXPECT_EQ(s.count, r.loops ? 0 : 500) << r.what << ": follows its command exactly";
        EXPECT_EQ(servo_count(0, 500), r.loops ? 0 : 500) << r.what;
    }
    // The ideal card loops nothing at all.
    SetUp();
    // Gains alone set up no loop on this card. With nothing looping, servo_all_held is true
    // although no axis was ever held.
    servo_choose(false);
    set_gains(0, {256});
    command[0] = 500;
    periods(5);
    EXPECT_FALSE(servo_looping(0));
    EXPECT_EQ(servo_count(0, 500), 500);
    EXPECT_TRUE(servo_all_held());
}

TEST_F(ServoTest, StandingCommandIsReachedAndHeldExactlyWhileTheOutputHoldsTheLoad)
{
    // Kp is 1.0 and Kd 15.0; the small Ki lets Sum build up slowly until the output carries a
    // load.
    const gains defaults = {256, 32000, 0, 256, 0, 3840, 0};  // the set-up's defaults
    set_gains(0, defaults);
    set_gains(2, defaults);
    periods(1);
    command[0] = 4000;
    command[2] = -4000;
    periods(5);
    EXPECT_GT(servo_axis(0).count, 0);
    EXPECT_LT(servo_axis(0).count, 4000) << "the plant lags its command";
    ASSERT_TRUE(settle(0, 2000));
    ASSERT_TRUE(settle(2, 2000));
    // Another 200 periods show that the hold lasts and doesn't drift under Z's weight.
    periods(200);
    for (int a : {0, 2}) {
        const servo_axis_state s = servo_axis(a);
        EXPECT_TRUE(s.held) << a;
        EXPECT_EQ(s.count, command[a]) << a;
        EXPECT_EQ(s.e, 0) << a;
        EXPECT_EQ(s.speed, 0) << a;
    }
    EXPECT_LE(std::abs(servo_axis(0).u), 3) << "X carries no load: what Sum kept stays within the static friction";
    // The output may lie anywhere within the static friction around the load: 6 - 3 = 3 up to 6 +
    // 3 = 9.
    EXPECT_GE(servo_axis(2).u, 3) << "Z's integrator holds its weight (gravity 6 toward minus, static 3)";
    EXPECT_LE(servo_axis(2).u, 9);
    EXPECT_GT(servo_axis(2).sum, 0);
    EXPECT_TRUE(servo_all_held());
    // The command moves on: the hold is left at once.
    command[0] = 4100;
    periods(1);
    EXPECT_FALSE(servo_axis(0).held);
    EXPECT_FALSE(servo_all_held());
}

// A standing command is held once the count is within 2 counts of it (the
// plant here cannot move: only the distance decides).
TEST_F(ServoTest, HoldWithinTwoCounts)
{
    struct row {
        int n;
        bool held;
    } rows[] = {{2, true}, {-2, true}, {1, true}, {3, false}, {-3, false}};
    // With n = 2 the first period sees the command move and can't hold; in the second it stands 2
    // counts away, so the count is set to 2 and e to 0. With n = 3 the count stays at 0 and e at
    // 3.
    for (const row& r : rows) {
        SetUp();
        stick(0);
        set_gains(0, {256});
        periods(1);
        command[0] = r.n;
        periods(1);
        EXPECT_FALSE(servo_axis(0).held) << r.n << ": the command moved in this period";
        periods(1);
        const servo_axis_state s = servo_axis(0);
        EXPECT_EQ(s.held, r.held) << r.n;
        EXPECT_EQ(s.count, r.held ? r.n : 0) << r.n << ": held exactly at the command";
        EXPECT_EQ(s.e, r.held ? 0 : r.n) << r.n;
    }
}

// With the output stuck below the static friction the axis cannot reach
// its command and is never held.
TEST_F(ServoTest, AxisThatCannotSettleIsNotHeld)
{
    stick(0);
    set_gains(0, {256});
    periods(1);
    command[0] = 50;
    // With Kp alone u stays at 50, as there is no Sum to grow, so waiting longer changes nothing.
    periods(500);
    EXPECT_FALSE(servo_axis(0).held);
    EXPECT_FALSE(servo_all_held());
}

// Kind 1 is the position error and kind 2 is full power. The plant is stuck and Kp is 1.0, so n is
// both the error and, up to 127, the output: 110 lies above the level of 100 and 90 below it.
TEST_F(ServoTest, StallDetectionFaultsOnPositionErrorAndFullPower)
{
    struct row {
        const char* what;
        int n;
        int level, ticks;  // class-5 bytes 72 and 76
        bool stall_on;
        int kind;          // 0: no fault
        int period;        // the period it comes in
    } rows[] = {
        {"position error past 32,000", 32001, 0, 0, true, 1, 1},
        {"32,000 itself", 32000, 0, 0, true, 0, 0},
        {"full power for 8 ticks", 110, 100, 8, true, 2, 2},
        {"below the full-power level", 90, 100, 8, true, 0, 0},
        {"full-power time 0: never", 110, 100, 0, true, 0, 0},
        {"stall detection off (command 21)", 32001, 100, 8, false, 0, 0},
    };
    for (const row& r : rows) {
        SetUp();
        stick(1);
        // Filled before set_gains, whose servo_configure call passes the limits on together with
        // the gains.
        setup.limits.assign(96, 0);
        put16(setup.limits, 72, r.level);
        put16(setup.limits, 76, r.ticks);
        set_gains(1, {256});
        servo_stall_detection(r.stall_on);
        periods(1);
        command[1] = r.n;
        int got = 0, at = 0;
        // Ends at the first fault, so at holds the period it came in, or 0 if five periods bring
        // none.
        for (int k = 1; k <= 5 && got == 0; ++k) {
            periods(1);
            const servo_fault f = servo_take_fault();
            if (f.kind) {
                got = f.kind;
                at = k;
                EXPECT_EQ(f.axis, 1) << r.what;
            }
        }
        EXPECT_EQ(got, r.kind) << r.what;
        EXPECT_EQ(at, r.period) << r.what;
    }
}

// Axis 0 is 700 counts behind on a stuck plant, so stopping pulls its command back to the count,
// 0. Axis 1 has no gains and keeps its 300.
TEST_F(ServoTest, StopHereMakesEachLoopingCommandItsCount)
{
    stick(0);
    set_gains(0, {256});
    periods(1);
    command[0] = 700;
    command[1] = 300;  // axis 1 does not loop
    periods(3);
    servo_stop_here(command);
    EXPECT_EQ(command[0], 0);
    EXPECT_EQ(command[1], 300);
    periods(1);
    EXPECT_EQ(servo_axis(0).e, 0);
    EXPECT_EQ(servo_axis(0).u, 0) << "no speed or acceleration of the command from the stop";
}

// Drives of the card's own: class 13, per axis at 16 + 16a: poles, counts
// per revolution, current, angle, PWM Kp (4096 x).
TEST_F(ServoTest, DriveFactorOfTheCardsOwnDrives)
{
    // The factor is current / 16 times the cosine of the set angle less the motor's own, so 8
    // gives 0.5 and 30 against 30 gives 1.0. PWM Kp matters only as zero or not: 1 gives the full
    // 0.5. Fewer than 4 poles in the table means an external drive, whose factor is 1 whatever the
    // other bytes hold.
    struct row {
        const char* what;
        int poles, current, angle, pwm_kp;
        int motor_poles;
        double motor_angle;
        double factor;
    } rows[] = {
        {"full current, no angle", 4, 16, 0, 4096, 4, 0, 1.0},
        {"half current", 4, 8, 0, 1, 4, 0, 0.5},
        {"45 degrees off", 6, 16, 45, 4096, 6, 0, std::cos(M_PI / 4)},
        {"-45 degrees off", 8, 16, -45, 4096, 8, 0, std::cos(M_PI / 4)},
        {"the motor's own angle", 4, 16, 30, 4096, 4, 30, 1.0},
        {"poles differ: no torque", 6, 16, 0, 4096, 4, 0, 0.0},
        {"PWM Kp 0: no torque", 4, 16, 0, 0, 4, 0, 0.0},
        {"2 poles: an external drive", 2, 16, 0, 4096, 4, 0, 1.0},
        {"0 poles: an external drive", 0, 0, 0, 0, 4, 0, 1.0},
    };
    for (const row& r : rows) {
        SetUp();
        servo_plant p = servo_plant_get(0);
        p.poles = r.motor_poles;
        p.angle = r.motor_angle;
        servo_plant_set(0, p);
        setup.drives.assign(96, 0);
        setup.drives[16] = static_cast<uint8_t>(r.poles);
        put16(setup.drives, 17, 4000);
        setup.drives[19] = static_cast<uint8_t>(r.current);
        // The angle is one signed byte, so -45 is stored as 0xD3.
        setup.drives[20] = static_cast<uint8_t>(static_cast<int8_t>(r.angle));
        put16(setup.drives, 21, r.pwm_kp);
        servo_configure(setup);
        EXPECT_NEAR(servo_drive_factor(0), r.factor, 1e-9) << r.what;
    }
}

// Shows that the drive factor acts on the plant and not on the loop: u rises to its limit of 127
// while the count stays at 0.
TEST_F(ServoTest, MotorWithoutTorqueDoesNotFollow)
{
    setup.drives.assign(96, 0);
    setup.drives[16] = 4;
    put16(setup.drives, 17, 4000);
    setup.drives[19] = 16;  // PWM Kp 0
    set_gains(0, {256});
    periods(1);
    command[0] = 1000;
    periods(100);
    EXPECT_EQ(servo_axis(0).count, 0);
    EXPECT_EQ(servo_axis(0).u, 127);
}

// 4,000 counts per revolution and 4 poles: an electrical cycle of 2,000
// counts, the commutation zero at a third of it (666).
class CommutationTest : public ServoTest {
protected:
    // Sets up axis 1, whose record starts at 16 + 16. No gains are set, so the axis doesn't loop
    // and its count is simply command[1], which lets the tests place the motor exactly.
    void SetUp() override
    {
        ServoTest::SetUp();
        setup.drives.assign(96, 0);
        setup.drives[16 + 16] = 4;
        put16(setup.drives, 16 + 16 + 1, 4000);
        setup.drives[16 + 16 + 3] = 16;
        put16(setup.drives, 16 + 16 + 5, 4096);
        servo_configure(setup);
    }
};

// The value is the distance past the zero, wrapped into 0..1999, times 256 / 2000 and rounded
// down. Count 0 lies 1,334 past the zero at -1334, which gives 170.75 and so 170; 2665 gives 255
// and one count more starts again at 0.
TEST_F(CommutationTest, ValueOverACycle)
{
    struct row {
        int32_t count;
        int value;
    } rows[] = {{666, 0}, {1666, 128}, {2665, 255}, {2666, 0}, {-1334, 0}, {0, 170}, {1166, 64}};
    for (const row& r : rows) {
        command[1] = r.count;
        periods(1);
        EXPECT_EQ(servo_axis_words(1).commutation, r.value) << r.count;
        EXPECT_EQ(servo_axis_words(0).commutation, 0) << "an external drive";
    }
    servo_plant p = servo_plant_get(1);
    // Relies on the last row having left the count at 1166: 1166 * 256 / 2000 is 149.2.
    p.commutation = 0;
    servo_plant_set(1, p);
    EXPECT_EQ(servo_axis_words(1).commutation, 149) << "1166 counts past a zero at 0";
}

// The motor turns toward plus to the next zero, so from 1000 it goes to 2666 and not back to 666.
// With a loose encoder the count and command stay at 0, and the value, which follows the count,
// stays at 170, yet the axis is reported as synchronised.
TEST_F(CommutationTest, MoveSyncTurnsTheMotorToItsNextZeroWithOrWithoutItsEncoder)
{
    struct row {
        bool loose;
        int32_t from;
        int32_t count_after;
        int value_after;
    } rows[] = {
        {false, 0, 666, 0},
        {false, 1000, 2666, 0},
        {false, 666, 666, 0},   // at a zero already
        {true, 0, 0, 170},      // the motor turns, the count stands
    };
    for (const row& r : rows) {
        SetUp();
        servo_plant p = servo_plant_get(1);
        p.encoder_loose = r.loose;
        servo_plant_set(1, p);
        command[1] = r.from;
        periods(2);
        // 0x3D has bit 1 clear, the bit of axis 1; it is set once the sync ends.
        EXPECT_EQ(servo_axis_bits(), 0x3D) << "axis 1's drive is not synchronised yet";
        servo_move_sync(0x02);
        // Ample for any row: a full cycle of 2,000 counts takes 2,000 periods at 1,000 counts/s.
        periods(3000);
        EXPECT_EQ(servo_axis(1).count, r.count_after) << r.from << (r.loose ? " loose" : "");
        EXPECT_EQ(command[1], r.count_after) << "the command went along with a fastened encoder";
        EXPECT_EQ(servo_axis_words(1).commutation, r.value_after) << r.from;
        EXPECT_EQ(servo_axis_bits(), 0x3F);
    }
}

// Neither gains nor a drive current are set, so the turn doesn't depend on the loop. It stops at
// 666 although 700 periods would allow 700 counts, and bit 0 stays clear until then.
TEST_F(ServoTest, MoveSyncRunsAtTheSlowJogRate)
{
    setup.drives.assign(96, 0);
    setup.drives[16] = 4;
    put16(setup.drives, 17, 4000);
    servo_configure(setup);
    servo_move_sync(0x01);
    periods(300);
    EXPECT_EQ(servo_axis(0).count, 300) << "1,000 counts per second";
    EXPECT_EQ(servo_axis_bits() & 1, 0);
    periods(400);
    EXPECT_EQ(servo_axis(0).count, 666);
    EXPECT_EQ(servo_axis_bits() & 1, 1);
}

// Uses no fixture, so it resets the module itself. Reading a plant is enough to choose the servo
// card, without servo_choose.
TEST(ServoPlantFile, LinesSetTheValuesAndBadLinesAreNamed)
{
    servo_reset();
    ::testing::internal::CaptureStderr();
    int bad = servo_plant_read("# a plant\n"
                               "axis 0 top_speed 100000\n"
                               "axis 0 tau_ms 20   # faster\n"
                               "axis 1 friction 4\r\n"
                               "axis 1 static 5\n"
                               "\n"
                               "axis 2 gravity 0\n"
                               "axis 3 poles 6\n"
                               "axis 3 angle -12.5\n"
                               "axis 3 commutation 100\n"
                               "axis 4 drag 1000 2000 7.5\n"
                               "axis 4 encoder loose\n"
                               "axis 9 gravity 1\n"
                               "axis 0 speed 5\n"
                               "axis 0 top_speed -1\n"
                               "axis 1 encoder tight\n"
                               "axis 1 drag 1 2\n"
                               "gravity 1\n",
                               "plant.txt");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(bad, 6);
    EXPECT_NE(err.find("plant.txt line 13: not a plant value, skipped: axis 9 gravity 1"), std::string::npos) << err;
    EXPECT_NE(err.find("line 18:"), std::string::npos) << err;
    EXPECT_EQ(err.find("line 3:"), std::string::npos) << err;
    EXPECT_TRUE(servo_card());
    EXPECT_EQ(servo_plant_get(0).top_speed, 100000);
    EXPECT_EQ(servo_plant_get(0).tau_ms, 20);
    EXPECT_EQ(servo_plant_get(1).friction, 4);
    EXPECT_EQ(servo_plant_get(1).static_friction, 5);
    EXPECT_FALSE(servo_plant_get(1).encoder_loose);
    EXPECT_EQ(servo_plant_get(2).gravity, 0);
    EXPECT_EQ(servo_plant_get(3).poles, 6);
    EXPECT_EQ(servo_plant_get(3).angle, -12.5);
    EXPECT_EQ(servo_plant_get(3).commutation, 100);
    const servo_plant d = servo_plant_get(4);
    EXPECT_TRUE(d.drag);
    EXPECT_EQ(d.drag_from, 1000);
    EXPECT_EQ(d.drag_to, 2000);
    EXPECT_EQ(d.drag_value, 7.5);
    EXPECT_TRUE(d.encoder_loose);
    // Untouched values keep their defaults: gravity 6 toward minus on axis 2 only.
    EXPECT_EQ(servo_plant_get(0).gravity, 0);
    EXPECT_EQ(servo_plant_get(0).static_friction, 3);
    servo_reset();
    EXPECT_FALSE(servo_card());
    // The file had set this to 0, so the 6 shows that servo_reset also restores the plant's
    // defaults.
    EXPECT_EQ(servo_plant_get(2).gravity, 6);
    EXPECT_EQ(servo_plant_read("", "empty"), 0);
    EXPECT_TRUE(servo_card()) << "an empty plant file is the servo card with every default";
}

// Inside a drag stretch the drag adds to the friction: an output that moves
// the axis outside stands it still inside.
TEST_F(ServoTest, DragStretchAddsToTheFriction)
{
    // Kg's output of 10 overcomes the default static friction of 3 outside the stretch but not the
    // added 20 inside it, so the axis coasts to a stop past 2000.
    servo_plant p = servo_plant_get(0);
    p.drag = true;
    p.drag_from = 2000;
    p.drag_to = 3000;
    p.drag_value = 20;
    servo_plant_set(0, p);
    set_gains(0, {0, 0, 10, 0, 0, 1, 0});  // Kg 10 pushes toward plus (Kd 1 sets up the loop)
    // The error stays far past 32,000 and would otherwise fault.
    servo_stall_detection(false);
    periods(1);
    // The error stays beyond 32,767 however far the axis moves, so the saturated e never changes.
    // Only the first period has a Delta.
    command[0] = 1000000;  // far off and standing: Delta 0, so u is Kg
    periods(400);
    const int32_t at = servo_axis(0).count;
    EXPECT_GT(at, 2000);
    EXPECT_LT(at, 3000) << "stopped inside the stretch";
    EXPECT_EQ(servo_axis(0).speed, 0);
    periods(100);
    EXPECT_EQ(servo_axis(0).count, at);
    EXPECT_EQ(servo_axis(0).u, 10);
}

}  // namespace
