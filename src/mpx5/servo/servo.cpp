// servo.cpp - the servo card's loops, plants, move sync and stall detection.
#include "mpx5/servo/servo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mpx5/motion.h"
#include "mpx5/rules_text.h"
#include "proto/card_records.h"
#include "proto/dpram_proto.h"
#include "pc/dpmi/dpmi.h"

namespace {

// Simulates a position loop and the motor behind it for each axis, one servo period at a time.
// servo_configure decodes the set-up packets into gains and drive data; servo_move_period and
// servo_run then advance a shared clock and pass commands to loop_period, which forms the output,
// moves the plant by it and watches for stalls. An axis whose loop is not running takes its
// command as its position. All state sits in s, so the set-up has to come before the periods that
// use it. Faults and sync shifts wait there until the caller takes them.
constexpr double k_dt = MPX5_SERVO_PERIOD_US / 1e6;
constexpr double k_pi = 3.14159265358979323846;
// A standing command is held once the axis is this close and this slow.
constexpr int32_t k_hold_counts = 2;
constexpr double k_hold_speed = 1.0 / k_dt;  // one count per period
// Stall detection: a position error beyond this faults the card.
constexpr int32_t k_position_error_limit = 32000;
// Full-power time is counted in these quarter-millisecond ticks: a limit of 2000 ticks is reached
// after 500 periods, or 500 ms.
constexpr int k_ticks_per_period = 4;  // the card's 4 kHz clock
// The motor's rate of a move sync when the class-0 packet names none.
constexpr double k_sync_default_cps = 1000.0;

struct axis_loop {
    // from the set-up
    bool in_use = false;
    bool enabled = true;
    uint16_t kp = 0, ki = 0, kd = 0;
    // limit bounds the error sum in both directions; loop_period treats a negative limit as 0,
    // which switches the integral part off.
    int16_t limit = 0, kg = 0, kv1 = 0, ka = 0;
    bool gains = false;        // a class-8 packet with Kp, Ki or Kd set
    bool own_drive = false;    // class 13: 4, 6 or 8 poles
    int16_t pwm_kp = 0, pwm_ki = 0, pwm_kd = 0, ff = 0, ff_rpm = 0;  // its current loop
    int32_t counts_per_rev = 0;
    // Force per unit of output. It is 1 for an axis without a drive of the card's own, and may be
    // 0 or negative for one with such a drive.
    double factor = 1.0;       // the drive factor f
    int32_t cycle = 0;         // the electrical cycle in counts (own drives)
    double sync_cps = k_sync_default_cps;
    // the command
    bool started = false;
    int32_t command = 0;
    // The command before rounding. Speed and acceleration come from it, because differences of
    // rounded counts would jump by whole counts at slow feeds.
    double cmd_pos = 0, cmd_speed = 0;
    // the plant
    double x = 0;      // exact position in counts; its rounding is the count
    double v = 0;      // counts/s
    double motor = 0;  // the motor's own position (it differs from x after a move sync with a loose encoder)
    int32_t count = 0;
    // the loop
    bool looping = false;
    bool held = false;
    int32_t e = 0, sum = 0, delta = 0;
    int u = 0;
    int full_power_ticks = 0;
    // the phase currents of a drive of the card's own
    phase_currents phases;
    double loop_current[3] = {};  // what the current loop has built up
    int32_t phase_sum[3] = {}, phase_err[3] = {};
    // move sync
    bool syncing = false;
    bool synced = false;
    double sync_target = 0;
    // Counts the axis moved during move syncs since servo_take_command_shift last read them.
    int32_t shift = 0;
};

struct servo_state {
    bool card = false;
    servo_plant plant[SERVO_AXES];
    axis_loop ax[SERVO_AXES];
    bool stall_on = true;
    int full_power_level = 0;
    int full_power_ticks = 0;  // 0: never
    bool clock_started = false;
    uint64_t time_us = 0;
    servo_fault fault;
    servo_setup setup;  // what the card took last
};

servo_state s;

// Saturates instead of wrapping: 40000 becomes 32767, so a large error keeps its sign.
int16_t sat16(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

int sign(double v)
{
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// The clamp comes first so that the cast to 32 bits cannot overflow.
int32_t round_count(double x)
{
    return static_cast<int32_t>(std::llround(std::clamp<double>(x, INT32_MIN, INT32_MAX)));
}

// A negative commutation value selects the default of a third of the cycle: 666 for a cycle of
// 2000 counts.
int32_t commutation_zero(int a)
{
    const servo_plant& p = s.plant[a];
    return p.commutation >= 0 ? p.commutation : s.ax[a].cycle / 3;
}

// Where the motor stands in its electrical cycle, 0..cycle-1 (own drives).
int64_t electrical_position(int a, const axis_loop& x)
{
    const int64_t zero = commutation_zero(a);
    // The remainder takes the sign of the dividend, so the cycle is added and reduced again. Count
    // 100, zero 666, cycle 2000: -566 becomes 1434. The cycle must be above 0, which callers
    // check.
    return ((x.count - zero) % x.cycle + x.cycle) % x.cycle;
}

// One period of the three current loops of a drive of the card's own: each
// phase's request from the output and the electrical angle, its measured
// current moved by the loop's correction, the feed-forwards added.
void phase_step(int a, axis_loop& x)
{
    if (!x.own_drive || x.cycle <= 0)
        return;
    const double theta = 2.0 * k_pi * static_cast<double>(electrical_position(a, x)) / x.cycle;
    // Scales the output to current units: 127 asks for an amplitude of 2047.
    const double amplitude = x.u * 2047.0 / 127.0;
    const double rpm = x.counts_per_rev > 0 ? x.v * 60.0 / x.counts_per_rev : 0.0;
    for (int p = 0; p < 3; ++p) {
        // The three requests are sines 120 degrees apart, so they add up to about zero.
        const int32_t req = static_cast<int32_t>(std::lround(amplitude * std::sin(theta + p * 2.0 * k_pi / 3.0)));
        // The measured current here is still the one the previous period left.
        const int32_t err = req - x.phases.measured[p];
        x.phase_sum[p] = std::clamp<int32_t>(x.phase_sum[p] + err, -32767, 32767);
        const int32_t delta = err - x.phase_err[p];
        x.phase_err[p] = err;
        const double corr = x.pwm_kp * static_cast<double>(err) / 4096.0 + x.pwm_ki * static_cast<double>(x.phase_sum[p]) / 65536.0 +
                            x.pwm_kd * static_cast<double>(delta) / 4096.0;
        // The correction is added to what earlier periods built up, so even the proportional part
        // accumulates while an error lasts. The clamp stops that growth at full current.
        x.loop_current[p] = std::clamp(x.loop_current[p] + corr, -2047.0, 2047.0);
        // The feed-forwards are added outside loop_current, so they follow the present request and
        // speed and do not pile up.
        const double measured = x.loop_current[p] + x.ff * req / 65536.0 + x.ff_rpm * rpm / 65536.0;
        x.phases.request[p] = sat16(req);
        x.phases.correction[p] = sat16(std::lround(corr));
        x.phases.measured[p] = sat16(std::lround(std::clamp(measured, -2047.0, 2047.0)));
    }
}

void phases_clear(axis_loop& x)
{
    x.phases = phase_currents{};
    for (int p = 0; p < 3; ++p) {
        x.loop_current[p] = 0;
        x.phase_sum[p] = x.phase_err[p] = 0;
    }
}

// The start of the loop: the plant stands where the axis is.
void loop_start(axis_loop& x)
{
    x.looping = true;
    // Starts from the rounded count, dropping any fraction. motor is left alone, since it may
    // stand elsewhere after a sync with a loose encoder.
    x.x = x.count;
    x.v = 0;
    x.held = false;
    x.e = x.sum = x.delta = 0;
    x.u = 0;
    x.full_power_ticks = 0;
    phases_clear(x);
}

// Clears the loop's history but keeps count and command, so the axis stays where it stands.
void loop_stop(axis_loop& x)
{
    phases_clear(x);
    x.looping = false;
    x.held = false;
    x.v = 0;
    x.e = x.sum = x.delta = 0;
    x.u = 0;
    x.full_power_ticks = 0;
}

// Moves encoder and motor by the same distance, which preserves any offset between them.
void move_plant(axis_loop& x, double dx)
{
    x.x += dx;
    x.motor += dx;
    x.count = round_count(x.x);
}

// The friction and the static friction where the axis stands.
void frictions(const servo_plant& p, const axis_loop& x, double* friction, double* stiction)
{
    // The ends of the drag zone may be given in either order, and both belong to it.
    const bool dragged = p.drag && x.x >= std::min(p.drag_from, p.drag_to) && x.x <= std::max(p.drag_from, p.drag_to);
    *friction = p.friction + (dragged ? p.drag_value : 0.0);
    *stiction = std::max(p.static_friction, p.friction) + (dragged ? p.drag_value : 0.0);
}

// True when a standing axis stays where it is under the output u.
bool stands_under(int a, const axis_loop& x, int u)
{
    double friction, stiction;
    frictions(s.plant[a], x, &friction, &stiction);
    // Gravity is in output units: with a factor of 1 and gravity 6, an output of 6 balances the
    // load exactly.
    return std::fabs(x.factor * u - s.plant[a].gravity) <= stiction;
}

// One period of the plant under the output u.
void plant_step(int a, axis_loop& x)
{
    const servo_plant& p = s.plant[a];
    const double net = x.factor * x.u - p.gravity;
    double friction, stiction;
    frictions(p, x, &friction, &stiction);
    double drive;
    if (x.v == 0) {
        if (std::fabs(net) <= stiction)
            return;  // it stands where it is
        // From standstill, friction opposes the push; once moving, it opposes the motion,
        // whichever way the push goes.
        drive = net - friction * sign(net);
    } else {
        drive = net - friction * sign(x.v);
    }
    // A net drive of 127 gives the top speed as the speed to settle at.
    const double vt = p.top_speed * drive / 127.0;
    const double tau = p.tau_ms / 1000.0;
    double v = vt, dx = vt * k_dt;
    if (tau > 0) {
        // Exact solution of a first-order lag over one period, with dx the integral of the speed.
        // Unlike a plain Euler step it stays stable when tau is shorter than the period.
        const double k = std::exp(-k_dt / tau);
        v = vt + (x.v - vt) * k;
        dx = vt * k_dt + (x.v - vt) * tau * (1 - k);
    }
    if (x.v != 0 && v * x.v <= 0) {
        // The speed passes 0 within the period: the axis stops there, and
        // its static friction decides the next period.
        dx = 0;
        if (tau > 0) {
            // Time at which the speed curve crosses 0. From 100 counts/s toward -300 with tau 2
            // ms: -2 ms x ln(300 / 400), about 0.58 ms; dx then covers only the way up to there.
            const double t0 = -tau * std::log(-vt / (x.v - vt));
            dx = vt * t0 + (x.v - vt) * tau * (1 - std::exp(-t0 / tau));
        }
        v = 0;
    }
    x.v = v;
    move_plant(x, dx);
}

// A move sync turns the motor toward its next commutation zero.
void sync_step(axis_loop& x, const servo_plant& p)
{
    const double step = x.sync_cps * k_dt;
    const double left = x.sync_target - x.motor;
    // The last step is shortened so that the motor does not pass its target. At 1000 counts/s a
    // full step is one count.
    const double mv = std::min(step, left);
    const int32_t before = x.count;
    x.motor += mv;
    // With a loose encoder the motor turns but the count stands still, so there is no shift to
    // report and motor and x drift apart.
    if (!p.encoder_loose) {
        x.x += mv;
        x.count = round_count(x.x);
        x.shift += x.count - before;
    }
    if (mv >= left) {
        // Set outright, so rounding in the added steps leaves no remainder.
        x.motor = x.sync_target;
        x.syncing = false;
        x.synced = true;
    }
}

// Keeps the first fault; later ones are dropped until servo_take_fault clears it.
void raise_fault(int kind, int a)
{
    if (s.fault.kind == 0) {
        s.fault.kind = kind;
        s.fault.axis = a;
    }
}

void loop_period(int a, axis_loop& x, double cmd, bool standing)
{
    const int32_t c = round_count(cmd);
    // The first period after a start has no earlier command to compare with, so it counts as speed
    // 0 instead of a jump.
    const double speed = x.started && !standing ? (cmd - x.cmd_pos) / k_dt : 0.0;
    const double accel = x.started ? (speed - x.cmd_speed) / k_dt : 0.0;
    const bool still = x.started && c == x.command;
    x.started = true;
    x.command = c;
    x.cmd_pos = cmd;
    x.cmd_speed = speed;
    // With Kp, Ki and Kd all 0 the loop could not hold a position, so such an axis follows its
    // command instead.
    const bool loop = s.card && x.in_use && x.enabled && x.gains;
    if (loop && !x.looping)
        loop_start(x);
    if (!loop && x.looping)
        loop_stop(x);
    if (x.syncing) {
        // The drive turns the motor; the loop waits.
        sync_step(x, s.plant[a]);
        x.held = false;
        x.u = 0;
        return;
    }
    if (!loop) {
        // It follows its command exactly.
        x.motor += c - x.x;
        x.x = c;
        x.count = c;
        return;
    }
    // Held: the command stands, the axis is close and slow, and the output
    // carries the load (a loop that starts under a load does not hold
    // before its output has taken it up).
    x.held = still && std::abs(static_cast<int64_t>(c) - x.count) <= k_hold_counts && std::fabs(x.v) < k_hold_speed &&
             stands_under(a, x, x.u);
    if (x.held) {
        x.v = 0;
        // Puts the axis exactly on the command, so the error below is 0. The sum then stops
        // changing and goes on carrying the load.
        move_plant(x, c - x.x);
    }
    const int32_t e = sat16(static_cast<int64_t>(c) - x.count);
    const int32_t limit = std::max<int32_t>(x.limit, 0);
    // Bounds the integral part, so a long blocked move cannot wind it up without end.
    x.sum = std::clamp<int32_t>(x.sum + e, -limit, limit);
    x.delta = e - x.e;
    x.e = e;
    // Kp and Kd are in 1/256 and Ki in 1/65536: Kp 512 with an error of 10 contributes 20. Kg is a
    // constant offset, and Kv1 depends on the direction of the command, not its speed.
    const double u = x.kp * e / 256.0 + x.ki * x.sum / 65536.0 + x.kd * x.delta / 256.0 + x.kg +
                     x.kv1 * sign(speed) + x.ka * accel / 1048576.0;
    x.u = static_cast<int>(std::clamp(std::round(u), -128.0, 127.0));
    if (x.held && !stands_under(a, x, x.u))
        x.held = false;  // the new output lets the load move it
    if (!x.held)
        plant_step(a, x);
    // Runs after the plant, so the phases use this period's new count and speed.
    phase_step(a, x);
    if (!s.stall_on)
        return;
    // Checked after the plant has moved, on the full difference; exactly 32000 is still accepted.
    if (std::abs(static_cast<int64_t>(c) - x.count) > k_position_error_limit)
        raise_fault(1, a);
    // The time must be unbroken: a single period below the level sets the count back to 0.
    if (s.full_power_ticks > 0 && std::abs(x.u) >= s.full_power_level) {
        x.full_power_ticks += k_ticks_per_period;
        if (x.full_power_ticks >= s.full_power_ticks)
            raise_fault(2, a);
    } else {
        x.full_power_ticks = 0;
    }
}

// One servo period of every axis; command null: each stands at its last.
void period(const double* command)
{
    for (int a = 0; a < SERVO_AXES; ++a) {
        axis_loop& x = s.ax[a];
        // Without a new command the exact last one is repeated and marked as standing, which makes
        // its speed 0.
        loop_period(a, x, command ? command[a] : x.cmd_pos, command == nullptr);
    }
}

// ---- the plant file ------------------------------------------------------------------

bool number(const std::string& w, double* out)
{
    char* end = nullptr;
    double v = std::strtod(w.c_str(), &end);
    // The whole word has to be a finite number: "5x", "inf" and "nan" are refused.
    if (w.empty() || *end != 0 || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

bool whole(const std::string& w, long* out)
{
    char* end = nullptr;
    long v = std::strtol(w.c_str(), &end, 10);
    if (w.empty() || *end != 0)
        return false;
    *out = v;
    return true;
}

// One line (without its comment); false when it is none of ours.
bool plant_line(const std::string& line)
{
    const std::vector<std::string> w = rules_words(line);
    // Blank and comment-only lines count as accepted, or the reader would report them.
    if (w.empty())
        return true;
    long axis = 0;
    // A line reads "axis N NAME VALUE", with N counted from 0.
    if (w[0] != "axis" || w.size() < 4 || !whole(w[1], &axis) || axis < 0 || axis >= SERVO_AXES)
        return false;
    servo_plant& p = s.plant[axis];
    const std::string& name = w[2];
    if (name == "drag") {
        long from = 0, to = 0;
        double v = 0;
        // Drag takes three values, as in "axis 1 drag 0 5000 20": both ends of the zone and the
        // extra friction inside it.
        if (w.size() != 6 || !whole(w[3], &from) || !whole(w[4], &to) || !number(w[5], &v) || v < 0)
            return false;
        p.drag = true;
        p.drag_from = static_cast<int32_t>(from);
        p.drag_to = static_cast<int32_t>(to);
        p.drag_value = v;
        return true;
    }
    if (w.size() != 4)
        return false;
    if (name == "encoder") {
        if (w[3] != "loose" && w[3] != "fastened")
            return false;
        p.encoder_loose = w[3] == "loose";
        return true;
    }
    long n = 0;
    if (name == "poles" || name == "commutation") {
        // Poles must be at least 1, while a commutation of 0 is a valid position. Negative values
        // are refused, so a line cannot restore the default zero.
        if (!whole(w[3], &n) || n < 0 || n > INT32_MAX || (name == "poles" && n == 0))
            return false;
        (name == "poles" ? p.poles : p.commutation) = static_cast<int32_t>(n);
        return true;
    }
    double v = 0;
    if (!number(w[3], &v))
        return false;
    // A known name with a value out of range falls through to the last else, so the line is
    // refused and the old value stays.
    if (name == "top_speed" && v > 0)
        p.top_speed = v;
    else if (name == "tau_ms" && v >= 0)
        p.tau_ms = v;
    else if (name == "friction" && v >= 0)
        p.friction = v;
    else if (name == "static" && v >= 0)
        p.static_friction = v;
    else if (name == "gravity")
        p.gravity = v;
    else if (name == "angle")
        p.angle = v;
    else
        return false;
    return true;
}

}  // namespace

servo_plant servo_plant_default(int axis)
{
    servo_plant p;
    // The axis with index 2 carries a load: its output must settle near 6 to balance it.
    if (axis == 2)
        p.gravity = 6.0;
    return p;
}

// Also forgets the set-up and switches the card off; only the default plants are put back.
void servo_reset()
{
    s = servo_state{};
    for (int a = 0; a < SERVO_AXES; ++a)
        s.plant[a] = servo_plant_default(a);
}

bool servo_card() { return s.card; }

void servo_choose(bool on)
{
    s.card = on;
}

int servo_plant_read(const std::string& text, const std::string& name)
{
    // Switches the card on even if lines are refused. The values go on top of the plants as they
    // stand.
    s.card = true;
    return rules_text_read(text, name, "plant value", plant_line);
}

int servo_plant_load(const std::string& path)
{
    std::string text;
    if (!rules_file_text(path, &text)) {
        std::fprintf(stderr, "%s: cannot read the plant file; the card follows its commands exactly\n", path.c_str());
        // Distinct from a count of refused lines, which is 0 or more; the card choice is left as
        // it was.
        return -1;
    }
    return servo_plant_read(text, path);
}

void servo_power_up()
{
    servo_reset();
    const std::string path = dpmi_plant_path();
    if (!path.empty())
        servo_plant_load(path);
}

servo_plant servo_plant_get(int axis)
{
    return axis >= 0 && axis < SERVO_AXES ? s.plant[axis] : servo_plant{};
}

void servo_plant_set(int axis, const servo_plant& p)
{
    if (axis < 0 || axis >= SERVO_AXES)
        return;
    s.plant[axis] = p;
    // A copy, because servo_configure assigns its argument to s.setup.
    const servo_setup taken = s.setup;
    servo_configure(taken);  // the drive factor follows the motor
}

// Packets shorter than 96 bytes are ignored. Limits, gains and sync rates then keep their old
// values, but in_use turns false without the axes packet and the drive data is cleared. The drive
// factor reads the plant's poles and angle, so those must be set before.
void servo_configure(const servo_setup& in)
{
    s.setup = in;
    const bool axes = in.axes.size() >= 96, pid = in.pid.size() >= 96, drives = in.drives.size() >= 96;
    if (in.limits.size() >= 96) {
        s.full_power_level = setup_limits_full_power_level(in.limits.data());
        s.full_power_ticks = setup_limits_full_power_ticks(in.limits.data());
    }
    for (int a = 0; a < SERVO_AXES; ++a) {
        axis_loop& x = s.ax[a];
        // & binds tighter than &&, so this tests bit a of byte 1, and an absent packet is not
        // read.
        x.in_use = axes && (in.axes[1] >> a) & 1;
        x.enabled = (in.enabled >> a) & 1;
        if (axes) {
            const setup_axis_fields f = setup_axes_axis(in.axes.data(), a);
            // From units per minute to counts per second: 1000 counts per unit at 120 gives 2000.
            // The sign of the scale is dropped because a sync turns forward.
            const double cps = std::fabs(f.counts_per_unit) * f.slow_jog / 60.0;
            x.sync_cps = cps > 0 ? cps : k_sync_default_cps;
        }
        if (pid) {
            const setup_pid_fields p = setup_pid_axis(in.pid.data(), a);
            // The gain words are unsigned: the cast reads a word of -1 as 65535.
            x.kp = static_cast<uint16_t>(p.word[PID_KP]);
            x.limit = p.word[PID_LIMIT];
            x.kg = p.word[PID_KG];
            x.ki = static_cast<uint16_t>(p.word[PID_KI]);
            x.kv1 = p.word[PID_KV1];
            x.kd = static_cast<uint16_t>(p.word[PID_KD]);
            x.ka = p.word[PID_KA];
            x.gains = x.kp != 0 || x.ki != 0 || x.kd != 0;
        }
        x.own_drive = false;
        x.factor = 1.0;
        x.cycle = 0;
        x.pwm_kp = x.pwm_ki = x.pwm_kd = x.ff = x.ff_rpm = 0;
        if (!drives)
            continue;
        const setup_drive_fields d = setup_drives_axis(in.drives.data(), a);
        const int poles = d.poles;
        if (poles != 4 && poles != 6 && poles != 8)
            continue;
        x.own_drive = true;
        const int cpr = d.counts_per_rev;
        // One electrical cycle per pole pair: 8 poles and 8000 counts per revolution give 2000
        // counts.
        x.cycle = cpr / (poles / 2);
        const int current = d.current;
        const int angle = d.angle;
        const uint16_t pwm_kp = static_cast<uint16_t>(d.kp);
        x.pwm_kp = d.kp;
        x.pwm_ki = d.ki;
        x.pwm_kd = d.kd;
        x.ff = d.ff;
        x.ff_rpm = d.ff_rpm;
        x.counts_per_rev = cpr;
        // Stays 0, so the output moves nothing, if the configured poles differ from the motor's or
        // the current loop has no Kp.
        x.factor = 0.0;
        if (poles == s.plant[a].poles && pwm_kp > 0)
            x.factor = current / 16.0 * std::cos((angle - s.plant[a].angle) * k_pi / 180.0);
    }
}

// Restarts the control side while plants, set-up and axis positions stay. Move syncs are
// forgotten, so drives of the card's own need a new one before servo_axis_bits shows them again.
void servo_firmware_start()
{
    s.stall_on = true;
    s.fault = servo_fault{};
    s.clock_started = false;
    for (axis_loop& x : s.ax) {
        loop_stop(x);
        x.started = false;
        x.cmd_speed = 0;
        x.syncing = false;
        x.synced = false;
        x.shift = 0;
    }
}

void servo_stall_detection(bool on)
{
    s.stall_on = on;
    // Clears the timers so that switching detection on again starts from zero.
    if (!on)
        for (axis_loop& x : s.ax)
            x.full_power_ticks = 0;
}

void servo_move_sync(unsigned mask)
{
    if (!s.card)
        return;
    for (int a = 0; a < SERVO_AXES; ++a) {
        axis_loop& x = s.ax[a];
        if (!((mask >> a) & 1) || !x.own_drive)
            continue;
        // Without a cycle there is no zero to turn to, so the axis counts as synced at once.
        if (x.cycle <= 0) {
            x.synced = true;
            continue;
        }
        const double zero = commutation_zero(a);
        // The next zero at or ahead of the motor. With zero 666 and cycle 2000, a motor at 100
        // goes to 666 and one at 700 to 2666.
        x.sync_target = zero + std::ceil((x.motor - zero) / x.cycle) * x.cycle;
        x.syncing = true;
    }
}

void servo_move_period(uint64_t t, const double command[SERVO_AXES])
{
    if (!s.card)
        return;
    if (!s.clock_started) {
        s.clock_started = true;
        // Starts one period early, so that the command of this call fills the period ending at t.
        s.time_us = t > MPX5_SERVO_PERIOD_US ? t - MPX5_SERVO_PERIOD_US : 0;
    }
    // Fills gaps with standing periods and leaves the last one for the command. From 1000 to 4000
    // us, two standing periods end at 2000 and 3000; the half period tolerates uneven times.
    while (s.time_us + MPX5_SERVO_PERIOD_US + MPX5_SERVO_PERIOD_US / 2 <= t) {
        s.time_us += MPX5_SERVO_PERIOD_US;
        period(nullptr);
    }
    period(command);
    s.time_us = std::max(s.time_us, t);
}

void servo_run(uint64_t now_us, const int32_t command[SERVO_AXES], void (*on_period)(uint64_t t))
{
    if (!s.card)
        return;
    if (!s.clock_started) {
        s.clock_started = true;
        s.time_us = now_us;
    }
    double cmd[SERVO_AXES];
    for (int a = 0; a < SERVO_AXES; ++a)
        cmd[a] = command[a];
    // A rest shorter than a period stays for the next call: from 0 to 2500 us runs two periods and
    // leaves the clock at 2000.
    while (s.time_us + MPX5_SERVO_PERIOD_US <= now_us) {
        s.time_us += MPX5_SERVO_PERIOD_US;
        period(cmd);
        if (on_period)
            on_period(s.time_us);
    }
}

// Reading clears the shift, so the caller must apply it to its own command or it is lost.
int32_t servo_take_command_shift(int axis)
{
    if (axis < 0 || axis >= SERVO_AXES)
        return 0;
    int32_t v = s.ax[axis].shift;
    s.ax[axis].shift = 0;
    return v;
}

bool servo_looping(int axis)
{
    return axis >= 0 && axis < SERVO_AXES && s.card && s.ax[axis].looping;
}

int32_t servo_count(int axis, int32_t command)
{
    return servo_looping(axis) ? s.ax[axis].count : command;
}

bool servo_all_held()
{
    // Axes without a running loop do not count against it, so the result is true with the card
    // off.
    for (const axis_loop& x : s.ax)
        if (s.card && x.looping && !x.held)
            return false;
    return true;
}

servo_words servo_axis_words(int axis)
{
    servo_words w;
    if (axis < 0 || axis >= SERVO_AXES || !s.card)
        return w;
    const axis_loop& x = s.ax[axis];
    if (x.looping) {
        w.e = sat16(x.e);
        w.sum = sat16(x.sum);
        w.delta = sat16(x.delta);
        w.u = x.u;
    }
    if (x.own_drive && x.cycle > 0)
        w.commutation = static_cast<uint8_t>(electrical_position(axis, x) * 256 / x.cycle);
    return w;
}

uint8_t servo_axis_bits()
{
    // Bit 5 is set regardless of the axes. An axis bit is missing only while a drive of the card's
    // own has not been synced since the firmware start.
    uint8_t bits = 0x20;
    for (int a = 0; a < SERVO_AXES; ++a)
        if (!s.card || !s.ax[a].own_drive || s.ax[a].synced)
            bits = static_cast<uint8_t>(bits | (1u << a));
    return bits;
}

servo_fault servo_take_fault()
{
    servo_fault f = s.fault;
    s.fault = servo_fault{};
    return f;
}

// Makes the present count the command, in the caller's array too, so an axis lagging behind does
// not run on to its old target. Entries of axes without a loop are left unchanged.
void servo_stop_here(int32_t command[SERVO_AXES])
{
    for (int a = 0; a < SERVO_AXES; ++a) {
        axis_loop& x = s.ax[a];
        if (!servo_looping(a))
            continue;
        command[a] = x.count;
        x.command = x.count;
        x.cmd_pos = x.count;
        x.cmd_speed = 0;
    }
}

void servo_shift(int axis, int32_t new_command)
{
    if (axis < 0 || axis >= SERVO_AXES || !s.card)
        return;
    axis_loop& x = s.ax[axis];
    // Plant and command move by the same amount, so the error survives: command 500 with count
    // 497, shifted to 800, gives count 797.
    if (x.looping)
        move_plant(x, static_cast<double>(new_command) - x.command);
    else
        x.count = new_command;
    x.command = new_command;
    x.cmd_pos = new_command;
    // With cmd_pos already moved, the shift does not show up as speed or acceleration in the next
    // period.
    x.cmd_speed = 0;
}

servo_axis_state servo_axis(int axis)
{
    servo_axis_state r;
    if (axis < 0 || axis >= SERVO_AXES)
        return r;
    const axis_loop& x = s.ax[axis];
    r.command = x.command;
    r.count = s.card ? x.count : x.command;
    r.e = sat16(x.e);
    r.sum = sat16(x.sum);
    r.delta = sat16(x.delta);
    r.u = x.u;
    r.speed = x.v;
    r.held = x.held;
    r.looping = servo_looping(axis);
    r.own_drive = s.card && x.own_drive;
    r.phases = x.phases;
    return r;
}

double servo_drive_factor(int axis)
{
    return axis >= 0 && axis < SERVO_AXES ? s.ax[axis].factor : 1.0;
}
