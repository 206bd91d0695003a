// The autotune's analyses over recordings built in the tests, and its
// result rules: the window mean, the standard and the drive analysis of a
// fast positioning, the steps of rates and times, the friction gains, Ka
// and the largest acceleration time.
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "control/motion/varnlook.h"
#include "control/setup/varnauto.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"

namespace {

class AutotuneAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(init_setp(), 0);
        set_param(35, 4);  // the spindle on slot 4
        set_param(87, 64);
        const char letters[5] = {'X', 'Y', 'Z', 'N', 'N'};
        for (int a = 0; a < 5; ++a) {
            axis_table[a] = axis_info{};
            axis_table[a].label = letters[a];
            axis_table[a].counts_per_unit = 40000;
        }
        rec.assign(CAPTURE_RECORDS * CAPTURE_RECORD_SIZE, 0);
    }
    void TearDown() override { varnsetp_reset(); }
    static void set_param(int n, double v) { param_set(machine_info.get(), n, v); }
    void put16(int s, int i, int v)
    {
        uint8_t* r = rec.data() + s * CAPTURE_RECORD_SIZE;
        r[2 * i] = static_cast<uint8_t>(v);
        r[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    // Every sample from the functions of s: w2, w4, the clock, the count (w0 0).
    void fill(const std::function<double(int)>& count, const std::function<int(int)>& w4,
              const std::function<int(int)>& clock)
    {
        for (int s = 0; s < CAPTURE_RECORDS; ++s) {
            const int32_t c = static_cast<int32_t>(std::lround(count(s)));
            put16(s, 2, -c);
            put16(s, 4, w4(s));
            put16(s, 5, clock(s));
            put16(s, 6, c & 0xFFFF);
            put16(s, 7, static_cast<int>(static_cast<uint32_t>(c) >> 16));
        }
    }
    // A fast positioning: from a stand at acceleration acc (counts per
    // sample squared) to the speed top (counts per sample), then on at it;
    // the clock one count a sample.
    void rapid(double acc, double top)
    {
        const double ramp = top / acc;
        fill([=](int s) { return s < ramp ? acc * s * s / 2 : top * ramp / 2 + top * (s - ramp); },
             [](int) { return 255; }, [](int s) { return s; });
    }
    std::vector<uint8_t> rec;
};

TEST_F(AutotuneAnalysisTest, WindowMean)
{
    fill([](int) { return 0.0; }, [](int s) { return s < 100 ? 138 : 200; }, [](int s) { return s; });
    EXPECT_EQ(autotune_window_mean(rec.data(), -1, 100), 10.0);
    EXPECT_EQ(autotune_window_mean(rec.data(), 98, 101), 41.0) << "strictly between: samples 99 and 100";
    EXPECT_FALSE(autotune_window_mean(rec.data(), 5, 6).has_value()) << "no sample in the window";
    EXPECT_FALSE(autotune_window_mean(rec.data(), 3000, 4000).has_value());
    // The drive firmware's window: samples 1 to 1998, whatever the clock.
    EXPECT_DOUBLE_EQ(autotune_whole_mean(rec.data()), (99 * 10.0 + 1899 * 72.0) / 1998);
}

TEST_F(AutotuneAnalysisTest, StandardAnalysisOfAFastPositioning)
{
    double rate = 0, accel = 0;
    // 20 counts a sample (clock count): 20 x 240000 / 40000 = 120 units a minute.
    rapid(1.0, 20);
    ASSERT_EQ(autotune_analyse_rapid(rec.data(), 0, 0.0, &rate, &accel), 0);
    EXPECT_EQ(rate, 120);
    EXPECT_GT(accel, 0);
    EXPECT_LE(accel, 1.0);
    axis_table[0].direction_reversed = 1;
    ASSERT_EQ(autotune_analyse_rapid(rec.data(), 0, 0.0, &rate, &accel), 0);
    EXPECT_EQ(rate, -120) << "a reversed axis's rate is negative";
    axis_table[0].direction_reversed = 0;
    // 150 counts a clock count is used as 120: 120 x 240000 / 40000.
    rapid(10.0, 150);
    ASSERT_EQ(autotune_analyse_rapid(rec.data(), 0, 0.0, &rate, &accel), 0);
    EXPECT_EQ(rate, 720);
    // The Ka scale divides: 0 or below gives no result.
    set_param(87, 0);
    EXPECT_EQ(autotune_analyse_rapid(rec.data(), 0, 0.0, &rate, &accel), -1);
    set_param(87, 64);
    // No acceleration at all.
    fill([](int) { return 0.0; }, [](int) { return 128; }, [](int s) { return s; });
    EXPECT_EQ(autotune_analyse_rapid(rec.data(), 0, 0.0, &rate, &accel), -1);
}

TEST_F(AutotuneAnalysisTest, ClockStandingStillGivesNoResult)
{
    rapid(1.0, 20);
    for (int s = 1000; s <= 1040; ++s)
        put16(s, 5, 1000);
    double rate = 0, accel = 0;
    EXPECT_EQ(autotune_analyse_rapid(rec.data(), 0, 0.0, &rate, &accel), -1);
    EXPECT_EQ(autotune_analyse_rapid_drive(rec.data(), 0, &rate, &accel), -1);
}

TEST_F(AutotuneAnalysisTest, DriveAnalysisOfTheSaturatedPhase)
{
    struct row {
        int change_at;
        int result;
    } rows[] = {{41, -2}, {42, 0}, {23, -2}, {300, 0}};
    for (const row& r : rows) {
        const int at = r.change_at;
        // Full output up to the change, 5 counts a sample squared up to 20 a sample.
        fill([](int s) { return s < 4 ? 2.5 * s * s : 40.0 + 20.0 * (s - 4); },
             [=](int s) { return s < at ? 255 : 200; }, [](int s) { return s; });
        double rate = 0, accel = 0;
        EXPECT_EQ(autotune_analyse_rapid_drive(rec.data(), 0, &rate, &accel), r.result) << at;
        if (r.result == 0) {
            // 20 counts a clock count: 20 x 6 = 120 units a minute, 0.8 of it.
            EXPECT_EQ(rate, 95) << at;
            EXPECT_EQ(accel, 21 / 2000.0) << "the first sample nearest 96: " << at;
        }
    }
}

TEST_F(AutotuneAnalysisTest, RateAndTimeSteps)
{
    struct row {
        double in, out;
    } rates[] = {{1234.9, 1230}, {-1234.9, -1230}, {5.0, 5}, {4.99, 0}, {-7.5, -5}},
      times[] = {{0.2399, 0.23}, {1.7, 1.0}, {0.23, 0.23}, {0.999, 0.99}, {0.004, 0}};
    for (const row& r : rates)
        EXPECT_DOUBLE_EQ(autotune_rate_step(r.in), r.out) << r.in;
    for (const row& r : times)
        EXPECT_NEAR(autotune_time_step(r.in), r.out, 1e-12) << r.in;
}

TEST_F(AutotuneAnalysisTest, FrictionGains)
{
    struct row {
        double forward, backward;
        int kv1, kg, excessive;
    } rows[] = {
        {50, 10, 20, 30, 0},       {136, 64, 27, 100, 1}, {-300, -300, 0, -127, 0},
        {10, 50, 0, 30, 0},        {-200, -300, 0, -127, 1}, {250, 170, 0, 127, 1},
    };
    for (const row& r : rows) {
        int kv1 = -1, kg = -1;
        EXPECT_EQ(autotune_friction_gains(r.forward, r.backward, &kv1, &kg), r.excessive) << r.forward << " " << r.backward;
        EXPECT_EQ(kv1, r.kv1) << r.forward << " " << r.backward;
        EXPECT_EQ(kg, r.kg) << r.forward << " " << r.backward;
    }
}

TEST_F(AutotuneAnalysisTest, KaAndTheLargestAccelerationTime)
{
    std::array<axis_pid_info, SETUP_AXES> pid{};
    set_param(87, 100);
    set_param(88, 200);
    pid[0].w[4] = 20;
    pid[1].w[4] = 0;
    pid[2].w[6] = 9;
    const double results[5] = {0.2, 0.2, 0, 0.3, 0.3};
    autotune_set_ka(results, 0.4, pid);
    EXPECT_EQ(pid[0].w[6], 40);
    EXPECT_EQ(pid[1].w[6], 64) << "at most 64";
    EXPECT_EQ(pid[2].w[6], 9) << "no result: Ka stays";
    EXPECT_EQ(pid[3].w[6], 0) << "an axis not in use";
    const double mixed[5] = {0.3, 1.5, 0, -1, 0.2};
    for (int a = 0; a < 5; ++a)
        axis_table[a].label = "XYZAB"[a];
    EXPECT_EQ(autotune_accel_max(mixed), 1.0);
    const double zeros[5] = {};
    EXPECT_EQ(autotune_accel_max(zeros), 0.0);
    const double small[5] = {0.3, 0.2, 0, -1, 0.7};
    EXPECT_EQ(autotune_accel_max(small), 0.3) << "slot 4 is the spindle's";
}

TEST_F(AutotuneAnalysisTest, DeadStartExcursionAndLoop)
{
    // The excursion of w2 over samples 699 to 1199.
    struct excursion_row {
        int up, down;  // w2 at sample 800 and at 900; 5000 at 600 and 1300 (outside)
        bool reversed;
        double want;
    } excursions[] = {{30, -10, false, 30}, {10, -30, false, 30}, {0, 0, false, 0}, {30, -10, true, -30},
                      {-5, -20, false, 20}};
    for (const excursion_row& r : excursions) {
        fill([](int) { return 0.0; }, [](int) { return 128; }, [](int s) { return s; });
        put16(600, 2, 5000);
        put16(1300, 2, 5000);
        put16(800, 2, r.up);
        put16(900, 2, r.down);
        EXPECT_EQ(autotune_excursion(rec.data(), r.reversed), r.want) << r.up << " " << r.down;
    }
    // The loop (inch: step 1, ceiling 5, threshold 0.0015) over test results.
    struct loop_row {
        const char* what;
        double rate;
        int fail_at;        // the test that reaches the threshold (0 none)
        int cancel_at;      // the test that fails (0 none)
        double want;
        std::vector<double> tested;
    } loops[] = {
        {"every test passes: the ceiling", 100, 0, 0, 5, {2, 3, 4, 5}},
        {"the second test reaches the threshold", 100, 2, 0, 2, {2, 3}},
        {"the first test reaches it", 100, 1, 0, 1, {2}},
        {"half the rate ends it", 5, 0, 0, 3, {2, 3}},
        {"a test that fails", 100, 0, 2, 2, {2, 3}},
    };
    for (const loop_row& l : loops) {
        std::vector<double> tested;
        bool failed = false;
        const double ds = autotune_dead_start_loop(
            1.0, 5.0, 0.0015, l.rate,
            [&](double dead_start, double* excursion) {
                tested.push_back(dead_start);
                const int n = static_cast<int>(tested.size());
                *excursion = n == l.fail_at ? 0.0015 : 0.0014;
                return n != l.cancel_at;
            },
            &failed);
        EXPECT_EQ(ds, l.want) << l.what;
        EXPECT_EQ(tested, l.tested) << l.what;
        EXPECT_EQ(failed, l.cancel_at != 0) << l.what;
    }
}

}  // namespace
