// stock.h - the material on the simulated machine's table and the probes
// that touch it: the stylus (a ball on the axes' point) and the tool setter.
//
// A workpiece file holds one item a line (mpx5/CONTRACT.md, Workpiece):
//   probe input N touch on|off [radius R] [latency MS]
//   setter input N touch on|off at X Y Z radius R
//   block X1 Y1 Z1 X2 Y2 Z2 [turn DEG]      cylinder X Y Z1 Z2 RADIUS
//   pocket X1 Y1 Z1 X2 Y2 Z2 [turn DEG]     bore X Y Z1 Z2 RADIUS
//   surface FILE                           (a height map beside the file)
// Positions are machine coordinates of axis slots 0-2 in the axis's units.
// The signed distance of a point to the material is
//   d = max(min over the solids, max over the holes of -d_hole)
// (negative inside the material); the ball touches while d <= its radius.
#pragma once

#include <limits>
#include <string>
#include <vector>

enum workpiece_kind { WP_BLOCK, WP_CYLINDER, WP_POCKET, WP_BORE, WP_SURFACE };

struct workpiece_item {
    workpiece_kind kind = WP_BLOCK;
    // Block and pocket: the corners (x1 y1 z1 x2 y2 z2, in order); cylinder and
    // bore: x y z1 z2 radius.
    double v[6] = {};
    double turn_deg = 0;  // block and pocket: about the vertical centre line
    // Surface: "X0 Y0 DX DY NX NY" and NY rows of NX heights.
    double x0 = 0, y0 = 0, dx = 0, dy = 0;
    int nx = 0, ny = 0;
    std::vector<double> heights;  // row j at y0 + j dy, value i at x0 + i dx
};

struct workpiece_input {
    bool present = false;
    int input = 0;         // PLC input 1-80
    bool touch_on = true;  // the level while touching
};

struct workpiece {
    workpiece_input probe;
    double probe_radius = 0;
    double probe_latency_ms = 0;
    workpiece_input setter;
    double setter_at[3] = {};
    double setter_radius = 0;
    std::vector<workpiece_item> items;
};

constexpr double WORKPIECE_FAR = std::numeric_limits<double>::infinity();

// Adds the items of a workpiece text; dir is the folder that surface files
// are named from, name the file's name in the messages.  A line that is none
// of the items (or a surface file that cannot be read) is named on standard
// error with its line number and skipped.  The number of bad lines.
int workpiece_read(workpiece* wp, const std::string& text, const std::string& name, const std::string& dir);
// The signed distance of point p (x, y, z) to the material (WORKPIECE_FAR
// when there is none).
double workpiece_distance(const workpiece& wp, const double p[3]);
// The stylus touches with its ball's centre at p.
bool workpiece_probe_touches(const workpiece& wp, const double p[3]);
// The axes' point p lies on the setter's disc or below it within its radius.
bool workpiece_setter_touches(const workpiece& wp, const double p[3]);
