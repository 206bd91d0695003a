// machine_setup.h - the set-up the end-to-end tests run on.
#pragma once

#include "shared/config/varnsetf.h"

// An inch machine in the set-up records (save_setup_file writes them): the
// slots labelled by letters, each with these counts per inch and this
// maximum and fast jog rate.
inline void inch_machine(const char letters[5], double counts_per_unit, double max_rate)
{
    for (int a = 0; a < 5; ++a) {
        axis_table[a].label = letters[a];
        axis_table[a].counts_per_unit = counts_per_unit;
        axis_table[a].max_rate = max_rate;
        axis_table[a].fast_jog_rate = max_rate;
        axis_table[a].slow_jog_rate = 10;
        axis_table[a].accel_time_s = 0.1;
    }
    cfg_general.machine_units = 20;
}

// A three-axis inch machine (X, Y, Z), 10,000 counts per inch.
inline void three_axis_inch_machine()
{
    const char letters[5] = {'X', 'Y', 'Z', 'N', 'N'};
    inch_machine(letters, 10000, 200);
}
