// varnrunm.h - MDI, and what the run menu shares with the run screen.
// (The run menu itself, run_menu, is still varnscrn's entry.)
#pragma once

#include <cstdint>

// 1 from the entry of the run menu until it returns: the status display
// then keeps the rapid label current and the rapid override's toggle
// redraws only the rapid label.  (The run menu is not built: it stays 0.)
extern int32_t run_menu_open;

// MDI: run_job in MDI mode; while it ends with the jog request (Alt-J on
// the MDI line) keyboard jog runs and MDI opens again.  Returns when MDI
// ended any other way.  The main menu's F3 and Alt-M in context 28.
void mdi_mode();

// The PID screen's live servo read-out (request 0 stops it).  The PID
// screen is not built: it is never on, and nothing is drawn.
void live_servo_display(int request);

void varnrunm_reset();
