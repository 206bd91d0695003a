// Tolerance, directions, line equations and intersections.
#include <cmath>

#include "shared/geo/geo_fixture.h"
#include "shared/config/varnsetf.h"

namespace {

TEST_F(GeoTest, ComparisonsAtTheTolerance) {
    // The fixture's tolerance is 1e-8, so a difference of 1e-9 counts as equal and one of 2e-8
    // does not; strict comparisons therefore fail, and inclusive ones hold, for values that close.
    EXPECT_EQ(geo_eq(1, 1 + 1e-9), 1);
    EXPECT_EQ(geo_lt(1, 1 + 1e-9), 0);
    EXPECT_EQ(geo_le(1 + 1e-9, 1), 1);
    EXPECT_EQ(geo_gt(1 + 2e-8, 1), 1);
    EXPECT_EQ(geo_ge(1 - 1e-9, 1), 1);
    EXPECT_EQ(geo_ne(1, 1 + 2e-8), 1);
    EXPECT_EQ(geo_is_negative(-1e-9), 0);
    EXPECT_EQ(geo_is_positive(2e-8), 1);
    // A divisor within the tolerance counts as zero, and its reciprocal is 0.0 instead of 1e9.
    EXPECT_EQ(geo_recip(1e-9), 0.0);
    EXPECT_EQ(geo_min(1.0, 1.0 + 1e-9), 1.0 + 1e-9);  // equal within eps: the second
}

TEST_F(GeoTest, ResetClearsUnitModeAndTolerance) {
    geo_unit_mode_on();
    geo_set_status(5);
    geo_set_routine("asaoblique");
    geo_reset();
    EXPECT_EQ(geo_unit_mode, 0);
    EXPECT_EQ(geo_tolerance(), 0.0);
    EXPECT_EQ(geo_get_status(), 0);
    EXPECT_STREQ(geo_routine(), "");
    // The machine units are the set-up record's, not the library's.
    EXPECT_EQ(geo_machine_units(), GEO_UNITS_INCH);
    EXPECT_DOUBLE_EQ(geo_machine_tolerance(), 0.0001);
    // Both the units and the tolerance derived from them follow this setting at once: 0.0001 inch
    // becomes 0.0001 * 25.4 = 0.00254 mm.
    cfg_general.machine_units = GEO_UNITS_MM;
    EXPECT_EQ(geo_machine_units(), GEO_UNITS_MM);
    EXPECT_DOUBLE_EQ(geo_machine_tolerance(), 0.00254);
}

TEST_F(GeoTest, ToleranceGuardRestores) {
    {
        // The guard must give back the value it found, here the fixture's 1e-8, and not the 0 of a
        // reset.
        geo_tolerance_guard g(0.003);
        EXPECT_EQ(geo_tolerance(), 0.003);
    }
    EXPECT_EQ(geo_tolerance(), 1e-8);
}

// The pseudo-angle counts one unit per quadrant, 0 up to 4 for a full turn, and inside a quadrant
// adds the tangent of half the angle past its starting axis.
struct direction_case {
    geo_point from, to;
    double pseudo, degrees;
};

TEST_F(GeoTest, DirectionsAndQuadrantEdges) {
    // This is tan(22.5 degrees), about 0.414, the part a 45 degree diagonal adds to its quadrant's
    // number: 225 degrees is 2.414.
    const double s = std::sqrt(2.0) - 1.0;
    // The last case is off the vertical by 1e-9, less than the tolerance, and so reads as exactly
    // on the axis.
    const direction_case cases[] = {
        {{0, 0}, {1, 0}, 0.0, 0.0},       {{0, 0}, {1, 1}, s, 45.0},
        {{0, 0}, {0, 1}, 1.0, 90.0},      {{0, 0}, {-1, 1}, 1.0 + s, 135.0},
        {{0, 0}, {-1, 0}, 2.0, 180.0},    {{0, 0}, {-1, -1}, 2.0 + s, 225.0},
        {{0, 0}, {0, -1}, 3.0, 270.0},    {{0, 0}, {1, -1}, 3.0 + s, 315.0},
        {{2, 3}, {2 + 1e-9, 4}, 1.0, 90.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        // Mode 0 returns the pseudo-angle, 1 degrees and 2 radians.
        EXPECT_NEAR(pnt_direction(0, &c.from, &c.to), c.pseudo, 1e-12);
        EXPECT_NEAR(pnt_direction(1, &c.from, &c.to), c.degrees, 1e-7);
        EXPECT_NEAR(pnt_direction(2, &c.from, &c.to), deg_to_rad(c.degrees), 1e-7);
        EXPECT_EQ(geo_get_status(), 0);
    }
    const geo_point p{0, 0}, q{0, -1};
    EXPECT_EQ(pnt_direction(0, &p, &q), 3.0);
    // Coincident points give 0.0, which is also the valid direction due east, so only status 2
    // tells them apart; an unknown mode likewise gives 0.0, with status 1.
    EXPECT_EQ(pnt_direction(0, &p, &p), 0.0);
    EXPECT_EQ(geo_get_status(), 2);
    EXPECT_EQ(pnt_direction(7, &p, &q), 0.0);
    EXPECT_EQ(geo_get_status(), 1);
}

TEST_F(GeoTest, PseudoAngles) {
    // 2.5 is two whole quadrants plus a half-angle tangent of 0.5: 180 + 2 * 26.565 = 233.13
    // degrees.
    EXPECT_NEAR(pseudo_to_angle(0, 2.5), 180.0 + rad_to_deg(2 * std::atan(0.5)), 1e-9);
    EXPECT_NEAR(pseudo_to_angle(0, 2.5), 233.13, 0.01);
    // Negative input is refused with status 20 and not wrapped round.
    EXPECT_EQ(pseudo_to_angle(0, -0.5), 0.0);
    EXPECT_EQ(geo_get_status(), 20);
    EXPECT_NEAR(pseudo_to_angle(1, 5.0), kPi / 2, 1e-12);  // 5 is 1 after reduction
    EXPECT_EQ(pseudo_to_angle(3, 1.0), 0.0);
    EXPECT_EQ(geo_get_status(), 1);
    // Just below an axis reads as that axis, not a quarter turn beyond it.
    EXPECT_NEAR(pseudo_to_angle(0, 0.999999995), 90.0, 1e-6);
    // The fourth axis is the first again, so a value just under 4 comes back as 0 and not 360.
    EXPECT_NEAR(pseudo_to_angle(0, 3.999999995), 0.0, 1e-6);
    EXPECT_NEAR(pseudo_to_angle(0, 4e20 + 0.0), 0.0, 1e-6);  // huge values end
}

// Mode 0 reads the vector and ignores the angle; modes 1, 2 and 3 read the angle as pseudo-angle,
// degrees and radians.
struct quadrant_case {
    int mode;
    double angle;
    geo_point v;
    int expect;
};

TEST_F(GeoTest, QuadrantModes) {
    // For vectors, degrees and radians an axis belongs to the quadrant it closes: 90 degrees is in
    // 1 and 90.1 in 2, while 0 and 360 are both in 1. Mode 1 differs: a whole number names the
    // quadrant it opens, so 2.0 gives 3 and -1.0, the same as 3, gives 4, and a value between axes
    // such as 2.5 gives 0.
    const quadrant_case cases[] = {
        {0, 0, {0, 0}, 1},        {0, 0, {-1, 0}, 2},       {0, 0, {0, -1}, 3},
        {0, 0, {1, -1}, 4},       {0, 0, {1, 0}, 1},        {0, 0, {0, 1}, 1},
        {1, 2.0, {}, 3},          {1, 2.5, {}, 0},          {1, 4.0, {}, 1},
        {1, -1.0, {}, 4},         {1, 1 - 1e-9, {}, 2},     {2, 90.0, {}, 1},
        {2, 90.1, {}, 2},         {2, 360.0, {}, 1},        {2, -10.0, {}, 4},
        {3, kPi / 2, {}, 1},      {3, kPi + 0.1, {}, 3},    {3, 7.0, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.angle);
        EXPECT_EQ(quadrant(c.mode, c.angle, &c.v), c.expect);
    }
    // A status set beforehand shows that angle_quadrant_deg leaves it as it was.
    geo_set_status(9);
    EXPECT_EQ(angle_quadrant_deg(200.0), 3);
    EXPECT_EQ(geo_get_status(), 9);
}

TEST_F(GeoTest, VectorAnglesAndArcFunctions) {
    EXPECT_NEAR(angle_of_vector(1, 1), 45.0, 1e-9);
    EXPECT_NEAR(angle_of_vector(-1, 1), 135.0, 1e-9);
    EXPECT_NEAR(angle_of_vector(-1, -1), 225.0, 1e-9);
    EXPECT_NEAR(angle_of_vector(1, -1), 315.0, 1e-9);
    // Axis directions are compared exactly, since they must not carry rounding error; the zero
    // vector has no direction and gives 0.
    EXPECT_EQ(angle_of_vector(-2, 0), 180.0);
    EXPECT_EQ(angle_of_vector(0, -2), 270.0);
    EXPECT_EQ(angle_of_vector(0, 0), 0.0);
    const double xs[] = {-0.9, -0.5, 0.3, 0.7, 0.99};
    for (double x : xs) {
        EXPECT_NEAR(geo_acos_deg(x), std::acos(x) * 180 / kPi, 1e-7) << x;
        EXPECT_NEAR(geo_asin_deg(x), std::asin(x) * 180 / kPi, 1e-7) << x;
    }
    // The true arc cosine here is about 0.0026 degrees, but an argument within the tolerance of 1
    // is taken as 1 and gives exactly 0.
    EXPECT_EQ(geo_acos_deg(1 - 1e-9), 0.0);
    EXPECT_EQ(geo_acos_deg(-1), 180.0);
    EXPECT_EQ(geo_asin_deg(-1), -90.0);
}

struct pad_case {
    double angle;
    geo_point expect;
};

TEST_F(GeoTest, PointAtPseudoAngleNearAxes) {
    const geo_point p{1, 2};
    const double t = 0.5;
    // With t the tangent of half the angle, cosine is (1 - t*t) / (1 + t*t) and sine 2t / (1 +
    // t*t). For t = 0.5 these are 0.6 and 0.8, so at distance 2 the offsets are u = 1.2 and v =
    // 1.6.
    const double u = 2 * (1 - t * t) / (1 + t * t), v = 2 * 2 * t / (1 + t * t);
    // Each further quadrant turns the offset (u, v) by 90 degrees: (-v, u), (-u, -v), (v, -u).
    // Values within the tolerance of an axis land exactly on it, and -1.0 wraps to 3.0, straight
    // down.
    const pad_case cases[] = {
        {0.0, {3, 2}},         {0.999999995, {1, 4}}, {1.0, {1, 4}},
        {1.000000005, {1, 4}}, {2.0, {-1, 2}},        {3.0, {1, 0}},
        {3.999999995, {3, 2}}, {4.0, {3, 2}},         {-1.0, {1, 0}},
        {0.5, {1 + u, 2 + v}}, {1.5, {1 - v, 2 + u}}, {2.5, {1 - u, 2 - v}},
        {3.5, {1 + v, 2 - u}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        geo_point q{};
        EXPECT_EQ(pntangledist(2, &p, -2.0, c.angle, &q), 0);  // mode 2 takes |d|
        EXPECT_NEAR(q.x, c.expect.x, 1e-12);
        EXPECT_NEAR(q.y, c.expect.y, 1e-12);
    }
}

TEST_F(GeoTest, PointAtAngleDegreesAndRadians) {
    const geo_point p{1, 1};
    // 400 and -45 lie outside one turn and must give the same points as 40 and 315.
    const double degs[] = {0, 30, 90, 135, 180, 200, 270, 300, 359, 400, -45};
    for (double a : degs) {
        geo_point q{};
        EXPECT_EQ(pntangledist(0, &p, 2.0, a, &q), 0);
        const double r = deg_to_rad(a);
        EXPECT_NEAR(q.x, 1 + 2 * std::cos(r), 1e-9) << a;
        EXPECT_NEAR(q.y, 1 + 2 * std::sin(r), 1e-9) << a;
        EXPECT_EQ(pntangledist(1, &p, 2.0, r, &q), 0);
        EXPECT_NEAR(q.x, 1 + 2 * std::cos(r), 1e-9) << a;
    }
    geo_point q{7, 7};
    const geo_point o{0, 0};
    EXPECT_EQ(pntangledist(0, &o, 1.0, 90.0, &q), 0);
    // The cosine of 90 degrees in doubles is about 6e-17, so an exact 0 needs the result to be
    // snapped.
    EXPECT_EQ(q.x, 0.0);  // snapped
    q = {7, 7};
    // An unknown mode returns 1 and leaves the output point unwritten.
    EXPECT_EQ(pntangledist(5, &o, 1.0, 0.0, &q), 1);
    EXPECT_EQ(q.x, 7.0);
}

TEST_F(GeoTest, LineEquations) {
    const geo_point p1{1, 2}, p2{4, 6};
    geo_line ile{}, eqn{};
    geo_ple_line ple{};
    EXPECT_EQ(lineeq_ile(&p1, &p2, &ile), 0);
    lineequation(0, &p1, &p2, &eqn, &ple);
    // The coefficients are a = dy and b = -dx, with c making both points satisfy a*x + b*y + c =
    // 0: at (1, 2), 4 - 6 + 2 = 0. lineequation yields the same line with all signs reversed, so
    // code that depends on the sign can't swap one for the other.
    EXPECT_DOUBLE_EQ(ile.a, 4.0);
    EXPECT_DOUBLE_EQ(ile.b, -3.0);
    EXPECT_DOUBLE_EQ(ile.c, 4.0 * 2 - 1.0 * 6);
    EXPECT_DOUBLE_EQ(eqn.a, -ile.a);
    EXPECT_DOUBLE_EQ(eqn.b, -ile.b);
    EXPECT_DOUBLE_EQ(eqn.c, -ile.c);
    EXPECT_EQ(lineeq_ple(&p1, &p2, &ple), 0);
    EXPECT_DOUBLE_EQ(ple.dx, -3.0);  // from p2 towards p1
    EXPECT_DOUBLE_EQ(ple.dy, -4.0);
    // Unit mode divides by the length, 5 for this 3-4-5 line, which turns -3 into -0.6 and 4 into
    // 0.8. It stays on for the rest of the test.
    geo_unit_mode_on();
    EXPECT_EQ(lineeq_ple(&p1, &p2, &ple), 0);
    EXPECT_DOUBLE_EQ(ple.dx, -0.6);
    EXPECT_EQ(lineeq_ile(&p1, &p2, &ile), 0);
    EXPECT_DOUBLE_EQ(ile.a, 0.8);
    // Coincident points: status 2, output untouched.
    geo_line keep{9, 9, 9};
    EXPECT_EQ(lineeq_ile(&p1, &p1, &keep), 2);
    EXPECT_EQ(keep.a, 9.0);
    lineequation(0, &p1, &p1, &keep, &ple);
    EXPECT_EQ(geo_get_status(), 2);
    EXPECT_EQ(keep.a, 9.0);

    // A direction of length 1e-9 is below the tolerance and can't be normalised, hence status 4.
    geo_ple_line z{0, 0, 1e-9, 0};
    EXPECT_EQ(normal_PLE(&z), 4);
    geo_line n{};
    const geo_line l{1, -1, 0};
    const geo_point at{2, 0};
    line_normal_through_point(&l, &at, &n);
    // The first check puts the point on the new line, and the second shows it is perpendicular to
    // l because the normals' dot product is 0.
    EXPECT_DOUBLE_EQ(n.a * at.x + n.b * at.y + n.c, 0.0);
    EXPECT_DOUBLE_EQ(n.a * l.a + n.b * l.b, 0.0);
    const geo_line h{0, 2, -4};  // y = 2
    EXPECT_DOUBLE_EQ(line_y_at_x(&h, 5), 2.0);
    // A horizontal line has no single x for a given y, so the result falls back to 0.0.
    EXPECT_EQ(line_x_at_y(&h, 5), 0.0);
}

TEST_F(GeoTest, CircleFromEquation) {
    // The last three fields are D, E and F of x*x + y*y + D*x + E*y + F = 0. The centre is (-D/2,
    // -E/2) = (1, 2) and the squared radius 1 + 4 - 1 = 4.
    geo_circle_eq eq{0, 0, 0, -2, -4, 1};
    EXPECT_EQ(cpradcircle(&eq), 0);
    EXPECT_DOUBLE_EQ(eq.x, 1.0);
    EXPECT_DOUBLE_EQ(eq.y, 2.0);
    EXPECT_DOUBLE_EQ(eq.r, 2.0);
    // F = 5 makes the squared radius 0: status 13, and the radius is written as 0. F = 6 makes it
    // -1: status 14, and the old radius stays.
    geo_circle_eq zero{0, 0, 5, -2, -4, 5};
    EXPECT_EQ(cpradcircle(&zero), 13);
    EXPECT_EQ(zero.r, 0.0);
    geo_circle_eq none{0, 0, 5, -2, -4, 6};
    EXPECT_EQ(cpradcircle(&none), 14);
    EXPECT_EQ(none.r, 5.0);
}

// Status 0 means the segments meet, 1 that their lines are parallel or coincident, and 2 that the
// lines cross outside a segment; p counts only when they meet.
struct seg_case {
    geo_segment a, b;
    int result;
    uint8_t st;
    geo_point p;
};

TEST_F(GeoTest, SegmentsParallelCoincidentAndApart) {
    const seg_case cases[] = {
        {{0, 0, 2, 2}, {0, 2, 2, 0}, 1, 0, {1, 1}},
        {{0, 0, 2, 0}, {2, 0, 2, 5}, 1, 0, {2, 0}},  // at an end
        {{0, 0, 1, 0}, {0, 1, 1, 1}, 0, 1, {}},      // parallel
        {{0, 0, 2, 0}, {1, 0, 3, 0}, 0, 1, {}},      // coincident lines
        {{0, 0, 1, 1}, {3, 0, 2, 1}, 0, 2, {}},      // lines cross outside
    };
    for (const auto& c : cases) {
        geo_point p{};
        uint8_t st = 9;
        EXPECT_EQ(intsegments_status(&c.a, &c.b, &p, &st), c.result);
        EXPECT_EQ(st, c.st);
        if (c.result) {
            EXPECT_NEAR(p.x, c.p.x, 1e-12);
            EXPECT_NEAR(p.y, c.p.y, 1e-12);
        }
        EXPECT_EQ(intsegments(&c.a, &c.b, &p), c.result);
    }
}

TEST_F(GeoTest, LineIntersections) {
    // l3 starts at (5, 5) on l1 and runs the same way, so the two coincide and, like parallel
    // lines, give no point.
    const geo_ple_line l1{0, 0, 1, 1}, l2{2, 0, 0, 1}, l3{5, 5, 2, 2};
    geo_point p{};
    EXPECT_EQ(intlines_pd(&l1, &l2, &p), 1);
    EXPECT_DOUBLE_EQ(p.x, 2.0);
    EXPECT_DOUBLE_EQ(p.y, 2.0);
    EXPECT_EQ(intlines_pd(&l1, &l3, &p), 0);
    // c is a scaled by 2 and shifted, so parallelism has to be found from the coefficients' ratio
    // and not from equal values.
    const geo_line a{1, -1, 0}, b{1, 1, -2}, c{2, -2, 1};
    EXPECT_EQ(intlines_abc(&a, &b, &p), 1);
    EXPECT_DOUBLE_EQ(p.x, 1.0);
    EXPECT_DOUBLE_EQ(p.y, 1.0);
    EXPECT_EQ(intlines_abc(&a, &a, &p), 0);
    EXPECT_EQ(intlines_abc(&a, &c, &p), 0);
}

TEST_F(GeoTest, TwoCircles) {
    geo_point p1{}, p2{};
    int16_t n = -1;
    // Equal radii 2 with centres 2 apart cross halfway, at x = 1 and y = plus or minus sqrt(4 -
    // 1).
    const geo_circle a{0, 0, 2}, b{2, 0, 2};
    EXPECT_EQ(intcircles(&a, &b, &p1, &p2, &n), 2);
    EXPECT_EQ(n, 2);
    EXPECT_NEAR(p1.x, 1, 1e-12);
    EXPECT_NEAR(p1.y, -std::sqrt(3.0), 1e-12);  // right of C1 -> C2
    EXPECT_NEAR(p2.y, std::sqrt(3.0), 1e-12);
    const geo_circle c{0, 0, 1}, d{2, 0, 1};
    EXPECT_EQ(intcircles(&c, &d, &p1, &p2, &n), 1);
    EXPECT_NEAR(p1.x, 1, 1e-12);
    const geo_circle e{0, 0, 3}, f{0, 0, 1}, g{1, 0, 1}, far{9, 0, 1};
    EXPECT_EQ(intcircles(&e, &f, &p1, &p2, &n), 0);  // concentric
    EXPECT_EQ(intcircles(&e, &g, &p1, &p2, &n), 0);  // nested
    EXPECT_EQ(intcircles(&c, &far, &p1, &p2, &n), 0);
    EXPECT_EQ(n, 0);
    // The distance between the centres, 1, equals the difference of the radii, 2 - 1, so the
    // circles touch from within and give one point.
    const geo_circle h{2, 0, 2};  // g touches it inside at (0, 0)
    EXPECT_EQ(intcircles(&g, &h, &p1, &p2, &n), 1);
    EXPECT_NEAR(p1.x, 0.0, 1e-12);
    EXPECT_NEAR(p1.y, 0.0, 1e-12);
}

TEST_F(GeoTest, CircleAndLineOrSegment) {
    const geo_circle c{0, 0, 1};
    geo_point p1{}, p2{};
    int16_t n = 0;
    const geo_segment s{-5, 0, 5, 0};
    EXPECT_EQ(intcircleln_ls(&c, &s, &p1, &p2, &n), 1);
    EXPECT_EQ(n, 2);
    // For a segment the crossing nearer its end comes first, the opposite of the order for a
    // point-and-direction line below. This agrees with lineeq_ple, whose direction runs from the
    // second point to the first.
    EXPECT_NEAR(p1.x, 1.0, 1e-12);
    EXPECT_NEAR(p2.x, -1.0, 1e-12);
    EXPECT_EQ(geo_unit_mode, 1);  // left on
    // The whole line cuts the circle twice, but x = 1 lies behind the segment's start and is
    // dropped, so n is 1.
    const geo_segment half{0, 0, -5, 0};  // only (-1, 0) on it
    EXPECT_EQ(intcircleln_ls(&c, &half, &p1, &p2, &n), 1);
    EXPECT_EQ(n, 1);
    EXPECT_NEAR(p1.x, -1.0, 1e-12);
    const geo_segment zero{3, 3, 3, 3};
    EXPECT_EQ(intcircleln_ls(&c, &zero, &p1, &p2, &n), 0);
    EXPECT_EQ(geo_get_status(), 2);

    const geo_ple_line tangent{0, 1, 1, 0};
    EXPECT_EQ(intcircleln_ple(&c, &tangent, &p1, &p2, &n), 1);
    EXPECT_EQ(n, 1);
    EXPECT_NEAR(p1.x, 0.0, 1e-12);
    EXPECT_NEAR(p1.y, 1.0, 1e-12);
    const geo_ple_line across{-3, 0, 2, 0};
    EXPECT_EQ(intcircleln_ple(&c, &across, &p1, &p2, &n), 1);
    EXPECT_EQ(n, 2);
    EXPECT_NEAR(p1.x, -1.0, 1e-12);  // earlier along the direction

    const geo_circle_eq ce{0, 0, 1, 0, 0, 0};
    const geo_circle_eq eq{0, 0, 0, -2, 0, 0};  // centre (1, 0), radius 1
    // The mode picks both input forms: 0 and 2 take the circle by centre and radius, 1 and 3 by
    // its equation; 0 and 1 take the segment, 2 and 3 the point-and-direction line. The unused
    // line argument may be null.
    EXPECT_EQ(intcircleline(0, &ce, &half, nullptr, &p1, &p2, &n), 1);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(intcircleline(2, &ce, nullptr, &across, &p1, &p2, &n), 1);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(intcircleline(1, &eq, &s, nullptr, &p1, &p2, &n), 1);
    EXPECT_EQ(n, 2);
    EXPECT_NEAR(p1.x, 2.0, 1e-12);
    EXPECT_EQ(intcircleline(3, &eq, nullptr, &across, &p1, &p2, &n), 1);
    EXPECT_NEAR(p1.x, 0.0, 1e-12);
    EXPECT_EQ(intcircleline(4, &ce, &s, &across, &p1, &p2, &n), 0);
    EXPECT_EQ(geo_get_status(), 1);
    // The squared radius is -1, so the status 14 of cpradcircle comes through and no intersection
    // is reported.
    const geo_circle_eq bad{0, 0, 0, 0, 0, 1};
    EXPECT_EQ(intcircleline(1, &bad, &s, nullptr, &p1, &p2, &n), 0);
    EXPECT_EQ(geo_get_status(), 14);
}

TEST_F(GeoTest, ToleranceSensitiveUnderMachineTolerance) {
    // Circles 1e-5 apart from touching: two crossings at 1e-8, touching at
    // the inch machine-unit tolerance.
    const geo_circle a{0, 0, 1}, b{2 - 1e-5, 0, 1};
    geo_point p1{}, p2{};
    int16_t n = 0;
    EXPECT_EQ(intcircles(&a, &b, &p1, &p2, &n), 2);
    // The circles overlap by 1e-5, which is more than 1e-8 but less than 0.0001, so the same pair
    // goes from two points to one.
    geo_set_tolerance(geo_machine_tolerance());
    EXPECT_EQ(intcircles(&a, &b, &p1, &p2, &n), 1);
    // Segments whose cross product is 5e-5 are parallel under 0.0001.
    const geo_segment s1{0, 0, 1, 0}, s2{0, 1, 1, 1 + 5e-5};
    uint8_t st = 0;
    EXPECT_EQ(intsegments_status(&s1, &s2, &p1, &st), 0);
    EXPECT_EQ(st, 1);
    geo_set_tolerance(1e-8);
    // At the finer tolerance the lines are no longer parallel, but they meet near x = -20000, far
    // outside both segments, so the result stays 0 while the status changes from 1 to 2.
    EXPECT_EQ(intsegments_status(&s1, &s2, &p1, &st), 0);
    EXPECT_EQ(st, 2);
}

}  // namespace
