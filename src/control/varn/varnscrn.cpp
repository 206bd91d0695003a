// varnscrn.cpp - the screens of the main menu that are not built yet.
#include "control/varn/varnscrn.h"

#include "shared/ui/boxes/msgbox.h"

void setup_menu() { screen_not_available("@SETUP_BUTTON"); }
void job_load_menu() { screen_not_available("@LOAD_BUTTON"); }
void run_menu(int32_t*) { screen_not_available("@RUN_MENU_BUTTON"); }
int cam_menu()
{
    screen_not_available("@CAM_BUTTON");
    return 0;
}
void utility_menu() { screen_not_available("@UTILITIES_BUTTON"); }
void graph_screen(int, int, int) { screen_not_available("@GRAPH_BUTTON"); }
void digitize_menu() { screen_not_available("@DIGITIZE_BUTTON"); }
