// varnauto.cpp - the autotune's analyses of a recording and its result rules.
#include "control/setup/varnauto.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "control/motion/varnlook.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnunit.h"
#include "shared/geo/geo_lib.h"

namespace {

// Computes the autotune's results from a recording of fixed-size records and applies the limits
// that go with them. Small readers take the words, clock and position out of the raw bytes, and
// the analyses build velocities from differences between samples some 40 apart. The rates, times
// and mean outputs that result are the kind of input the friction, Ka and maximum rate functions
// below work on. No state is kept between calls: the functions use their arguments, axis_table and
// the Ka scale parameters.
constexpr int N = CAPTURE_RECORDS;

int16_t word(const uint8_t* rec, int s, int i)
{
    // Words are stored low byte first and read as signed, so FF FF gives -1.
    const uint8_t* r = rec + s * CAPTURE_RECORD_SIZE;
    return static_cast<int16_t>(r[2 * i] | (r[2 * i + 1] << 8));
}
double clock_of(const uint8_t* rec, int s)
{
    const uint8_t* r = rec + s * CAPTURE_RECORD_SIZE;
    // The clock is read unsigned: the same FF FF gives 65535 here.
    return static_cast<uint16_t>(r[10] | (r[11] << 8));
}
double position_of(const uint8_t* rec, int s)
{
    const uint8_t* r = rec + s * CAPTURE_RECORD_SIZE;
    // Assembled in unsigned arithmetic so that the top byte can be shifted without overflow; the
    // cast then restores the sign.
    return static_cast<int32_t>(static_cast<uint32_t>(r[12]) | static_cast<uint32_t>(r[13]) << 8 |
                                static_cast<uint32_t>(r[14]) << 16 | static_cast<uint32_t>(r[15]) << 24);
}
// The count: the position less w0.
double count_of(const uint8_t* rec, int s) { return position_of(rec, s) - word(rec, s, 0); }

// Truncated toward zero to a multiple of step.
double to_multiple(double v, double step)
{
    // The tiny offset keeps a quotient just under a whole number from losing a step: 0.29 / 0.01
    // may come out a hair below 29 and still gives 0.29.
    return std::trunc(v / step + (v >= 0 ? 1e-9 : -1e-9)) * step;
}

}  // namespace

// fmod keeps the sign of the rate, so 247.3 gives 245 and -247.3 gives -245.
double autotune_rate_step(double rate) { return rate - std::fmod(rate, 5.0); }
double autotune_time_step(double seconds) { return std::min(to_multiple(seconds, 0.01), 1.0); }

double autotune_ka_scale(int axis)
{
    static const int numbers[5] = {87, 88, 89, 90, 152};
    return param_value(numbers[std::clamp(axis, 0, 4)]);
}

std::optional<double> autotune_window_mean(const uint8_t* recording, double t1, double t2)
{
    double sum = 0;
    int n = 0;
    for (int s = 0; s < N; ++s) {
        const double t = clock_of(recording, s);
        if (t > t1 && t < t2) {
            sum += word(recording, s, 4);
            ++n;
        }
    }
    if (n == 0)
        return std::nullopt;
    // Outputs of 130 and 134 average to 132 and give 4.
    return sum / n - 128.0;
}

double autotune_whole_mean(const uint8_t* recording)
{
    double sum = 0;
    for (int s = 1; s < N - 1; ++s)
        sum += word(recording, s, 4);
    // The loop takes samples 1 to N - 2, which is N - 2 of them.
    return sum / (N - 2) - 128.0;
}

int autotune_analyse_rapid(const uint8_t* rec, int axis, double position_before, double* rate, double* accel_time)
{
    const axis_info& ax = axis_table[std::clamp(axis, 0, SETUP_AXES - 1)];
    std::vector<double> v(N, 0.0), a(N, 0.0);
    // 1. The velocity from w2 (counts per clock count).
    for (int s = 20; s < N - 20; ++s) {
        const double dt = clock_of(rec, s + 20) - clock_of(rec, s - 20);
        // This also covers the next loop, which divides by the same clock differences over a
        // narrower range.
        if (geo_is_zero(dt))
            return -1;
        v[s] = -(word(rec, s + 20, 2) - word(rec, s - 20, 2)) / dt;
    }
    // 2. The acceleration's magnitude.
    for (int s = 40; s < N - 40; ++s)
        a[s] = std::fabs((v[s + 20] - v[s - 20]) / (clock_of(rec, s + 20) - clock_of(rec, s - 20)));
    // 3. The end of the acceleration phase (the window counts the zeros past 1959).
    double a0 = 0;
    int end = -1;
    for (int j = 1; j <= 1900; ++j) {
        double sum = 0;
        for (int k = j + 40; k <= j + 69; ++k)
            sum += a[k];
        const double mean = std::fabs(sum) / 30.0;
        if (j == 1)
            a0 = mean;
        if (mean < 0.7 * a0 && j > 5) {
            // The window runs from j + 40 to j + 69, so j + 55 is about its middle: j = 100
            // averages samples 140 to 169 and gives 155. The first window sets the reference a0.
            end = j + 55;
            break;
        }
    }
    // 4.
    if (end < 0 || geo_is_zero(a0))
        return -1;
    const double scale = autotune_ka_scale(axis);
    if (scale <= 0 || ax.counts_per_unit == 0)
        return -1;
    // 5.
    const double vel = std::clamp(v[end], -120.0, 120.0);
    // Counts per clock count times 4000 clocks a second and 60 seconds, over counts per unit: 10
    // with 10000 counts per unit gives 240 units per minute.
    double r = vel * 4000.0 * 60.0 / ax.counts_per_unit;
    if (ax.direction_reversed)
        r = -r;
    *rate = autotune_rate_step(r);
    // 6.
    const double d = std::fabs(std::fabs(position_before * ax.counts_per_unit) - std::fabs(count_of(rec, 0)));
    // The time needed to cover the distance d from rest at the acceleration a0, which accounts for
    // the travel before the first record.
    const double t = std::sqrt(2.0 * d / a0);
    const double time = (64.0 / scale) * 2.0 * (clock_of(rec, end) + t) / 4000.0;
    *accel_time = autotune_time_step(time);
    return 0;
}

int autotune_analyse_rapid_drive(const uint8_t* rec, int axis, double* rate, double* accel_time)
{
    const axis_info& ax = axis_table[std::clamp(axis, 0, SETUP_AXES - 1)];
    if (ax.counts_per_unit == 0)
        return -1;
    // 1.
    const double h = 240000.0 / ax.counts_per_unit;
    // 2. The velocity (units per minute) from sample 21 on; V[20] = V[21].
    std::vector<double> v(N, 0.0);
    for (int s = 20; s < N - 20; ++s) {
        if (geo_is_zero(clock_of(rec, s + 20) - clock_of(rec, s - 20)))
            return -1;
        // Sample 20 would need sample -1, before the recording; it takes its neighbour's value
        // after the loop.
        if (s == 20)
            continue;
        const double dt = clock_of(rec, s + 20) - clock_of(rec, s - 21);
        v[s] = (count_of(rec, s + 20) - count_of(rec, s - 21)) * h / dt;
    }
    v[20] = v[21];
    // 3. The end of the saturated phase.
    const int16_t first = word(rec, 22, 4);
    int i = 23;
    // i stops at the first sample whose output differs from sample 22, or at 1980, the end of the
    // computed velocities.
    while (i < 1980 && word(rec, i, 4) == first)
        ++i;
    if (i - 22 <= 19)
        return -2;
    // 4. and 5.
    double m = 0;
    for (int s = i - 20; s < i; ++s)
        m += v[s];
    m /= 20.0;
    // The rate is 80 percent of the mean over the last 20 saturated samples, and the time is where
    // the velocity first comes closest to it: sample 199 gives 0.1 s.
    const double target = 0.8 * m;
    int best = 20;
    for (int s = 20; s < i; ++s)
        if (std::fabs(target - v[s]) < std::fabs(target - v[best]))
            best = s;
    // 6.
    *accel_time = (best + 1) / 2000.0;
    *rate = autotune_rate_step(std::fabs(target));
    return 0;
}

double autotune_excursion(const uint8_t* recording, bool reversed)
{
    int lo = 0, hi = 0;
    for (int s = 699; s <= 1199; ++s) {
        const int w2 = word(recording, s, 2);
        lo = std::min(lo, w2);
        hi = std::max(hi, w2);
    }
    // The larger swing wins: a lowest value of -30 and a highest of 12 give 30.
    const double excursion = hi + lo < 0 ? -lo : hi;
    return reversed ? -excursion : excursion;
}

double autotune_dead_start_loop(double step, double ceiling, double threshold, double rate,
                                const std::function<bool(double dead_start, double* excursion)>& test,
                                bool* failed)
{
    *failed = false;
    double next = step, ds = step;
    for (;;) {
        ds = next;
        if (ds >= ceiling)
            break;
        // The test runs one step ahead of ds. With step 0.5 the first test uses 1.0; if 1.5 then
        // reaches the threshold, 1.0 is returned. The step must be positive for the loop to
        // advance.
        next = ds + step;
        if (ds >= rate / 2)
            break;
        double excursion = 0;
        if (!test(next, &excursion)) {
            *failed = true;
            break;
        }
        if (excursion >= threshold)
            break;
    }
    return ds;
}

int autotune_friction_gains(double forward, double backward, int* kv1, int* kg)
{
    int v = static_cast<int>(std::round((forward - backward) / 2.0));
    int g = static_cast<int>(std::round((forward + backward) / 2.0));
    const int excessive = v > 35 ? 1 : 0;
    g = std::clamp(g, -127, 127);
    if (v < 0)
        v = 0;
    // Kv1 gives way so that g - v and g + v both stay within -127 to 127: g = 120 with v = 20
    // leaves v = 7.
    if (g - v < -127)
        v = g + 127;
    if (g + v > 127)
        v = 127 - g;
    *kv1 = v;
    *kg = g;
    return excessive;
}

double autotune_accel_max(const double results[5])
{
    double best = 0;
    for (int a = 0; a < 5; ++a)
        if (axis_in_use(a) && results[a] > best)
            best = results[a];
    return std::min(best, 1.0);
}

void autotune_set_ka(const double results[5], double accel_time, std::array<axis_pid_info, SETUP_AXES>& pid)
{
    if (accel_time <= 0)
        return;
    for (int a = 0; a < 5; ++a) {
        if (!axis_in_use(a) || results[a] <= 0)
            continue;
        // The slowest axis has a ratio near 1, faster ones get less: 0.2 / 0.4 with a scale of 90
        // and w[4] of 10 gives 40. w[4] therefore has to be set before this call.
        const double ka = std::round(std::max(0.0, results[a] / accel_time * (autotune_ka_scale(a) - pid[a].w[4])));
        pid[a].w[6] = static_cast<int16_t>(std::min(64.0, ka));
    }
}

void autotune_set_max_rate(double rate, int axis)
{
    axis_info& ax = axis_table[std::clamp(axis, 0, SETUP_AXES - 1)];
    ax.max_rate = rate;
    // The jog rates are only ever lowered. The rate has to be passed as a magnitude, since a
    // negative one would win both comparisons.
    ax.fast_jog_rate = std::min(ax.fast_jog_rate, rate);
    ax.slow_jog_rate = std::min(ax.slow_jog_rate, rate);
}
