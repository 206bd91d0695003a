// tsm_out.h - the output callbacks of posting and the number formats of
// every posted coordinate and feed.
//
// Every move, arc, tool call, feed and dwell a generator makes reaches the
// output through the current set of five callbacks: set 0 writes G-code
// text into the posting buffer, set 1 writes nothing and only remembers
// where the first move ends (a generator run without output to learn the
// start of its contour).  The words of a posted line, their order and when
// a word is left out are decided here.
#pragma once

#include <string>

#include "tesselon/tsl_op.h"

// A tsl_error_code: the capture set took the first move.
constexpr int TSL_ERR_CAPTURED = 321;
// The geometry tolerance of generation (the corners among it), set when a
// posting starts and after every line.
constexpr double POST_GEOMETRY_TOLERANCE = 5e-9;

struct tsl_output_set {
    int (*move)(double x, double y, double z);
    int (*arc)(const tsl_point& centre, const tsl_point& end, double sweep, int direction, int plane);
    int (*tool)(unsigned tool, unsigned d_number, unsigned h_number, char change);
    int (*feed)(double value);
    int (*dwell)(double seconds);
};
// The current set.
extern tsl_output_set tsl_output_callbacks;

// 0 installs the text set, 1 the capture set; any other value only is
// stored (the set stays).  -1 before the first choice.
void gen_output_select(int mode);
int gen_output_mode();
// The feed entry of the current set.
int gen_feed(double value);

// A coordinate or feed as posted: 4 decimals in inch, 3 in millimetre, then
// at most six significant digits without trailing zeros, ".0" when no
// point is left (1.5, 2.0, 1.2346, 123.457, -0.0).
std::string post_number(double value);
// The value the posted text of a number reads back as.
double post_number_value(double value);
// " F<number>" when the value differs from the feed written last (which it
// then becomes), else "".
std::string post_feed(double value);

// The letter of axis 0 to 2 (X, Y, Z unless the axis table names them).
char post_axis_letter(int axis);

// The coolant code posted for a record's or a tool's code (7, 8 or 9): the
// machine's choice (P8) unless it leaves it to the operation or the code is 9.
int tsl_coolant_code_for(int code);

// Set 0, the text.
int post_move(double x, double y, double z);
int post_arc(const tsl_point& centre, const tsl_point& end, double sweep, int direction, int plane);
int post_spindle_tool(unsigned tool, unsigned d_number, unsigned h_number, char change);
int post_feed_cb(double value);
int gen_dwell(double seconds);

// Set 1, the capture.
int capture_move(double x, double y, double z);
int capture_arc(const tsl_point& centre, const tsl_point& end, double sweep, int direction, int plane);
int capture_tool(unsigned tool, unsigned d_number, unsigned h_number, char change);
int capture_feed(double value);
int capture_dwell(double seconds);

// The pocket cleanout's capture of a move as a segment of its outline at
// the surface height (kind 1 straight, 2 and 3 the arc directions; centre
// null for a straight move), which set 0 calls while gen_capture_active is
// set; 0, or TSL_ERR_MEMORY.  In tsm_clean_post.cpp.
int cleanout_capture_move(int kind, const tsl_point& end, const tsl_point* centre);

// Module reset for tests: mode -1, the text set.
void tsm_out_reset();
