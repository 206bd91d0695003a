// tsl_scrn.cpp - the module's graph, setup and teach window (entries).
#include "tesselon/tsl_scrn.h"

#include "shared/ui/boxes/msgbox.h"

void tsl_graph() { screen_not_available("Graph"); }
void tsl_setup_form() { screen_not_available("Setup"); }
void tsl_teach_close() {}
void tsl_help_toggle() { screen_not_available("Help"); }
void tsl_teach_toggle() { screen_not_available("@TEACH_BUTTON"); }
void tsl_help_close() {}
void tsl_form_idle() {}
