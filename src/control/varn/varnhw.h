// varnhw.h - what the main menu and the start-up ask of the aux keys
// (aux_keys_init, aux_keys_poll, aux_key_hotkey, aux_key_trigger:
// control/varn/varnauxf.h) and the motor temperatures (motor_temp_check,
// motor_temps_show: control/varn/varntemp.h).  The handwheels are
// control/varn/kb_jog.h, the read-out control/varn/varndro.h, the run-time
// graph control/varn/varnbprt.h, the tool check move control/varn/varntchk.h.
#pragma once

#include "control/varn/varnauxf.h"
#include "control/varn/varntemp.h"
