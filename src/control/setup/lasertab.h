// lasertab.h - a laser interferometer's data file made into an axis's
// lead-screw table: read in one of three formats, checked, fitted, zeroed
// at machine zero, written as a review program LASER_<axis>.OUT and, when
// the operator agrees, added to VARN<axis>.TAB and loaded.
#pragma once

#include <vector>

#include "control/setup/varnlasr.h"

// One measured point of a run.
struct laser_point {
    int valid = 0;                // takes part in the fit
    double error = 0;             // machine units
    double position = 0;          // from the first target, machine units
    double position_deviation = 0;
    double error_deviation = 0;
    double fitted_error = 0;
};

// The measurement store: runs alternate forward (0, 2 ...) and backward
// (1, 3 ...); a backward run's point i lies at target laser_points - 1 - i.
extern int laser_runs;
extern int laser_points;
extern std::vector<std::vector<laser_point>> laser_store;
// From the first to the last target of the first run, machine units.
extern double laser_range;

// Reads and checks the file, fills the store, builds the table (the record
// in machine units; its end, increment and units may change), frees the
// store.  move_flag 1 after a machine run.
void laser_table_import(const char* path, laser_setup_record* rec, int move_flag);
// Fits, reviews and saves the axis's table from the store.
void laser_table_build(const char* path, laser_setup_record* rec);

// The steps of the build, for tests.
struct laser_fit_range {
    int first = 0, last = 0;
};
laser_fit_range laser_fit_indexes(const laser_setup_record& rec);
// The error shift that makes machine zero's error 0.
double laser_zero_error(const laser_setup_record& rec);

void lasertab_reset();
