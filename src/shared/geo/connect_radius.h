// connect_radius.h - the fillet arc of a given radius in the corner between
// two paths of the XY plane: line to line, line to arc, arc to line and arc
// to arc.  Pure computations on the geometry library; no caller's state.
#pragma once

#include "shared/geo/geo_lib.h"

// The direction of the vector from `from` to `to`: in degrees [0, 360)
// with degrees set, else in radians [0, 2 pi); 0 when the points coincide
// (both coordinates equal within the tolerance).
double seg_angle(int degrees, const geo_point* from, const geo_point* to);

// Results of the fillet routines.
constexpr int CONNECT_OK = 0;
constexpr int CONNECT_NO_FIT = -1;     // the radius does not fit, or degenerate input
constexpr int CONNECT_NO_CORNER = -2;  // the paths continue each other, or T1 = T2

// Fillet between the segments p1->p2 and p2->p3.  direction gets 2 (clockwise)
// or 3 (counter-clockwise); t1 lies on the first segment, t2 on the second.
// The current tolerance serves the construction; tolerance (0.003 when 0)
// decides whether t1 and t2 coincide.  The tolerance is left as it was.
int connect_radius_ll(const geo_point* p1, const geo_point* p2, const geo_point* p3,
                      double radius, int* direction, geo_point* centre, geo_point* t1,
                      geo_point* t2, double tolerance);

// 1 when the angle (degrees) lies on the arc that sweeps from start to end
// (degrees) in the direction (2 clockwise, 3 counter-clockwise), both ends
// included.
int angle_on_arc(double start, double end, double angle, int direction);

// Fillet between the segment p1->p2 and the arc that starts at p2 and ends
// at arc_end about arc_centre (radius arc_radius, direction arc_direction).
// t1 lies on the segment, t2 on the arc.  The current tolerance serves the
// construction; 0.003 decides whether t1 and t2 coincide.
int connect_radius_la(const geo_point* p1, const geo_point* p2, const geo_point* arc_end,
                      const geo_point* arc_centre, double arc_radius, int arc_direction, double radius,
                      int* direction, geo_point* centre, geo_point* t1, geo_point* t2);
// Fillet between the arc from arc_start that ends at p2 and the segment
// p2->line_end: t1 lies on the arc, t2 on the segment.
int connect_radius_al(const geo_point* arc_start, const geo_point* p2, const geo_point* line_end,
                      const geo_point* arc_centre, double arc_radius, int arc_direction, double radius,
                      int* direction, geo_point* centre, geo_point* t1, geo_point* t2);
// Fillet between the arc from arc1_start to p2 and the arc from p2 to
// arc2_end: t1 lies on the first, t2 on the second.
int connect_radius_aa(const geo_point* arc1_start, const geo_point* p2, const geo_point* arc1_centre,
                      double arc1_radius, int arc1_direction, const geo_point* arc2_end,
                      const geo_point* arc2_centre, double arc2_radius, int arc2_direction, double radius,
                      int* direction, geo_point* centre, geo_point* t1, geo_point* t2);
