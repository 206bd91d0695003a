// varnauto.h - the servo autotune's calculations over one card recording
// (the capture buffer after capture_unwrap_counter: 2,000 records, the
// clock a rising count at 4 kHz) and over its results: the mean output of a
// window, the maximum rate and acceleration time of a fast positioning (the
// standard and the drive firmware), the friction gains, Ka, the largest
// acceleration time.  They move nothing and read no global but the axis
// set-up and the Ka scale parameters.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "shared/config/varnsetf.h"

// The mean of w4 - 128 over the samples whose clock lies strictly between
// t1 and t2; none when no sample lies there.
std::optional<double> autotune_window_mean(const uint8_t* recording, double t1, double t2);
// The same over the samples strictly between the first and the last (the
// drive firmware's window: taken by sample, since the clock of a recording
// longer than 65,535 counts wraps in its 16 bits).
double autotune_whole_mean(const uint8_t* recording);

// The fast positioning of axis a from position_before (units): 0 with the
// rate (units per minute, a multiple of 5, negative for a reversed axis) and
// the acceleration time (seconds, a multiple of 0.01, at most 1.0); -1 when
// the recording gives no result (a clock standing still over 40 samples, no
// end of the acceleration, no acceleration, a Ka scale of 0 or below).
int autotune_analyse_rapid(const uint8_t* recording, int axis, double position_before, double* rate,
                           double* accel_time);
// The same for the drive firmware: -2 when the saturated phase lasts 19
// samples or fewer.
int autotune_analyse_rapid_drive(const uint8_t* recording, int axis, double* rate, double* accel_time);

// A rate truncated toward zero to a multiple of 5; an acceleration time
// truncated to a multiple of 0.01, at most 1.0.
double autotune_rate_step(double rate);
double autotune_time_step(double seconds);

// The Ka scale of axis a: P87 to P90, P152 for axis index 4.
double autotune_ka_scale(int axis);

// The dead-start test's excursion (counts) over samples 699 to 1199: the
// largest w2 (at least 0), or minus the smallest (at most 0) when their sum
// is below 0; negated for a reversed axis.
double autotune_excursion(const uint8_t* recording, bool reversed);
// The dead-start loop from the first dead start step: each round stops at
// the ceiling or at half the rate R, else sets the next dead start and runs
// test (false: the test failed, *failed set), which gives the excursion in
// units; an excursion reaching the threshold ends it.  The dead start found:
// the last one whose test passed, or the first.
double autotune_dead_start_loop(double step, double ceiling, double threshold, double rate,
                                const std::function<bool(double dead_start, double* excursion)>& test,
                                bool* failed);

// Kv1 and Kg from the mean outputs of the moves forward and back: 1 when
// the friction is excessive (Kv1 above 35 before it is limited).
int autotune_friction_gains(double forward, double backward, int* kv1, int* kg);
// The largest positive acceleration time of the axes in use, at most 1.0; 0 none.
double autotune_accel_max(const double results[5]);
// Ka of every axis in use with a positive result: at most 64, the nearest
// integer to max(0, result / accel_time x (Ka scale - Kv1)).
void autotune_set_ka(const double results[5], double accel_time, std::array<axis_pid_info, SETUP_AXES>& pid);
// The maximum rate, the fast and slow jog lowered to it.
void autotune_set_max_rate(double rate, int axis);
