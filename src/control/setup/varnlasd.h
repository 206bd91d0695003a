// varnlasd.h - the laser calibration run: the axis moved through the
// measuring positions forward and back with a dwell at each, then the
// laser system's data file read from the floppy.
#pragma once

#include "control/setup/varnlasr.h"

// move_flag 1: the run first, then the file; 0: the file only.  The record
// is in its own units before and after.
void laser_run(laser_setup_record* rec, int move_flag);

// The run's moves on the card (move_flag 1 of laser_run, the record in
// machine units): 0, or the first failure's status (3 an abort).
int laser_measuring_run(const laser_setup_record& rec);
// The number of increments from start to end (within the tolerance to the next).
int laser_increments(double start, double end, double increment);
