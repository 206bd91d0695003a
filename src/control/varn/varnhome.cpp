// varnhome.cpp - home_position_zero, the homing record and the seek of one
// axis to its home switch and index mark.
#include "control/varn/varnhome.h"

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/link/cardcmd.h"
#include "control/motion/varnqueu.h"
#include "shared/config/varnsetf.h"

// Turns reference requests for an axis into card records while keeping motion_state in step with
// them. Setting zero updates the planned position first and then sends one set-position record.
// The seek sends homing records built by one shared helper, queues the axis words before the index
// record, and stops at the first failing status.
void home_position_zero(int axis, int* status)
{
    // 1. The positions in force.
    position_fields p;
    for (int a = 0; a < 5; ++a)
        p.position[a] = static_cast<float>(motion_state.position[a]);
    // 2. The axes set to zero.
    int mask = 0;
    for (int a = 0; a < 5; ++a) {
        // An axis number of 0 or more is taken whatever its label; axis 2 alone gives mask 4.
        if (axis >= 0 ? a != axis : axis_table[a].label == 'N')
            continue;
        mask |= 1 << a;
        p.position[a] = 0.0f;
        // Must precede the zeroing below, which destroys the old planned position: a level at 5
        // with 3 planned becomes 2.
        if (queue_mode() == QUEUE_MODE_READER && cur.modal)
            cur.modal->position[a] -= motion_state.position[a];
        motion_state.position[a] = 0;
        motion_state.counts[a] = 0;
    }
    p.axes = static_cast<uint8_t>(mask);
    card_cmd c = card_cmd_of(p);
    // 3. The record to the card.
    *status = 0;
    if (mask != 0)
        mcmd_send(&c, status);
}

control_fields homing_record(int axis, int sub, int byte12, int direction)
{
    control_fields f;
    f.sub = static_cast<uint8_t>(sub);
    f.bit = static_cast<uint8_t>(byte12);
    f.state = static_cast<uint8_t>(direction);
    f.axis = static_cast<uint8_t>(axis + 1);
    control_set_rate(&f, static_cast<float>(axis_table[axis].slow_jog_rate));
    return f;
}

int homing_index_byte(int axis)
{
    // Rounds up: 2000 counts give 20, 2001 give 21, and 25600 wraps to 0.
    return ((axis_table[axis].encoder_counts + 99) / 100) & 0xFF;
}

void home_seek_switch(int axis, char direction, int* status)
{
    *status = 0;
    if (axis < 0 || axis > 4)
        return;
    const axis_info& ax = axis_table[axis];
    const bool minus = direction == '[';
    const int input = minus ? ax.home_minus_input : ax.home_plus_input;
    int dir = minus ? 1 : 0;
    auto send = [&](int sub, int byte12) {
        card_cmd c = card_cmd_of(homing_record(axis, sub, byte12, dir));
        mcmd_send(&c, status);
        return *status == 0;
    };
    if (cfg_general.home_type != 2 || input != 0) {
        // The final approach goes away from the switch.
        motion_state.direction[axis] = static_cast<int16_t>(minus ? 1 : -1);
        if (!send(5, input))
            return;
        // The lambda holds dir by reference, so the flip reaches sub 7 too: '[' sends 1, 0, 0.
        dir ^= 1;
        if (!send(6, input))
            return;
    } else {
        motion_state.direction[axis] = static_cast<int16_t>(minus ? -1 : 1);
    }
    queue_axis_words(status);
    if (*status != 0)
        return;
    send(7, homing_index_byte(axis));
}
