// varnunit.cpp - unit and axis helpers.
#include "shared/config/varnunit.h"

#include <cmath>

#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/str_util.h"

// These helpers turn the configured unit codes and axis parameters into conversion factors, and do
// a small piece of plane geometry. The factors are worked out from cfg_general at each call, so a
// change of units takes effect at the next call.
double unit_factor_to_display()
{
    return unit_factor(cfg_general.machine_units, cfg_general.dro_units);
}

double unit_factor_to_machine()
{
    return unit_factor(cfg_general.dro_units, cfg_general.machine_units);
}

double convert_temperature(double value, int from_units, int to_units)
{
    // 212 with codes 20 to 21 gives 180 * 0.5555555555555556, about 100.
    if (from_units == UNITS_INCH && to_units == UNITS_MM)
        return (value - 32.0) * 0.5555555555555556;
    if (from_units == UNITS_MM && to_units == UNITS_INCH)
        return value * 1.8 + 32.0;
    return value;
}

void axis_unit_factors(double* values, double* factors)
{
    for (int i = 0; i < SETUP_AXES; ++i) {
        if (values)
            values[i] = axis_table[i].counts_per_unit;
        if (factors)
            factors[i] = axis_param_bit0(i) ? 1.0 : unit_factor_to_display();
    }
}

void offset_segment(const double* p1, const double* p2, double* q1, double* q2, double d)
{
    double dx = p2[0] - p1[0];
    double dy = p2[1] - p1[1];
    double len = std::sqrt(dx * dx + dy * dy);
    if (len < 1e-8) {
        q1[0] = p1[0];
        q1[1] = p1[1];
        q2[0] = p2[0];
        q2[1] = p2[1];
        return;
    }
    // (-dy, dx) is the direction turned 90 degrees left, and d / len scales it to length d. From
    // (0,0) to (10,0) with d = 2 the shift is (0,2).
    double ox = d / len * -dy;
    double oy = d / len * dx;
    q1[0] = p1[0] + ox;
    q1[1] = p1[1] + oy;
    q2[0] = p2[0] + ox;
    q2[1] = p2[1] + oy;
}

double param70_get()
{
    return param_value(70);
}

