// mh_tan.h - math help's tangent and intersection calculators (4 to 10):
// their solution sets, solvers, clear and show functions.
#pragma once

#include <cstdint>

#include "shared/geo/geo_lib.h"

// The stored solutions of each calculator.
struct mh_taaa_solution {
    geo_circle arc;          // centre and radius of the tangent arc
    geo_point t1, t2;        // its tangent points on circles 1 and 2
};
struct mh_solutions {
    geo_point tla[2];        // Line Tangent Arc: the tangent points
    geo_point taa;           // Arc Tangent Arc: the touching point
    geo_segment tlaa[4];     // Line Tangent Arcs: tangent 1 (x1, y1), tangent 2 (x2, y2)
    mh_taaa_solution taaa[8];  // Arc Tangent Arcs
    geo_point ill;           // Line Intersection Line
    geo_point ila[2];        // Line Intersection Arc (mh_unknown when absent)
    geo_point iaa[2];        // Arc Intersection Arc (mh_unknown when absent)
};
extern mh_solutions mh_sol;

// The solver of calculator code (4 to 10) on the value rows; the caller sets
// the geometry tolerance (5e-9).
void mh_tan_solve(int32_t code);
void mh_solve_line_tan_arc();
void mh_solve_arc_tan_arc();
void mh_solve_line_tan_arcs();
void mh_solve_arc_tan_arcs();
void mh_solve_line_x_line();
void mh_solve_line_x_arc();
void mh_solve_arc_x_arc();

// Clear: the calculator's rows unknown, their given flags 0, no solutions.
void mh_tan_clear(int32_t code);
// Show solution n: the stored record into the result rows, shown when n is
// below the number of solutions.
void mh_tan_show(int32_t code, int32_t n);

// The point at distance d in the direction angle (degrees) from p; a
// coordinate within the coordinate tolerance of 0 becomes 0.
geo_point mh_point_at(const geo_point& p, double angle, double d);
