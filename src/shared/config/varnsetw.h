// varnsetw.h - the work coordinates: return points, travel limits, the 18
// work-coordinate origins and their rotation angles, kept in VARN.WCS.
#pragma once

#include <cstddef>

constexpr size_t WCS_FILE_SIZE = 3256;
constexpr int WCS_SYSTEMS = 18;

extern double return_point_table[4][5];   // #1 G28, #2 G30, #3 G30 P3, #4 G30 P4
extern double travel_limit_table[2][5];   // minus row, plus row
extern bool travel_limits_on[5];          // an axis with a non-zero limit
extern double origin_table[WCS_SYSTEMS][5];  // systems 1 to 18 (1 to 6: G54 to G59)
extern double rotation_table[WCS_SYSTEMS];   // radians
extern bool wcs_dirty;

// Loads dir + "VARN.WCS"; always 0.  What could be read stays; a file that
// is older or could not be read whole is rewritten at once.  *status gets
// the failure met (cfg_status).
int load_wcs_file(const char* dir, int* status = nullptr);
// Writes the current layout; failures are reported.
void save_wcs_file(const char* dir, int* status = nullptr);

// travel_limits_on from the travel limits.
void wcs_limits_update();

// Module reset for tests: zeros.
void varnsetw_reset();
