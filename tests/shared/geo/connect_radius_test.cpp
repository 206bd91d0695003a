// The fillets between lines and arcs, and the angle on an arc.
#include "shared/geo/geo_fixture.h"
#include "shared/geo/connect_radius.h"

#include <cmath>

namespace {

class ConnectTest : public GeoTest {};

// Expected outcome of one corner at p2, walked from p1 to p3. Direction 3 turns left
// (counterclockwise) and 2 turns right; a direction of 9 or a centre of {9, 9} is the caller's
// starting value, meaning the call must not write it.
struct fillet_case {
    const char* what;
    geo_point p1, p2, p3;
    double radius;
    int result;
    int direction;
    geo_point centre, t1, t2;
};

TEST_F(ConnectTest, LineLineFillets) {
    // At a square corner the tangent points lie one radius from p2 along each leg, so 0.25 at (1,
    // 0) gives (0.75, 0) and (1, 0.25). Result -1 puts both tangent points on p2 and leaves centre
    // and direction alone. Result -2 still fills everything in: the corner itself for collinear
    // legs, the real fillet when its tangent points are merely too close.
    const fillet_case cases[] = {
        {"left turn", {0, 0}, {1, 0}, {1, 1}, 0.25, 0, 3, {0.75, 0.25}, {0.75, 0}, {1, 0.25}},
        {"right turn", {0, 0}, {1, 0}, {1, -1}, 0.25, 0, 2, {0.75, -0.25}, {0.75, 0}, {1, -0.25}},
        {"left, reversed legs", {1, 1}, {1, 0}, {0, 0}, 0.25, 0, 2, {0.75, 0.25}, {1, 0.25},
         {0.75, 0}},
        {"radius too large", {0, 0}, {1, 0}, {1, 1}, 1.5, -1, 9, {9, 9}, {1, 0}, {1, 0}},
        {"collinear", {0, 0}, {1, 1}, {2, 2}, 0.25, -2, 2, {1, 1}, {1, 1}, {1, 1}},
        {"no first leg", {1, 0}, {1, 0}, {1, 1}, 0.25, -1, 9, {9, 9}, {1, 0}, {1, 0}},
        {"no second leg", {0, 0}, {1, 0}, {1, 0}, 0.25, -1, 9, {9, 9}, {1, 0}, {1, 0}},
        {"back on itself", {0, 0}, {1, 0}, {0, 0}, 0.25, -1, 9, {9, 9}, {1, 0}, {1, 0}},
        {"tangent points within 0.003", {0, 0}, {1, 0}, {1, 1}, 0.001, -2, 3, {0.999, 0.001},
         {0.999, 0}, {1, 0.001}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting values that no expected fillet contains, so an output left unwritten can be
        // told from one that was set.
        int dir = 9;
        geo_point centre{9, 9}, t1{9, 9}, t2{9, 9};
        EXPECT_EQ(connect_radius_ll(&c.p1, &c.p2, &c.p3, c.radius, &dir, &centre, &t1, &t2, 0),
                  c.result);
        EXPECT_EQ(dir, c.direction);
        EXPECT_NEAR(centre.x, c.centre.x, 1e-9);
        EXPECT_NEAR(centre.y, c.centre.y, 1e-9);
        EXPECT_NEAR(t1.x, c.t1.x, 1e-9);
        EXPECT_NEAR(t1.y, c.t1.y, 1e-9);
        EXPECT_NEAR(t2.x, c.t2.x, 1e-9);
        EXPECT_NEAR(t2.y, c.t2.y, 1e-9);
        EXPECT_EQ(geo_tolerance(), 1e-8);  // left as it was
    }
}

TEST_F(ConnectTest, TangentPointToleranceArgument) {
    const geo_point p1{0, 0}, p2{1, 0}, p3{1, 1};
    int dir = 0;
    geo_point c{}, t1{}, t2{};
    // The last argument replaces the 0.003 that applies when it is 0. Radius 0.001 puts the
    // tangent points about 0.0014 apart, which passes a limit of 0.0001; radius 0.1 puts them
    // about 0.14 apart, which fails a limit of 0.5.
    EXPECT_EQ(connect_radius_ll(&p1, &p2, &p3, 0.001, &dir, &c, &t1, &t2, 0.0001), 0);
    EXPECT_EQ(connect_radius_ll(&p1, &p2, &p3, 0.1, &dir, &c, &t1, &t2, 0.5), -2);
    EXPECT_EQ(geo_tolerance(), 1e-8);
}

TEST(SegAngle, DirectionsInBothUnits)
{
    // These tests don't use the fixture, so the tolerance has to be set here; the point 1e-12 away
    // counts as coincident only because of it.
    geo_set_tolerance(1e-9);
    const geo_point o{0, 0}, down{0, -1}, left{-1, 0}, near{1e-12, 0};
    // The first argument selects degrees (1) or radians (0), and angles run from 0 up to a full
    // turn, so straight down is 270 and not -90.
    EXPECT_DOUBLE_EQ(seg_angle(1, &o, &down), 270.0);
    EXPECT_DOUBLE_EQ(seg_angle(0, &o, &down), 3 * 3.141592653589793 / 2);
    EXPECT_DOUBLE_EQ(seg_angle(1, &o, &left), 180.0);
    EXPECT_EQ(seg_angle(1, &o, &o), 0.0);
    EXPECT_EQ(seg_angle(0, &o, &near), 0.0);  // coincident within the tolerance
}

TEST(AngleOnArc, BothDirectionsAndThePassOverZero)
{
    struct row {
        double s, e, a;
        int direction, on;
    };
    // Direction 3 sweeps upwards from s to e and direction 2 downwards, so 350 to 10 covers 0 with
    // direction 3, and 10 to 350 covers 0 with direction 2. Both ends belong to the arc, and equal
    // ends still contain their own angle.
    const row rows[] = {
        {350, 10, 0, 3, 1},  {350, 10, 355, 3, 1}, {350, 10, 180, 3, 0}, {350, 10, 10, 3, 1},
        {10, 90, 45, 3, 1},  {10, 90, 100, 3, 0},  {10, 350, 0, 2, 1},   {10, 350, 180, 2, 0},
        {90, 10, 45, 2, 1},  {90, 10, 0, 2, 0},    {90, 90, 90, 2, 1},
    };
    for (const row& r : rows)
        EXPECT_EQ(angle_on_arc(r.s, r.e, r.a, r.direction), r.on) << r.s << " " << r.e << " " << r.a << " " << r.direction;
}

// One path of a corner, to check a fillet against.
struct path {
    bool arc;
    geo_point a, b;  // from, to
    geo_point c;     // an arc's centre
    int direction;   // an arc's
    double radius() const { return std::hypot(a.x - c.x, a.y - c.y); }
    // Heading of travel at p, in radians. On an arc it is the radius direction turned a quarter:
    // at (1, 0) on a circle about the origin, direction 3 heads up (+90 degrees) and direction 2
    // heads down.
    double tangent(const geo_point& p) const
    {
        if (!arc)
            return std::atan2(b.y - a.y, b.x - a.x);
        const double w = std::atan2(p.y - c.y, p.x - c.x);
        return direction == 2 ? w - M_PI / 2 : w + M_PI / 2;
    }
    // Distance of p from the path's line or circle.
    double off(const geo_point& p) const
    {
        if (arc)
            return std::fabs(std::hypot(p.x - c.x, p.y - c.y) - radius());
        const double dx = b.x - a.x, dy = b.y - a.y;
        // Cross product divided by length: for a line from (0, 0) to (2, 0) and p = (1, 0.5) it is
        // 1 / 2 = 0.5. The two ends must differ, or this divides by zero.
        return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / std::hypot(dx, dy);
    }
};

double turn_between(double u, double v)
{
    // Headings on arcs aren't reduced to one turn, so the difference is taken modulo a full turn
    // and the shorter way round is returned: 350 degrees apart counts as 10. The result lies
    // between 0 and pi.
    double d = std::fmod(std::fabs(u - v), 2 * M_PI);
    return std::fmin(d, 2 * M_PI - d);
}

// A fillet that joins both paths: on its radius at both ends, each end on
// its path, running along both paths where it meets them.
void expect_tangent_fillet(const path& one, const path& two, double r, int dir, geo_point f, geo_point t1,
                           geo_point t2)
{
    EXPECT_NEAR(std::hypot(t1.x - f.x, t1.y - f.y), r, 1e-9);
    EXPECT_NEAR(std::hypot(t2.x - f.x, t2.y - f.y), r, 1e-9);
    EXPECT_NEAR(one.off(t1), 0, 1e-9);
    EXPECT_NEAR(two.off(t2), 0, 1e-9);
    // Treating the fillet as a path from t1 to t2 lets the same heading code serve all three
    // curves. Headings are directed, so a fillet run the wrong way round would differ by pi and
    // not pass as tangent.
    const path fillet{true, t1, t2, f, dir};
    EXPECT_NEAR(turn_between(fillet.tangent(t1), one.tangent(t1)), 0, 1e-9);
    EXPECT_NEAR(turn_between(fillet.tangent(t2), two.tangent(t2)), 0, 1e-9);
}

TEST_F(ConnectTest, FilletsWithArcs)
{
    struct row {
        const char* what;
        path one, two;
        double r;
        int result, direction;
    };
    // (1 - s, 1 - s) is the point at 225 degrees on the unit circle about (1, 1); from there
    // direction 3 reaches (1, 0) heading east, in line with the leg that follows.
    const double s = std::sqrt(0.5);
    const row rows[] = {
        // East into an arc that climbs over (3, 0): a left turn.
        {"line to arc", {false, {0, 0}, {2, 0}, {}, 0}, {true, {2, 0}, {4, 0}, {3, 0}, 2}, 0.25, 0, 3},
        // The same corner walked backwards: a right turn.
        {"arc to line", {true, {4, 0}, {2, 0}, {3, 0}, 3}, {false, {2, 0}, {0, 0}, {}, 0}, 0.25, 0, 2},
        {"arc to arc", {true, {0, -1}, {1, 0}, {0, 0}, 3}, {true, {1, 0}, {0, 1}, {1, 1}, 2}, 0.2, 0, 3},
        {"arc to arc, right turn", {true, {0, 1}, {1, 0}, {0, 0}, 2}, {true, {1, 0}, {0, -1}, {1, -1}, 3}, 0.2, 0, 2},
        {"line into a tangent arc", {false, {0, 0}, {1, 0}, {}, 0}, {true, {1, 0}, {2, 1}, {1, 1}, 3}, 0.25, -2, 2},
        {"tangent arc into a line", {true, {1 - s, 1 - s}, {1, 0}, {1, 1}, 3}, {false, {1, 0}, {3, 0}, {}, 0},
         0.25, -2, 2},
        {"tangent arcs", {true, {0, -1}, {1, 0}, {0, 0}, 3}, {true, {1, 0}, {3, 0}, {2, 0}, 2}, 0.2, -2, 2},
        {"line to arc, radius too large", {false, {1.9, 0}, {2, 0}, {}, 0}, {true, {2, 0}, {4, 0}, {3, 0}, 2}, 0.5,
         -1, 9},
        {"arc about its own start", {false, {0, 0}, {2, 0}, {}, 0}, {true, {2, 0}, {4, 0}, {2, 0}, 2}, 0.25, -1, 9},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        int dir = 9;
        geo_point f{9, 9}, t1{9, 9}, t2{9, 9};
        int r = 0;
        // The corner is passed once, as the end of the first path, so two.a must equal one.b in
        // every row. The argument order differs between the three calls: the arc-to-arc one gives
        // each arc's data next to its own points.
        if (!c.one.arc)
            r = connect_radius_la(&c.one.a, &c.one.b, &c.two.b, &c.two.c, c.two.radius(), c.two.direction, c.r, &dir,
                                  &f, &t1, &t2);
        else if (!c.two.arc)
            r = connect_radius_al(&c.one.a, &c.one.b, &c.two.b, &c.one.c, c.one.radius(), c.one.direction, c.r, &dir,
                                  &f, &t1, &t2);
        else
            r = connect_radius_aa(&c.one.a, &c.one.b, &c.one.c, c.one.radius(), c.one.direction, &c.two.b, &c.two.c,
                                  c.two.radius(), c.two.direction, c.r, &dir, &f, &t1, &t2);
        EXPECT_EQ(r, c.result);
        if (c.result == CONNECT_OK) {
            EXPECT_EQ(dir, c.direction);
            expect_tangent_fillet(c.one, c.two, c.r, dir, f, t1, t2);
        } else if (c.result == CONNECT_NO_CORNER) {
            EXPECT_EQ(dir, 2);
            EXPECT_NEAR(f.x, c.one.b.x, 1e-12);
            EXPECT_NEAR(t2.y, c.one.b.y, 1e-12);
        }
        EXPECT_EQ(geo_tolerance(), 1e-8);
    }
    // The line-to-arc corner where it must be: centre (3 - sqrt(1.5), 0.25).
    const geo_point p1{0, 0}, p2{2, 0}, end{4, 0}, centre{3, 0};
    int dir = 0;
    geo_point f{}, t1{}, t2{};
    ASSERT_EQ(connect_radius_la(&p1, &p2, &end, &centre, 1, 2, 0.25, &dir, &f, &t1, &t2), 0);
    // The fillet touches the unit arc from outside, so the centres are 1 + 0.25 = 1.25 apart; with
    // a height of 0.25 the horizontal distance is sqrt(1.5625 - 0.0625) = sqrt(1.5).
    EXPECT_NEAR(f.x, 3 - std::sqrt(1.5), 1e-9);
    EXPECT_NEAR(f.y, 0.25, 1e-9);
    EXPECT_NEAR(t1.x, f.x, 1e-9);
    EXPECT_NEAR(t1.y, 0, 1e-9);
}

}  // namespace
