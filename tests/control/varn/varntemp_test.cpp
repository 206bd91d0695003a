// The motor temperature model on the simulated clock: the period's update,
// the warning once per crossing, the job's stop code, the release of hot
// and high-idle axes while idle, the check and the display, the unit
// change, and VARN.TEM (its layout, the ageing, a clock set back, a short
// file, a slot that is not a number).
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "control/varn/varntemp.h"
#include "shared/ui/boxes/msgbox.h"
#include "status_fixture.h"

namespace {

class MotorTempTest : public StatusTest {
protected:
    void SetUp() override
    {
        StatusTest::SetUp();
        varntemp_reset();
        std::snprintf(home_dir, sizeof home_dir, "C:\\VARN\\");
        param(35, 5);  // the spindle is none of the moving slots
        const char labels[5] = {'X', 'Y', 'Z', 'N', 'N'};
        for (int a = 0; a < 5; ++a)
            axis_table[a].label = labels[a];
        for (int n : {21, 22, 23, 24, 132, 25, 26, 27, 28, 136})
            param(n, 0);
        param(20, 20);
        param(29, 1000);
        param(30, 1000);
        param(63, 128);
        run_state = 1;
        cur.exec->byte899 = 0x9F;
        for (int a = 0; a < 5; ++a)
            cur.exec->drive_byte10[a] = 128;
    }
    void TearDown() override
    {
        run_state = 0;
        varntemp_reset();
        StatusTest::TearDown();
    }
    // The model started, its period beginning now.
    void start()
    {
        int out = -1;
        temperature_update(&out);
        EXPECT_EQ(out, 0);
        period_start_s = static_cast<uint32_t>(time_ms()) / 1000;
    }
    // n samples of these loads (byte 10 = 128 + load), then the clock to the
    // period's end; the code of the update that ends it.
    int period(const std::vector<int>& loads, int n = 10, int extra_s = 0)
    {
        for (int i = 0; i < n; ++i) {
            for (size_t a = 0; a < loads.size(); ++a)
                cur.exec->drive_byte10[a] = 128 + loads[a];
            cur.exec->word964 = static_cast<int16_t>(++tick);
            int out = 0;
            temperature_update(&out);
        }
        period_start_s += 2 + extra_s;
        const int32_t target = static_cast<int32_t>(period_start_s * 1000 + 100);
        advance_ms(target - time_ms());
        int out = -1;
        temperature_update(&out);
        return out;
    }
    static std::vector<std::string> area_lines(const box_recorder& rec)
    {
        std::vector<std::string> v;
        for (const box_event& e : rec.events)
            if (e.kind == box_event::AREA && e.value == 11)
                v.push_back(e.text);
        return v;
    }
    static std::string text(const char* key) { return tmsg(key); }
    uint32_t period_start_s = 0;
    int tick = 0;
};

TEST_F(MotorTempTest, PeriodUpdateHeatsByTheSquaredLoadAndCoolsTowardAmbient)
{
    param(21, 1);   // X heats
    param(26, 10);  // Y cools
    start();
    motor_temps[0] = 20;
    motor_temps[1] = 30;
    EXPECT_EQ(period({40, 0}), 0);
    EXPECT_NEAR(motor_temps[0], 21.6, 1e-9);
    EXPECT_NEAR(motor_temps[1], 29.9, 1e-9);
    // Five samples are too few; a period seen a second late is dropped.
    motor_temps[0] = 20;
    period({40}, 5);
    EXPECT_DOUBLE_EQ(motor_temps[0], 20);
    period({40}, 10, 1);
    EXPECT_DOUBLE_EQ(motor_temps[0], 20);
    // Axis 2's load counts half while grid digitizing runs: 20 -> 20.4.
    param(23, 1);
    motor_temps[2] = 20;
    grid_digitize_running = 1;
    period({0, 0, 40});
    grid_digitize_running = 0;
    EXPECT_NEAR(motor_temps[2], 20.4, 1e-9);
    // A slot the card shows freed (899) adds no load.
    cur.exec->byte899 = 0x80 | 0x1E;
    motor_temps[0] = 20;
    period({40});
    EXPECT_DOUBLE_EQ(motor_temps[0], 20);
}

TEST_F(MotorTempTest, WarningOncePerCrossingAndTheJobsStopCodeAboveTheFaultTemperature)
{
    param(21, 1);  // a load of 10 heats X by 0.1 a period
    param(29, 76);
    param(30, 83);
    start();
    box_recorder rec;
    struct row {
        double before;
        int load;
        int code;
        int warnings;  // lines so far
    };
    const row rows[] = {
        {75.0, 0, 0, 0},    {75.95, 10, 0, 1},  // crossing
        {76.05, 10, 0, 1},                      // staying above: no repeat
        {75.5, 0, 0, 1},    {75.95, 10, 0, 2},  // below, then crossing again
        {82.95, 10, 120, 2},                    // above P30: the job's stop code
        {82.85, 10, 0, 2},
    };
    for (const row& r : rows) {
        motor_temps[0] = r.before;
        EXPECT_EQ(period({r.load}), r.code) << r.before;
        EXPECT_NEAR(motor_temps[0], r.before + r.load * r.load / 1000.0, 1e-9);
        EXPECT_EQ(area_lines(rec).size(), static_cast<size_t>(r.warnings)) << r.before;
    }
    ASSERT_FALSE(area_lines(rec).empty());
    EXPECT_EQ(area_lines(rec)[0], tmsg_fmt("@AXIS_OVERTEMP_FMT", 'X'));
    EXPECT_EQ(area_lines(rec)[0], "X axis motor over temperature");
}

TEST_F(MotorTempTest, IdleReleasesHotAxesTogetherAndHighIdleOnce)
{
    param(30, 90);
    start();
    run_state = 0;
    motor_temps[0] = motor_temps[2] = 100;
    box_recorder rec;
    cur.exec->word964 = static_cast<int16_t>(++tick);
    temperature_update(nullptr);
    ASSERT_EQ(area_lines(rec).size(), 1u);
    EXPECT_EQ(area_lines(rec)[0], "X,Z" + text("@OVERTEMP_RELEASE_MSG"));
    // Freed (899 shows it): no second release.
    cur.exec->byte899 = 0x80 | 0x1A;
    cur.exec->word964 = static_cast<int16_t>(++tick);
    temperature_update(nullptr);
    EXPECT_EQ(area_lines(rec).size(), 1u);
    EXPECT_EQ(motor_temp_check(), 2);
}

TEST_F(MotorTempTest, HighIdleNeedsTenPeriodsOfLoadWithoutMotionAndP63Below128)
{
    struct row {
        const char* what;
        double p63;
        bool moving;
        int flag;
    };
    const row rows[] = {
        {"standing and pushing", 1, false, 1},
        {"P63 128 turns it off", 128, false, 0},
        {"motion in the window", 1, true, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        varntemp_reset();
        param(63, r.p63);
        start();
        // (|Kg| + Kv1) x P63 below 20: the limit is 20, 10 x 20 = 200 < 10 x 30.
        for (int p = 0; p < 10; ++p) {
            cur.exec->card_status = r.moving && p == 3 ? 1 : 0;
            period({30});
        }
        EXPECT_EQ(motor_high_idle(0), r.flag);
    }
    // Idle: the flagged axis is released once with the high-idle text.
    run_state = 0;
    param(63, 1);
    varntemp_reset();
    start();
    for (int p = 0; p < 10; ++p)
        period({30});
    box_recorder rec;
    cur.exec->word964 = static_cast<int16_t>(++tick);
    temperature_update(nullptr);
    cur.exec->word964 = static_cast<int16_t>(++tick);
    temperature_update(nullptr);
    EXPECT_EQ(area_lines(rec), std::vector<std::string>{"X" + text("@HIGH_IDLE_RELEASE_MSG")});
    EXPECT_EQ(motor_high_idle(0), 0);
}

TEST_F(MotorTempTest, CheckShowAndUnitChange)
{
    param(29, 76);
    param(30, 83);
    start();
    struct row {
        double x, y;
        int check;
    };
    const row rows[] = {{72, 72, 0}, {76, 72, 1}, {72, 83, 1}, {83.5, 76, 2}, {72, 90, 2}};
    for (const row& r : rows) {
        motor_temps[0] = r.x;
        motor_temps[1] = r.y;
        EXPECT_EQ(motor_temp_check(), r.check) << r.x << " " << r.y;
    }
    // Slot 3 is not in use: its value is not checked nor shown.
    motor_temps[0] = 72;
    motor_temps[1] = 84.06;
    motor_temps[2] = -5;
    motor_temps[3] = 5000;
    box_recorder rec;
    motor_temps_show();
    motor_temps[2] = 1000;
    motor_temps_show();
    EXPECT_EQ(area_lines(rec), (std::vector<std::string>{"Temps:  X=72.0\u00b0  Y=84.1\u00b0  Z=-5.0\u00b0",
                                                         "invalid temperature!!!"}));
    motor_temps[0] = 212;
    motor_temps[5] = 212;
    motor_temps_convert(20, 21);
    EXPECT_NEAR(motor_temps[0], 100, 1e-9);
    EXPECT_DOUBLE_EQ(motor_temps[5], 212);  // carried
    motor_temps_convert(21, 21);
    EXPECT_NEAR(motor_temps[0], 100, 1e-9);
    motor_temps_convert(21, 20);
    EXPECT_NEAR(motor_temps[0], 212, 1e-9);
}

TEST_F(MotorTempTest, LimitsNotAboveAmbientAreNoLimits)
{
    // P20 = P29 = P30: every motor stands at the limits from the start.
    param(20, 1);
    param(29, 1);
    param(30, 1);
    run_state = 0;
    start();
    box_recorder rec;
    EXPECT_EQ(period({40}), 0);
    cur.exec->word964 = static_cast<int16_t>(++tick);
    temperature_update(nullptr);
    EXPECT_EQ(motor_temp_check(), 0);
    EXPECT_TRUE(area_lines(rec).empty());
    // Above ambient they hold again.
    param(30, 0.5 + 1);
    motor_temps[0] = 2;
    EXPECT_EQ(motor_temp_check(), 2);
}

TEST_F(MotorTempTest, ClockTextAndSeconds)
{
    EXPECT_EQ(clock_text(1736082245u), "Sun Jan  5 13:04:05 2025");
    EXPECT_EQ(clock_text(0u), "Thu Jan  1 00:00:00 1970");
    EXPECT_EQ(clock_text(951782400u), "Tue Feb 29 00:00:00 2000");
    // The DOS date and time, read as UTC.
    dos_time_rec t{};
    dos_get_time(&t);
    const uint32_t s = dos_clock_seconds();
    EXPECT_EQ(s % 86400, t.hours * 3600u + t.minutes * 60u + t.seconds);
    dos_date_rec d{};
    dos_get_date(&d);
    char day[16];
    std::snprintf(day, sizeof day, " %2d ", d.day);
    EXPECT_NE(clock_text(s).find(day), std::string::npos) << clock_text(s);
    EXPECT_EQ(clock_text(s).substr(20), std::to_string(d.year));
}

// A VARN.TEM of this time and these slots (others at 20).
std::string tem_file(uint32_t saved, const std::vector<double>& slots, size_t size = 172)
{
    std::string b(172, '\0');
    const char header[] = "VARN v. 8.23 motor temperature file\r\n\x1a";
    std::memcpy(&b[0], header, sizeof header);
    for (int i = 0; i < 4; ++i)
        b[40 + i] = static_cast<char>(saved >> (8 * i));
    for (int i = 0; i < 16; ++i) {
        const double v = i < static_cast<int>(slots.size()) ? slots[i] : 20.0;
        std::memcpy(&b[44 + 8 * i], &v, 8);
    }
    b.resize(size);
    return b;
}

TEST_F(MotorTempTest, SavedFileLayoutAndReadBack)
{
    param(20, 72);
    start();
    motor_temps[0] = 80;
    motor_temps[9] = 1.5;
    motor_temps_save();
    std::ifstream in(root.host("C/VARN/VARN.TEM"), std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(b.size(), 172u);
    EXPECT_EQ(b.substr(0, 40), std::string("VARN v. 8.23 motor temperature file\r\n\x1a", 38) + std::string(2, '\0'));
    uint32_t saved = 0;
    for (int i = 0; i < 4; ++i)
        saved |= static_cast<uint32_t>(static_cast<unsigned char>(b[40 + i])) << (8 * i);
    EXPECT_EQ(saved, dos_clock_seconds());
    double x = 0, s9 = 0, s1 = 0;
    std::memcpy(&x, &b[44], 8);
    std::memcpy(&s1, &b[52], 8);
    std::memcpy(&s9, &b[44 + 72], 8);
    EXPECT_EQ(x, 80);
    EXPECT_EQ(s1, 72);
    EXPECT_EQ(s9, 1.5);
}

TEST_F(MotorTempTest, ReadBackAgesByThePeriodsOffAndRefusesAClockSetBack)
{
    param(20, 72);
    param(25, 1);
    param(26, 1);
    const uint32_t now = dos_clock_seconds();
    struct row {
        const char* what;
        std::string file;
        double x, y;   // slots 0 and 1 afterwards
        double s7;     // a carried slot
        bool invalid;  // "@INVALID_TIME_MSG" shown
    };
    const double aged = 72 + 20 * std::exp(-0.5);
    const row rows[] = {
        {"1000 s off", tem_file(now - 1000, {92, 92, 72, 72, 72, 72, 72, 33}), aged, aged, 33, false},
        {"saved now", tem_file(now, {92}), 92, 20, 20, false},
        {"in the future", tem_file(now + 3601, {92, 92, 72, 72, 72, 72, 72, 33}), 72, 72, 33, true},
        // Within the hour the station's clock may run ahead: kept as saved.
        {"an hour ahead", tem_file(now + 3600, {92, 92}), 92, 92, 20, false},
        {"short", tem_file(now, {92}, 171), 72, 72, 72, false},
        {"not a number", tem_file(now, {std::nan(""), 80}), 72, 80, 20, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        varntemp_reset();
        root.write("C/VARN/VARN.TEM", r.file);
        box_recorder rec;
        start();
        EXPECT_NEAR(motor_temps[0], r.x, 1e-6);
        EXPECT_NEAR(motor_temps[1], r.y, 1e-6);
        EXPECT_NEAR(motor_temps[7], r.s7, 1e-6);
        const std::vector<std::string> lines = area_lines(rec);
        if (r.invalid) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], text("@INVALID_TIME_MSG") + std::string("  (") + clock_text(now) + ")");
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST_F(MotorTempTest, PeriodsContinueAcrossTheMillisecondClocksWrap)
{
    param(21, 1);
    // Start 1 s before the 32-bit millisecond clock wraps (after 49.7 days;
    // the clock counts the midnights it sees, so half a day at a time).
    const uint32_t before_wrap = 0xFFFFFFFFu - 1000;
    while (static_cast<uint32_t>(time_ms()) < before_wrap - 43200000u)
        advance_ms(43200000);
    advance_ms(static_cast<int>(before_wrap - static_cast<uint32_t>(time_ms())));
    ASSERT_GE(static_cast<uint32_t>(time_ms()), before_wrap - 100);
    start();
    motor_temps[0] = 20;
    // The period across the wrap is dropped (late), the next one updates.
    for (int i = 0; i < 10; ++i) {
        cur.exec->word964 = static_cast<int16_t>(++tick);
        cur.exec->drive_byte10[0] = 168;
        temperature_update(nullptr);
    }
    advance_ms(3000);
    temperature_update(nullptr);
    period_start_s = static_cast<uint32_t>(time_ms()) / 1000;
    period({40});
    EXPECT_NEAR(motor_temps[0], 21.6, 1e-9);
}

}  // namespace
