// motion.h - the card's motion: class 10 / sub 14 records run over time on
// the servo period.
//
// A record moves every axis by its increments along one straight line in
// count space.  Its path speed (counts per second along that line) ramps
// at the path acceleration that keeps every moving axis within its own
//     a_i = |counts per unit_i| x max rate_i / (60 T)   counts / s^2
// (T the acceleration time at bytes 12-15 of the class-0 packet), up to the
// commanded speed of the rate word (8 x word lead-axis counts per second;
// feed moves scaled by the feed override), and down to the end speed that
// motion_end_speed gives.  That one function decides how fast a record may
// leave its end: 0 unless the next record has arrived; then the speed the
// record's planned-rate word names (500 x full speed / end speed; 0 or the
// stop-at-end bit: stop at the end).  The braking bound
//     v <= -A dt + sqrt(A^2 dt^2 + 2 A remaining + v_end^2)
// keeps every period's change of speed within A dt and lands on the end.
//
// A thread stroke (proto/card_records.h move_record_is_thread) runs instead
// at the simulated spindle speed: its spindle slot moves at that many counts
// per second from the first servo period (no ramp) and every other axis in
// proportion; feed override and feed hold do not touch it, consecutive
// strokes run on into each other, and motion_brake (the tap stop, command
// 36) brings spindle and axes down together at the spindle slot's
// acceleration.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t MPX5_SERVO_PERIOD_US = 1000;

struct mpx5_move {
    int32_t start[5] = {};
    int32_t delta[5] = {};
    int lead = 0;             // the axis with the largest |delta|
    double length = 0;        // path length in counts
    double speed = 0;         // commanded path speed, counts/s (before the override)
    double accel = 0;         // path acceleration, counts/s^2
    bool feed = false;        // byte 11 bit 7
    bool stop_at_end = false; // byte 11 bit 3
    uint16_t rate_word = 0;
    int16_t planned_word = 0;
    bool thread = false;      // a spindle-synchronised stroke
    int spindle_slot = -1;    // its spindle slot (0-4), -1 none
    double brake_accel = 0;   // path deceleration of a tap stop, counts/s^2 (0: at once)
};

// The simulated spindle: counts per second of the spindle slot while a
// thread stroke runs (motion_reset sets the default).
constexpr double MPX5_SPINDLE_DEFAULT_CPS = 10000.0;
void motion_set_spindle_speed(double counts_per_s);
double motion_spindle_speed();

// The move of a class 10 / sub 14 record starting at start[], with the
// class-0 packet (empty: no set-up, acceleration unlimited).  A rate word
// of 0 (threads) runs at the lead axis's maximum rate, or within one period
// without a set-up: it never hangs the card.
mpx5_move motion_move_of(const std::vector<uint8_t>& rec, const std::vector<uint8_t>& setup0,
                         const int32_t start[5]);
// A move of one axis by delta counts at speed (path counts/s; 0 or less:
// within one period) with that axis's acceleration of the class-0 packet
// (none: unlimited), stopping at its end: the card's homing and seek steps.
mpx5_move motion_axis_move(int axis, int32_t delta, double speed, const std::vector<uint8_t>& setup0,
                           const int32_t start[5]);
// The speed at which a move may leave its end (path counts/s of the move).
// next: the record after it when it has arrived, else null.
double motion_end_speed(const mpx5_move& move, const mpx5_move* next);

// Inputs of one servo period.
struct motion_inputs {
    int feed_override = 100;  // percent (byte 1016)
    bool feed_held = false;
    const mpx5_move* next = nullptr;
    // Called after every servo period with the card time and the axis
    // counts (data capture samples there); may be null.
    void (*on_period)(uint64_t now_us, const int32_t counts[5]) = nullptr;
    // Called for every servo period the move ran, the last one and those of
    // a tap stop's braking included, with the commanded positions (counts,
    // not rounded): the servo loop follows them; may be null.
    void (*on_servo)(uint64_t now_us, const double position[5]) = nullptr;
    // Called for every servo period of a move, braking too, with the path
    // distances before and after it, the period's speed and its end time
    // (the card keeps its probe inputs current there).  A result of 0 or
    // more ends the move at that path distance (at once, without braking,
    // as a latched probe stop; it runs on up to there), below 0 nothing.
    // May be null.
    double (*on_path)(const mpx5_move& move, double s0, double s1, double speed, uint64_t now_us) = nullptr;
};

void motion_reset();
bool motion_busy();
// The move being run (valid while busy).
const mpx5_move& motion_current();
// Starts a move at card time now_us.
void motion_begin(const mpx5_move& move, uint64_t now_us);
// Runs the servo periods up to now_us; counts[0..4] follow the axes.
// True when the move reached its end in this call.
bool motion_run(uint64_t now_us, const motion_inputs& in, int32_t counts[5]);
// Stops at once where the axes stand (command 2).
void motion_abort();
// Brakes the running move to a stand: a thread stroke at the spindle's
// deceleration (command 36 into the work), any other move at its own path
// acceleration (an input stop); motion_run then ends it where it stands
// and motion_braked says so.
void motion_brake();
bool motion_braking();
// True once after a braked stroke has ended, or a move ended at the
// distance on_path gave (cleared by motion_begin).
bool motion_braked();
// The path speed now (0 while a held move stands).
double motion_speed();
// True right after a move ended at speed, for the next record to run on.
bool motion_running_on();
// An axis turned by hand while a move runs: the move's start moves with it.
void motion_shift_axis(int axis, int32_t by);

// ---- test hooks --------------------------------------------------------------------
struct mpx5_trace_sample {
    uint64_t time_us;
    double position[5];  // axis positions in counts (not rounded)
    double speed;        // path speed in counts/s
    uint32_t move;       // running number of the move (from 1)
};
void mpx5_motion_trace(bool on);
std::vector<mpx5_trace_sample> mpx5_motion_trace_samples();
