// varnrunm.h - MDI and the run menu (main menu F4, and at once after a stop
// that can be resumed), with its options panel, the search text's parser
// and the test of the resume snapshot.
#pragma once

#include <cstdint>

// 1 from the entry of the run menu until it returns: the status display
// then keeps the rapid label current and refreshes the options panel, and
// the rapid override's toggle redraws only the rapid label.
extern int32_t run_menu_open;

// The run menu's state: run, search and run, resume job.
enum run_menu_states : int32_t { RUN_MENU_RUN = 0, RUN_MENU_SEARCH = 1, RUN_MENU_RESUME = 2 };
extern int32_t run_menu_state;

// The run menu (screen 18): the run options, the part-count target and how
// the next cycle start runs the job.  *choice (0 on entry) gets the
// search kind of run_job: 0 from the start, 1 line, 2 block N, 3 tool T, 4
// the resume point.  Returns on Esc in the run state or on an accepted
// cycle start, which leaves cycle_start_flags[0] set; job_resume_pending is
// clear afterwards either way.
void run_menu(int32_t* choice);
// The options panel: 0 disable, 1 enable, 2 labels and every value, any
// other request the values that changed (the status display's refresh);
// nothing while disabled.  PLC bit 158 (the panel's single block) clears
// the single-block option and withdraws F5.
void run_options_panel(int request);
// The search text: "N" and a number a block (0 or more), "T" and a number a
// tool (0 .. 200), a number alone a line (1 or more); the number is read
// with its sign and the rest of the text ignored, and must fit 32 bits.
// kind and value are written either way; 1 when the text is a valid search.
int search_parse(const char* text, int32_t* kind, int32_t* value);
// 1 when the resume snapshot of VARN.JOB matches the current job (its
// level-0 path without regard to case) and every level's file still opens
// with the time and date it had at the stop.
int resume_snapshot_valid();

// MDI: run_job in MDI mode; while it ends with the jog request (Alt-J on
// the MDI line) keyboard jog runs and MDI opens again.  Returns when MDI
// ended any other way.  The main menu's F3 and Alt-M in context 28.
void mdi_mode();

// The PID screen's live servo read-out: 1 on, 0 off, 4 refreshed while on
// (control/setup/varnpcfg).
void live_servo_display(int request);

void varnrunm_reset();
