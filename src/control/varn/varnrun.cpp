// varnrun.cpp - the job run's entry until the job run is built.
#include "control/varn/varnrun.h"

#include "shared/ui/boxes/msgbox.h"

int32_t error_listing_pending = 0;

void run_job(int, int32_t) { screen_not_available("@RUN_MENU_BUTTON"); }
