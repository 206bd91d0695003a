// geo_lib.h - the plane-geometry library: tolerance, tolerant comparisons,
// directions and pseudo-angles, line equations, intersections, tangents,
// tangent circles, arcs through points and triangle solutions.
//
// Every tolerant decision compares against the one global tolerance
// geo_tolerance_eps; each user sets it before a run of calls.  Routines that
// report a status put it in geo_status besides their result (most of them
// reset it to 0 on entry).  A routine that fails leaves its outputs as they
// were.  Angles run counter-clockwise from +x, in radians unless a mode says
// otherwise.  Single-threaded: the tolerance, status and unit mode are shared.
#pragma once

#include <cmath>
#include <cstdint>

struct geo_point {
    double x, y;
};
struct geo_circle {
    double x, y, r;  // centre and radius
};
struct geo_line {
    double a, b, c;  // a*x + b*y + c = 0, not normalised unless stated
};
struct geo_ple_line {
    double x, y;    // a point of the line
    double dx, dy;  // its direction
};
struct geo_segment {
    double x1, y1, x2, y2;
};
struct geo_circle_eq {
    double x, y, r;  // centre and radius, derived by cpradcircle
    double d, e, f;  // x^2 + y^2 + d*x + e*y + f = 0
};
struct geo_arc_rec {
    double x, y, r;  // centre and radius
    int16_t mark;    // set to 0 by the arc routines
    double start_angle, end_angle;  // radians in [0, 2 pi) seen from the centre
};

// Status codes.
enum geo_status_code : uint8_t {
    GEO_OK = 0,
    GEO_BAD_MODE = 1,          // unknown mode or unit argument
    GEO_SAME_POINTS = 2,       // two points that should define a line coincide
    GEO_ZERO_DIRECTION = 4,    // normal_PLE: direction of zero length
    GEO_COLLINEAR = 5,         // tg_arc_3pnts: the three points are on one line
    GEO_PARALLEL = 6,          // circlestan2lines: the lines are parallel
    GEO_ZERO_RADIUS = 13,      // cpradcircle: radius 0
    GEO_NO_CIRCLE = 14,        // cpradcircle: no real circle
    GEO_SAME_CENTRE = 16,      // the two circles have the same centre
    GEO_PSEUDO_TOO_LARGE = 19, // pseudo-angle of 4 or more after reduction
    GEO_PSEUDO_NEGATIVE = 20,  // negative pseudo-angle
    GEO_RIGHT_BAD = 34,        // right triangle: nothing sound to solve from
    GEO_RIGHT_NONE = 35,       // right triangle: no right angle
    GEO_SSA_NO_SINGLE = 36,    // side-side-angle: no single solution
    GEO_OBLIQUE_RIGHT = 37,    // oblique solver given a right angle
    GEO_ANGLES_TOO_LARGE = 38, // the two angles add up to pi - eps or more
    GEO_NOT_POSITIVE = 39,     // a side or angle not greater than eps
    GEO_POINT_AT_CENTRE = 68,  // tanpntcircle
    GEO_POINT_INSIDE = 69,     // tanpntcircle
    GEO_NO_TANGENT_CIRCLE = 72,
};

// Unit codes of machine_units.
constexpr int GEO_UNITS_INCH = 20;
constexpr int GEO_UNITS_MM = 21;

extern double geo_tolerance_eps;  // 0 until first set
extern uint8_t geo_status;        // status of the last routine that reports one
extern int16_t geo_unit_mode;     // 1: line equations scale to unit length

// Back to the start state: tolerance 0, status 0, unit mode 0, no routine
// name (the machine units are the set-up record's).
void geo_reset();

// The machine's unit code (20 inch, 21 mm) as the set-up record holds it;
// 20 until the set-up is loaded.  Any code but 20 counts as millimetre.
void geo_set_machine_units(int units);
int geo_machine_units();
// The machine-unit tolerance: 0.0001 for inch, else 0.00254.
double geo_machine_tolerance();

// Saves the tolerance, sets another, and puts the saved one back at the end
// of the scope.
class geo_tolerance_guard {
public:
    explicit geo_tolerance_guard(double eps) : saved_(geo_tolerance_eps) { geo_tolerance_eps = eps; }
    ~geo_tolerance_guard() { geo_tolerance_eps = saved_; }
    geo_tolerance_guard(const geo_tolerance_guard&) = delete;
    geo_tolerance_guard& operator=(const geo_tolerance_guard&) = delete;

private:
    double saved_;
};

// Tolerance and comparisons (1 or 0); inline, as the contour routines make
// them by the dozen for every segment.
inline void geo_set_tolerance(double eps) { geo_tolerance_eps = eps; }
inline double geo_tolerance() { return geo_tolerance_eps; }
inline int16_t geo_eq(double a, double b) { return std::fabs(a - b) <= geo_tolerance_eps; }
inline int16_t geo_ne(double a, double b) { return std::fabs(a - b) > geo_tolerance_eps; }
inline int16_t geo_lt(double a, double b) { return a < b - geo_tolerance_eps; }
inline int16_t geo_le(double a, double b) { return a <= b + geo_tolerance_eps; }
inline int16_t geo_gt(double a, double b) { return a > b + geo_tolerance_eps; }
inline int16_t geo_ge(double a, double b) { return a >= b - geo_tolerance_eps; }
inline int16_t geo_is_zero(double x) { return std::fabs(x) <= geo_tolerance_eps; }
inline int16_t geo_nonzero(double x) { return std::fabs(x) > geo_tolerance_eps; }
inline int16_t geo_is_positive(double x) { return x > geo_tolerance_eps; }
inline int16_t geo_is_negative(double x) { return x < -geo_tolerance_eps; }

// Small helpers.
inline double geo_min(double a, double b) { return a < b - geo_tolerance_eps ? a : b; }
inline double geo_max(double a, double b) { return a > b + geo_tolerance_eps ? a : b; }
double geo_recip(double x);
inline double geo_sum_sq(double a, double b) { return a * a + b * b; }
void geo_snap_zero(double* x);
inline int16_t geo_same_point(const geo_point* p, const geo_point* q) {
    return geo_eq(p->x, q->x) && geo_eq(p->y, q->y);
}
double pnt_distance(const geo_point* p, const geo_point* q);
double deg_to_rad(double x);
double rad_to_deg(double x);
void geo_triple_set(double u, double v, double w, geo_circle* rec);
void geo_triple_set(double u, double v, double w, geo_line* rec);
void geo_ple_set(double x, double dx, double y, double dy, geo_ple_line* line);
int16_t geo_in_segment_box(const geo_segment* seg, const geo_point* p);
void geo_set_status(int code);
int16_t geo_get_status();
void geo_unit_mode_on();

// Name of the geometry routine being run, for error reports.
void geo_set_routine(const char* name);
const char* geo_routine();

// Directions and angles.
double pnt_direction(int mode, const geo_point* p1, const geo_point* p2);
int16_t quadrant(int mode, double angle, const geo_point* vector);
int16_t angle_quadrant_deg(double angle_deg);
double pseudo_to_angle(int unit, double m);
double angle_of_vector(double dx, double dy);
double geo_acos_deg(double x);
double geo_asin_deg(double x);
int pntangledist(int mode, const geo_point* p, double d, double angle, geo_point* q);

// Lines.
int lineeq_ple(const geo_point* p1, const geo_point* p2, geo_ple_line* out);
int lineeq_ile(const geo_point* p1, const geo_point* p2, geo_line* out);
void lineequation(int mode, const geo_point* p1, const geo_point* p2, geo_line* line,
                  geo_ple_line* ple);
int normal_PLE(geo_ple_line* line);
void line_normal_through_point(const geo_line* l, const geo_point* p, geo_line* out);
double line_y_at_x(const geo_line* l, double x);
double line_x_at_y(const geo_line* l, double y);
int cpradcircle(geo_circle_eq* eq);

// Intersections.
int intlines_pd(const geo_ple_line* l1, const geo_ple_line* l2, geo_point* out);
int intlines_abc(const geo_line* l1, const geo_line* l2, geo_point* out);
int intsegments(const geo_segment* a, const geo_segment* b, geo_point* out);
// st: 0 found, 1 parallel, 2 the lines cross outside a segment.
int intsegments_status(const geo_segment* a, const geo_segment* b, geo_point* out,
                       uint8_t* st);
int intcircles(const geo_circle* c1, const geo_circle* c2, geo_point* p1, geo_point* p2,
               int16_t* count);
int intcircleln_ple(const geo_circle* c, const geo_ple_line* l, geo_point* p1, geo_point* p2,
                    int16_t* count);
int intcircleln_ls(const geo_circle* c, const geo_segment* s, geo_point* p1, geo_point* p2,
                   int16_t* count);
int intcircleline(int mode, const geo_circle_eq* circle, const geo_segment* s,
                  const geo_ple_line* l, geo_point* p1, geo_point* p2, int16_t* count);

// Tangents and tangent circles.
int tanpntcircle(const geo_circle* c, const geo_point* p, geo_segment* seg1, geo_segment* seg2,
                 int16_t* count);
int tanlines2circles(const geo_circle* c1, const geo_circle* c2, int16_t* count,
                     geo_segment* seg1, geo_segment* seg2, geo_segment* seg3,
                     geo_segment* seg4);
int circletan2circles(int mode, const geo_circle* c1, const geo_circle* c2, double r,
                      geo_circle* out1, geo_circle* out2, int16_t* count);
int circlestan2lines(const geo_segment* s1, const geo_segment* s2, double r, int16_t* count,
                     geo_circle* out1, geo_circle* out2, geo_circle* out3, geo_circle* out4);
int circletanlncircle(int type, const geo_segment* s, const geo_circle* c, double r,
                      int16_t* count, geo_circle* out1, geo_circle* out2);

// Arcs.
int tg_arc_3pnts(const geo_point* p1, const geo_point* p2, const geo_point* p3,
                 geo_arc_rec* out);
void arc_from_center_points(const geo_point* start, const geo_point* centre,
                            const geo_point* end, geo_arc_rec* out);

// Triangles: angles A, B, C in radians, sides a, b, c opposite them.
int asaoblique(double c, double A, double B, double* a, double* b, double* C);
int aas_oblique(double a, double A, double B, double* b, double* c, double* C);
int sasoblique(double b, double c, double A, double* a, double* B, double* C);
int ssaoblique(double a, double b, double A, double* C, double* B, double* c);
int righttriangle(double* A, double* B, double* C, double* a, double* b, double* c);
