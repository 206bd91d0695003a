// geo_lib.cpp - tolerance, comparisons, directions, line equations and the
// intersections of lines, segments and circles.
#include "shared/geo/geo_lib.h"

#include "shared/config/varnsetf.h"

#include <cmath>
#include <string>

// Computes directions, line equations and the crossings of lines, segments and circles on plain
// points and records. The tolerance, the status and the unit mode are globals that all callers
// share, so a result depends on the tolerance set before the call. Many routines clear geo_status
// on entry and leave a code there on failure, which a nested call may clear or overwrite. The
// circle and line crossings all bring the line to a unit direction first, then go through
// cut_line_circle and store_cut. Directions travel either as angles or as a pseudo-angle of 0 to
// 4, one unit per quadrant, whose fraction is the tangent of half the angle past the quadrant's
// first axis.
double geo_tolerance_eps = 0.0;
uint8_t geo_status = 0;
int16_t geo_unit_mode = 0;

namespace {

std::string routine_name;

constexpr double TURN = 6.283185307179586;
constexpr double HALF_PI = 1.5707963267948966;
constexpr double PI = 3.141592653589793;
constexpr double THREE_HALF_PI = 4.71238898038469;
// The quadrant limit of a half turn as the radian tests use it.
constexpr double PI_LIMIT = 3.1415926536;

// Brings a value into [-eps, period - eps) by whole periods.
double reduce_period(double v, double period) {
    const double eps = geo_tolerance_eps;
    // A huge value is cut down by fmod first, so the loops below take few steps. A value within
    // eps below a full period ends slightly negative: with period 4 and eps 0.001, 3.9995 becomes
    // -0.0005 and so reads as 0.
    if (std::fabs(v) > 1e6 * period) v = std::fmod(v, period);
    while (v < -eps) v += period;
    while (v >= period - eps) v -= period;
    return v;
}

// Turns the tangent of an angle into the tangent of half that angle, without trigonometric calls:
// s = 0.75 gives (1.25 - 1) / 0.75 = 1/3. The early return keeps s = 0 out of the division.
double tan_half(double s) {
    if (std::fabs(s) <= geo_tolerance_eps) return 0.0;
    return (std::sqrt(s * s + 1.0) - 1.0) / s;
}

// The crossings of a circle with a line of unit direction n through P.
struct line_circle_cut {
    bool meets;
    bool tangent;
    geo_point a, b;  // a earlier along the direction
};

line_circle_cut cut_line_circle(const geo_circle& c, const geo_ple_line& l) {
    line_circle_cut cut{};
    const double wx = c.x - l.x;
    const double wy = c.y - l.y;
    // With a unit direction, e is the signed distance of the centre from the line and t below is
    // the centre's foot along it. Centre (0,3), radius 5 and the x axis give e = 3, q = 16, t = 0,
    // and crossings at x = -4 and x = 4. A direction of another length would falsify all of these.
    const double e = l.dx * wy - l.dy * wx;
    const double q = c.r * c.r - e * e;
    // q is a difference of squares, so the tolerance here bounds squared lengths, not distances. A
    // q within eps of zero on either side counts as touching.
    if (q < -geo_tolerance_eps) return cut;
    const double t = l.dx * wx + l.dy * wy;
    cut.meets = true;
    if (std::fabs(q) > geo_tolerance_eps) {
        const double s = std::sqrt(q);
        cut.a = {l.x + (t - s) * l.dx, l.y + (t - s) * l.dy};
        cut.b = {l.x + (t + s) * l.dx, l.y + (t + s) * l.dy};
    } else {
        cut.tangent = true;
        cut.a = {l.x + t * l.dx, l.y + t * l.dy};
        cut.b = cut.a;
    }
    return cut;
}

// Stores the crossings of cut; with seg, only those inside the segment's box.
int store_cut(const line_circle_cut& cut, const geo_segment* seg, geo_point* p1, geo_point* p2,
              int16_t* count) {
    *count = 0;
    if (!cut.meets) return 0;
    if (cut.tangent) {
        if (!seg || geo_in_segment_box(seg, &cut.a)) {
            *p1 = cut.a;
            *count = 1;
        }
        return *count > 0;
    }
    // The box test is enough because both points already lie on the segment's line. If only the
    // later crossing passes, it is stored in p1, so p1 is filled first and p2 is written only when
    // the count is 2.
    const bool a_ok = !seg || geo_in_segment_box(seg, &cut.a);
    const bool b_ok = !seg || geo_in_segment_box(seg, &cut.b);
    if (a_ok) {
        *p1 = cut.a;
        *count = 1;
        if (b_ok) {
            *p2 = cut.b;
            *count = 2;
        }
    } else if (b_ok) {
        *p1 = cut.b;
        *count = 1;
    }
    // The result is 0 or 1 for none or some; the number of crossings is in count alone.
    return *count > 0;
}

}  // namespace

// The machine units are not reset here, since they belong to the configuration record.
void geo_reset() {
    geo_tolerance_eps = 0.0;
    geo_status = 0;
    geo_unit_mode = 0;
    routine_name.clear();
}

// The machine's units live in the set-up record (VARN.CFG).
void geo_set_machine_units(int units) { cfg_general.machine_units = static_cast<int16_t>(units); }
int geo_machine_units() { return cfg_general.machine_units; }
// Both values are the same length: 0.0001 inch is 0.00254 mm.
double geo_machine_tolerance() {
    return geo_machine_units() == GEO_UNITS_INCH ? 0.0001 : 0.00254;
}

// -------------------------------------------------------------------- helpers
// (the tolerance, the comparisons and the smallest helpers are inline in geo_lib.h)

double geo_recip(double x) { return std::fabs(x) > geo_tolerance_eps ? 1.0 / x : 0.0; }
void geo_snap_zero(double* x) {
    if (std::fabs(*x) <= geo_tolerance_eps) *x = 0.0;
}
double pnt_distance(const geo_point* p, const geo_point* q) {
    return std::sqrt(geo_sum_sq(p->x - q->x, p->y - q->y));
}
// The rounded factor turns 180 into 3.1415926536, a hair above PI; PI_LIMIT has that same value,
// so a converted half turn is not pushed into the third quadrant.
double deg_to_rad(double x) { return x * 0.01745329252; }
double rad_to_deg(double x) { return x * 57.2957795131; }
void geo_triple_set(double u, double v, double w, geo_circle* rec) { *rec = {u, v, w}; }
void geo_triple_set(double u, double v, double w, geo_line* rec) { *rec = {u, v, w}; }
void geo_ple_set(double x, double dx, double y, double dy, geo_ple_line* line) {
    *line = {x, y, dx, dy};
}
// Tests only the bounding box widened by the tolerance, so a point off a slanted segment can pass.
// Use it for points known to lie on the segment's line.
int16_t geo_in_segment_box(const geo_segment* seg, const geo_point* p) {
    const double eps = geo_tolerance_eps;
    return geo_min(seg->x1, seg->x2) - eps <= p->x && p->x <= geo_max(seg->x1, seg->x2) + eps &&
           geo_min(seg->y1, seg->y2) - eps <= p->y && p->y <= geo_max(seg->y1, seg->y2) + eps;
}
void geo_set_status(int code) { geo_status = static_cast<uint8_t>(code); }
int16_t geo_get_status() { return geo_status; }
void geo_unit_mode_on() { geo_unit_mode = 1; }

// The name is copied, so the caller's buffer may go away afterwards; null clears it. A pointer
// obtained from geo_routine must not be kept across the next call of this function.
void geo_set_routine(const char* name) { routine_name = name ? name : ""; }
const char* geo_routine() { return routine_name.c_str(); }

// ----------------------------------------------------------------- directions

int16_t quadrant(int mode, double angle, const geo_point* vector) {
    geo_status = 0;
    const double eps = geo_tolerance_eps;
    // Each quadrant includes the axis that ends it: (0,1) is in 1, (-1,0) in 2 and (0,-1) in 3. A
    // zero vector gives 1. Only this mode reads the vector, so the others may pass null.
    if (mode == 0) {
        const double vx = vector->x, vy = vector->y;
        if (vx >= -eps && vy >= -eps) return 1;
        if (vx < -eps && vy >= -eps) return 2;
        if (vx <= eps && vy < -eps) return 3;
        return 4;
    }
    // A pseudo-angle is answered only on an axis: 0, 1, 2 and 3 give 1 to 4, and anything between
    // them gives 0.
    if (mode == 1) {
        const double m = reduce_period(angle, 4.0);
        for (int k = 0; k < 4; k++)
            if (std::fabs(m - k) <= eps) return static_cast<int16_t>(k + 1);
        return 0;
    }
    // Modes other than 0, 1 and 2 are taken as radians. Limits belong to the lower quadrant, so 90
    // degrees gives 1.
    double turn = TURN, l1 = HALF_PI, l2 = PI_LIMIT, l3 = THREE_HALF_PI;
    if (mode == 2) {
        turn = 360.0;
        l1 = 90.0;
        l2 = 180.0;
        l3 = 270.0;
    }
    const double a = reduce_period(angle, turn);
    if (a <= l1 + eps) return 1;
    if (a <= l2 + eps) return 2;
    if (a <= l3 + eps) return 3;
    return 4;
}

int16_t angle_quadrant_deg(double angle_deg) {
    // quadrant clears the status, so it is saved and put back; a caller can ask for a quadrant
    // without losing an earlier error.
    const uint8_t keep = geo_status;
    const int16_t q = quadrant(2, angle_deg, nullptr);
    geo_status = keep;
    return q;
}

double pseudo_to_angle(int unit, double m) {
    geo_status = 0;
    const double eps = geo_tolerance_eps;
    if (m <= eps) {
        if (m < -eps) geo_status = GEO_PSEUDO_NEGATIVE;
        return 0.0;
    }
    if (m > 4e6) m = std::fmod(m, 4.0);
    while (m >= 4.0 - eps) m -= 4.0;
    // The quadrant by the tolerant limits; the fraction is taken within that
    // quadrant, so a value just below an axis reads as that axis.
    int q = 0;
    if (m >= 3.0 - eps)
        q = 3;
    else if (m >= 2.0 - eps)
        q = 2;
    else if (m >= 1.0 - eps)
        q = 1;
    // Undoes the half-angle tangent: m = 1.5 gives q = 1 and 2 * atan(0.5) = 53.13 degrees, hence
    // 143.13 with the quadrant's base.
    const double phi = 2.0 * std::atan(m - q);
    if (unit == 0) return rad_to_deg(phi) + 90.0 * q;
    if (unit == 1) {
        static const double base[4] = {0.0, HALF_PI, PI, THREE_HALF_PI};
        return phi + base[q];
    }
    geo_status = GEO_BAD_MODE;
    return 0.0;
}

double pnt_direction(int mode, const geo_point* p1, const geo_point* p2) {
    geo_status = 0;
    const double eps = geo_tolerance_eps;
    const geo_point d{p2->x - p1->x, p2->y - p1->y};
    if (std::fabs(d.x) <= eps && std::fabs(d.y) <= eps) {
        geo_status = GEO_SAME_POINTS;
        return 0.0;
    }
    double m = 0.0;
    // Each case takes the tangent of the angle past the quadrant's first axis, and reads a full
    // quarter when the divisor is within tolerance of zero. The vector (3,4) gives tan_half(4/3) =
    // 0.5; (-4,3) gives 1.5. In the default case d.y is below -eps, so it needs no such check.
    switch (quadrant(0, 0.0, &d)) {
    case 1: m = d.x > eps ? tan_half(d.y / d.x) : 1.0; break;
    case 2: m = d.y > eps ? 1.0 + tan_half(-d.x / d.y) : 2.0; break;
    case 3: m = d.x < -eps ? 2.0 + tan_half(d.y / d.x) : 3.0; break;
    default: m = 3.0 + tan_half(-d.x / d.y); break;
    }
    switch (mode) {
    case 0: return m;
    // The mode is one above the unit of pseudo_to_angle: 1 asks for degrees, 2 for radians.
    case 1: return pseudo_to_angle(0, m);
    case 2: return pseudo_to_angle(1, m);
    default: geo_status = GEO_BAD_MODE; return 0.0;
    }
}

double angle_of_vector(double dx, double dy) {
    const double eps = geo_tolerance_eps;
    if (std::fabs(dx) > eps && std::fabs(dy) > eps) {
        // h is the acute angle to the x axis, which the signs then mirror into the right quadrant:
        // (-1,1) gives h = 45 and the result 135.
        const double h = rad_to_deg(std::atan(std::fabs(dy / dx)));
        if (dx > eps) return dy > eps ? h : 360.0 - h;
        return dy > eps ? 180.0 - h : 180.0 + h;
    }
    if (std::fabs(dx) > eps) return dx > 0 ? 0.0 : 180.0;
    if (dy > eps) return 90.0;
    if (dy < -eps) return 270.0;
    return 0.0;
}

namespace {
double fold_degrees(double a) {
    if (std::fabs(a - 360.0) <= geo_tolerance_eps) return 0.0;
    // Angles in the fourth quadrant become negative, 330 to -30, which gives the arc sine its
    // range of -90 to 90.
    if (a > 270.0 + geo_tolerance_eps) return a - 360.0;
    return a;
}
}  // namespace

double geo_acos_deg(double x) {
    const double eps = geo_tolerance_eps;
    if (std::fabs(x) <= eps) return 90.0;
    if (std::fabs(x - 1.0) <= eps) return 0.0;
    if (std::fabs(x + 1.0) <= eps) return 180.0;
    // The vector has the cosine x by construction: x = 0.5 gives (0.577, 1), which points at 60
    // degrees. The returns above keep x = 1 and x = -1 away from the division by zero.
    return fold_degrees(angle_of_vector(x / std::sqrt(1.0 - x * x), 1.0));
}

double geo_asin_deg(double x) {
    const double eps = geo_tolerance_eps;
    if (std::fabs(x) <= eps) return 0.0;
    if (std::fabs(x - 1.0) <= eps) return 90.0;
    if (std::fabs(x + 1.0) <= eps) return -90.0;
    return fold_degrees(angle_of_vector(1.0, x / std::sqrt(1.0 - x * x)));
}

int pntangledist(int mode, const geo_point* p, double d, double angle, geo_point* q) {
    geo_status = 0;
    const double eps = geo_tolerance_eps;
    geo_point r{};
    if (mode == 0 || mode == 1) {
        // After the reduction each branch takes sine and cosine of the angle past its own axis and
        // sets the signs itself. With d = 2 and 120 degrees, g is 30 degrees and the offset is
        // (-1, 1.732).
        double a = reduce_period(mode == 0 ? deg_to_rad(angle) : angle, TURN);
        if (a > THREE_HALF_PI + eps) {
            const double g = a - THREE_HALF_PI;
            r = {d * std::sin(g), -d * std::cos(g)};
        } else if (a > PI_LIMIT + eps) {
            const double g = a - PI;
            r = {-d * std::cos(g), -d * std::sin(g)};
        } else if (a > HALF_PI + eps) {
            const double g = a - HALF_PI;
            r = {-d * std::sin(g), d * std::cos(g)};
        } else {
            r = {d * std::cos(a), d * std::sin(a)};
        }
    } else if (mode == 2) {
        const double m = reduce_period(angle, 4.0);
        // The pseudo-angle mode drops the sign of d, whereas in the two angle modes a negative d
        // goes the opposite way.
        const double D = std::fabs(d);
        int axis = -1;
        for (int k = 0; k <= 4; k++)
            if (std::fabs(m - k) <= eps) axis = k;
        if (axis >= 0) {
            static const int ax[5][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
            r = {D * ax[axis][0], D * ax[axis][1]};
        } else {
            // Cosine and sine come from the half-angle tangent by rational formulas. m = 1.5 and D
            // = 5 give u = 3, v = 4 and the offset (-4,3), the inverse of pnt_direction in mode 0.
            const double t = m - std::trunc(m);
            const double u = D * (1.0 - t * t) / (1.0 + t * t);
            const double v = D * 2.0 * t / (1.0 + t * t);
            if (m > 3.0 + eps)
                r = {v, -u};
            else if (m > 2.0 + eps)
                r = {-u, -v};
            else if (m > 1.0 + eps)
                r = {-v, u};
            else
                r = {u, v};
        }
    } else {
        geo_status = GEO_BAD_MODE;
        return geo_status;
    }
    // The offset is complete before q is written, so q may be the same point as p. With a bad mode
    // q is left untouched.
    q->x = p->x + r.x;
    q->y = p->y + r.y;
    geo_snap_zero(&q->x);
    geo_snap_zero(&q->y);
    return 0;
}

// ---------------------------------------------------------------------- lines

int lineeq_ple(const geo_point* p1, const geo_point* p2, geo_ple_line* out) {
    geo_status = 0;
    if (geo_same_point(p1, p2)) {
        geo_status = GEO_SAME_POINTS;
        return GEO_SAME_POINTS;
    }
    // The direction runs from p2 towards p1, which decides the order in which crossings along this
    // line are reported.
    double dx = p1->x - p2->x, dy = p1->y - p2->y;
    if (geo_unit_mode == 1) {
        const double k = 1.0 / std::sqrt(geo_sum_sq(dx, dy));
        dx *= k;
        dy *= k;
    }
    *out = {p1->x, p1->y, dx, dy};
    return 0;
}

int lineeq_ile(const geo_point* p1, const geo_point* p2, geo_line* out) {
    geo_status = 0;
    if (geo_same_point(p1, p2)) {
        geo_status = GEO_SAME_POINTS;
        return GEO_SAME_POINTS;
    }
    // The coefficients satisfy a*x + b*y + c = 0 for both points. Points (0,0) and (3,4) give (4,
    // -3, 0), or (0.8, -0.6, 0) in unit mode.
    const double k = geo_unit_mode == 1 ? 1.0 / pnt_distance(p1, p2) : 1.0;
    *out = {(p2->y - p1->y) * k, (p1->x - p2->x) * k, (p2->x * p1->y - p1->x * p2->y) * k};
    return 0;
}

void lineequation(int mode, const geo_point* p1, const geo_point* p2, geo_line* line,
                  geo_ple_line* ple) {
    geo_status = 0;
    if (geo_same_point(p1, p2)) {
        geo_status = GEO_SAME_POINTS;
        // There is no return value, so geo_status is the only sign that the outputs were not
        // written.
        return;
    }
    if (mode == 1) {
        lineeq_ple(p1, p2, ple);
        return;
    }
    // The same line as from lineeq_ile with all signs turned: (0,0) and (3,4) give (-4, 3, 0).
    const double k = geo_unit_mode == 1 ? 1.0 / pnt_distance(p1, p2) : 1.0;
    *line = {(p1->y - p2->y) * k, (p2->x - p1->x) * k, (p1->x * p2->y - p2->x * p1->y) * k};
}

int normal_PLE(geo_ple_line* line) {
    geo_status = 0;
    const double s = geo_sum_sq(line->dx, line->dy);
    // The tolerance is held against the squared length: with 0.0001, directions up to 0.01 long
    // are refused, and the line stays unchanged.
    if (s <= geo_tolerance_eps) {
        geo_status = GEO_ZERO_DIRECTION;
        return GEO_ZERO_DIRECTION;
    }
    const double k = 1.0 / std::sqrt(s);
    line->dx *= k;
    line->dy *= k;
    return 0;
}

void line_normal_through_point(const geo_line* l, const geo_point* p, geo_line* out) {
    *out = {l->b, -l->a, l->a * p->y - l->b * p->x};
}

double line_y_at_x(const geo_line* l, double x) {
    // A line parallel to the y axis yields 0, which looks like a real result; the caller has to
    // check b to tell them apart.
    if (std::fabs(l->b) <= geo_tolerance_eps) return 0.0;
    return -(l->a * x + l->c) / l->b;
}

double line_x_at_y(const geo_line* l, double y) {
    if (std::fabs(l->a) <= geo_tolerance_eps) return 0.0;
    return -(l->b * y + l->c) / l->a;
}

int cpradcircle(geo_circle_eq* eq) {
    geo_status = 0;
    eq->x = -eq->d / 2.0;
    eq->y = -eq->e / 2.0;
    // q is four times the squared radius of x² + y² + d*x + e*y + f = 0. With d = -6, e = -8 and f
    // = 0 the centre is (3,4), q = 100 and r = 5. For a negative q the centre is already written
    // but r keeps its old value.
    const double q = eq->d * eq->d + eq->e * eq->e - 4.0 * eq->f;
    if (std::fabs(q) <= geo_tolerance_eps) {
        eq->r = 0.0;
        geo_status = GEO_ZERO_RADIUS;
    } else if (q < -geo_tolerance_eps) {
        geo_status = GEO_NO_CIRCLE;
    } else {
        eq->r = std::sqrt(q) / 2.0;
    }
    return geo_status;
}

// -------------------------------------------------------------- intersections

int intlines_pd(const geo_ple_line* l1, const geo_ple_line* l2, geo_point* out) {
    const double a = l2->dx * l1->dy - l1->dx * l2->dy;
    if (std::fabs(a) <= geo_tolerance_eps) return 0;
    // h counts in lengths of l1's direction, so neither direction has to be a unit vector, though
    // the parallel test above scales with both lengths.
    const double h = (l2->dx * (l2->y - l1->y) - l2->dy * (l2->x - l1->x)) * geo_recip(a);
    out->x = l1->x + h * l1->dx;
    out->y = l1->y + h * l1->dy;
    geo_snap_zero(&out->x);
    geo_snap_zero(&out->y);
    return 1;
}

int intlines_abc(const geo_line* l1, const geo_line* l2, geo_point* out) {
    if (geo_eq(l1->a, l2->a) && geo_eq(l1->b, l2->b) && geo_eq(l1->c, l2->c)) return 0;
    const double det = l1->a * l2->b - l2->a * l1->b;
    if (std::fabs(det) <= geo_tolerance_eps) return 0;
    out->x = (l1->b * l2->c - l2->b * l1->c) / det;
    out->y = (l2->a * l1->c - l1->a * l2->c) / det;
    return 1;
}

int intsegments_status(const geo_segment* a, const geo_segment* b, geo_point* out,
                       uint8_t* st) {
    const double eps = geo_tolerance_eps;
    const double adx = a->x2 - a->x1, ady = a->y2 - a->y1;
    const double bdx = b->x2 - b->x1, bdy = b->y2 - b->y1;
    const double f = bdx * ady - bdy * adx;
    // Status 1 means parallel, which includes segments that overlap on one line; status 2 means
    // that the lines cross outside a segment. In both cases out is not written.
    if (std::fabs(f) <= eps) {
        *st = 1;
        return 0;
    }
    const double g = geo_recip(f);
    const double wx = b->x1 - a->x1, wy = b->y1 - a->y1;
    const double t = (bdx * wy - bdy * wx) * g;
    const double u = (adx * wy - ady * wx) * g;
    // t and u are fractions of each segment, so the slack grows with length: eps 0.001 on a
    // segment of 100 allows 0.1 beyond its ends.
    if (t < -eps || t > 1.0 + eps || u < -eps || u > 1.0 + eps) {
        *st = 2;
        return 0;
    }
    out->x = a->x1 + t * adx;
    out->y = a->y1 + t * ady;
    geo_snap_zero(&out->x);
    geo_snap_zero(&out->y);
    *st = 0;
    return 1;
}

int intsegments(const geo_segment* a, const geo_segment* b, geo_point* out) {
    uint8_t st = 0;
    return intsegments_status(a, b, out, &st);
}

int intcircles(const geo_circle* c1, const geo_circle* c2, geo_point* p1, geo_point* p2,
               int16_t* count) {
    geo_status = 0;
    const double eps = geo_tolerance_eps;
    *count = 0;
    const double dx = c2->x - c1->x, dy = c2->y - c1->y;
    const double d2 = geo_sum_sq(dx, dy);
    const double d = std::sqrt(d2);
    const double r1 = c1->r, r2 = c2->r;
    // Refuses circles that share a centre, lie too far apart, or lie one inside the other without
    // touching; this also keeps d2 from being zero below.
    if (d <= eps || d - eps > r1 + r2 || r2 - eps > d + r1 || r1 - eps > d + r2) return 0;
    // t is where the common chord crosses the line of centres, as a fraction from c1 to c2. Radii
    // 5 and 5 with centres 6 apart along x give t = 0.5 and h = 4, so p1 = (3,-4) and p2 = (3,4)
    // from c1.
    const double t = (d2 + r1 * r1 - r2 * r2) / (2.0 * d2);
    const geo_point m{c1->x + t * dx, c1->y + t * dy};
    if (std::fabs(d + r1 - r2) <= eps || std::fabs(d - r1 - r2) <= eps ||
        std::fabs(d + r2 - r1) <= eps) {
        *p1 = m;
        *count = 1;
        return 1;
    }
    const double w = 2.0 * d2 * (r1 * r1 + r2 * r2) - d2 * d2 -
                     (r2 * r2 - r1 * r1) * (r2 * r2 - r1 * r1);
    // Rounding near a touch can make w slightly negative, hence the clamp before the root.
    const double h = std::sqrt(w > 0.0 ? w : 0.0) / (2.0 * d);
    const double kx = (h / d) * dy, ky = (h / d) * -dx;
    *p1 = {m.x + kx, m.y + ky};
    *p2 = {m.x - kx, m.y - ky};
    *count = 2;
    return 2;
}

int intcircleln_ple(const geo_circle* c, const geo_ple_line* l, geo_point* p1, geo_point* p2,
                    int16_t* count) {
    geo_status = 0;
    *count = 0;
    // Works on a copy, so the caller's line keeps the length of its direction.
    geo_ple_line unit = *l;
    if (normal_PLE(&unit) != 0) return 0;
    return store_cut(cut_line_circle(*c, unit), nullptr, p1, p2, count);
}

int intcircleln_ls(const geo_circle* c, const geo_segment* s, geo_point* p1, geo_point* p2,
                   int16_t* count) {
    geo_status = 0;
    *count = 0;
    // cut_line_circle needs the unit direction that lineeq_ple delivers only in this mode. The
    // mode stays on after the return and affects later line equations.
    geo_unit_mode_on();
    const geo_point a{s->x1, s->y1}, b{s->x2, s->y2};
    geo_ple_line l{};
    // As the direction points from the segment's end to its start, p1 is the crossing nearer the
    // end: (-10,0) to (10,0) through a circle of radius 5 about the origin gives p1 = (5,0) and p2
    // = (-5,0).
    lineeq_ple(&a, &b, &l);
    if (geo_status != 0) return 0;
    return store_cut(cut_line_circle(*c, l), s, p1, p2, count);
}

int intcircleline(int mode, const geo_circle_eq* circle, const geo_segment* s,
                  const geo_ple_line* l, geo_point* p1, geo_point* p2, int16_t* count) {
    geo_status = 0;
    *count = 0;
    geo_circle_eq eq = *circle;
    geo_ple_line line{};
    const bool by_segment = mode == 0 || mode == 1;
    if (mode < 0 || mode > 3) {
        geo_status = GEO_BAD_MODE;
        return 0;
    }
    // Odd modes derive centre and radius from d, e and f, in the copy only. A radius of zero sets
    // a status too, so a point circle ends here without crossings.
    if (mode == 1 || mode == 3) cpradcircle(&eq);
    if (geo_status != 0) return 0;
    if (by_segment) {
        geo_unit_mode_on();
        // The segment is read only in modes 0 and 1 and the line only in 2 and 3, so the other
        // pointer may be null.
        const geo_point a{s->x1, s->y1}, b{s->x2, s->y2};
        geo_line unused{};
        lineequation(1, &a, &b, &unused, &line);
    } else {
        line = *l;
        normal_PLE(&line);
    }
    if (geo_status != 0) return 0;
    const geo_circle c{eq.x, eq.y, eq.r};
    return store_cut(cut_line_circle(c, line), by_segment ? s : nullptr, p1, p2, count);
}
