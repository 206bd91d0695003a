// card.h - the simulated MPX5 motion card: our firmware on the other port.
//
// The card sees only its dual-port memory (proto/dpram_proto.h; its ring records are read through proto/card_records.h).  One card
// exists per process.  It powers up in one of three states: with firmware,
// with its loader only, or bare (nothing but the start of a poked section).
// It runs either co-simulated (stepped from every reading of the host's
// clock and every host read of the mailbox or status bytes; it never waits)
// or free-running (a thread of this process, or the process mpx5sim on a
// shared-memory file).  What the host may rely on is written down in
// mpx5/CONTRACT.md; keep the two together.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "mpx5/servo/servo.h"

enum mpx5_power {
    MPX5_POWER_FIRMWARE = 0,  // firmware in flash: answers the mailbox at once
    MPX5_POWER_LOADER = 1,    // loader only: takes a download line by line
    MPX5_POWER_BARE = 2,      // bare: starts a section poked into its memory
};

// The card's own run mode (what the simulation is executing now).
enum mpx5_mode {
    MPX5_MODE_OFF = 0,
    MPX5_MODE_BARE = 1,
    MPX5_MODE_LOADER_HELLO = 2,  // loader, waiting for the host's ';'
    MPX5_MODE_LOADER_LINES = 3,  // loader, taking lines
    MPX5_MODE_FIRMWARE = 4,
};

// One entry of the recorded traffic.
enum mpx5_traffic_kind {
    MPX5_TRAFFIC_MAILBOX = 0,  // code = the command taken (34: bytes = its argument word)
    MPX5_TRAFFIC_RING = 1,     // bytes = the record taken from the ring
    MPX5_TRAFFIC_LOADER = 2,   // bytes = a line taken by the loader, code = reply
    MPX5_TRAFFIC_PANEL = 3,    // code = a panel key event taken from 966
};
struct mpx5_traffic {
    uint64_t time_us = 0;  // card time when taken
    mpx5_traffic_kind kind = MPX5_TRAFFIC_MAILBOX;
    int code = 0;
    std::vector<uint8_t> bytes;
};

// The identification our cards report (bit 31 is a flag the host masks off).
constexpr uint32_t MPX5_DEFAULT_IDENT = 0x80000000u | 52731u;

// ---- life ----------------------------------------------------------------------
// Stops a running thread, detaches a co-simulation, forgets everything.
void mpx5_reset();
// Powers the card up on a window (no stepping is set up).
void mpx5_power_up(uint8_t* dp, mpx5_power power);
// One card step at card time now_us (co-simulation and free running both
// end up here).  cosim: the card never waits (one try at the status lock).
void mpx5_step(uint64_t now_us, bool cosim);
mpx5_mode mpx5_current_mode();

// Co-simulation: powers up and steps on every clock reading; host reads of
// the mailbox and status bytes advance the clock by one reading.
void mpx5_cosim_attach(uint8_t* dp, mpx5_power power);
// Free-running on a thread of this process, on the monotonic clock.
void mpx5_thread_start(uint8_t* dp, mpx5_power power);
void mpx5_thread_stop();
// Runs a powered-up card free in the calling thread until *stop is set (mpx5sim).
void mpx5_run_free(const std::atomic<bool>* stop);
// Parses "firmware", "loader" or "bare" (default loader).
mpx5_power mpx5_power_from_text(const std::string& text);

// ---- test hooks (all take effect at the card's next step) ------------------------
void mpx5_hold_mailbox_ms(uint32_t ms);       // leave the mailbox untaken that long
void mpx5_refuse_sync(bool on);               // never take 255
void mpx5_script_loader_replies(const std::vector<int>& replies);  // next line replies
void mpx5_set_motion_state(uint8_t state, uint8_t stop_number);
void mpx5_set_panel_flags(uint8_t flags);     // bits 1 stop, 2 cycle start, 3 feed hold
// While on, a program stop (class 7 sub 3) that has stood 20 ms of card time
// raises the cycle-start input (977 bit 2) for one step, as an operator does.
void mpx5_auto_cycle_start(bool on);
// Any PLC image bit 1-240 (73-80 are the panel flags, 977).
void mpx5_set_plc_input(int bit, bool on);
bool mpx5_plc_bit(int bit);
// Console keys (characters) presented in the panel key byte 998, each once
// the byte is 0 again (the keypad driver takes them from there).
void mpx5_present_console_keys(const std::vector<uint8_t>& keys);
void mpx5_probe_contact(bool on);             // the probe touches (stop points give 12)
// The simulated spindle: counts per second of the spindle slot while a
// thread stroke runs (default MPX5_SPINDLE_DEFAULT_CPS of mpx5/motion.h).
void mpx5_set_spindle_speed(double counts_per_s);
// A stall: while on, axis 2 stops following the spindle during strokes
// (the spindle and the timer run on).
void mpx5_spindle_stall(bool on);
void mpx5_hold_status_lock(bool on);          // keep the card's status-lock flag up
void mpx5_hold_lock1(bool on);                // keep the card's lock-1 flag up
void mpx5_set_identification(uint32_t id);
// A slot's (0-4) standing load, -127 to 127 (clamped): added to its servo
// output, so byte 10 of its drive block reads 128 + load while it stands.
void mpx5_set_standing_load(int axis, int load);
// Byte 1011, which the PLC executor's LDT reads (0 until set).
void mpx5_set_ldt_byte(uint8_t v);
// An axis the card does not drive (an 'M' axis) turned by hand to this count.
void mpx5_move_by_hand(int axis, int32_t count);
// The panel status byte 1021: the handwheel switch (bit 7 clear while on),
// the whole byte, and what it holds now (A0h at power-up).
void mpx5_set_handwheel_switch(bool on);
void mpx5_set_panel_bits(uint8_t bits);
uint8_t mpx5_panel_bits();
// Byte 1007, the handwheel hold (0 until set).
void mpx5_set_handwheel_hold(uint8_t v);
// A jog of the panel keys runs (an axis moves or brakes for a panel key).
bool mpx5_jogging();
// ---- the PLC model: standing in for the machine's PLC program ----------------------
// A timed rule: when PLC bit when_bit turns to when_on, bit set_bit becomes
// set_on after after_ms.
void mpx5_plc_rule(int when_bit, bool when_on, int set_bit, bool set_on, uint32_t after_ms);
// A switch: bit is on while axis (slot 0-4) stands at or above position
// (at_or_above) or at or below it, in the axis's units (counts over the
// class-0 packet's counts per unit), off otherwise.
void mpx5_plc_switch(int bit, int axis, bool at_or_above, double position);
// A panel rule: when the card takes panel event code (1-255) from 966, bit
// becomes off (action 0), on (1) or its inverse (2).
void mpx5_plc_panel_rule(int code, int bit, int action);
// No rules, no switches and no panel rules.
void mpx5_plc_model_clear();
// Adds the rules of a rules text, one a line:
//   when B on|off set B2 on|off [after MS]
//   switch B while axis N >= P     (or <= P)
//   panel N set B on|off|toggle
// Blank lines and text from '#' are skipped; any other line is named on
// standard error with its line number (after name) and skipped.  The number
// of bad lines.
int mpx5_plc_model_read(const std::string& text, const std::string& name);
// The same from a host file; -1 when it cannot be read.  Power-up reads the
// file of the platform setting VARN_PLC_MODEL (dpmi_plc_model_path).
int mpx5_plc_model_load(const std::string& path);

// ---- the workpiece: material and the probes that touch it (mpx5/stock.h) -------
// Replaces the workpiece by the items of a text (surface files named from
// dir); the bad lines are named on standard error.  The number of bad lines.
// From then on the card drives the probe's and the setter's inputs (a PLC
// model rule writing them is dropped).
int mpx5_workpiece_read(const std::string& text, const std::string& name = "workpiece",
                        const std::string& dir = ".");
// The same from a host file; -1 when it cannot be read.  Power-up reads the
// file of the platform setting VARN_WORKPIECE (dpmi_workpiece_path).
int mpx5_workpiece_load(const std::string& path);
// No workpiece: the card drives no input.
void mpx5_workpiece_clear();
// Moves solid `item` (in the order of the file) by dx, dy, dz units.
void mpx5_workpiece_move(int item, double dx, double dy, double dz);
// The stylus's latency in ms.
void mpx5_probe_latency(double ms);
// The level of the stylus's input (false without a stylus).
bool mpx5_probe_input_level();
// Where the ball went into the material on moves with no input stop armed
// on its input (units of axes 0-2), in order.
std::vector<std::array<double, 3>> mpx5_unarmed_contacts();

// ---- what the card has seen --------------------------------------------------------
std::vector<mpx5_traffic> mpx5_traffic_log();
void mpx5_traffic_clear();
// The last set-up packet of a class (empty when none came).
std::vector<uint8_t> mpx5_setup_packet(int cls);
std::vector<uint8_t> mpx5_plc_program();
// The firmware the loader took (data bytes by address), for checks.
size_t mpx5_loaded_bytes();
bool mpx5_run_mode();
bool mpx5_feed_held();
// The count the card publishes (on the servo card a looping axis's encoder).
int32_t mpx5_axis_count(int axis);

// ---- the servo card (mpx5/servo/servo.h) -------------------------------------------
// Power-up chooses it by the plant file (VARN_PLANT, plant.txt); the hook
// chooses it (with the plants as they are) or the ideal card.
void mpx5_servo_card(bool on);
bool mpx5_servo_card_on();
servo_plant mpx5_plant(int axis);
void mpx5_set_plant(int axis, const servo_plant& p);
// Each axis's command, count, e, Sum, Delta, u, plant speed and hold.
servo_axis_state mpx5_servo_axis(int axis);
double mpx5_drive_factor(int axis);
uint16_t mpx5_spindle_analog();
