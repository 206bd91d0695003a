// connect_radius.cpp - corner fillet between two line segments.
#include "shared/geo/connect_radius.h"

#include <cmath>

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double HALF_PI = 1.5707963267948966;

// Two angles are the same direction when they differ by 0 or a whole turn.
bool same_direction(double a, double b) {
    const double d = std::fabs(a - b);
    return geo_is_zero(d) || geo_eq(d, TWO_PI);
}

// The point where a circle touches the line through s.
bool touch_point(const geo_circle& c, const geo_segment& s, geo_point* out) {
    const geo_circle_eq eq{c.x, c.y, c.r, 0.0, 0.0, 0.0};
    const geo_ple_line line{s.x1, s.y1, s.x2 - s.x1, s.y2 - s.y1};
    geo_point a{}, b{};
    int16_t n = 0;
    intcircleline(2, &eq, nullptr, &line, &a, &b, &n);
    if (n == 1) {
        *out = a;
    } else if (n == 2) {
        *out = {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
    } else {
        return false;
    }
    return true;
}

bool in_box(const geo_point& p, const geo_point& a, const geo_point& b) {
    const double x0 = std::fmin(a.x, b.x), x1 = std::fmax(a.x, b.x);
    const double y0 = std::fmin(a.y, b.y), y1 = std::fmax(a.y, b.y);
    return geo_ge(p.x, x0) && geo_ge(x1, p.x) && geo_ge(p.y, y0) && geo_ge(y1, p.y);
}

}  // namespace

int connect_radius_ll(const geo_point* p1, const geo_point* p2, const geo_point* p3,
                      double radius, int* direction, geo_point* centre, geo_point* t1,
                      geo_point* t2, double tolerance) {
    // 1. Degenerate legs.
    *t1 = *p2;
    *t2 = *p2;
    if (geo_same_point(p1, p2) || geo_same_point(p3, p2)) return CONNECT_NO_FIT;
    // 2. The legs continue each other.
    const double a1 = std::atan2(p2->y - p1->y, p2->x - p1->x);
    const double a2 = std::atan2(p3->y - p2->y, p3->x - p2->x);
    if (same_direction(a1, a2)) {
        *centre = *p2;
        *direction = 2;
        return CONNECT_NO_CORNER;
    }
    // 3. The first candidate whose tangent points lie on both segments.
    const geo_segment s1{p1->x, p1->y, p2->x, p2->y};
    const geo_segment s2{p2->x, p2->y, p3->x, p3->y};
    geo_circle cand[4]{};
    int16_t count = 0;
    if (circlestan2lines(&s1, &s2, radius, &count, &cand[0], &cand[1], &cand[2], &cand[3]) != 0)
        return CONNECT_NO_FIT;
    int chosen = -1;
    geo_point q1{}, q2{};
    for (int i = 0; i < count && chosen < 0; i++) {
        if (!touch_point(cand[i], s1, &q1) || !touch_point(cand[i], s2, &q2)) continue;
        if (in_box(q1, *p1, *p2) && in_box(q2, *p2, *p3)) chosen = i;
    }
    if (chosen < 0) return CONNECT_NO_FIT;
    const geo_point c{cand[chosen].x, cand[chosen].y};
    // 4. Direction of the fillet at its start.
    const double w = std::atan2(q1.y - c.y, q1.x - c.x);
    *direction = same_direction(w + HALF_PI, a1) ? 3 : 2;
    *centre = c;
    *t1 = q1;
    *t2 = q2;
    // 5. Tangent points that coincide leave no fillet.
    geo_tolerance_guard tol(tolerance != 0.0 ? tolerance : 0.003);
    return geo_same_point(t1, t2) ? CONNECT_NO_CORNER : CONNECT_OK;
}

double seg_angle(int degrees, const geo_point* from, const geo_point* to)
{
    if (geo_eq(from->x, to->x) && geo_eq(from->y, to->y))
        return 0.0;
    double a = std::atan2(to->y - from->y, to->x - from->x);
    if (degrees) {
        a = a * 180.0 / 3.141592653589793;
        if (a < 0)
            a += 360.0;
    } else if (a < 0) {
        a += 2 * 3.141592653589793;
    }
    return a;
}
