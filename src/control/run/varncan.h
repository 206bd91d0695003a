// varncan.h - canned cycles: drilling (G81, G82), peck drilling (G73,
// G83), boring (G85, G89) and tapping (G84, G74), floating or rigid, with
// the rigid-tap monitor of the background service.
//
// While a cycle other than G80 is in force, block_execute hands every block
// to cycle_execute.  The cycle keeps its levels and words in the level's
// modal_state (cycle_state: which are known; cycle_values: their values,
// indexed by the bit's number), positions to each hole at the R level and
// runs the hole there.  Everything is in machine coordinates and units.
//
// Rigid tapping runs the hole as two spindle-synchronised strokes on the
// card.  The cycle and rigid_tap_monitor, which the background service runs
// in every wait, share only rigid_tap: the cycle sets the levels and the
// speeds before each wait; the monitor scales the spindle speed as the tool
// nears the bottom and sends the tap stop (36) at the reversal depth, on a
// stall or as the up stroke starts.
#pragma once

#include <cstdint>

// Bits of modal_state::cycle_state; the value of bit 1 << k is cycle_values[k].
enum cycle_field : int32_t {
    CYCLE_INITIAL = 1,  // Z at the first block of the cycle
    CYCLE_R = 2,        // the R level
    CYCLE_P = 4,        // the dwell (seconds, or ms with P2 bit 2)
    CYCLE_Q = 8,        // peck depth or thread pitch, positive
    CYCLE_Z = 32,       // the hole bottom
};

// Tap states of the rigid-tapping cycle.
enum rigid_tap_state : int32_t {
    TAP_PREPARING = 0,
    TAP_IDLE = 1,
    TAP_DOWN = 2,
    TAP_STOP_BOTTOM = 3,   // tap stop sent near the bottom
    TAP_AT_BOTTOM = 4,     // stood there
    TAP_UP = 5,
    TAP_STOP_TOP = 6,      // tap stop sent on the way up
    TAP_ABORT_STOP = 7,    // tap stop of a failed down stroke
    TAP_ABORTED = 8,
};

// What the cycle and the monitor share.  Levels in machine units, speeds in
// revolutions per minute, the acceleration in revolutions per minute per minute.
struct rigid_tap_rec {
    int32_t state = TAP_IDLE;
    int32_t stalled = 0;
    double bottom_z = 0;        // zb
    double decel_start_z = 0;   // where the spindle begins to slow down
    double reversal_z = 0;      // the tap stop is sent below it
    double bottom_lag_z = 0;    // zb + the lag distance
    double start_speed = 0;     // Sr
    double speed = 0;           // Se
    double programmed_speed = 0;// S
    double half_accel = 0;      // a
    // The monitor's last reading.
    int32_t last_timer = 0;
    int32_t last_z_counts = 0;
};
extern rigid_tap_rec rigid_tap;

// The current block under the cycle in force.  0, 40 (cycle error, shown),
// or the status of a move, a dwell or an M function.
void cycle_execute(int* status);
// The cycle's P dwell as class 7 / sub 4 records (a dwell longer than one
// record holds goes as several); without P 40.
void cycle_dwell(int* status);
// One hole at the current XY, already at the R level.
void cycle_drill(int code, int* status);
void cycle_peck_g73(int* status);
void cycle_peck_g83(int* status);
void cycle_tap(int code, int* status);
// The background service's rigid-tapping step (nothing while the tap state
// is idle).  The status pointer may be null (the service's caller gave
// none): 240 (stood at the bottom after the tap stop) is reported only
// through a pointer.  Returns the status.
int rigid_tap_monitor(int* status);

void varncan_reset();
