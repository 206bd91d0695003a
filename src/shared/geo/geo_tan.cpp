// geo_tan.cpp - tangents, tangent circles, arcs through points and triangle
// solutions, on the records and tolerance of the geometry library.
#include <cmath>

#include "shared/geo/geo_lib.h"

namespace {

constexpr double PI = 3.141592653589793;
// The oblique solvers' right angle, a little above pi/2.
constexpr double OBLIQUE_RIGHT = 1.570797;
// The right-triangle solver's pi/2.
constexpr double RIGHT = 1.5707963268;

// Stores the code in geo_status and also returns it, so a failing path is one return statement and
// both ways of reporting agree.
int fail(int code) {
    geo_status = static_cast<uint8_t>(code);
    return code;
}

// Tests each coordinate on its own, so two points match inside a square of half-width eps, not
// within a distance of eps.
bool same_xy(double x1, double y1, double x2, double y2) {
    return geo_eq(x1, x2) && geo_eq(y1, y2);
}

}  // namespace

// ------------------------------------------------------------------- tangents

int tanpntcircle(const geo_circle* c, const geo_point* p, geo_segment* seg1, geo_segment* seg2,
                 int16_t* count) {
    geo_status = 0;
    const double eps = geo_tolerance_eps;
    const double dx = c->x - p->x, dy = c->y - p->y;
    const double d2 = geo_sum_sq(dx, dy);
    // The tolerance is held against a squared distance here: at 0.0001 a point up to 0.01 from the
    // centre counts as lying on it. The test also keeps the divisions by d2 below away from zero.
    if (d2 <= eps) return fail(GEO_POINT_AT_CENTRE);
    // By Pythagoras h is the squared length of the tangent from p to its touching point; a
    // negative h means p is inside the circle.
    const double h = d2 - c->r * c->r;
    if (h < -eps) return fail(GEO_POINT_INSIDE);
    const double r = c->r;
    if (std::fabs(h) > eps) {
        // Each u is the unit vector from the centre to a touching point, built from a part along D
        // and a part across it. For a circle of radius 3 at the origin and p at (5, 0), h is 16
        // and s is 4, so u1 is (0.6, -0.8) and the first touching point (1.8, -2.4); the second
        // mirrors it at (1.8, 2.4).
        const double s = std::sqrt(h);
        // D turned a quarter counter-clockwise: (-dy, dx).
        const double u1x = (-r * dx + s * -dy) / d2, u1y = (-r * dy + s * dx) / d2;
        const double u2x = (-r * dx - s * -dy) / d2, u2y = (-r * dy - s * dx) / d2;
        *seg1 = {p->x, p->y, c->x + r * u1x, c->y + r * u1y};
        *seg2 = {p->x, p->y, c->x + r * u2x, c->y + r * u2y};
        *count = 2;
    } else {
        // Here p lies on the circle and is its own touching point: k is 1 when the distance equals
        // r exactly, and the segment then has no length. Callers that need a direction can't take
        // it from this segment. seg2 is not written.
        const double k = r * r / d2;
        *seg1 = {p->x, p->y, c->x - k * dx, c->y - k * dy};
        *count = 1;
    }
    return 0;
}

// Segments beyond the count are not written. A success does not clear geo_status here, so the
// return value is the one to test.
int tanlines2circles(const geo_circle* c1, const geo_circle* c2, int16_t* count,
                     geo_segment* seg1, geo_segment* seg2, geo_segment* seg3,
                     geo_segment* seg4) {
    const double eps = geo_tolerance_eps;
    // 1. The number of common tangents from the way the circles meet.
    geo_point x1{}, x2{};
    int16_t crossings = 0;
    intcircles(c1, c2, &x1, &x2, &crossings);
    const double dist = std::sqrt(geo_sum_sq(c2->x - c1->x, c2->y - c1->y));
    int lines = 0;
    if (crossings == 0) {
        const geo_point a{c1->x, c1->y}, b{c2->x, c2->y};
        // Circles with the same centre are an ordinary answer of no tangents, not an error.
        if (geo_same_point(&a, &b)) {
            *count = 0;
            return 0;
        }
        // Without a crossing the circles are either apart or nested. Apart, the distance exceeds
        // both radii; nested, it is below the larger one.
        lines = dist > c1->r && dist > c2->r ? 4 : 0;
    } else if (crossings == 1) {
        // Touching inside one another leaves the one tangent at the touching
        // point; touching from outside adds the crossing tangent there.
        const bool inside = std::fabs(dist + c1->r - c2->r) <= eps ||
                            std::fabs(dist + c2->r - c1->r) <= eps;
        lines = inside ? 1 : 3;
    } else {
        lines = 2;
    }
    *count = static_cast<int16_t>(lines);
    // 2. F is the circle further left (then lower); G the other.
    const geo_circle* f = c1;
    const geo_circle* g = c2;
    // Fixing the order by position makes the sequence of the segments independent of the argument
    // order, and each segment runs from F to G.
    if (geo_lt(c2->x, c1->x) || (geo_eq(c1->x, c2->x) && geo_lt(c2->y, c1->y))) {
        f = c2;
        g = c1;
    }
    const double qx = g->x - f->x, qy = g->y - f->y;
    const double gg = geo_sum_sq(qx, qy);
    // This is wider than the same-point test above, since gg is a square: centres 0.005 apart at a
    // tolerance of 0.0001 are different points, yet gg is 0.000025 and ends here. It also guards
    // the division by gg.
    if (gg <= eps) {
        *count = 0;
        return fail(GEO_SAME_CENTRE);
    }
    // 3. One line per pair of signed radii.
    static const int sign[4][2] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
    geo_segment* out[4] = {seg1, seg2, seg3, seg4};
    // The order of the sign table matters, because only its first entries are used: equal signs
    // give the outer tangents, opposite signs the crossing ones. Two lines are therefore both
    // outer, and a third is the crossing tangent at the touching point.
    for (int i = 0; i < lines; i++) {
        const double rf = sign[i][0] * f->r, rg = sign[i][1] * g->r;
        // The line is sought as n*P + c = 0 with a unit normal n and the centres at signed
        // distances -rf and -rg, which requires n*q = -k. With F at the origin, q (5, 0), rf 1 and
        // rg 4, k is 3, w is 16 and n is (-0.6, 0.8); c is then -1 and G lies at -3 - 1 = -4.
        const double k = rg - rf;
        double w = gg - k * k;
        if (w < -eps) continue;
        // Rounding can leave w slightly off zero where the circles touch; clamping it keeps the
        // root real.
        if (std::fabs(w) <= eps) w = 0.0;
        const double sw = std::sqrt(w);
        const double nx = (-k * qx - sw * qy) / gg, ny = (-k * qy + sw * qx) / gg;
        const double c = -(nx * f->x + ny * f->y + rf);
        // The point -c*n is the foot of the perpendicular from the origin, and the direction is n
        // turned a quarter.
        const geo_ple_line line{-c * nx, -c * ny, -ny, nx};
        geo_point tf{}, tg{}, other{};
        int16_t n = 0;
        // A tangent meets its circle once, so only the first point of each call is used.
        intcircleln_ple(f, &line, &tf, &other, &n);
        intcircleln_ple(g, &line, &tg, &other, &n);
        *out[i] = {tf.x, tf.y, tg.x, tg.y};
    }
    return 0;
}

// ------------------------------------------------------------ tangent circles

int circletan2circles(int mode, const geo_circle* c1, const geo_circle* c2, double r,
                      geo_circle* out1, geo_circle* out2, int16_t* count) {
    geo_status = 0;
    const double eps = geo_tolerance_eps;
    double d1 = 0, d2 = 0;
    if (mode == 0) {
        // d1 and d2 are the distances the new centre must keep from the two given centres. Mode 0
        // touches both circles from outside; mode 1 encloses both, so r must exceed each radius.
        d1 = r + c1->r;
        d2 = r + c2->r;
    } else if (mode == 1) {
        d1 = r - c1->r;
        d2 = r - c2->r;
    } else {
        // An unknown mode is reported by the return value alone; geo_status stays 0 and the count
        // is untouched.
        return 1;
    }
    *count = 0;
    if (d1 <= eps || d2 <= eps) return fail(GEO_NO_TANGENT_CIRCLE);
    const double dx = c2->x - c1->x, dy = c2->y - c1->y;
    const double D2 = geo_sum_sq(dx, dy);
    if (D2 <= eps) return fail(GEO_SAME_CENTRE);
    const double diff = d2 * d2 - d1 * d1;
    // The three centres form a triangle with sides sqrt(D2), d1 and d2, and w is sixteen times its
    // squared area (Heron). A negative w means the sides can't close. With centres 6 apart and d1
    // = d2 = 5, w is 2304, t is 0.5 and k is 48/72, which puts the new centres 4 to either side of
    // the midpoint.
    const double w = 2.0 * D2 * (d1 * d1 + d2 * d2) - D2 * D2 - diff * diff;
    if (w < -eps) return fail(GEO_NO_TANGENT_CIRCLE);
    // t is the fraction of the way from c1 to c2 at which the new centre's perpendicular meets the
    // line of centres.
    const double t = (D2 + d1 * d1 - d2 * d2) / (2.0 * D2);
    const double bx = c1->x + t * dx, by = c1->y + t * dy;
    if (std::fabs(w) > eps) {
        // k is the triangle's height divided by the centre distance, so it can scale dx and dy
        // directly. out1 lies to the left of the direction from c1 to c2, out2 to the right.
        const double k = std::sqrt(w) / (2.0 * D2);
        *out1 = {bx - k * dy, by + k * dx, r};
        *out2 = {bx + k * dy, by - k * dx, r};
        *count = 2;
    } else {
        *out1 = {bx, by, r};
        *count = 1;
    }
    return 0;
}

int circlestan2lines(const geo_segment* s1, const geo_segment* s2, double r, int16_t* count,
                     geo_circle* out1, geo_circle* out2, geo_circle* out3, geo_circle* out4) {
    geo_status = 0;
    if (same_xy(s1->x1, s1->y1, s1->x2, s1->y2) || same_xy(s2->x1, s2->y1, s2->x2, s2->y2))
        return fail(GEO_SAME_POINTS);
    // a*x + b*y + c is positive on the right of each line's direction.
    const double a1 = s1->y2 - s1->y1, b1 = s1->x1 - s1->x2, c1 = s1->x2 * s1->y1 - s1->x1 * s1->y2;
    const double a2 = s2->y2 - s2->y1, b2 = s2->x1 - s2->x2, c2 = s2->x2 * s2->y1 - s2->x1 * s2->y2;
    const double h = a2 * b1 - a1 * b2;
    // h grows with the lengths of both segments, so the tolerance is not an angle: longer segments
    // at the same small angle pass more easily.
    if (std::fabs(h) <= geo_tolerance_eps) return fail(GEO_PARALLEL);
    // The equations are not normalised; j and k turn a distance into the value a*x + b*y + c takes
    // there.
    const double j = std::sqrt(a1 * a1 + b1 * b1), k = std::sqrt(a2 * a2 + b2 * b2);
    // Signed distances: left of a line is negative.
    static const int side[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    geo_circle* out[4] = {out1, out2, out3, out4};
    for (int i = 0; i < 4; i++) {
        // Each centre solves the two line equations by Cramer's rule. For segments from the origin
        // along +x and +y with r = 2, h is -1 and the first pair of sides, left of both, gives
        // (-2, 2). The lines count as endless, so a touching point may lie beyond a segment's
        // ends.
        const double e1 = side[i][0] * r * j - c1, e2 = side[i][1] * r * k - c2;
        *out[i] = {(e2 * b1 - e1 * b2) / h, (a2 * e1 - a1 * e2) / h, r};
    }
    *count = 4;
    return 0;
}

int circletanlncircle(int type, const geo_segment* s, const geo_circle* c, double r,
                      int16_t* count, geo_circle* out1, geo_circle* out2) {
    geo_status = 0;
    const double eps = geo_tolerance_eps;
    // 1. E is the point further right (the second on equal x), F the other.
    double ex = s->x2, ey = s->y2, fx = s->x1, fy = s->y1;
    // Pointing the line to the right makes its normal point upward whichever way the segment was
    // drawn. A vertical line keeps its drawn direction, so there the normal depends on it.
    if (s->x1 > s->x2) {
        ex = s->x1;
        ey = s->y1;
        fx = s->x2;
        fy = s->y2;
    }
    if (same_xy(ex, ey, fx, fy)) return fail(GEO_SAME_POINTS);
    // 2. Unit normal and the centre's signed distance from the line.
    const double len = std::sqrt(geo_sum_sq(ex - fx, ey - fy));
    double nx = -(ey - fy) / len, ny = (ex - fx) / len;
    double m = nx * c->x + ny * c->y + (fx * ey - ex * fy) / len;
    // 3. The side of the line the new circle takes.
    const bool flip = (type == 1 || type == 2) ? m >= -eps : (type == 3 || type == 4) && m < -eps;
    // The new centre always goes to the side n points away from. Types 1 and 2 turn n so that the
    // given centre is on that side too; types 3 and 4 leave the given centre on the other side. m
    // must change sign along with n.
    if (flip) {
        nx = -nx;
        ny = -ny;
        m = -m;
    }
    // 4. Distance between the centres.
    double w = 0.0;
    // The sum is for circles touching from outside, the difference for one inside the other; w is
    // only used squared, so either may be the larger.
    if (type == 1 || type == 3) w = r + c->r;
    if (type == 2 || type == 4) w = r - c->r;
    // 5. The centres at signed distance -r from the line.
    const double v = r + m;
    // v is the given centre's distance from the parallel on which the new centres lie, and b the
    // squared half chord there. Type 1 with the x axis, a circle of radius 3 at (0, 5) and r = 2
    // gives m = -5, v = -3, w = 5 and b = 16, so the centres are (4, 2) and (-4, 2).
    const double b = w * w - v * v;
    if (b < -eps) return fail(GEO_NO_TANGENT_CIRCLE);
    const double px = c->x - v * nx, py = c->y - v * ny;
    if (std::fabs(b) <= eps) {
        *out1 = {px, py, r};
        *count = 1;
    } else {
        const double sb = std::sqrt(b);
        *out1 = {px - sb * ny, py + sb * nx, r};
        *out2 = {px + sb * ny, py - sb * nx, r};
        *count = 2;
    }
    return 0;
}

// ----------------------------------------------------------------------- arcs

int tg_arc_3pnts(const geo_point* p1, const geo_point* p2, const geo_point* p3,
                 geo_arc_rec* out) {
    geo_status = 0;
    const double ux = p2->x - p1->x, uy = p2->y - p1->y;
    const double vx = p3->x - p1->x, vy = p3->y - p1->y;
    // e is twice the signed area of the triangle, so the collinear test also catches three points
    // that are merely close together.
    const double e = vy * ux - vx * uy;
    if (std::fabs(e) <= geo_tolerance_eps) return fail(GEO_COLLINEAR);
    const double h = geo_recip(2.0 * e);
    const double l = geo_sum_sq(ux, uy), k = geo_sum_sq(vx, vy);
    // The centre is found relative to p1, which makes its length the radius. For (0, 0), (2, 0)
    // and (0, 2), e is 4, l and k are 4, and the centre is (1, 1).
    const double ox = (vy * l - uy * k) * h, oy = (ux * k - vx * l) * h;
    const geo_point centre{p1->x + ox, p1->y + oy};
    geo_arc_rec arc{};
    arc.x = centre.x;
    arc.y = centre.y;
    arc.r = std::sqrt(geo_sum_sq(ox, oy));
    arc.mark = 0;
    // p2 shapes the circle but leaves no trace in the angles: the record does not say whether the
    // arc runs clockwise, so the caller must keep that.
    arc.start_angle = pnt_direction(2, &centre, p1);
    arc.end_angle = pnt_direction(2, &centre, p3);
    *out = arc;
    // Cleared again so that nothing the direction calls may have reported is left behind on
    // success.
    geo_status = 0;
    return 0;
}

// The radius comes from the start point alone; the end point gives only a direction and need not
// lie on the circle.
void arc_from_center_points(const geo_point* start, const geo_point* centre,
                            const geo_point* end, geo_arc_rec* out) {
    // The routine returns no status, so the caller's earlier one is put back after the calls
    // below.
    const uint8_t keep = geo_status;
    out->x = centre->x;
    out->y = centre->y;
    out->r = pnt_distance(centre, start);
    out->mark = 0;
    out->start_angle = pnt_direction(2, centre, start);
    out->end_angle = pnt_direction(2, centre, end);
    geo_status = keep;
}

// ------------------------------------------------------------------ triangles

namespace {

// The checks shared by the two angle-angle solvers.
int two_angle_checks(double side, double A, double B) {
    const double eps = geo_tolerance_eps;
    // Only the two given angles are tested; a right third angle is accepted and solved like the
    // others.
    if (std::fabs(A - OBLIQUE_RIGHT) <= eps || std::fabs(B - OBLIQUE_RIGHT) <= eps)
        return GEO_OBLIQUE_RIGHT;
    if (A <= eps || B <= eps || side <= eps) return GEO_NOT_POSITIVE;
    // Keeps the third angle above eps, and with it the sine that asaoblique divides by.
    if (A + B >= PI - eps) return GEO_ANGLES_TOO_LARGE;
    return 0;
}

}  // namespace

int asaoblique(double c, double A, double B, double* a, double* b, double* C) {
    geo_set_routine("asaoblique");
    geo_status = 0;
    if (int st = two_angle_checks(c, A, B)) return fail(st);
    // The third angle comes first because the side between A and B is opposite C: the sine rule
    // then scales both other sides by c / sin C.
    const double cc = PI - (A + B);
    const double k = geo_recip(std::sin(cc));
    *a = std::sin(A) * k * c;
    *b = std::sin(B) * k * c;
    *C = cc;
    return 0;
}

// The sine rule again, scaled by a / sin A as the known side is opposite A. A success leaves
// geo_status and the routine name as they were.
int aas_oblique(double a, double A, double B, double* b, double* c, double* C) {
    if (int st = two_angle_checks(a, A, B)) return fail(st);
    const double cc = PI - (A + B);
    const double k = geo_recip(std::sin(A));
    *b = std::sin(B) * k * a;
    *c = std::sin(cc) * k * a;
    *C = cc;
    return 0;
}

// The cosine rule gives a, and C follows from the triangle's height over b and the remaining part
// of b. With b = 1, c = 2 and A = pi/3, that part is 0, so C is pi/2 and B is pi/6.
int sasoblique(double b, double c, double A, double* a, double* B, double* C) {
    geo_set_routine("sasoblique");
    geo_status = 0;
    const double eps = geo_tolerance_eps;
    if (std::fabs(A - OBLIQUE_RIGHT) <= eps) return fail(GEO_OBLIQUE_RIGHT);
    if (A <= eps || b <= eps || c <= eps) return fail(GEO_NOT_POSITIVE);
    *a = std::sqrt(b * b + c * c - 2.0 * b * c * std::cos(A));
    // The two-argument form keeps an obtuse C in (pi/2, pi).
    const double cc = std::atan2(c * std::sin(A), b - c * std::cos(A));
    *C = cc;
    *B = PI - (cc + A);
    return 0;
}

int ssaoblique(double a, double b, double A, double* C, double* B, double* c) {
    geo_set_routine("ssaoblique");
    geo_status = 0;
    const double eps = geo_tolerance_eps;
    if (a <= eps || b <= eps) return fail(GEO_SSA_NO_SINGLE);
    // By the sine rule s is the sine of B; the check above keeps a from being zero here.
    const double s = b * std::sin(A) / a;
    if (A < OBLIQUE_RIGHT - eps && a < b - eps) {
        // With A acute and a shorter than b there are two triangles or none, except where a just
        // reaches the third side and B is right. For b = 2 and A = pi/6, a = 1 gives s = 1 and is
        // solved; a = 1.5 fits two triangles and is refused.
        if (std::fabs(s - 1.0) > eps) return fail(GEO_SSA_NO_SINGLE);
        *B = OBLIQUE_RIGHT;
        *C = PI - (A + OBLIQUE_RIGHT);
        *c = std::sqrt(b * b - a * a);
        return 0;
    }
    // A right or obtuse angle must face the longest side, so a has to exceed b.
    if (A >= OBLIQUE_RIGHT - eps && a <= b + eps) return fail(GEO_SSA_NO_SINGLE);
    // a is no shorter than b within the tolerance, so B is acute and the arcsine's principal value
    // is the right one.
    const double bb = deg_to_rad(geo_asin_deg(s));
    const double cc = PI - (A + bb);
    *B = bb;
    *C = cc;
    *c = std::sin(cc) * a / std::sin(A);
    return 0;
}

// The arguments are both input and output: a value not above eps counts as unknown, and solving
// overwrites the given ones as well.
int righttriangle(double* A, double* B, double* C, double* a, double* b, double* c) {
    geo_set_routine("righttriangle");
    geo_status = 0;
    const double eps = geo_tolerance_eps;
    // 1. Exactly one right angle.
    const bool ra = std::fabs(*A - RIGHT) <= eps;
    const bool rb = std::fabs(*B - RIGHT) <= eps;
    const bool rc = std::fabs(*C - RIGHT) <= eps;
    const int rights = ra + rb + rc;
    if (rights == 0) return fail(GEO_RIGHT_NONE);
    if (rights > 1) return fail(GEO_RIGHT_BAD);
    // 2. Hypotenuse h, legs o and m, alpha opposite o, beta opposite m.
    double *ph, *pm, *po, *palpha, *pbeta;
    if (ra) {
        ph = a; pm = b; po = c; pbeta = B; palpha = C;
    } else if (rb) {
        ph = b; pm = a; po = c; pbeta = A; palpha = C;
    } else {
        ph = c; pm = b; po = a; palpha = A; pbeta = B;
    }
    // Solving works on copies, so a failure in any case below leaves the caller's values
    // unchanged.
    double h = *ph, m = *pm, o = *po, alpha = *palpha, beta = *pbeta;
    // 3. The last pair of given values wins.
    const bool go = o > eps, gm = m > eps, gh = h > eps, ga = alpha > eps, gb = beta > eps;
    const bool pairs[9] = {go && gm, go && gh, gm && gh, go && gb, go && ga,
                           gm && gb, gm && ga, gh && gb, gh && ga};
    // Later pairs overwrite earlier ones, so the hypotenuse with an angle ranks highest. Given o =
    // 3, m = 4 and h = 5 without angles, case 3 is taken and o is computed anew from h and m.
    int kase = 0;
    for (int i = 0; i < 9; i++)
        if (pairs[i]) kase = i + 1;
    if (kase == 0) return fail(GEO_RIGHT_BAD);
    // 4. Solve.
    switch (kase) {
    case 1:
        h = std::sqrt(m * m + o * o);
        alpha = std::atan(o / m);
        beta = RIGHT - alpha;
        break;
    case 2:
        if (o > h + eps) return fail(GEO_RIGHT_BAD);
        m = std::sqrt(h * h - o * o);
        alpha = deg_to_rad(geo_asin_deg(o / h));
        beta = RIGHT - alpha;
        break;
    case 3:
        if (m > h + eps) return fail(GEO_RIGHT_BAD);
        o = std::sqrt(h * h - m * m);
        alpha = deg_to_rad(geo_acos_deg(m / h));
        beta = RIGHT - alpha;
        break;
    case 4:
        if (std::cos(beta) == 0.0) return fail(GEO_RIGHT_BAD);
        h = o / std::cos(beta);
        if (o > h + eps) return fail(GEO_RIGHT_BAD);
        m = std::sqrt(h * h - o * o);
        alpha = RIGHT - beta;
        break;
    case 5:
        if (std::sin(alpha) == 0.0) return fail(GEO_RIGHT_BAD);
        h = o / std::sin(alpha);
        if (o > h + eps) return fail(GEO_RIGHT_BAD);
        m = std::sqrt(h * h - o * o);
        beta = RIGHT - alpha;
        break;
    case 6:
        alpha = RIGHT - beta;
        if (std::cos(alpha) == 0.0) return fail(GEO_RIGHT_BAD);
        h = m / std::cos(alpha);
        if (o > h + eps) return fail(GEO_RIGHT_BAD);
        o = std::sqrt(h * h - m * m);
        break;
    case 7:
        if (std::cos(alpha) == 0.0) return fail(GEO_RIGHT_BAD);
        h = m / std::cos(alpha);
        if (m > h + eps) return fail(GEO_RIGHT_BAD);
        o = std::sqrt(h * h - m * m);
        beta = RIGHT - alpha;
        break;
    case 8:
        alpha = RIGHT - beta;
        m = h * std::cos(alpha);
        if (m > h + eps) return fail(GEO_RIGHT_BAD);
        o = std::sqrt(h * h - m * m);
        break;
    // Case 9, the hypotenuse with alpha: h = 10 and alpha = pi/6 give o = 5, m about 8.66 and beta
    // about pi/3.
    default:
        o = h * std::sin(alpha);
        if (o > h + eps) return fail(GEO_RIGHT_BAD);
        m = std::sqrt(h * h - o * o);
        beta = RIGHT - alpha;
        break;
    }
    // 5. Back to the argument positions they came from.
    *ph = h;
    *pm = m;
    *po = o;
    *palpha = alpha;
    *pbeta = beta;
    // The right angle's own argument is not written and stays as the caller gave it.
    return 0;
}
