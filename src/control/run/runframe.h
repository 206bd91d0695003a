// runframe.h - the card hand-shakes of a motion run, and the status codes the waits see.
#pragma once

#include <cstdint>

// The status line (its body is the control program's, module varndisp):
// request 2 redraws in full, 4 refreshes; out gets the handled code.
void status_display(int request, int* out = nullptr);
// The handled code: 255 off line, the status byte for a motion fault, 0
// while moving or paused; stopped: the stop code (1013) for 1-7, 11-13, 15,
// 16, 254 and every code without a row, 0 for 0, 8, 9, 10 and 17 (and for
// the undervoltage fault while PLC bit 155 is set).
int status_handled_code(int card_status, int stop_code, int stop_detail);

// Keys allowed while moving (the key handling comes with the run control),
// then the background service; 3 when a stop is requested.
int keys_while_moving(int level, int* status = nullptr);
using moving_keys_fn = int (*)(int level);
void keys_while_moving_set_handler(moving_keys_fn fn);

// The operator's continue at a stop (Alt-S while moving): when the card
// stands at a program stop (state 8, stop number 75) or in state 9, command 1.
void continue_at_stop();

// Command 8, the card ready, the axes on, a marker through: the card in run mode.
int card_take(int* status = nullptr);
// Waits for a state from which a run can start (kind 2 also takes the
// positions), then continues the card.
int card_wait_ready(int kind, int* status = nullptr);
// Flushes the lookahead while serving keys until the service reports (1:
// the card executed the marker).
int run_wait_marker(int* status = nullptr);
// Marker, wait, leave run mode: 1 when done.
int run_finish_wait(int* status = nullptr);

// The position update of card_wait_ready's kind 2 (it comes with the status
// reader).
struct runframe_hooks {
    void (*positions_to_queue)() = nullptr;
};
extern runframe_hooks rf_hooks;
void runframe_reset();

// ---- the frame of a motion run: begin, wait for its end, clean up ----------------
// Mode 1 takes the card into run mode, mode 2 only waits for it to be ready.
// On failure the context block is current again.
int job_run_begin(int mode, int program, int line, int* status = nullptr);
// 1 when the run ended normally.
int job_run_wait_end(int* status = nullptr);
// Releases whatever the run left open (the searching word too); safe after
// a failed begin.
void job_run_cleanup();

// What the frame needs of the motion queue, the block reader and the backplot.
struct job_run_hooks {
    void (*queue_clear)() = nullptr;        // empty the motion queue's node lists
    void (*graph_start)() = nullptr;        // the backplot's start positions and counts into the queue state
    void (*data_file_close)() = nullptr;    // the data-to-file output, when open
    void (*line_buffer_free)() = nullptr;   // the program line buffer
    void (*level_queues_clear)() = nullptr; // the current level's block queues
    // The control program's handwheels: left before a motion run, the
    // switch read again after it.
    void (*handwheels_stop)() = nullptr;
    void (*handwheel_switch_read)() = nullptr;
};
extern job_run_hooks jr_hooks;

// The frame of every operation that moves the machine by itself: made, it
// leaves handwheel mode and sets the run state given; on every way out it
// cleans the run up (job_run_cleanup), sets the run state 0 and reads the
// handwheel switch again.
class motion_run_scope {
public:
    explicit motion_run_scope(int32_t state);
    ~motion_run_scope();
    motion_run_scope(const motion_run_scope&) = delete;
    motion_run_scope& operator=(const motion_run_scope&) = delete;
};

// The card's part of a restart search's start: outputs 0-2 on and 8 off, a
// value node 0 (the backplot's start counts), the motion queue processed,
// the searching word set, output 8 on again.  0 or the failing status.
void search_start_card(int* status);

// The opening of a pass of a program run: the motion run begun (mode 1),
// the queue state's planned positions and counts kept as the pass's start
// (run_start_position, run_start_counts), the block reader and the
// program's line buffer opened.  0 or the first failing status.
void job_pass_open(int32_t program, int* status);

// ---- the block reader of a program run -------------------------------------
// Opens it: the level's queue emptied, the level block current (queue mode
// 2) as a clean copy of the shared block, the modal state at its defaults,
// the line buffer made, the letter variables defined.  210 out of memory.
void parse_vars_init(int* status);
// Closes it: the data file closed, the line buffer and the N indexes freed, compensation off, the
// motion queue processed (its failure is returned), the shared block
// current again (queue mode 1), level 0, the named variables reset.
void run_parse_end(int* status);
