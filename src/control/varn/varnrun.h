// varnrun.h - the job run as the main menu starts it, the error listing
// it leaves for the menu (program_error_listing, varndisp.h), and the small
// routines of the run screen: its softkeys, the feed-hold toggle and the
// rapid override.
#pragma once

#include <cstdint>

#include "control/run/cardstat.h"

// Set by a job run that ended on an error line: the main menu lists the
// lines around it.
extern int32_t error_listing_pending;

// The run options and what the run screen's keys change.
extern int32_t single_block_option;  // the run menu's single block; cleared after every machine run
extern int32_t optional_stops;       // the run menu's optional stops; cleared likewise
// Single block in effect for this job (the option or PLC bit 158): the run
// control's latch.
inline int& single_block = single_block_latch;
// The PLC bits of the panel's single-block input and of the rapid override.
constexpr int PLC_BIT_SINGLE_BLOCK = 158;
constexpr int PLC_BIT_RAPID_OVERRIDE = 159;
// The rapid override is requested on (PLC bit 159 follows it).
extern int32_t rapid_override_on;
// 1 while the run menu is open: the rapid override's toggle then redraws
// only the rapid label.  (The run menu sets it.)
extern int32_t run_menu_open;

// Runs the job (mode 1, with the run menu's search choice) or the homing
// program (mode 5).  Not built yet: shows that it is not available.
void run_job(int mode, int32_t search_choice = 0);

// The run screen's softkeys by the run state, the console and the options:
// screen 18, the bar cleared, then the feed keys of a PC-keyboard console,
// Esc in MDI, the job's F3-F6 and F8, the feed hold of a PC keyboard, and
// the rapid label on F9.
void run_softkeys();
// Card command 5 (feed hold off) while the card holds the feed, else 4.
void feed_hold_toggle();
// Flips rapid_override_on: command 40 or 41, then up to 100 ms for PLC bit
// 159 to follow; redraws the run softkeys (job, MDI) or only the rapid
// label (homing program, run menu).
void rapid_override_toggle();
// F9: "\Rapid\Off" while PLC bit 159 is set, else "\Rapid\On".
void rapid_softkey_draw();
// Toggles the rapid override when PLC bit 159 differs from the request
// (the panel changed it); the status line calls it.
void rapid_override_sync();
// MDI's block prompt at its place of the work area, in text scheme 0; its
// width in pixels.
int mdi_block_prompt_draw();

void varnrun_reset();
