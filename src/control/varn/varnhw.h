// varnhw.h - what the main menu and the start-up ask of the aux keys and
// the motor temperatures (the handwheels are control/varn/kb_jog.h, the
// read-out control/varn/varndro.h, the run-time graph
// control/varn/varnbprt.h, the tool check move control/varn/varntchk.h).
// Until each is built it holds no state: the aux-key table records no key.
#pragma once

// The aux-key table.
void aux_keys_init();
// The aux panel keys' poll, from the handwheel poll of every background
// pass.  (No aux-key programs yet: it does nothing.)
void aux_keys_poll();
// An aux key's action from the main menu's hot keys (code 561 .. 572).  No
// such code is queued before the aux-key poll comes: it does nothing.
void aux_key_hotkey(int code);
// Aux key index's function (0 .. 11) as Ctrl-F1 .. Ctrl-F12 trigger it in
// the main menu.  The aux-key table records no key yet: nothing to run.
void aux_key_trigger(int index);

// The motor-temperature model (motor_temp_check, motor_temps_show) is
// control/varn/varntemp.h.
#include "control/varn/varntemp.h"
