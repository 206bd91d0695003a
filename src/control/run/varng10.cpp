// varng10.cpp - G10 data setting.
#include "control/run/varng10.h"

#include <cmath>

#include "control/interp/varnctx.h"
#include "control/interp/varnerr.h"
#include "control/interp/varnstat.h"
#include "shared/msg/tmsg.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnunit.h"

namespace {

// The message is shown and the code stored in *status, but nothing unwinds by itself: each caller
// returns right after the call.
int refuse(const char* key, int code, int* status)
{
    error_report(ERROR_OF_BLOCK, tmsg(key));
    *status = code;
    return code;
}

// The offset library is marked changed, for the screens and the save path.
void offsets_changed()
{
    // Without a tool library there is nothing to mark, and the call does nothing.
    if (tool_lib)
        tool_lib->offset_modified = 1;
}

}  // namespace

void g10_set_data(int* status)
{
    *status = CS_OK;
    parsed_block& b = *cur.block;
    modal_state& m = *cur.modal;
    // 1.
    if (!(b.word_mask & PB_R_GIVEN)) {
        refuse("@G10_NO_R_MESSAGE", CS_G10_ERROR, status);
        return;
    }
    // R leaves the block before D, H or P is looked at, so it is used up even when one of them is
    // then refused.
    b.word_mask &= ~PB_R_GIVEN;
    double r = b.r_value;
    // 2. Diameter offset.
    if (b.d_number != PB_NONE) {
        // D is tried before H, and H before P, and each branch returns. A block with both D and H
        // therefore sets only the diameter offset and keeps its H.
        int d = b.d_number;
        if (d < 1 || d > 200) {
            refuse("@G10_INVALID_D_MESSAGE", CS_G10_ERROR, status);
            return;
        }
        if (offset_lib)
            offset_lib->diameter_offset[d] = static_cast<float>(r);
        m.restore_d = 1;
        offsets_changed();
        b.d_number = PB_NONE;
        return;
    }
    // 3. Length offset.
    if (b.h_number != PB_NONE) {
        int h = b.h_number;
        if (h < 1 || h > 200) {
            refuse("@G10_INVALID_H_MESSAGE", CS_G10_ERROR, status);
            return;
        }
        if (offset_lib)
            offset_lib->length_offset[h] = static_cast<float>(r);
        m.restore_h = 1;
        offsets_changed();
        b.h_number = PB_NONE;
        return;
    }
    // 4. Machine parameter.
    if (b.word_mask & PB_P_GIVEN) {
        b.word_mask &= ~PB_P_GIVEN;
        // The P word is rounded to the nearest whole number, so 129.6 addresses parameter 130.
        int n = static_cast<int>(std::lround(b.p_value));
        if (n >= 0 && n < PARAM_COUNT && (param_info_flags(n) & PARAM_FLAG_NO_G10)) {
            refuse("@G10_INVALID_P_MESSAGE", CS_G10_ERROR, status);
            return;
        }
        // R came in machine units; only a length keeps them.
        double value = r;
        if (param_info_kind(n) != PARAM_KIND_LENGTH)
            value = r * unit_factor(cfg_general.machine_units, m.units);
        int st = 0;
        param_set(machine_info.get(), n, value, &st);
        // Here the code comes from param_set itself, where the other refusals give CS_G10_ERROR.
        if (st != 0) {
            refuse("@G10_INVALID_P_MESSAGE", st, status);
            return;
        }
        // Reached only once the value was accepted, so a refused P leaves params_dirty as it was.
        param_limits(machine_info.get(), 1);
        params_dirty = true;
        return;
    }
    // 5.
    refuse("@G10_NO_DHP_MESSAGE", CS_G10_ERROR, status);
}
