// varnhw.cpp - the entries of varnhw.h with nothing to do before their screens.
#include "control/varn/varnhw.h"

void handwheels_suspend() {}
void handwheels_resume() {}
void handwheels_stop() {}
void handwheel_setup() {}
void handwheel_switch_read() {}
void aux_keys_init() {}
void runtime_graph() {}
void runtime_graph_done() {}
void runtime_block_line(const char*) {}
