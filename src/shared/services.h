// services.h - the control program's services that the shared code calls.
//
// The shared code (configuration files, helpers) is linked into every
// program, but some of what it calls belongs to the control program.  Each
// such service is a hook in one table with a default body that gives the
// behaviour of a program without a control (every program links); the
// control program fills the table in at start-up and tests put doubles in.
// Callers use the free functions with the system's names, which call through
// the table.  Plain data the control keeps (run state, card identity) are
// globals here.
#pragma once

#include <cstdint>
#include <string>

// ==== Home states, run state =================================================

// The control's all-axes-homed flag (opens the full main menu).
extern bool axes_all_homed;

// Run state of the control: 0 idle, 1 job run, 2 MDI, 3 card data capture,
// 4 single moves, 5 homing-program request, 6 digitizing.
extern int32_t run_state;

// The interpreter's context in use: 0 the machine's, 1 the graph's (the
// control's contexts select it; the operator messages read it).
extern int interp_context;

// Sets axes_all_homed: true when bit 0 of P5 (truncated) is set, otherwise
// only when every moving axis has a non-zero home state in the job.
void all_axes_homed();

// ==== Keys, redraw and the utility menu =======================================

// Set to 1 by the auxiliary panel-key handlers after they drew over the
// screen; get_key clears it and gives the redraw key 599.
extern int32_t redraw_request;
inline int32_t& redraw_pending = redraw_request;

// The start-up flag of the "UTILMENU" switch: while set, the background
// service serves only the open form and key_poll_panel neither reads the
// panel buttons nor watches the card.
extern int32_t utility_menu_mode;

// The cycle-start pair: [0] is the cycle-start request that hot_key and the
// run menu set; the grid menu reads and clears it after each key, and the
// M0 and M25 waits end when it is set and clear it.
extern int32_t cycle_start_flags[2];

// 1 while a grid digitizing run goes on (the probe moves retry their moves
// off a contact then).
extern int32_t grid_digitize_running;

// The global hot-key handler: screens pass it the keys they do not handle
// themselves (context: who asks, 29 the grid menu and the program-stop
// waits; flag: optional in/out).  A key it handled comes back as 0.  The
// default body takes the two cycle-start keys, Alt-S (287) and the panel's
// start button (513): it sets cycle_start_flags[0]; every other key stays.
void hot_key(int32_t* key, int context, int32_t* flag = nullptr);

// Waits for the next key while the background service runs (the key queue,
// shared/ui/keys/keyqueue.h); the code is also stored through key when it
// is not null.  Key codes: shared/ui/keys/keycodes.h.
int32_t get_key(int32_t* key = nullptr);

// The job run clears it while a run goes and sets it again afterwards; the
// screen blanker blanks only while it is 1.
extern int32_t screen_blank_allowed;
inline int32_t& screen_saver_allowed = screen_blank_allowed;

// Set while the run-time graph shows its information box (0 until the
// run-time graph comes); op_message then sends added messages there.
extern int16_t runtime_graph_active;

// The key codes (561 + key index, 0 none) that the auxiliary-key set-up
// records for auxiliary-key functions 4 and 5: a line edit ends on them.
extern int32_t aux_key_edit_codes[2];

// 1 for the keys the global hot-key handler takes (by default Alt-S 287
// and the panel's cycle start 513; the control program sets its own).
int is_hot_key(int32_t key);
// The run-time graph's information box: a message and the prompt.
void graph_info_box(const char* message, const char* prompt);

// Set when a program changed a home state (M26); the job run saves VARN.JOB
// by it.
extern int32_t home_changed_in_run;

// ==== Console prompts ============================================================

// The three prompts that name the keys of the console in use: the text of
// "@Alt_J", "@PRESS_START_FMT" with the console's start key and
// "@CANCEL_JOB_FMT" with its cancel key.  Built by console_prompts (start-up
// and the set-up screens that change the console); the status line, the
// start prompts and M25 read them.
extern std::string jog_prompt_text;
extern std::string press_start_text;
extern std::string cancel_job_text;
void console_prompts();

// ==== Home folder, run code and backplot ======================================

// The control's home folder (from the program path), ending with '\'.
extern char home_dir[260];

// The restart-search kind of the run being started (0 none, 1 by line, 2 by
// N, 3 by tool, 4 resume point) and the line, N or tool number it looks for.
extern int32_t search_mode;
extern int32_t search_value;

// The run menu's search-and-run option: 1 when a search carries out the
// tool changes that it passes (the run menu sets it from the job's
// perform_tool_change when it starts a search, 0 for a resume).
extern int32_t search_tool_change;

// The five planned axis positions (machine units) and encoder counts of the
// queue state at the start of the current pass of a job run.
extern double run_start_position[5];
extern int32_t run_start_counts[5];

// Settings of the backplot screen: range mode (0 none, 1 by line, 2 by N
// number), start and end, and three flags the screen clears before a pass.
struct backplot_range_rec {
    int32_t mode = 0;
    int32_t start = 0;
    int32_t end = 0;
    int32_t started = 0;
    int32_t end_seen = 0;
    int32_t done = 0;
};
extern backplot_range_rec backplot_range;

// The graph pass's pending message, shown after the pass.
extern std::string graph_pending_message;

// The measured spindle speed in revolutions per minute that the status
// display keeps (0 until it runs).
extern int32_t spindle_rpm_measured;

// ==== Card identity and firmware ============================================

// The card's raw identification word; its low 31 bits are the serial number
// written into the set-up header, its top bit marks it with "*".  0 while no
// card is linked.
extern uint32_t card_ident_word;

// True once the card firmware was downloaded in this run of the program.
extern bool firmware_downloaded_this_run;

// ==== Message log ============================================================

// Writes a line to the message log, at every log level (nothing until the
// message-log module connects its log).
void service_log(const char* text);

// ==== Temperature model ======================================================

// Converts the motor-temperature model's five temperatures between unit
// codes (20 Fahrenheit, 21 Celsius).
void temperature_table_convert(int from_units, int to_units);

// ==== Run screen ===============================================================

// Redraws the run screen (request 1) in the layout its display flags choose;
// the default draws nothing until the run screen connects its own.
void run_screen_redraw(int request);

// ==== Backplot =================================================================

// Marks a canned-cycle hole in the backplot: the D diameter in force, the
// position (five values, machine coordinates) and the Z of the mark; the
// default draws nothing until the backplot connects its own.
void graph_hole_marker(double diameter, const double position[5], double z);

// ==== Position read-out =======================================================

// The position read-out's request entry; request 30 asks for the axis
// display to be drawn again at its next refresh.  The result is not used.
// (Nothing to redraw until the control program's read-out fills the hook.)
int dro_update(int request);

// ==== Grid scroll callbacks and the offset library's measure column =========

void tool_table_display(int direction, int rows, int32_t* scrolled);
void offset_grid_callback(int direction, int rows, int32_t* scrolled);
void manual_laser_scroll(int direction, int rows, int32_t* scrolled);

// The offset library's grid column (1-based) whose cells F2, F3 and
// Shift-F3 measure, the axis a measurement applies to, and per axis the
// flag that moves the cursor down a row after a measurement (set by that
// screen when the Z reference is set).
extern int32_t offset_measure_column;
extern int32_t offset_measure_axis;
extern int32_t offset_measure_advance[5];

// ==== The card and the background service, for the key waits ================
// The key queue watches the card's panel and state, the blanker switches a
// console's display through the card, the picture of the card's make shows
// its serial number, and every key wait runs the background service.  The
// control's card link connects them when it maps its window; the defaults
// are a program without the control: no card, and a background service
// that only serves the open form's live hook.

// A card window is mapped (the zero-filled stand-in without a card counts).
bool card_window_mapped();
// The panel's flag byte (bits 1-3: the stop, start and third buttons) and
// the key byte of the panel's keypad.
int card_panel_flags();
int card_panel_key();
// The card's values whose change counts as activity: the status and the
// motion state (a poll of the card), the first execution status byte and
// PLC input 77.
struct card_activity_rec {
    int status = 0;
    int motion = 0;
    int exec = 0;
    int input77 = 0;
};
card_activity_rec card_activity_read();
// Switches the console's display through the card (the blanker's display
// on and off codes).
void card_display_command(int code);
// The card's serial number (its identification, bit 31 masked off), 0 when
// no card answers.
uint32_t card_serial_read();
// The background service of a key wait (level 0 everything); its status,
// also stored through status when it is not null.
int wait_service(int level, int* status = nullptr);

// ==== System variables =========================================================

// The value of the #n system variable n for the expression evaluator
// (shared/expr/varneval.h), status an eval_error.  The control's interpreter
// connects its variables when it comes up; without it every #n is
// undefined (status 5).
double system_variable_get(int32_t n, int* status);

// ==== The table ===============================================================

struct control_services {
    void (*all_axes_homed)();
    void (*log)(const char* text);
    void (*temperature_table_convert)(int from_units, int to_units);
    void (*run_screen_redraw)(int request);
    void (*graph_hole_marker)(double diameter, const double position[5], double z);
    int (*is_hot_key)(int32_t key);
    void (*graph_info_box)(const char* message, const char* prompt);
    int (*dro_update)(int request);
    void (*hot_key)(int32_t* key, int context, int32_t* flag);
    // The grid menu's scroll callbacks (direction 100 up, 101 down, rows,
    // out-flag 1 when the data scrolled): the tool table's (grid kind 6),
    // the offset library's (kinds 7, 10 and 11), the manual compensation
    // table's (kind 14).  Their screens set them; the defaults move nothing.
    void (*tool_table_display)(int direction, int rows, int32_t* scrolled);
    void (*offset_grid_callback)(int direction, int rows, int32_t* scrolled);
    void (*manual_laser_scroll)(int direction, int rows, int32_t* scrolled);
    // The card and the background service of the key waits (above).
    bool (*card_window_mapped)();
    int (*card_panel_flags)();
    int (*card_panel_key)();
    card_activity_rec (*card_activity_read)();
    void (*card_display_command)(int code);
    uint32_t (*card_serial_read)();
    int (*wait_service)(int level, int* status);
    double (*system_variable)(int32_t n, int* status);
};

// The table in use; tests and the control program replace entries.
control_services& services();
// The default bodies of every hook.
control_services services_defaults();
// Default table and globals back to their start values (tests).
void services_reset();

// ==== card link ===============================================================
// The card link sets card_ident_word (card_id_read) and
// firmware_downloaded_this_run (hex_download) above, and reads run_state.

// Set while a stopped job may be resumed: by stop_requested when the
// panel's stop-with-resume key arrives with the resume-enable bit on, by
// Alt-O while moving; the job run clears it at the start of every run.
// While it is set, stops go to the card as feed hold (4), not stop (2), a
// stop in a marker wait holds the feed, and a failed rigid tap stops the
// tap with command 36.  feed_hold_latch is the same variable.
extern int job_resume_pending;
inline int& feed_hold_latch = job_resume_pending;
// The resume-enable bit: bit 8 of the output mirror word of the card
// parameter block in effect (word 265, bytes 1060-1063), which the job run
// sets with the outputs 0-2; 0 while there is no block.
int run_option();
constexpr int32_t RUN_OPTION_BIT = 0x100;

// 1 when Esc waits in the key queue (key_in_queue(27)), the panel's stop
// flag (977 bit 1) is set, or its stop-with-resume flag (bit 3) is set with
// the resume-enable bit on and job_resume_pending still clear (which also
// sets it); else 0.
int stop_requested();
// A stand-in for the key queue's "Esc waiting" test (card tests); without
// one, stop_requested asks key_in_queue (27).
using stop_key_test_fn = bool (*)();
void stop_requested_set_key_test(stop_key_test_fn fn);

// The card link's flags back to their start values (tests).
void card_services_reset();
