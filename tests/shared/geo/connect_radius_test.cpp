// The fillet between two line segments.
#include "shared/geo/geo_fixture.h"
#include "shared/geo/connect_radius.h"

namespace {

class ConnectTest : public GeoTest {};

struct fillet_case {
    const char* what;
    geo_point p1, p2, p3;
    double radius;
    int result;
    int direction;
    geo_point centre, t1, t2;
};

TEST_F(ConnectTest, LineLineFillets) {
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
    EXPECT_EQ(connect_radius_ll(&p1, &p2, &p3, 0.001, &dir, &c, &t1, &t2, 0.0001), 0);
    EXPECT_EQ(connect_radius_ll(&p1, &p2, &p3, 0.1, &dir, &c, &t1, &t2, 0.5), -2);
    EXPECT_EQ(geo_tolerance(), 1e-8);
}

TEST(SegAngle, DirectionsInBothUnits)
{
    geo_set_tolerance(1e-9);
    const geo_point o{0, 0}, down{0, -1}, left{-1, 0}, near{1e-12, 0};
    EXPECT_DOUBLE_EQ(seg_angle(1, &o, &down), 270.0);
    EXPECT_DOUBLE_EQ(seg_angle(0, &o, &down), 3 * 3.141592653589793 / 2);
    EXPECT_DOUBLE_EQ(seg_angle(1, &o, &left), 180.0);
    EXPECT_EQ(seg_angle(1, &o, &o), 0.0);
    EXPECT_EQ(seg_angle(0, &o, &near), 0.0);  // coincident within the tolerance
}

}  // namespace
