// varnxfrm.cpp - the pure coordinate transforms.
#include "control/motion/varnxfrm.h"

#include "control/run/cardstat.h"
#include "control/interp/varnctx.h"
#include "shared/config/varnunit.h"

// Converts positions between machine and part coordinates using a card block's effective origin
// and, when active, its XY rotation. machine_to_part subtracts the origin and then turns back;
// part_to_machine turns first and then adds it, so each undoes the other given the same block.
static bool rotation_applies(const card_param_block& b, int n)
{
    return b.i32(CB_ROT_ACTIVE) != 0 && n >= 2 && axis_present(0) && axis_present(1);
}

void machine_to_part(const double* in, double* out, int n, const card_param_block& block)
{
    for (int i = 0; i < n && i < 5; ++i)
        out[i] = in[i] - block.eff_origin(i);
    if (rotation_applies(block, n)) {
        double s = block.f64(CB_ROT_SIN), c = block.f64(CB_ROT_COS);
        double x = out[0], y = out[1];
        out[0] = x * c + y * s;
        out[1] = y * c - x * s;
    }
}

void part_to_machine(const double* in, double* out, int n)
{
    const card_param_block& b = *cur.card_block;
    // X and Y are saved first because the loop may overwrite them when in and out are the same
    // array.
    double x = n > 0 ? in[0] : 0, y = n > 1 ? in[1] : 0;
    for (int i = 0; i < n && i < 5; ++i)
        out[i] = in[i] + b.eff_origin(i);
    if (rotation_applies(b, n)) {
        double s = b.f64(CB_ROT_SIN), c = b.f64(CB_ROT_COS);
        out[0] = x * c - y * s + b.eff_origin(0);
        out[1] = y * c + x * s + b.eff_origin(1);
    }
}

void card_machine_positions(double out[5])
{
    for (int a = 0; a < 5; ++a)
        out[a] = machine_position[a];
}
