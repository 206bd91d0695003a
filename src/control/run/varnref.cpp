// varnref.cpp - reference returns and axis enables.
#include "control/run/varnref.h"

#include <cmath>

#include "control/link/cardcmd.h"
#include "control/link/cmdring.h"
#include "control/interp/varnctx.h"
#include "control/interp/varnerr.h"
#include "control/run/varnproc.h"
#include "control/interp/varnstat.h"
#include "shared/msg/tmsg.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"

namespace {

// One bit per axis, bit 0 for index 0 up to bit 4 for index 4, as the block's word mask holds
// them.
constexpr int AXIS_BITS = 0x1F;

void position_to(const double target[5], int* status)
{
    // With a null hook the status stays as the caller left it, so the leg counts as done.
    if (block_hooks.block_move_split)
        block_hooks.block_move_split(target, 0, status);
}

}  // namespace

void ref_check(const double target[5], int* status)
{
    *status = CS_OK;
    parsed_block& b = *cur.block;
    modal_state& m = *cur.modal;
    // 1.
    int point = 1;
    if (b.g_groups[GG_NON_MODAL] == 30) {
        point = 2;
        // P is rounded before the range test: 2.6 selects point 3, while 0.4 becomes 0 and is
        // refused.
        if (b.word_mask & PB_P_GIVEN) {
            long p = std::lround(b.p_value);
            if (p < 1 || p > 4) {
                error_report(ERROR_OF_BLOCK, tmsg("@INVALID_REF_MESSAGE"));
                *status = CS_G10_ERROR;
                return;
            }
            point = static_cast<int>(p);
            b.word_mask &= ~PB_P_GIVEN;
        }
    }
    // 2.
    position_to(target, status);
    // A failed first leg leaves the stored intermediate point and g28_seen as they were.
    if (*status != CS_OK)
        return;
    // 3.
    for (int i = 0; i < 5; ++i)
        m.g28_point[i] = target[i] - m.origin[i];
    // 4.
    const int32_t distance = m.distance_mode;
    m.distance_mode = 90;
    // Axis words only choose which axes return; without any, every axis in use does. A mask of
    // 0x04 takes index 2 from the table and leaves the others at the target.
    int marked = b.word_mask & AXIS_BITS;
    if (!marked)
        for (int i = 0; i < 5; ++i)
            if (axis_in_use(i))
                marked |= 1 << i;
    double ref[5];
    for (int i = 0; i < 5; ++i) {
        ref[i] = target[i];
        if (marked & (1 << i)) {
            b.axis_values[i] = return_point_table[point - 1][i];
            ref[i] = return_point_table[point - 1][i];
        }
    }
    position_to(ref, status);
    // 5.
    if (*status == CS_OK) {
        // Set only after both legs succeed, since g29_check relies on it.
        m.g28_seen = 1;
        b.word_mask &= ~AXIS_BITS;
    }
    m.distance_mode = distance;
}

void g29_check(const double target[5], int* status)
{
    *status = CS_OK;
    parsed_block& b = *cur.block;
    modal_state& m = *cur.modal;
    // 1.
    if (!m.g28_seen) {
        error_report(ERROR_OF_BLOCK, tmsg("@NO_PRIOR_G28_MESSAGE"));
        *status = CS_G29_WITHOUT_G28;
        return;
    }
    // Cleared before the moves, so even a G29 that fails needs a new G28 first.
    m.g28_seen = 0;
    // 2.
    const int32_t distance = m.distance_mode;
    m.distance_mode = 90;
    double mid[5];
    // The point was stored without the origin, so it follows a later shift: target 10 with origin
    // 4 stores 6, and origin 5 then gives 11.
    for (int i = 0; i < 5; ++i)
        mid[i] = axis_in_use(i) ? m.g28_point[i] + m.origin[i] : m.position[i];
    position_to(mid, status);
    // Restored ahead of the status test so that the failure return keeps the caller's mode too.
    m.distance_mode = distance;
    if (*status != CS_OK)
        return;
    // 3. The block's own target, from where the first leg ended.
    double to[5];
    for (int i = 0; i < 5; ++i)
        to[i] = target[i];
    // The first leg changed the position, so the target is worked out again from there; without
    // the hook the passed target stands.
    if (block_hooks.axis_target_positions) {
        for (int i = 0; i < 5; ++i)
            to[i] = m.position[i];
        block_hooks.axis_target_positions(to);
    }
    position_to(to, status);
    // 4.
    if (*status == CS_OK)
        b.word_mask &= ~AXIS_BITS;
}

int axes_enable_set(int mask, int value)
{
    drive_fields d;
    // Mask 0x05 selects indexes 0 and 2; the others keep their drive_fields defaults.
    for (int i = 0; i < 5; ++i) {
        if (!(mask & (1 << i)))
            continue;
        d.select[i] = 1;
        d.value[i] = static_cast<int16_t>(value);
    }
    card_cmd c = card_cmd_of(d);
    int st = 0;
    cmdq_put_retry(c.b, &st);
    return st;
}

int axes_disable(int mask)
{
    return axes_enable_set(mask, 0);
}

int axes_enable(int mask)
{
    return axes_enable_set(mask, 1);
}
