// varncdig.cpp - contour digitizing.
#include "control/probe/varncdig.h"

#include "shared/ui/boxes/msgbox.h"

void contour_digitize_setup() { screen_not_available("@CONTOUR_BUTTON_LABEL"); }
