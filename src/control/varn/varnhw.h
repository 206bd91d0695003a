// varnhw.h - what the main menu and the start-up ask of the handwheels,
// the aux keys and the motor temperatures (the read-out is
// control/varn/varndro.h, the run-time graph control/varn/varnbprt.h, the
// tool check move control/varn/varntchk.h).
// Until each is built it holds no state: handwheel mode is never entered and
// the aux-key table records no key.
#pragma once

// Handwheel mode.
void handwheels_suspend();
void handwheels_resume();
void handwheels_stop();
void handwheel_setup();
void handwheel_switch_read();
// The aux-key table.
void aux_keys_init();
// An aux key's action from the main menu's hot keys (code 561 .. 572).  No
// such code is queued before the aux-key poll comes: it does nothing.
void aux_key_hotkey(int code);

// The motor-temperature model's check before a pass: 0 within limits, 1 at
// or above P29, 2 above P30.  (No model yet: always 0.)
int motor_temp_check();
// The motor temperatures as an operator message (Alt-T).  Not built yet: it
// says in the message area that it is not available.
void motor_temps_show();
