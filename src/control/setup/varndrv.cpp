// varndrv.cpp - the drive configuration.
#include "control/setup/varndrv.h"

#include "shared/ui/boxes/msgbox.h"

void drive_config() { screen_not_available("Drive Configuration"); }
