// varnbp.h - the backplot's view and drawing: the save buffers of the dry
// run (allocated once at start-up), the view that a screen sets up
// (graph_view_setup and its table), and how the moves of a pass become
// pixels in graph_area: projection, clipped lines with dashes and pacing,
// arcs, hole markers, queued contour geometry, the outline of the graph
// info limits and the two rulers.  (The passes themselves are varnbp2.h;
// the screen that starts them is graph_screen, varnscrn.h.)
//
// Drawing coordinates are pixels relative to graph_area's top-left corner,
// x to the right, y downward.  A segment writes only its own pixels:
// nothing here clears or redraws the graph area.
#pragma once

#include <cstdint>
#include <memory>

struct list_node;

// ==== the save buffers of the dry run ===============================================

// Machine parameters P0..P199 and the tool-length and diameter offsets as
// they stood before the dry run (1600, 804 and 804 bytes).
extern std::unique_ptr<double[]> graph_saved_params;
extern std::unique_ptr<float[]> graph_saved_length_offsets;
extern std::unique_ptr<float[]> graph_saved_diameter_offsets;
constexpr int GRAPH_SAVED_PARAMS = 200;
constexpr int GRAPH_SAVED_OFFSETS = 804 / 4;  // the 201 rows of each offset table

// Allocates the three buffers; when memory runs out it prints "Out of
// memory initializing backplot saved job globals" and ends the program
// with 63 at once.
void backplot_globals_init();

// ==== the view (set up by the screens, read by the drawing) ==============================

// 0 top (X right, Y up), 1 front (X right, Z up), 3 right side (Y right, Z
// up), 6 isometric.
extern int32_t graph_view;
// Axes shown horizontally and vertically (0 X, 1 Y, 2 Z; -1 isometric).
extern int32_t graph_h_axis, graph_v_axis;
// View angles in degrees, and their cosines and sines.
extern int32_t graph_rotation, graph_elevation;
extern double graph_cos_rot, graph_sin_rot, graph_cos_elev, graph_sin_elev;
extern double graph_scale;       // pixels per machine unit
extern double graph_pan[2];      // machine units of the projected plane
extern double graph_centre[5];   // machine position at the area's centre
extern int32_t graph_width, graph_height;  // graph_area's size in pixels

// The view codes, their name keys, axes and angles: 0 "@TOP_MESSAGE" X/Y
// 0/0; 1 "@FRONT_MESSAGE" X/Z 0/-90; 3 "@RIGHT_MESSAGE" Y/Z 270/-90; 6
// "@ISOMETRIC_MESSAGE" none 45/-45.  Any other code keeps axes and angles
// and only computes the sines and cosines again.
void graph_view_setup(int code);
// The name key of a view code ("" for a code without a name).
const char* graph_view_name_key(int code);
// graph_width and graph_height from graph_area (x2 - x1 + 1, y2 - y1 + 1).
void graph_size_from_area();

// ==== drawing state ==========================================================================

extern int32_t graph_pace_stamp;  // -1: pacing not started
extern int32_t graph_pace_last_x, graph_pace_last_y;
extern int32_t graph_pixel_budget;
extern int32_t graph_dash_last[2][2];
extern int32_t graph_dash_on[2];
extern double graph_hole_top_y;
// What the rulers show now (the system -1 before the first drawing).
extern int32_t graph_ruler_wcs;
extern int32_t graph_ruler_axes[2];
extern double graph_ruler_offsets[2];

// ==== drawing ===================================================================================

// Pixel coordinates (may lie outside the area) of a machine position.
void graph_project(const double point[5], double out[2]);
// One segment between two projected points, clipped to the area.  Solid
// and direct: one line call; dashed or paced: pixel by pixel, paced at
// graph_speed.  direct 0 is paced (unpaced at 100 % override and above);
// status gets graph_tick's stop of a paced segment, else 0.
void graph_line(int32_t colour, int dashed, const double a[2], const double b[2], int direct, int* status);
// Draws one pixel at the drawing speed (in bursts of at most 500 pixels).
void graph_pace_pixel(int x, int y, int32_t colour, int* status);
void graph_pace_reset();
void graph_dash_reset();
// An arc in the X-Y plane (a helix when Z changes) from start to end round
// centre: kind 2 clockwise, else counter-clockwise; equal start and end make
// a full circle.  Its points go into the extents; in a draw pass it is
// drawn.  part 1 or 2: the first or second circle of a hole marker.
void graph_arc(int32_t colour, int dashed, int kind, double radius, const double start[5], const double centre[5],
               const double end[5], int part);
// The marker of a canned-cycle hole (two circles of the diameter, at the
// hole and at the second Z, joined into a side outline in the side views):
// the body of the services' graph_hole_marker, which the canned cycles call.
void graph_hole_marker_draw(double diameter, const double hole[5], double z2);
// A queued contour segment of cutter compensation in the outline colour.
void graph_move_points(const list_node* node);
// The dashed rectangle of the graph info limits in the view plane.
void graph_limits_outline();
// The rulers below and left of the area: how 2 draws them, 4 redraws them
// only when the system, an axis or an offset changed.
void graph_rulers(int how);
// The ruler label of a value: "%.*f", without the '-' of a label that has
// no digit 1 to 9.
void graph_ruler_label(double value, int precision, char* out, int size);
// The label spacing and precision of a ruler showing lo..hi over size
// pixels (label widths measured in the current text scheme); half: the
// half-way ticks carry labels too.
void graph_ruler_spacing(double lo, double hi, int size, double* spacing, int* precision, int* half);

// The view and drawing state to their start values (tests).
void varnbp_reset();

// ==== the backplot screen (graph_screen, varnscrn.h) ==================================

// The box the view is fitted to (never thinner than 0.002 per axis).
extern double graph_box_min[5], graph_box_max[5];
// The buttons that carry the screen's labels: "F1" .. "F9".
extern const char* const graph_softkey_names[9];
// The box from the cutting extents (when graph_fit_valid) or the extents,
// graph_centre its middle; an axis not wider than twice the tolerance
// (0.0001 inch, 0.00254 mm) becomes 0.002 wide round its centre.
void graph_box_from_extents();
// graph_scale so that the box fills graph_area with about 2.5 pixels to
// spare at the tighter side (the pan must be 0).
void graph_fit_scale();
// F1..F9 of the screen for a view.
void graph_softkeys(int view);
// The range box: 1 when a range was set or cleared, 0 after Esc.
int graph_range_dialog();
// The axis cross of a 3-D view in the graph's corner box (where 1) or the
// rotate box (where 0); clear: only clear the box; erase: draw it in the
// background colour.
void graph_axis_cross(int elevation, int rotation, int clear, int erase, int where);
// Turns the view with the arrows in steps of 5 degrees; Enter, Esc or F1..F9
// end it.  Esc (result 0) and F6 put the angles back; any other key keeps
// them and is the result.
int graph_rotate_dialog();
