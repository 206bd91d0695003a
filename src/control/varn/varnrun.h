// varnrun.h - the job run: every program execution of the control (a job,
// MDI, the homing program VARN.HOM, the backplot's dry run) passes through
// run_job, which prepares the card and the block reader, carries the
// program block by block, counts parts, repeats jobs, turns the end code
// into the operator's message, prepares a resume after a stop and saves the
// files the run changed.  With it the run globals, the end-code table, the
// running-display choice and the small routines of the run screen: its
// softkeys, the feed-hold toggle and the rapid override.  (The error listing
// it leaves for the main menu is program_error_listing, varndisp.h.)
#pragma once

#include <cstdint>
#include <string>

#include "control/interp/varnerr.h"
#include "control/run/cardstat.h"
#include "control/varn/statwin.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"

// ==== run globals ================================================================
// (run_state, search_mode, search_value, run_start_position and
// run_start_counts are the services header's; job_resume_pending and
// feed_hold_latch the card link's.)

// Set by a job run that ended on an error line: the main menu lists the
// lines around it.
extern int32_t error_listing_pending;
// The run menu's options: single block and optional stops; cleared at the
// end of every machine run.
extern int32_t single_block_option;
extern int32_t optional_stops;
// Single block in effect for this job (mode 1: single_block_option or PLC
// bit 158; 0 otherwise): the run control's latch of the card status.
inline int& single_block = single_block_latch;
// The PLC bits of the panel's single-block input and of the rapid override.
constexpr int PLC_BIT_SINGLE_BLOCK = 158;
constexpr int PLC_BIT_RAPID_OVERRIDE = 159;
// The rapid override is requested on (PLC bit 159 follows it).
extern int32_t rapid_override_on;
// Millisecond clock at the start of the current pass: the status window's
// part time start.
inline int32_t& run_start_ms = part_start_ms;
// The 720-byte copy of the card block's offset table taken at each run
// start without resume, and the word that says the offsets changed since:
// both kept in VARN.JOB.
inline double (&run_start_offsets)[JOB_WCS_ROWS][5] = job_file.saved_origins;
inline int16_t& offsets_changed_since_start = job_file.progress.origins_changed;
// The run changed the job file.
inline bool& job_file_dirty = job_dirty;
// When set, a job starts without its initial stop point: the set-up byte
// beside the console number.
inline uint8_t& console_start_option = cfg_general.jog_option;
// Set while the backplot's dry run runs a conversational part (the file
// CONVGRAF.$NC of the post directory in place of the job's program); the
// interpreter's flag by which error texts name the block, so that the
// posted program is never graphed while errors name lines.
inline int32_t& graph_tsl_mode = tsl_graphing;

// ==== run_job ====================================================================

// Modes of run_job.
enum run_job_mode : int {
    RUN_MODE_JOB = 1,
    RUN_MODE_MDI = 2,
    RUN_MODE_HOMING = 5,
};

// Runs the current job (mode 1) from the start or with the search of
// search_mode's kind (1 line, 2 N, 3 tool, 4 resume point), MDI (mode 2)
// or the homing program VARN.HOM (mode 5).  path, when given, replaces the
// job's program (at most 259 characters of it).  The outcome is shown to
// the operator and left in the globals above.
void run_job(int mode, int32_t search = 0, const char* path = nullptr);

// The homing program's path: VARN.HOM in the program's own folder.
std::string homing_program_path();
// Writes the default homing program for the axes in use: 0, or the key of
// the failure ("@ERR_OPEN_FILE" when it cannot be created, "@ERR_WRITE_FILE"
// when a write failed; no file is left then).
const char* homing_program_write(const char* dos_path);
// The default homing program's text ("\n" ends each line).
std::string homing_program_text();

// ==== end codes ==================================================================

// What an end code shows: the first line and the message (keys or texts,
// empty for none), whether the card is stopped at once, whether the
// backplot shows the message in the graph context.
struct stop_code_texts {
    std::string first;
    std::string message = "@JOB_CANCELLED_MESSAGE";
    bool stop = false;
    bool graph = true;
};
// The end-code table; code 18 also sets error_listing_pending.  open_name
// is the file the line buffer tried to open (code 312), tsl_error the
// conversational generator's error text (codes 320 and 322).
stop_code_texts stop_code_message(int code, const std::string& open_name = "", const std::string& tsl_error = "");

// ==== the run screen ============================================================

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

// The running display of a pass: MDI the read-out's MDI mode and the servo
// or PLC I/O display when on; a job the program lines, the servo
// information or the PLC I/O display.  request 1 shows it, 0 takes it off.
// The control core's resume sequence redraws through it (services'
// run_screen_redraw).
void run_screen_redraw_varn(int request);

// The displays the run draws through; each is filled in by its own module
// (null: nothing drawn).
struct run_display_hooks {
    void (*graph_status_flush)() = nullptr;             // the backplot's pending message
    // The Tesselon generator's error text (codes 320 and 322).
    const char* (*tsl_error_text)() = nullptr;
};
extern run_display_hooks run_displays;

// Connects the job run to the control core (the resume's redraw, the run
// options the card status reads).
void varnrun_connect();
// Module state back to its start (tests).
void varnrun_reset();
