// varnscrn.cpp - the screens of the main menu that are not built yet.
#include "control/varn/varnscrn.h"

#include "shared/ui/boxes/msgbox.h"

void digitize_menu() { screen_not_available("@DIGITIZE_BUTTON"); }
