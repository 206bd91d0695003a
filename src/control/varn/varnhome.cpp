// varnhome.cpp - home_position_zero.
#include "control/varn/varnhome.h"

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/link/cardcmd.h"
#include "shared/config/varnsetf.h"

void home_position_zero(int axis, int* status)
{
    // 1. The positions in force.
    position_fields p;
    for (int a = 0; a < 5; ++a)
        p.position[a] = static_cast<float>(motion_state.position[a]);
    // 2. The axes set to zero.
    int mask = 0;
    for (int a = 0; a < 5; ++a) {
        if (axis >= 0 ? a != axis : axis_table[a].label == 'N')
            continue;
        mask |= 1 << a;
        p.position[a] = 0.0f;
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
