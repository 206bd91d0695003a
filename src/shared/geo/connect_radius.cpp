// connect_radius.cpp - corner fillets between lines and arcs.
#include "shared/geo/connect_radius.h"

#include <cmath>
#include <vector>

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

// The tangent direction of an arc about c at p: a quarter turn behind the
// radius for clockwise (2), ahead of it for counter-clockwise (3).
double arc_tangent(const geo_point& c, const geo_point& p, int direction)
{
    const double w = std::atan2(p.y - c.y, p.x - c.x);
    return direction == 2 ? w - HALF_PI : w + HALF_PI;
}

// Where a circle of radius r about f touches the circle c (the two are
// tangent by construction): on the line of the centres, on the side the
// distance of the centres says (outside, inside c, or c inside).
bool tangent_point(const geo_circle& c, const geo_point& f, double r, geo_point* out)
{
    const double dx = f.x - c.x, dy = f.y - c.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d == 0.0)
        return false;
    const double ux = dx / d, uy = dy / d;
    const double outside = std::fabs(d - (c.r + r)), inside = std::fabs(d - (c.r - r));
    const double around = std::fabs(d - (r - c.r));
    const double sign = around < outside && around < inside ? -1.0 : 1.0;
    *out = {c.x + sign * c.r * ux, c.y + sign * c.r * uy};
    return true;
}

// One of the two paths of a corner: a segment or an arc.
struct corner_path {
    bool arc = false;
    geo_point a{}, b{};   // from and to
    geo_circle circle{};  // an arc's centre and radius
    int direction = 0;    // an arc's direction
    // The path's direction at p (a point on it).
    double tangent(const geo_point& p) const
    {
        return arc ? arc_tangent({circle.x, circle.y}, p, direction) : std::atan2(b.y - a.y, b.x - a.x);
    }
    // Whether p, a point of the line or circle, lies on the path itself.
    bool holds(const geo_point& p) const
    {
        if (!arc)
            return in_box(p, a, b);
        const geo_point c{circle.x, circle.y};
        return angle_on_arc(seg_angle(1, &c, &a), seg_angle(1, &c, &b), seg_angle(1, &c, &p), direction) != 0;
    }
    // The point where a fillet circle about f touches the path's line or circle.
    bool touch(const geo_point& f, double r, geo_point* out) const
    {
        if (arc)
            return tangent_point(circle, f, r, out);
        // The foot of the perpendicular from the centre of a circle that
        // touches the line.
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        if (len2 == 0.0)
            return false;
        const double t = ((f.x - a.x) * dx + (f.y - a.y) * dy) / len2;
        *out = {a.x + t * dx, a.y + t * dy};
        return true;
    }
};

// The fillet of radius r about one of the candidate centres, between path
// one and path two: the nearest candidate to the corner p2 whose fillet runs
// on along both paths, with its tangent points and direction.
int choose_fillet(std::vector<geo_point> cands, const corner_path& one, const corner_path& two,
                  const geo_point& p2, double r, int* direction, geo_point* centre, geo_point* t1, geo_point* t2)
{
    while (!cands.empty()) {
        size_t best = 0;
        for (size_t i = 1; i < cands.size(); ++i)
            if (pnt_distance(&cands[i], &p2) < pnt_distance(&cands[best], &p2))
                best = i;
        const geo_point f = cands[best];
        geo_point q1{}, q2{};
        if (!one.touch(f, r, &q1) || !two.touch(f, r, &q2) || geo_same_point(&q1, &f))
            return CONNECT_NO_FIT;
        const double b1 = seg_angle(1, &f, &q1), b2 = seg_angle(1, &f, &q2);
        const double q = std::fabs(b1 - b2);
        int dir = 0;
        if (!geo_eq(q, 180.0))
            dir = q > 180.0 ? (b1 <= b2 ? 2 : 3) : (b1 <= b2 ? 3 : 2);
        else
            dir = same_direction(std::atan2(q1.y - f.y, q1.x - f.x) + HALF_PI, one.tangent(q1)) ? 3 : 2;
        // The fillet must leave the first path and join the second along them.
        if (same_direction(arc_tangent(f, q1, dir), one.tangent(q1)) &&
            same_direction(arc_tangent(f, q2, dir), two.tangent(q2))) {
            *centre = f;
            *t1 = q1;
            *t2 = q2;
            *direction = dir;
            geo_tolerance_guard tol(0.003);
            return geo_same_point(t1, t2) ? CONNECT_NO_CORNER : CONNECT_OK;
        }
        cands.erase(cands.begin() + static_cast<std::ptrdiff_t>(best));
    }
    return CONNECT_NO_FIT;
}

// The candidates about which a fillet touches both paths' lines or circles
// and both tangent points lie on the paths.
void keep_if_on_paths(std::vector<geo_point>* kept, const geo_point& f, const corner_path& one,
                      const corner_path& two, double r)
{
    geo_point q1{}, q2{};
    if (one.touch(f, r, &q1) && two.touch(f, r, &q2) && one.holds(q1) && two.holds(q2))
        kept->push_back(f);
}

// The corner ends as no corner at p2.
int no_corner(const geo_point* p2, int* direction, geo_point* centre, geo_point* t1, geo_point* t2)
{
    *t1 = *p2;
    *t2 = *p2;
    *centre = *p2;
    *direction = 2;
    return CONNECT_NO_CORNER;
}

}  // namespace

int angle_on_arc(double s, double e, double a, int direction)
{
    if (direction == 3)
        return s <= e ? (s <= a && a <= e) : (a >= s || a <= e);
    return s < e ? (a <= s || a >= e) : (e <= a && a <= s);
}

int connect_radius_la(const geo_point* p1, const geo_point* p2, const geo_point* arc_end,
                      const geo_point* arc_centre, double arc_radius, int arc_direction, double radius,
                      int* direction, geo_point* centre, geo_point* t1, geo_point* t2)
{
    *t1 = *p2;
    *t2 = *p2;
    if (geo_same_point(p1, p2) || geo_same_point(p2, arc_centre))
        return CONNECT_NO_FIT;
    corner_path line, arc;
    line.a = *p1;
    line.b = *p2;
    arc.arc = true;
    arc.a = *p2;
    arc.b = *arc_end;
    arc.circle = {arc_centre->x, arc_centre->y, arc_radius};
    arc.direction = arc_direction;
    if (same_direction(arc.tangent(*p2), line.tangent(*p2)))
        return no_corner(p2, direction, centre, t1, t2);
    const geo_segment s{p1->x, p1->y, p2->x, p2->y};
    std::vector<geo_point> kept;
    for (int type = 1; type <= 4; ++type) {
        geo_circle c[2]{};
        int16_t count = 0;
        if (circletanlncircle(type, &s, &arc.circle, radius, &count, &c[0], &c[1]) != 0)
            continue;
        for (int i = 0; i < count && i < 2; ++i)
            keep_if_on_paths(&kept, {c[i].x, c[i].y}, line, arc, radius);
    }
    return choose_fillet(kept, line, arc, *p2, radius, direction, centre, t1, t2);
}

int connect_radius_al(const geo_point* arc_start, const geo_point* p2, const geo_point* line_end,
                      const geo_point* arc_centre, double arc_radius, int arc_direction, double radius,
                      int* direction, geo_point* centre, geo_point* t1, geo_point* t2)
{
    // The same corner walked backwards: from the line's end into the arc.
    geo_point on_line{}, on_arc{};
    const int r = connect_radius_la(line_end, p2, arc_start, arc_centre, arc_radius, arc_direction == 2 ? 3 : 2,
                                    radius, direction, centre, &on_line, &on_arc);
    *t1 = on_arc;
    *t2 = on_line;
    // A fillet found runs the other way; paths that continue each other
    // keep the plain answer.
    if (r == CONNECT_OK || (r == CONNECT_NO_CORNER && !geo_same_point(centre, p2)))
        *direction = *direction == 2 ? 3 : 2;
    return r;
}

int connect_radius_aa(const geo_point* arc1_start, const geo_point* p2, const geo_point* arc1_centre,
                      double arc1_radius, int arc1_direction, const geo_point* arc2_end,
                      const geo_point* arc2_centre, double arc2_radius, int arc2_direction, double radius,
                      int* direction, geo_point* centre, geo_point* t1, geo_point* t2)
{
    *t1 = *p2;
    *t2 = *p2;
    if (geo_same_point(p2, arc1_centre) || geo_same_point(p2, arc2_centre))
        return CONNECT_NO_FIT;
    corner_path one, two;
    one.arc = two.arc = true;
    one.a = *arc1_start;
    one.b = *p2;
    one.circle = {arc1_centre->x, arc1_centre->y, arc1_radius};
    one.direction = arc1_direction;
    two.a = *p2;
    two.b = *arc2_end;
    two.circle = {arc2_centre->x, arc2_centre->y, arc2_radius};
    two.direction = arc2_direction;
    if (same_direction(one.tangent(*p2), two.tangent(*p2)))
        return no_corner(p2, direction, centre, t1, t2);
    // The circles the fillet's centre runs on, and every pairing of one
    // about the first arc's centre with one about the second's.
    const geo_circle offset[4] = {{one.circle.x, one.circle.y, arc1_radius + radius},
                                  {two.circle.x, two.circle.y, arc2_radius + radius},
                                  {one.circle.x, one.circle.y, std::fabs(arc1_radius - radius)},
                                  {two.circle.x, two.circle.y, std::fabs(arc2_radius - radius)}};
    std::vector<geo_point> kept;
    for (int k = 0; k < 4; ++k) {
        geo_point f[2]{};
        int16_t count = 0;
        intcircles(&offset[k], &offset[(k + 1) % 4], &f[0], &f[1], &count);
        for (int i = 0; i < count && i < 2; ++i)
            keep_if_on_paths(&kept, f[i], one, two, radius);
    }
    return choose_fillet(kept, one, two, *p2, radius, direction, centre, t1, t2);
}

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
