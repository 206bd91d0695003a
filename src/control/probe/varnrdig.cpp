// varnrdig.cpp - radial digitizing.
#include "control/probe/varnrdig.h"

#include "shared/ui/boxes/msgbox.h"

void radial_digitize_setup() { screen_not_available("@RADIAL_MENU_LABEL"); }
