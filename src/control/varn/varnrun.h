// varnrun.h - the job run as the main menu starts it, and the error listing
// it leaves for the menu (program_error_listing, varndisp.h).
#pragma once

#include <cstdint>

// Set by a job run that ended on an error line: the main menu lists the
// lines around it.
extern int32_t error_listing_pending;

// Runs the job (mode 1, with the run menu's search choice) or the homing
// program (mode 5).  Not built yet: shows that it is not available.
void run_job(int mode, int32_t search_choice = 0);
