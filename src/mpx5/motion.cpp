// motion.cpp - the card's servo loop: ramps, end speeds, positions.
#include "mpx5/motion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "proto/dpram_proto.h"
#include "proto/card_records.h"

namespace {

constexpr double k_dt = MPX5_SERVO_PERIOD_US / 1e6;
constexpr double k_unlimited_accel = 1e12;
constexpr double k_end_eps = 1e-4;  // counts

struct motion_run_state {
    bool busy = false;
    mpx5_move move;
    double s = 0;      // distance run along the path, counts
    double v = 0;      // path speed, counts/s
    double carry = 0;  // distance of the last period beyond the end, run on in the next move
    uint64_t time_us = 0;  // time of the last period run
    bool braking = false;  // a tap stop runs the stroke down
    bool braked = false;   // the last move ended braked, short of its end
    double stop_at = -1;   // a latched stop: the move ends at this distance
    double spindle_cps = MPX5_SPINDLE_DEFAULT_CPS;
    bool tracing = false;
    uint32_t moves = 0;
    std::vector<mpx5_trace_sample> trace;
};

motion_run_state m;


// The largest speed from which the move can still stop within what is left.
double braking_bound(double accel, double remaining, double v_end)
{
    double adt = accel * k_dt;
    return -adt + std::sqrt(adt * adt + 2 * accel * std::max(remaining, 0.0) + v_end * v_end);
}

void trace_sample()
{
    if (!m.tracing)
        return;
    mpx5_trace_sample t;
    t.time_us = m.time_us;
    double f = m.move.length > 0 ? m.s / m.move.length : 1.0;
    for (int a = 0; a < 5; ++a)
        t.position[a] = m.move.start[a] + m.move.delta[a] * f;
    t.speed = m.v;
    t.move = m.moves;
    m.trace.push_back(t);
}

}  // namespace

mpx5_move motion_move_of(const std::vector<uint8_t>& rec, const std::vector<uint8_t>& setup0,
                         const int32_t start[5])
{
    mpx5_move mv;
    const move_fields f = move_record_read(rec.data());
    double len2 = 0;
    for (int a = 0; a < 5; ++a) {
        mv.start[a] = start[a];
        mv.delta[a] = f.increment[a];
        len2 += static_cast<double>(mv.delta[a]) * mv.delta[a];
        if (std::abs(mv.delta[a]) > std::abs(mv.delta[mv.lead]))
            mv.lead = a;
    }
    mv.length = std::sqrt(len2);
    mv.rate_word = f.rate_word;
    mv.planned_word = f.planned_word;
    mv.feed = (f.flags & MOVE_FLAG_FEED) != 0;
    mv.stop_at_end = (f.flags & MOVE_FLAG_STOP) != 0;
    if (mv.length == 0)
        return mv;
    bool have_setup = setup0.size() >= 96;
    double accel_time =
        have_setup ? std::clamp(static_cast<double>(setup_axes_accel_time(setup0.data())), 0.01, 1.0) : 0.0;
    int slot = f.flags & 7;
    if (rec.size() >= MOVE_RECORD_SIZE && move_record_is_thread(rec.data()) && slot <= 4 && mv.delta[slot] != 0) {
        // A stroke: the spindle slot at the spindle's speed, no ramp.
        double share = mv.length / std::abs(mv.delta[slot]);
        mv.thread = true;
        mv.spindle_slot = slot;
        mv.speed = m.spindle_cps * share;
        mv.accel = k_unlimited_accel;
        if (have_setup) {
            const setup_axis_fields s = setup_axes_axis(setup0.data(), slot);
            double spindle_accel = std::fabs(s.counts_per_unit) * s.max_rate / (60.0 * accel_time);
            mv.brake_accel = spindle_accel > 0 ? spindle_accel * share : 0.0;
        }
        return mv;
    }
    double lead_abs = std::abs(mv.delta[mv.lead]);
    // Path acceleration within every moving axis's own.
    mv.accel = k_unlimited_accel;
    double lead_rate = 0;  // the lead axis's maximum rate, counts/s
    for (int a = 0; a < 5; ++a) {
        if (mv.delta[a] == 0 || !have_setup)
            continue;
        const setup_axis_fields s = setup_axes_axis(setup0.data(), a);
        double cpu = std::fabs(s.counts_per_unit);
        double max_rate = s.max_rate;
        double axis_accel = cpu * max_rate / (60.0 * accel_time);
        if (a == mv.lead)
            lead_rate = cpu * max_rate / 60.0;
        if (axis_accel > 0)
            mv.accel = std::min(mv.accel, axis_accel * mv.length / std::abs(mv.delta[a]));
    }
    double lead_speed = 8.0 * mv.rate_word;
    if (lead_speed <= 0)
        lead_speed = lead_rate;
    mv.speed = lead_speed > 0 ? lead_speed * mv.length / lead_abs : mv.length / k_dt;
    return mv;
}

mpx5_move motion_axis_move(int axis, int32_t delta, double speed, const std::vector<uint8_t>& setup0,
                           const int32_t start[5])
{
    mpx5_move mv;
    for (int a = 0; a < 5; ++a)
        mv.start[a] = start[a];
    if (axis < 0 || axis > 4)
        return mv;
    mv.delta[axis] = delta;
    mv.lead = axis;
    mv.length = std::abs(static_cast<double>(delta));
    mv.stop_at_end = true;
    mv.speed = speed > 0 ? speed : mv.length / k_dt;
    mv.accel = k_unlimited_accel;
    if (setup0.size() >= 96) {
        double accel_time = std::clamp(static_cast<double>(setup_axes_accel_time(setup0.data())), 0.01, 1.0);
        const setup_axis_fields s = setup_axes_axis(setup0.data(), axis);
        double a = std::fabs(s.counts_per_unit) * s.max_rate / (60.0 * accel_time);
        if (a > 0)
            mv.accel = a;
    }
    return mv;
}

// The axis counts at path distance s of a move.
static void positions_at(const mpx5_move& mv, double s, int32_t counts[5])
{
    double f = mv.length > 0 ? s / mv.length : 1.0;
    for (int a = 0; a < 5; ++a)
        counts[a] = mv.start[a] + static_cast<int32_t>(std::lround(mv.delta[a] * f));
}

// The servo loop's command of the period just run.
static void servo_sample(const motion_inputs& in)
{
    if (!in.on_servo)
        return;
    double f = m.move.length > 0 ? m.s / m.move.length : 1.0;
    double pos[5];
    for (int a = 0; a < 5; ++a)
        pos[a] = m.move.start[a] + m.move.delta[a] * f;
    in.on_servo(m.time_us, pos);
}

double motion_end_speed(const mpx5_move& move, const mpx5_move* next)
{
    // Strokes run on into each other at the spindle's speed.
    if (move.thread || (next && next->thread))
        return move.thread && next && next->thread ? move.speed : 0.0;
    if (!next || next->length == 0 || move.stop_at_end || move.planned_word <= 0)
        return 0.0;
    // The planner's word is 500 x (full speed / planned end speed).
    double v = move.speed * std::min(1.0, 500.0 / move.planned_word);
    // The next record must be able to take it and still stop within itself.
    v = std::min({v, next->speed, braking_bound(next->accel, next->length, 0.0)});
    return std::max(v, 0.0);
}

void motion_reset()
{
    m = motion_run_state{};
}

void motion_set_spindle_speed(double counts_per_s)
{
    m.spindle_cps = counts_per_s > 0 ? counts_per_s : 0.0;
}

double motion_spindle_speed() { return m.spindle_cps; }

bool motion_busy() { return m.busy; }
const mpx5_move& motion_current() { return m.move; }

void motion_begin(const mpx5_move& move, uint64_t now_us)
{
    double carried = m.busy ? 0.0 : m.v;  // the end speed the last move left with
    bool continuing = !m.busy && carried > 0 && now_us <= m.time_us + MPX5_SERVO_PERIOD_US;
    m.busy = move.length > 0;
    m.move = move;
    ++m.moves;
    m.s = continuing ? std::min(m.carry, move.length) : 0.0;
    m.v = continuing ? std::min(carried, move.speed) : 0.0;
    m.carry = 0;
    m.braking = false;
    m.braked = false;
    m.stop_at = -1;
    if (!continuing) {
        // After a stop the axes stand for one period before they start
        // again, so that no period both ends one move and starts the next.
        // A stroke starts in the first period all the same: the spindle
        // never waits.
        bool just_stopped = !move.thread && m.moves > 1 && m.time_us + MPX5_SERVO_PERIOD_US > now_us;
        m.time_us = just_stopped ? m.time_us + MPX5_SERVO_PERIOD_US : now_us;
    }
    trace_sample();
}

bool motion_run(uint64_t now_us, const motion_inputs& in, int32_t counts[5])
{
    if (!m.busy) {
        m.time_us = std::max(m.time_us, now_us > MPX5_SERVO_PERIOD_US ? now_us - MPX5_SERVO_PERIOD_US : 0);
        return false;
    }
    const mpx5_move& mv = m.move;
    while (m.busy && m.time_us + MPX5_SERVO_PERIOD_US <= now_us) {
        m.time_us += MPX5_SERVO_PERIOD_US;
        if (m.braking) {
            // The tap stop: down at the spindle's deceleration, then stand
            // where it is (the rest of the stroke is the card's to drop).
            double v = mv.brake_accel > 0 ? std::max(m.v - mv.brake_accel * k_dt, 0.0) : 0.0;
            double s0 = m.s;
            m.s = std::min(m.s + v * k_dt, mv.length);
            m.v = v;
            if (in.on_path)
                in.on_path(mv, s0, m.s, v, m.time_us);
            if (v <= 0 || m.s >= mv.length) {
                m.busy = false;
                m.braking = false;
                m.braked = true;
                m.v = 0;
            }
            trace_sample();
            servo_sample(in);
            continue;
        }
        const double remaining = mv.length - m.s;
        double v_end = 0, v = 0;
        if (mv.thread) {
            // The stroke follows the spindle: no override, no hold, no ramp.
            v_end = motion_end_speed(mv, in.next);
            v = std::min(mv.speed, braking_bound(mv.accel, remaining, v_end));
        } else {
            double target = in.feed_held ? 0.0 : mv.speed;
            if (mv.feed && !in.feed_held)
                target = mv.speed * std::max(in.feed_override, 0) / 100.0;
            v_end = std::min(motion_end_speed(mv, in.next), target);
            double adt = mv.accel * k_dt;
            v = std::min({m.v + adt, braking_bound(mv.accel, remaining, v_end), std::max(target, m.v - adt)});
            v = std::max(v, 0.0);
        }
        const double s0 = m.s;
        m.s += v * k_dt;
        m.v = v;
        if (in.on_path) {
            double stop = in.on_path(mv, s0, std::min(m.s, mv.length), v, m.time_us);
            if (stop >= 0 && m.stop_at < 0)
                m.stop_at = std::max(stop, s0);
        }
        if (m.stop_at >= 0 && m.stop_at < mv.length && m.s >= m.stop_at) {
            // A latched stop: the axes stand at once where it says.
            m.s = m.stop_at;
            m.busy = false;
            m.braked = true;
            m.v = 0;
            m.carry = 0;
            servo_sample(in);
            trace_sample();
            break;
        }
        if (m.s >= mv.length - k_end_eps) {
            bool run_on = in.next && v_end > 0 && m.stop_at < 0;
            m.carry = run_on ? std::max(0.0, m.s - mv.length) : 0.0;
            m.s = mv.length;
            m.busy = false;
            m.v = run_on ? v : 0.0;
            servo_sample(in);
            if (run_on)
                break;  // the next move's first sample stands for this period
        }
        if (m.busy)
            servo_sample(in);
        trace_sample();
        if (in.on_period) {
            int32_t now_counts[5];
            positions_at(mv, m.s, now_counts);
            in.on_period(m.time_us, now_counts);
        }
    }
    positions_at(mv, m.s, counts);
    return !m.busy;
}

void motion_abort()
{
    m.busy = false;
    m.braking = false;
    m.v = 0;
}

void motion_brake()
{
    if (!m.busy)
        return;
    if (!m.move.thread)
        m.move.brake_accel = m.move.accel < k_unlimited_accel ? m.move.accel : 0.0;
    m.braking = true;
}

bool motion_braking() { return m.busy && m.braking; }
bool motion_braked() { return m.braked; }
double motion_speed() { return m.busy ? m.v : 0.0; }
bool motion_running_on() { return !m.busy && m.v > 0; }

void motion_shift_axis(int axis, int32_t by)
{
    if (m.busy && axis >= 0 && axis < 5)
        m.move.start[axis] += by;
}

void mpx5_motion_trace(bool on)
{
    m.tracing = on;
    m.trace.clear();
}

std::vector<mpx5_trace_sample> mpx5_motion_trace_samples()
{
    return m.trace;
}
