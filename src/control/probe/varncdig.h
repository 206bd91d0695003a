// varncdig.h - contour digitizing: the probe follows a part's side wall (or
// a pocket's) at one height around a centre set with F1, and the outline
// becomes the subprogram O9800 of a .CAM file, called once per Z pass.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "shared/config/varnsetj.h"

struct dig_form;

// The centre (machine coordinates) and whether F1 set it in this session.
extern double contour_centre[5];
extern int contour_centre_set;

// A settings record every value of which the screen would accept.
bool contour_settings_valid(const contour_digitize_info& c);
// One row's text checked into c: null, or the message key.
const char* contour_row_check(int row, const char* text, contour_digitize_info* c);
// The screen (digitize menu F3) until Esc.
void contour_digitize_setup();
// Mode 0 the whole screen, 1 the values.
void contour_setup_draw(const contour_digitize_info& c, dig_form* f, int mode);
// One run with the saved settings; its status (1 complete).
int contour_digitize_run();

// The passes of a depth in increments: the whole ones, one more at the full
// depth when they fall short by more than tol.
int contour_passes(double depth, double increment, double tol);
// The distance of a and b in X and Y (0 when within the tolerance).
double plane_distance(const double* a, const double* b);

// The walk's grid: the start position S anchors the lines of
// contour_step_back, the grid origin (shifted by the release search) those
// of contour_step_in; the side flags say on which side of the wall the
// probe stands along X and Y (1 the positive side).
struct contour_walk {
    double start[5] = {};
    double origin[2] = {};
    int axis = 0;
    int side[2] = {};
    double step = 0.01;
    double box_lo[2] = {}, box_hi[2] = {};
    double centre[2] = {};
    int inside = 0;
    double tol = 0.0001;
};
// The next grid line beyond the probe at pos on its own side along the
// current axis into p (pos copied): 0, or 240 on a line or none found.
int contour_step_back(const contour_walk& w, const double pos[5], double p[5]);
// One step past the nearest line toward the part: 0, 239 outside the
// search box, 240 none found.
int contour_step_in(const contour_walk& w, const double pos[5], double t[5]);
// The point 0.05 beyond p along the centre-to-p direction (outside), or
// toward the centre (inside).
void contour_move_off_point(const contour_walk& w, const double p[5], double out[5]);

// The recorded outline and its closing: the points in recording order, the
// first recorded first.
struct contour_outline {
    std::vector<std::array<double, 3>> points;
    int comp = 42;
    double radius = 0;  // the probe diameter / 2
};
void contour_add_point(contour_outline* o, const double part[3]);
// The closed path: from the middle of the newest straight side round to it
// again (empty with fewer than two distinct points).
std::vector<std::array<double, 3>> contour_close(const contour_outline& o, double tol);
// The path's points offset by the radius to the side through the contour-
// offset routine (unchanged for a radius 0); 0 or 210.
int contour_offset_path(const std::vector<std::array<double, 3>>& path, int comp, double radius, double least,
                        std::vector<std::array<double, 3>>* out);
