// connect_radius.h - the fillet arc of a given radius in the corner between
// two line segments.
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
