// Tangents, tangent circles, arcs through points and triangles.
#include <cmath>

#include "shared/geo/geo_fixture.h"

namespace {

// Runs the tangent, tangent-circle, arc and triangle routines on inputs whose answers can be
// worked out by hand. A call hands back a code, and its results come through pointers that the
// test owns. The tests compare the code, the number of solutions and the coordinates, and in
// places the shared status and routine name left behind. Outputs are often filled with a marker
// value first, so that a failing call can be seen to leave them alone. Where a routine has several
// solutions, their order is checked as well, because callers receive them by position.
void expect_point(double x, double y, double ex, double ey, double tol = 1e-9) {
    EXPECT_NEAR(x, ex, tol);
    EXPECT_NEAR(y, ey, tol);
}

// The position of the point against the unit circle decides the outcome: outside gives two
// tangents, on the circle one, inside code 69, and the centre itself its own code 68.
TEST_F(GeoTest, TangentsFromAPoint) {
    const geo_circle c{0, 0, 1};
    geo_segment s1{}, s2{};
    int16_t n = 0;
    const geo_point out{2, 0}, on{1, 0}, in{0.5, 0}, centre{0, 0};
    EXPECT_EQ(tanpntcircle(&c, &out, &s1, &s2, &n), 0);
    EXPECT_EQ(n, 2);
    expect_point(s1.x1, s1.y1, 2, 0);
    // With radius 1 and distance 2 the touching points lie at x = 1 * 1 / 2 = 0.5, so y = +-sqrt(1
    // - 0.25). The tangent with the negative y comes first.
    expect_point(s1.x2, s1.y2, 0.5, -std::sqrt(0.75));
    expect_point(s2.x2, s2.y2, 0.5, std::sqrt(0.75));
    EXPECT_EQ(tanpntcircle(&c, &on, &s1, &s2, &n), 0);
    EXPECT_EQ(n, 1);
    expect_point(s1.x2, s1.y2, 1, 0);
    EXPECT_EQ(tanpntcircle(&c, &in, &s1, &s2, &n), 69);
    EXPECT_EQ(geo_get_status(), 69);
    EXPECT_EQ(tanpntcircle(&c, &centre, &s1, &s2, &n), 68);
}

struct tangent_count_case {
    const char* what;
    geo_circle a, b;
    int result;
    int count;
};

// The count follows from the centre distance d against the sum and the difference of the radii.
// For example d = 5 > 2 gives four, d = 2 = 1 + 1 gives three, and d = 1 = 2 - 1 gives one. Having
// no common tangent is a normal result: the code is still 0.
TEST_F(GeoTest, CommonTangentCounts) {
    const tangent_count_case cases[] = {
        {"apart", {0, 0, 1}, {5, 0, 1}, 0, 4},
        {"touching outside", {0, 0, 1}, {2, 0, 1}, 0, 3},
        {"crossing", {0, 0, 1}, {1, 0, 1}, 0, 2},
        {"nested", {0, 0, 3}, {1, 0, 1}, 0, 0},
        {"touching inside", {0, 0, 2}, {1, 0, 1}, 0, 1},
        {"concentric", {0, 0, 2}, {0, 0, 1}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        geo_segment s[4];
        for (auto& x : s) x = {99, 99, 99, 99};
        // Starts at -1 so that a count of 0 has to be written by the call.
        int16_t n = -1;
        EXPECT_EQ(tanlines2circles(&c.a, &c.b, &n, &s[0], &s[1], &s[2], &s[3]), c.result);
        EXPECT_EQ(n, c.count);
        for (int i = n; i < 4; i++) EXPECT_EQ(s[i].x1, 99.0) << i;  // left as they were
    }
}

TEST_F(GeoTest, CommonTangentLines) {
    const geo_circle a{0, 0, 1}, b{5, 0, 1};
    // Both argument orders must give the same four segments: the first end stays on the circle
    // about the origin even when that circle is passed second.
    for (int order = 0; order < 2; order++) {
        geo_segment s[4];
        int16_t n = 0;
        if (order == 0)
            tanlines2circles(&a, &b, &n, &s[0], &s[1], &s[2], &s[3]);
        else
            tanlines2circles(&b, &a, &n, &s[0], &s[1], &s[2], &s[3]);
        ASSERT_EQ(n, 4);
        expect_point(s[0].x1, s[0].y1, 0, 1);
        expect_point(s[0].x2, s[0].y2, 5, 1);
        expect_point(s[1].x1, s[1].y1, 0, -1);
        expect_point(s[1].x2, s[1].y2, 5, -1);
        // Crossing tangents: F touched on the left, G on the right, and back.
        EXPECT_GT(s[2].y1, 0);
        EXPECT_LT(s[2].y2, 0);
        EXPECT_LT(s[3].y1, 0);
        EXPECT_GT(s[3].y2, 0);
        for (const auto& seg : s) {
            // Each end must lie on its circle. For the crossing tangents x = (1 + 1) / 5 = 0.4 on
            // the first circle and 4.6 on the second, with y = +-sqrt(0.84) of opposite signs.
            EXPECT_NEAR(std::hypot(seg.x1, seg.y1), 1.0, 1e-9);
            EXPECT_NEAR(std::hypot(seg.x2 - 5, seg.y2), 1.0, 1e-9);
        }
    }
    // Inside touching: the tangent at the touching point (-2, 0).
    const geo_circle big{0, 0, 2}, small{-1, 0, 1};
    geo_segment s[4];
    int16_t n = 0;
    tanlines2circles(&big, &small, &n, &s[0], &s[1], &s[2], &s[3]);
    ASSERT_EQ(n, 1);
    // Both ends fall on the touching point, so this tangent is a segment without length.
    expect_point(s[0].x1, s[0].y1, -2, 0, 1e-6);
    expect_point(s[0].x2, s[0].y2, -2, 0, 1e-6);
}

TEST_F(GeoTest, CirclesTangentToTwoCircles) {
    const geo_circle a{0, 0, 1}, b{4, 0, 1};
    geo_circle o1{}, o2{};
    int16_t n = 0;
    // With selector 0 the new circle touches from outside, so its centre is 1 + 1.5 = 2.5 from
    // both centres. Half the centre distance is 2, which leaves y = +-sqrt(6.25 - 4) = +-1.5.
    EXPECT_EQ(circletan2circles(0, &a, &b, 1.5, &o1, &o2, &n), 0);
    EXPECT_EQ(n, 2);
    expect_point(o1.x, o1.y, 2, std::sqrt(2.5 * 2.5 - 4));  // left of a -> b
    expect_point(o2.x, o2.y, 2, -std::sqrt(2.5 * 2.5 - 4));
    EXPECT_EQ(o1.r, 1.5);
    // 1 + 1 = 2 is just half the centre distance, so the two solutions fall together at the
    // midpoint.
    EXPECT_EQ(circletan2circles(0, &a, &b, 1.0, &o1, &o2, &n), 0);
    EXPECT_EQ(n, 1);
    expect_point(o1.x, o1.y, 2, 0);
    // With selector 1 the distance is the difference of the radii, 3.5 - 1 = 2.5, again more than
    // the needed 2.
    EXPECT_EQ(circletan2circles(1, &a, &b, 3.5, &o1, &o2, &n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_NEAR(std::hypot(o1.x, o1.y), 2.5, 1e-9);  // encloses both
    // The difference 1 - 1 = 0 cannot bridge the distance of 4, so there is no solution and the
    // count is set to 0.
    EXPECT_EQ(circletan2circles(1, &a, &b, 1.0, &o1, &o2, &n), 72);
    EXPECT_EQ(n, 0);
    // The same circle given twice has its own code, 16.
    EXPECT_EQ(circletan2circles(0, &a, &a, 1.0, &o1, &o2, &n), 16);
    n = 7;
    // A selector outside 0 and 1 is answered by the return code: the count keeps its 7 and the
    // status reads 0.
    EXPECT_EQ(circletan2circles(2, &a, &b, 1.0, &o1, &o2, &n), 1);
    EXPECT_EQ(geo_get_status(), 0);
    EXPECT_EQ(n, 7);
}

TEST_F(GeoTest, CirclesTangentToTwoLines) {
    // The segments stand for unbounded lines. The circle at (-1, 1) touches the x axis at (-1, 0),
    // which is outside the segment from 0 to 1.
    const geo_segment x{0, 0, 1, 0}, y{0, 0, 0, 1};
    geo_circle c[4];
    int16_t n = 0;
    EXPECT_EQ(circlestan2lines(&x, &y, 1.0, &n, &c[0], &c[1], &c[2], &c[3]), 0);
    EXPECT_EQ(n, 4);
    // The centres come in a fixed order: upper left, upper right, lower right, lower left.
    expect_point(c[0].x, c[0].y, -1, 1);
    expect_point(c[1].x, c[1].y, 1, 1);
    expect_point(c[2].x, c[2].y, 1, -1);
    expect_point(c[3].x, c[3].y, -1, -1);
    const geo_segment par{0, 1, 5, 1}, dot{2, 2, 2, 2};
    // Parallel lines give 6, and a line without length, which has no direction, gives 2.
    EXPECT_EQ(circlestan2lines(&x, &par, 1.0, &n, &c[0], &c[1], &c[2], &c[3]), 6);
    EXPECT_EQ(circlestan2lines(&x, &dot, 1.0, &n, &c[0], &c[1], &c[2], &c[3]), 2);
}

TEST_F(GeoTest, CirclesTangentToLineAndCircle) {
    const geo_segment l{0, 0, 10, 0};
    const geo_circle c{5, 5, 2};
    geo_circle o1{}, o2{};
    int16_t n = 0;
    // Touching the line puts the centre at y = 2, and touching the circle from outside puts it 2 +
    // 2 = 4 from (5, 5). The height difference is 3, so x = 5 +- sqrt(16 - 9).
    EXPECT_EQ(circletanlncircle(1, &l, &c, 2.0, &n, &o1, &o2), 0);
    EXPECT_EQ(n, 2);
    expect_point(o1.x, o1.y, 5 + std::sqrt(7.0), 2);
    expect_point(o2.x, o2.y, 5 - std::sqrt(7.0), 2);
    // Here the height difference 5 - 1.5 = 3.5 equals 1.5 + 2, so one circle fits, straight below
    // the centre.
    EXPECT_EQ(circletanlncircle(1, &l, &c, 1.5, &n, &o1, &o2), 0);
    EXPECT_EQ(n, 1);
    expect_point(o1.x, o1.y, 5, 1.5);
    // Line, circle and radius are those of the first call; the selector alone turns two solutions
    // into 72.
    EXPECT_EQ(circletanlncircle(3, &l, &c, 2.0, &n, &o1, &o2), 72);
    // Enclosing the circle from the same side: R - r = 4 reaches (5, 5 +- ...).
    EXPECT_EQ(circletanlncircle(2, &l, &c, 6.0, &n, &o1, &o2), 0);
    EXPECT_EQ(n, 2);
    // The centre is 6 above the line and so 1 above (5, 5), which leaves sqrt(16 - 1) to either
    // side.
    EXPECT_NEAR(o1.y, 6.0, 1e-9);
    EXPECT_NEAR(std::hypot(o1.x - 5, o1.y - 5), 4.0, 1e-9);
    const geo_segment dot{1, 1, 1, 1};
    EXPECT_EQ(circletanlncircle(1, &dot, &c, 2.0, &n, &o1, &o2), 2);
}

TEST_F(GeoTest, ArcsThroughPoints) {
    const geo_point p1{1, 0}, p2{0, 1}, p3{-1, 0};
    geo_arc_rec arc{};
    // A leftover mark shows that a successful call resets the field to 0.
    arc.mark = 5;
    EXPECT_EQ(tg_arc_3pnts(&p1, &p2, &p3, &arc), 0);
    expect_point(arc.x, arc.y, 0, 0);
    EXPECT_NEAR(arc.r, 1.0, 1e-12);
    EXPECT_NEAR(arc.start_angle, 0.0, 1e-12);
    EXPECT_NEAR(arc.end_angle, kPi, 1e-9);
    EXPECT_EQ(arc.mark, 0);
    const geo_point q1{1, 1}, q2{3, 5}, q3{-2, 4};
    EXPECT_EQ(tg_arc_3pnts(&q1, &q2, &q3, &arc), 0);
    EXPECT_NEAR(std::hypot(q2.x - arc.x, q2.y - arc.y), arc.r, 1e-9);
    EXPECT_NEAR(std::hypot(q3.x - arc.x, q3.y - arc.y), arc.r, 1e-9);
    const geo_point c1{0, 0}, c2{1, 1}, c3{2, 2};
    // Points on one line have no circle through them. The nines show that the record stays as it
    // was on code 5.
    geo_arc_rec keep{9, 9, 9, 9, 9, 9};
    EXPECT_EQ(tg_arc_3pnts(&c1, &c2, &c3, &keep), 5);
    EXPECT_EQ(keep.x, 9.0);

    // This call has no result code to check, so the test makes sure that it leaves the shared
    // status alone.
    geo_set_status(42);
    // The end is 2 from the centre but the start only 1: the radius comes from the start, and the
    // end gives just the angle.
    const geo_point start{2, 1}, centre{1, 1}, end{1, 3};
    arc_from_center_points(&start, &centre, &end, &arc);
    EXPECT_EQ(geo_get_status(), 42);
    EXPECT_NEAR(arc.r, 1.0, 1e-12);
    EXPECT_NEAR(arc.start_angle, 0.0, 1e-12);
    EXPECT_NEAR(arc.end_angle, kPi / 2, 1e-9);
}

TEST_F(GeoTest, AngleSideAngleAndAngleAngleSide) {
    const double s60 = kPi / 3;
    double a = 0, b = 0, c = 0, C = 0;
    EXPECT_EQ(asaoblique(1, s60, s60, &a, &b, &C), 0);
    EXPECT_NEAR(a, 1, 1e-9);
    EXPECT_NEAR(b, 1, 1e-9);
    EXPECT_NEAR(C, s60, 1e-12);
    EXPECT_STREQ(geo_routine(), "asaoblique");
    // Right angles are refused with 37, even 5e-9 away from the constant 1.570797. A zero side or
    // angle gives 39. Two angles that add up to a half turn leave nothing for the third and give
    // 38.
    struct { double side, A, B; int code; } bad[] = {
        {1, 1.570797, 0.5, 37}, {1, 0.5, 1.570797 + 5e-9, 37}, {0, 0.5, 0.5, 39},
        {1, 0, 0.5, 39},       {1, kPi / 2 + 0.1, kPi / 2 - 0.1, 38},
    };
    for (const auto& x : bad) {
        a = 7;
        EXPECT_EQ(asaoblique(x.side, x.A, x.B, &a, &b, &C), x.code);
        EXPECT_EQ(geo_get_status(), x.code);
        EXPECT_EQ(a, 7.0);
        geo_set_status(0);
        EXPECT_EQ(aas_oblique(x.side, x.A, x.B, &b, &c, &C), x.code);
    }
    geo_set_status(11);
    geo_set_routine("");
    // Side 1 lies opposite 30 degrees, so the others are sin 60 / sin 30 = sqrt(3) and 1 / sin 30
    // = 2. The third angle may be a right angle, because the refusal concerns the angles passed
    // in.
    EXPECT_EQ(aas_oblique(1, kPi / 6, kPi / 3, &b, &c, &C), 0);
    EXPECT_EQ(geo_get_status(), 11);  // written only on failure
    EXPECT_STREQ(geo_routine(), "");
    EXPECT_NEAR(b, std::sqrt(3.0), 1e-9);
    EXPECT_NEAR(c, 2.0, 1e-9);
    EXPECT_NEAR(C, kPi / 2, 1e-12);
}

TEST_F(GeoTest, SideAngleSideIncludingObtuse) {
    struct { double b, c, A; } cases[] = {
        {3, 4, 1.0}, {4, 3, 0.5}, {1, 3, 0.8}, {2, 2, 2.5}, {1, 5, 0.3},
    };
    for (const auto& t : cases) {
        double a = 0, B = 0, C = 0;
        ASSERT_EQ(sasoblique(t.b, t.c, t.A, &a, &B, &C), 0);
        EXPECT_NEAR(a * a, t.b * t.b + t.c * t.c - 2 * t.b * t.c * std::cos(t.A), 1e-9);
        EXPECT_GT(C, 0.0);
        // An angle and its supplement have the same sine, so the sine checks below would accept
        // the wrong one. The sum of the angles settles which one was returned.
        EXPECT_NEAR(t.A + B + C, kPi, 1e-12);
        // The law of sines holds for every angle, obtuse C included.
        EXPECT_NEAR(std::sin(C) / t.c, std::sin(t.A) / a, 1e-9);
        EXPECT_NEAR(std::sin(B) / t.b, std::sin(t.A) / a, 1e-9);
    }
    double a = 0, B = 0, C = 0;
    ASSERT_EQ(sasoblique(1, 3, 0.8, &a, &B, &C), 0);
    // Here a * a is about 5.82, and 5.82 + 1 is less than 3 * 3, so C must be obtuse.
    EXPECT_GT(C, kPi / 2);  // opposite the long side
    EXPECT_STREQ(geo_routine(), "sasoblique");
    EXPECT_EQ(sasoblique(1, 3, 1.570797, &a, &B, &C), 37);
    EXPECT_EQ(sasoblique(0, 3, 1.0, &a, &B, &C), 39);
}

TEST_F(GeoTest, SideSideAngleSolutions) {
    const double A = kPi / 6;
    double C = 0, B = 0, c = 0;
    // One triangle: a >= b.
    EXPECT_EQ(ssaoblique(3, 2, A, &C, &B, &c), 0);
    EXPECT_NEAR(std::sin(B), 2 * std::sin(A) / 3, 1e-9);
    EXPECT_NEAR(c, std::sin(C) * 3 / std::sin(A), 1e-12);
    EXPECT_STREQ(geo_routine(), "ssaoblique");
    // One triangle: the right-angle branch.
    EXPECT_EQ(ssaoblique(1, 2, A, &C, &B, &c), 0);
    // B is the constant 1.570797 itself, not pi / 2, hence the exact comparison. c is held to
    // 1e-12, closer than that rounded angle would allow if c were worked out from it.
    EXPECT_EQ(B, 1.570797);
    EXPECT_NEAR(c, std::sqrt(3.0), 1e-12);
    // Two triangles (1 < 1.5) and none (b sin A > a): 36 for both.
    EXPECT_EQ(ssaoblique(1, 1.5, A, &C, &B, &c), 36);
    EXPECT_EQ(ssaoblique(1, 3, A, &C, &B, &c), 36);
    // Obtuse A needs a > b.
    EXPECT_EQ(ssaoblique(2, 2, 2.0, &C, &B, &c), 36);
    EXPECT_EQ(ssaoblique(3, 2, 2.0, &C, &B, &c), 0);
    EXPECT_EQ(ssaoblique(0, 2, A, &C, &B, &c), 36);
}

// One triangle as passed in. A zero marks a value to be found, and the angle equal to R says where
// the right angle is.
struct right_case {
    const char* what;
    double A, B, C, a, b, c;
};

TEST_F(GeoTest, RightTriangles) {
    const double R = 1.5707963268;
    const double al = std::atan(3.0 / 4.0);  // opposite the side 3
    const right_case cases[] = {
        {"legs", 0, 0, R, 3, 4, 0},        {"leg and hypotenuse", 0, 0, R, 3, 0, 5},
        {"other leg and hyp", 0, 0, R, 0, 4, 5}, {"leg and far angle", 0, R - al, R, 3, 0, 0},
        {"leg and own angle", al, 0, R, 3, 0, 0}, {"m and beta", 0, R - al, R, 0, 4, 0},
        {"m and alpha", al, 0, R, 0, 4, 0},  {"hyp and beta", 0, R - al, R, 0, 0, 5},
        {"hyp and alpha", al, 0, R, 0, 0, 5},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        // The routine fills in the unknowns through the same pointers, so it works on copies of
        // the row.
        double A = t.A, B = t.B, C = t.C, a = t.a, b = t.b, c = t.c;
        ASSERT_EQ(righttriangle(&A, &B, &C, &a, &b, &c), 0);
        EXPECT_NEAR(a, 3, 1e-7);
        EXPECT_NEAR(b, 4, 1e-7);
        EXPECT_NEAR(c, 5, 1e-7);
        EXPECT_NEAR(A, al, 1e-7);
        EXPECT_NEAR(B, R - al, 1e-7);
        EXPECT_EQ(C, R);
    }
    // The right angle elsewhere: at A the hypotenuse is a.
    double A = R, B = 0, C = 0, a = 5, b = 4, c = 0;
    ASSERT_EQ(righttriangle(&A, &B, &C, &a, &b, &c), 0);
    EXPECT_NEAR(c, 3, 1e-9);
    EXPECT_NEAR(B, std::asin(0.8), 1e-7);
    EXPECT_STREQ(geo_routine(), "righttriangle");

    // Without a right angle the code is 35. Two right angles, a single known side with no angle,
    // or a leg longer than the hypotenuse (6 against 5) give 34.
    struct { double A, B, C, a, b, c; int code; } bad[] = {
        {0, 0, 0, 3, 4, 0, 35},   {R, R, 0, 3, 4, 0, 34},   {0, 0, R, 3, 0, 0, 34},
        {0, 0, R, 6, 0, 5, 34},   {0, 0, R, 0, 6, 5, 34},
    };
    for (const auto& t : bad) {
        double x[6] = {t.A, t.B, t.C, t.a, t.b, t.c};
        EXPECT_EQ(righttriangle(&x[0], &x[1], &x[2], &x[3], &x[4], &x[5]), t.code);
        EXPECT_EQ(geo_get_status(), t.code);
        EXPECT_EQ(x[3], t.a);
    }
}

}  // namespace
