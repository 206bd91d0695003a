// varnhw.cpp - the entries of varnhw.h with nothing to do before their screens.
#include "control/varn/varnhw.h"

void aux_keys_init() {}
void aux_keys_poll() {}
void aux_key_hotkey(int) {}
void aux_key_trigger(int) {}
