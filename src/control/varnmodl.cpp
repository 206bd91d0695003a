// varnmodl.cpp - tool lengths, coordinate-system rotation, effective origin.
#include "control/varnmodl.h"

#include <cmath>

#include "control/varn_pending.h"
#include "control/varnctx.h"
#include "shared/varnsett.h"
#include "shared/varnunit.h"
#include "shared/varnsetw.h"

void tool_lengths_update()
{
    card_param_block& b = *cur.card_block;
    for (int a = 0; a < 5; ++a) {
        int32_t h = b.h_number(a);
        int32_t sign = b.length_sign(a);
        // Only H numbers 1 to 200 index the library; any other, or no library, gives 0. An offset
        // of 2.5 with sign -1 is stored as -2.5.
        double offset = (h >= 1 && h <= 200) ? (offset_lib ? offset_lib->length_offset[h] : 0.0f) : 0.0;
        double length = (sign == 1 || sign == -1) ? offset * sign : 0.0;
        b.set_f64(CB_TOOL_LEN + a * 8, length);
    }
}

// The lengths must come first, because the effective origin in step 4 adds them.
void modal_update_rotation()
{
    card_param_block& b = *cur.card_block;
    // 1.
    tool_lengths_update();
    // 2.
    double shift[5];
    for (int a = 0; a < 5; ++a)
        shift[a] = b.g52(a);
    // 3.
    int32_t system = b.wcs();
    bool valid = system >= 1 && system <= 18;
    double angle = valid ? rotation_table[system - 1] : 0.0;
    if (angle != 0.0 && interp_context == 0) {
        double s = std::sin(angle), c = std::cos(angle);
        // Copies of both values are needed, since shift[0] is overwritten before shift[1] is
        // worked out. A shift of (1, 0) turned by 90 degrees becomes (0, 1).
        double x = shift[0], y = shift[1];
        shift[0] = x * c - y * s;
        shift[1] = y * c + x * s;
        b.set_i32(CB_ROT_ACTIVE, 1);
        b.set_f64(CB_ROT_SIN, s);
        b.set_f64(CB_ROT_COS, c);
    } else if (b.i32(CB_ROT_ACTIVE) == 1) {
        b.set_i32(CB_ROT_ACTIVE, 0);
    }
    // 4.
    for (int a = 0; a < 5; ++a) {
        double v = 0.0;
        // An invalid system adds no origin, but shift and length still count; an absent axis gets
        // 0.
        if (axis_present(a))
            v = (valid ? b.origin(system, a) : 0.0) + shift[a] + b.tool_length(a);
        b.set_f64(CB_EFF_ORIGIN + a * 8, v);
    }
}
