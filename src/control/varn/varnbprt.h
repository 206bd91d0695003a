// varnbprt.h - the run-time graph: while a job really runs, a grey preview
// of the whole tool path (drawn by the backplot's passes, saved as an image
// and drawn again only when the job, the tool, offset or work-coordinate
// files, the parameters, the work system or the display type changed), a
// disc of the tool's diameter that follows the machine and may leave a
// trail, the positions in a column, a Z-depth gauge, the executing line
// above the graph and the operator's messages below it.
#pragma once

#include <cstdint>
#include <string>

#include "shared/ui/hxl/hxl.h"

// ==== data =====================================================================================

extern int32_t runtime_graph_keep;       // the saved image is current
extern uint16_t runtime_file_stamps[5][2];  // DOS date and time of the five files
extern char runtime_job_path[100];
extern int32_t runtime_display_type;     // P7 of the last preview (-1 none)
extern int32_t runtime_wcs;              // work system of the last preview
extern hxl_region runtime_graph_image;   // the saved preview
extern int32_t runtime_saved_x1, runtime_saved_x2, runtime_saved_y2;
extern double runtime_box_min[5], runtime_box_max[5];
extern double runtime_scale;
extern double runtime_centre[5];
extern int32_t runtime_graph_trail;
extern int32_t runtime_marker_redraw;
extern int32_t marker_last_x, marker_last_y;
extern double marker_last_diameter;
extern int32_t marker_xor;
extern int32_t runtime_last_values[5];
extern int32_t runtime_label_latch;
extern std::string runtime_last_message, runtime_last_prompt;
extern double depth_gauge_top, depth_gauge_bottom, depth_gauge_range;
extern int32_t depth_gauge_last, depth_gauge_phase;
// Passes drawn for previews since the start (tests and the bench).
extern int32_t runtime_preview_passes;

// ==== entries ====================================================================================

// Shows the run-time graph (quiet: the passes' status texts are kept back).
void runtime_graph(int quiet, int search, int view);
// Removes it; keep 1: the run goes on in the G-code view.
void runtime_graph_done(int keep);
// The two lines under the graph (the body of the services' graph_info_box,
// which the message area calls while runtime_graph_active is set): an empty
// message keeps the last one, the prompt always follows.
void graph_info_box_draw(const char* message, const char* prompt);
// The executing line above the graph: "N. text", cut at its field.
void runtime_block_line(const char* text, int n);
// The position column, load bars, tool marker and depth gauge: how 2 lays
// out and draws all, 4 refreshes.
void runtime_positions(int how);
// The tool's disc: how 2 resets it, else draws it where the tool is.
void runtime_tool_marker(int how);
// A value of the position column in display units: four decimals in inches,
// three in millimetres, fewer past 999.9999 and 9999.9999 (nine places).
std::string runtime_position_text(double value, bool inches);
// A label of the depth gauge: "0" right-aligned in ten places, else signed
// with two decimals in eleven.
std::string depth_gauge_label(double v);
// The Z-depth gauge for z in display units.
void runtime_depth_gauge(double z, int how);
// The graph's keys while a run shows it: Alt-D -11, F7 -7, F8 -8, F9 -9;
// any other key comes back.
int runtime_graph_keys(int key);
// "Clear" on F7, "G-Code" on F8, the trail's switch on F9.
void runtime_graph_softkeys();
// Everything to its start values, the image freed (tests, exit).
void varnbprt_reset();
