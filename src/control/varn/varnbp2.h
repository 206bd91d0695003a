// varnbp2.h - the backplot engine: one pass of the backplot is one dry run
// of the job through run_job in the graph context (interp_context 1), where
// every card command comes here instead of to the card.  The engine keeps
// the positions and counts the card would reach, collects the extents of
// the path, estimates the machining time, polls the keyboard while a pass
// runs and shows the pass's status line; varnbp.h draws.
//
// Pass kinds (graph_mode): 1 the backplot screen's extents pass (ends after
// 1.5 s), 2 the draw pass (to the end of the program or a stop), 3 the
// run-time graph's extents pass (2.5 s).  An extents pass also ends as soon
// as the program gives its limits in graph info lines ("::::" lines).
//
// Nothing of the machine's data survives a pass: parameters, offsets, homed
// flags, work-coordinate tables, #150..#159 and the four modified flags of
// the job, WCS, parameter and offset files are put back as they were.
#pragma once

#include <cstdint>
#include <string>

#include "control/link/cardcmd.h"
#include "shared/services.h"

// ==== data ========================================================================

extern int32_t graph_mode;           // 0 no pass, 1..3 as above
extern int32_t graph_stop_key;       // the key that ended a draw pass early (0 none)
extern int32_t graph_msg_latch;      // the pending text was shown once (graph_status_update)
extern int32_t graph_warn_latch;     // the same for graph_status_show_once
extern int32_t graph_show_rapids;    // 1 rapid moves are drawn
extern int32_t graph_screen_active;  // the backplot screen is up: the rulers are drawn
extern int16_t graph_saved_homed[5];
extern int32_t graph_last_tick_ms;
// Passes run since the start, by mode 1 to 3 (tests and the bench).
extern int32_t graph_passes_run[4];
extern int32_t graph_start_counts[5];  // where every pass starts
extern double graph_start_pos[5];
extern int32_t graph_counts[5];        // what the card would hold now
extern double graph_pos[5];
extern double graph_part_time;         // seconds
// The part-time estimate is on: the command sender then plans the graph
// commands through its lookahead ring.
inline int& graph_time_on = graph_planner_option;
extern double graph_axis_accel[5];     // counts per second squared
extern double graph_axis_speed[5];     // counts per second at the end of the last move
extern double graph_gear_ratio;
extern int32_t graph_pass_start_ms;
// The pass's pending status text (an error or warning of the core).
inline std::string& graph_status_text = graph_pending_message;
extern double graph_ext_min[5], graph_ext_max[5];  // every point of the path
extern double graph_fit_min[5], graph_fit_max[5];  // the cutting path
extern int32_t graph_fit_valid;
extern double graph_info_lo[5], graph_info_hi[5];  // limits of graph info lines
extern int32_t graph_info_lo_mask, graph_info_hi_mask;
extern int32_t graph_info_given;
// The range (services' backplot_range): kind 0 all, 1 lines, 2 N numbers;
// start -1 from the start, end 2147483647 to the end.
inline int32_t& graph_range_kind = backplot_range.mode;
inline int32_t& graph_range_start = backplot_range.start;
inline int32_t& graph_range_end = backplot_range.end;
inline int32_t& graph_range_started = backplot_range.started;
inline int32_t& graph_range_end_reached = backplot_range.end_seen;
inline int32_t& graph_range_passed = backplot_range.done;
// (graph_tsl_mode, the conversational module's graph, is varnrun.h's.)

constexpr int32_t GRAPH_RANGE_FROM_START = -1;
constexpr int32_t GRAPH_RANGE_TO_END = 2147483647;
// The extents passes' time limits in milliseconds.
constexpr uint32_t GRAPH_EXTENTS_MS = 1500;
constexpr uint32_t GRAPH_RUNTIME_EXTENTS_MS = 2500;

// ==== entries of the control core (graph context) ==========================================

// Takes the card's place for one command; status 0, or 3 to stop the run.
void graph_card_command(const card_cmd& cmd, int block, int* status);
// The position update and drawing of a move command.
void graph_card_move(const card_cmd& cmd, int* status);
// A point of the path into the extents (feed non-zero: into the cutting
// extents too).
void graph_extents_add(int feed, const double point[5]);
// The machining time of a move command in seconds (updates the axis speeds).
double graph_move_time(const card_cmd& cmd);
// A graph info line: its limits into the info limits; status 3 ends an
// extents pass once X, Y and Z are all known.
void graph_block_positions(int* status);
// The keyboard poll of a pass (at most every 100 ms); status 3 stops it.
void graph_tick(int* status);
// Drawing speed in pixels per millisecond: -1 paused, 1000000 unpaced.
double graph_speed();
// The counts (and positions) of the run's start (run_start_counts).
void graph_set_counts();
void graph_set_counts_to(const int32_t counts[5]);
// The pending text in a box for 2000 ms after redrawing the status line
// and the rulers (draw pass only).
void graph_status_flush();
// After a soft-limit report: the pending text once per pass, then emptied.
void graph_status_update();
// After the default-scaling-centre warning: the pending text once per pass.
void graph_status_show_once();
// The backplot's status line in status_line_area: how 2 draws all of it, 4
// refreshes the live fields that changed.
void graph_status_line(int how);
// The part time as the status line shows it: "T=%02lu:%02lu:%02lu" (a time
// that is negative or not finite shows as 0).
std::string graph_time_text(double seconds);

// ==== entries of the screens ======================================================================

// One pass (mode 1, 2 or 3) with the job run's search argument.
void graph_dry_run(int mode, int search);
// What a screen does before its passes: start positions and counts,
// extents and info limits from the machine, the gear ratio, no fit, no
// stop key, both latches cleared.  (The time estimate, the range and the
// rapids are set by the screen itself.)
void graph_pass_setup();

// Where the status line finds the conversational part file's path while
// graph_tsl_mode is set (null: the job's program is named).
struct backplot_hook_set {
    const char* (*tsl_part_path)() = nullptr;
};
extern backplot_hook_set backplot_hooks;

// Installs the backplot: the graph routine of the command sender and every
// graph hook of the core, the canned cycles' hole marker and the job run's
// status flush.
void backplot_install();
// Module state to its start values (tests).
void varnbp2_reset();
