// varnhw.cpp - the entries of varnhw.h with nothing to do before their screens.
#include "control/varn/varnhw.h"

#include "shared/ui/boxes/msgbox.h"

void aux_keys_init() {}
void aux_keys_poll() {}
void aux_key_hotkey(int) {}
void aux_key_trigger(int) {}
int motor_temp_check() { return 0; }
void motor_temps_show() { function_not_available("@MOTOR_TEMPS_NAME"); }
