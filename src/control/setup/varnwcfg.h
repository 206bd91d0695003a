// varnwcfg.h - the work-coordinate configuration: a small menu (F1 the
// return points, F2 the work origins) whose two tables are grids of the grid
// menu.  The return points of G28 and the three G30 points per axis are
// stored into VARN.WCS on Save; the origins of G54 to G59 with their
// rotation angles (shown in degrees) on Save and on Apply (F9), which also
// cancel VARN.JOB's G92 shift.  Esc after an edit puts the cells back as
// they were at the last Save or Apply.  Its callers are the probing and
// part set-up screens (F9); until they come it is reached through the test
// program screenrun ("screenrun wcs").
#pragma once

#include <cstdint>

void wcs_config();

// The table modes.
enum : int {
    WCS_TABLE_BUILD = 2,  // build and draw the table, save its grid state
    WCS_TABLE_RUN = 4,    // run it (its saved grid state put back first)
};
void return_points(int mode);
void wcs_origins(int mode);

// The number format of the tables' lengths ("%11.4f" inch, "%11.3f"
// millimetre) and their bounds (both ends included) by units_index.
const char* wcs_number_format();
double wcs_bound();
// The CSR cell of an angle in radians: "%10.3f" of the degrees and the
// degree sign.
void wcs_angle_text(double radians, char* out, int size);

// The n-th allocation of the menu from now fails as memory running out
// does (1 = the next one); 0 turns it off (tests).
void wcs_alloc_fail_at(int n);
