// varnprot.h - the probe-move layer: every move the control makes with the
// touch probe goes through here.  The presence check and the card's probe
// trigger (class 7 sub 17), guarded feed moves that the card stops when the
// probe input changes, the move back onto the approach line, the moves off
// a contact and the retracts, the climbs and steps of the digitizing walks,
// and the prompts while the probe stays deflected.
//
// Every routine is synchronous, runs inside a motion run that the caller
// opened (motion_run_scope) and reports through its status: 0 done, 3
// aborted by the operator, 12 stopped on the probe trigger, 19 no probe,
// 230 contact where none was expected, 231 no contact, 234 a step that
// cannot get past a contact; any other value is the control core's (60
// soft limit ...), passed on.  Points are five doubles in machine
// coordinates; the commanded point is motion_state's position and counts.
// Machine parameters are read when used (an integer one rounded, halves
// away from zero): P10 bit 4 the trigger's flag bit 1, P11 the probe input
// with its polarity, P13 the retract, P14 / P15 the fast / slow probing
// feed, P18 the presence bit, P44 the tool setter's input, P120 / P122 the
// surface lifts.
#pragma once

#include <cstdint>

#include "control/link/cardcmd.h"

enum probe_mode : int {
    PROBE_MODE_SURFACE = 0,      // slow approach only; rapid lift of Z
    PROBE_MODE_RADIAL = 1,       // slow approach only; back by the radial step
    PROBE_MODE_TOUCH = 2,        // fast, then slow approach; back by P13
    PROBE_MODE_TOOL_SETTER = 4,  // as touch, on P44 when it is not 0
};

enum probe_trigger : int {
    PROBE_TRIGGER_OFF = 0,      // disarms
    PROBE_TRIGGER_CONTACT = 1,  // stops the axes when the probe makes contact
    PROBE_TRIGGER_RELEASE = 2,  // stops them when it opens again
};

enum probe_status : int {
    PROBE_STATUS_ABORTED = 3,
    PROBE_STATUS_TRIGGERED = 12,
    PROBE_STATUS_NO_PROBE = 19,
    PROBE_STATUS_UNEXPECTED_CONTACT = 230,
    PROBE_STATUS_NO_CONTACT = 231,
    PROBE_STATUS_WALL_TOO_HIGH = 234,
};

// While 1 probe_protect makes no presence check (part set-up and the tool
// length measuring set it).
extern int probe_check_off;
// The digitizing runs' flags: the move off a contact returns 12 without a
// prompt; the run's start height; the number of climbs.  (The grid run's own
// flag is grid_digitize_running of shared/services.h.)
extern int dig_skip_probe_active;
extern double dig_z_top;
extern int dig_climb_count;

// The probe trigger record for a mode and trigger: class 7 sub 17, byte 12
// the input (P11, or P44 in tool-setter mode when not 0; 0 when off), byte
// 13 bit 0 set for a negative input parameter and inverted for a release,
// bit 1 for P10 bit 4; both 0 when off.
card_cmd probe_trigger_record(int mode, int trigger);
// Presence check, then the trigger record sent.  A contact or release
// trigger on input 0 shows "@PROBE_INPUT_NOT_SET_MESSAGE" and gives 19.
void probe_protect(int mode, int trigger, int* status);
// One armed feed move at the rate: 0 reached without trigger (disarmed
// again), 12 stopped on the trigger with the commanded point on the
// approach line.
void probe_guarded_move(int mode, int trigger, const double target[5], double rate, int* status);
void probe_seek(int mode, const double target[5], int* status);   // contact trigger at P14
void probe_seek_fast(const double target[5], int* status);        // touch mode at 10 x P14
// Approaches the target: 0 contact (copied into contact when not null),
// 231 no contact; with retract 1 backs off after the contact.
void probe_move(const double target[5], double* contact, int mode, int retract, int* status);
// Moves off a contact toward the start and retracts by mode.
void probe_back_off(const double start[5], int* status, int mode);
// Release move toward the target at the feed in effect: 0 once the probe opened.
void probe_move_off(const double target[5], int mode, int* status);
// A move at P14 that must not touch: retried; 230 after the fifth contact.
void probe_free_move(const double target[5], int* status);
// The grid walk that climbs over contacts up to the ceiling.
void probe_climb_move(double target[5], double ceiling, double climb, int* status);
// The radial walk to an angle (radians) at the current radius about centre.
void probe_arc_step(double angle, const double centre[5], int* status);
// The radial walk to the next level (the target's Z).
void probe_level_step(double target[5], const double pass_start[5], int* status);
// Waits until the operator has freed a stuck probe: 0 cycle start, 3 Esc.
// The wait for the release also ends with 3 on the operator's stop
// (stop_requested); probe_release_waiting is 1 while it runs (a runner
// without handwheels, where nobody can free the probe, answers it so).
int probe_stuck_prompt();
extern int probe_release_waiting;
int jog_probe_stuck_prompt();
void probe_rapid_to(const double target[5], int* status);
void probe_feed_to(const double target[5], int* status);  // unarmed, at P14
// 0, or 19 after "@PROBE_INPUT_NOT_SET_MESSAGE" for 3000 ms when P11 is 0.
int probe_input_check();

void varnprot_reset();
