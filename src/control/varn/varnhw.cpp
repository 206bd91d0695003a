// varnhw.cpp - the entries of varnhw.h with nothing to do before their screens.
#include "control/varn/varnhw.h"

#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/ui/boxes/opmsg.h"

void handwheels_suspend() {}
void handwheels_resume() {}
void handwheels_stop() {}
void handwheel_setup() {}
void handwheel_switch_read() {}
void aux_keys_init() {}
void runtime_graph() {}
void runtime_graph_done() {}
void runtime_block_line(const char*) {}
int motor_temp_check() { return 0; }
void tool_check_move(int)
{
    op_message(OP_ADD, tmsg_fmt("@NOT_AVAILABLE_FMT", tmsg("Tool lift")).c_str());
}
