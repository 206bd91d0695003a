// varnspin.cpp - spindle range ratios, the speed factor, the output mode.
#include "control/machine/varnspin.h"

#include <cmath>

#include "control/link/dpram.h"
#include "shared/config/varnsetp.h"

double spindle_range_ratio[4] = {1.0, 1.0, 1.0, 1.0};
double spindle_speed_factor = 1.0;

void spindle_range_ratios_set()
{
    spindle_range_ratio[0] = 1.0;
    spindle_range_ratio[1] = param_value(67);
    spindle_range_ratio[2] = param_value(65);
    spindle_range_ratio[3] = param_value(66);
}

int spindle_range()
{
    return (plc_image_byte(7) >> 6) & 3;
}

bool serial_spindle_configured()
{
    return std::lround(param_value(31)) != 0;
}

void varnspin_reset()
{
    for (double& r : spindle_range_ratio)
        r = 1.0;
    spindle_speed_factor = 1.0;
}
