// servo.h - the servo card: per axis a PID loop on the host's gains and a plant (motor and load).
//
// The card's motion (mpx5/motion.h) makes each axis's command; this module
// closes the loop around it when a plant file chose the servo card.  Every
// servo period (1 ms), for an axis whose loop runs:
//
//   e     = command - count            (saturated to 16 bits)
//   Sum   = Sum + e                    (kept within +-Limit; Limit 0: Sum 0)
//   Delta = e - the previous e
//   u     = Kp e/256 + Ki Sum/65536 + Kd Delta/256 + Kg
//           + Kv1 sign(command speed) + Ka (command acceleration)/1,048,576
//           rounded, within -128..127  (Kp, Ki, Kd read unsigned)
//
// and the plant's speed v moves toward top_speed (f u - load)/127 with the
// time constant tau (an exact exponential step, so no gain makes the
// simulation itself unstable).  The load is gravity plus a Coulomb friction
// that opposes the motion; a standing axis stays while |f u - gravity| is at
// most its static friction; a drag stretch adds to both.  f is 1 for an
// external drive and the drive factor of a drive of the card's own.  An
// axis whose command stands, within 2 counts and slower than a count per
// period is held exactly at its command while Sum and u go on holding the load.
//
// Without a plant file the card is the ideal card: every axis follows its
// command exactly and nothing here changes a count.  What the host may rely
// on is in mpx5/CONTRACT.md ("Servo loop and plant").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int SERVO_AXES = 5;

// The plant of one axis slot.
struct servo_plant {
    double top_speed = 400000.0;  // counts/s at full output
    double tau_ms = 50.0;         // time constant of the speed
    double friction = 2.0;        // Coulomb friction, output units
    double static_friction = 3.0; // what a standing axis holds against
    double gravity = 0.0;         // a pull toward minus, output units (negative: toward plus)
    int poles = 4;                // the motor's poles (drives of the card's own)
    double angle = 0.0;           // the motor's angle, degrees
    int32_t commutation = -1;     // the commutation zero in counts; -1: a third of the electrical cycle
    bool drag = false;            // a drag stretch from drag_from to drag_to (counts)
    int32_t drag_from = 0, drag_to = 0;
    double drag_value = 0.0;      // added to the friction inside it
    bool encoder_loose = false;   // the count stands while a move sync turns the motor
};

// Every axis's plant at its defaults: axis 2 carries a gravity of 6 toward minus.
servo_plant servo_plant_default(int axis);

// ---- which card ------------------------------------------------------------------
// The ideal card, every plant value at its default, no loop state.
void servo_reset();
// True when a plant file (or the test hook) chose the servo card.
bool servo_card();
// Test hook: the servo card with the plants as they are (on) or the ideal card.
void servo_choose(bool on);
// Reads a plant text (one value a line; see CONTRACT.md) and chooses the
// servo card.  Lines it cannot take are named on standard error with their
// number (after name) and skipped; the number of such lines.
int servo_plant_read(const std::string& text, const std::string& name);
// The same from a host file: -1 (the card stays as it is) when it cannot be read.
int servo_plant_load(const std::string& path);
// Power-up: the plant file of the platform setting (dpmi_plant_path), or the
// ideal card.  A file that cannot be read prints one line naming it.
void servo_power_up();
// Test hooks: one axis's plant.
servo_plant servo_plant_get(int axis);
void servo_plant_set(int axis, const servo_plant& p);

// ---- what the card took -------------------------------------------------------------
// The set-up packets as the card stored them (class 0, 5, 8, 13; empty: none
// came) and the axis bits of byte 899 (bits 0-4).
struct servo_setup {
    std::vector<uint8_t> axes, limits, pid, drives;
    uint8_t enabled = 0x1F;
};
void servo_configure(const servo_setup& s);
// The firmware starts: stall detection on, the loops start afresh.
void servo_firmware_start();
// Commands 20 and 21.
void servo_stall_detection(bool on);
// Class 11 sub 5: axis a (bit a of mask) turns its motor at its slow jog
// rate to its next commutation zero.
void servo_move_sync(unsigned mask);

// ---- the servo periods ---------------------------------------------------------------
// One period of a move at card time t with the axes' commanded positions
// (counts, not rounded); standing periods the move left out run first.
void servo_move_period(uint64_t t, const double command[SERVO_AXES]);
// The standing periods up to now with the commands as they stand; after
// each, on_period (when given) with the period's time.
void servo_run(uint64_t now_us, const int32_t command[SERVO_AXES], void (*on_period)(uint64_t t) = nullptr);
// A move sync moves an axis's command with its fastened encoder: the counts
// it moved since the last call (the card adds them to the command).
int32_t servo_take_command_shift(int axis);

// ---- what the card publishes -----------------------------------------------------------
// True while the axis's loop runs (servo card, in use, gains set, not freed).
bool servo_looping(int axis);
// The axis's encoder count: the plant's for a looping axis, else the command.
int32_t servo_count(int axis, int32_t command);
// True when every looping axis is held at its command (the standing records
// wait for it).
bool servo_all_held();
struct servo_words {
    int16_t e = 0, sum = 0, delta = 0;
    int u = 0;           // -128..127
    uint8_t commutation = 0;
};
servo_words servo_axis_words(int axis);
// Byte 967: bit a for an external drive and for a drive of the card's own
// whose commutation is synchronised, bit 5 (0x3F on the ideal card).
uint8_t servo_axis_bits();
// A fault of the last periods (stall detection): kind 1 position error, 2
// full power; 0 none.  Taken once.
struct servo_fault {
    int kind = 0;
    int axis = 0;
};
servo_fault servo_take_fault();
// The card stops where the axes stand (command 2, a fault): every looping
// axis's command becomes its count; the new commands.
void servo_stop_here(int32_t command[SERVO_AXES]);
// The command of an axis jumps with its encoder (set position, an axis turned
// by hand): the plant moves along, the loop sees no error.
void servo_shift(int axis, int32_t new_command);

// The three phases of a drive of the card's own, each servo period: the
// request I sin(electrical angle + p 120 deg), I = u 2047/127; the measured
// current, moved toward the request by the current loop's correction
// (PWM Kp err/4096 + Ki Sum err/65536 + Kd Delta err/4096), plus the fixed
// feed-forward's share (ff/65536) of the request and the per-RPM one's
// (ff_rpm/65536) of the motor's RPM.  All 0 for an external drive.
struct phase_currents {
    int16_t request[3] = {}, measured[3] = {}, correction[3] = {};
};

// ---- test hooks ---------------------------------------------------------------------------
struct servo_axis_state {
    int32_t command = 0, count = 0;
    int16_t e = 0, sum = 0, delta = 0;
    int u = 0;
    double speed = 0;    // the plant's, counts/s
    bool held = false;
    bool looping = false;
    bool own_drive = false;  // a drive of the card's own (class 13)
    phase_currents phases;
};
servo_axis_state servo_axis(int axis);
// The drive factor of a drive of the card's own (1 for an external drive).
double servo_drive_factor(int axis);
