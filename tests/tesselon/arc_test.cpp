// Arc completion, the height of a block range and the repeat stack.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "shared/config/varnsetf.h"
#include "shared/geo/connect_radius.h"
#include "shared/geo/geo_lib.h"
#include "tesselon/tsl_arc.h"
#include "tesselon/tsl_fixture.h"
#include "tesselon/tsm_core.h"

namespace {

// The direction sits in bits 5-6 above the plane number in the low five bits, so 17 | CW is 81 and
// 17 | CCW is 113; shifting 113 right by 5 and masking with 3 gives 3 again.
constexpr uint8_t CW = 2 << 5, CCW = 3 << 5;

// Filled by position in the tables: type, plane and direction, start, end, mid, centre, sweep,
// radius, over. The defaults let a case stop after the last value its arc type needs, and {}
// stands for a point at the origin.
struct arc_in {
    int type;
    uint8_t plane_dir;
    tsl_point start;
    tsl_point end, mid, centre;
    double sweep = 0, radius = 0;
    int over = 0;
};

// Builds an OP_ARC node from the case. The start goes into the node itself, everything else into
// the operation's record. The caller owns the node and must release it with op_node_free.
tsl_op_node* arc_node(const arc_in& a)
{
    tsl_op_node* n = op_node_new(OP_ARC);
    n->start = a.start;
    op_rec_set_u8(n, TF_ARC_ARC_TYPE, static_cast<uint8_t>(a.type));
    op_rec_set_u8(n, TF_ARC_PLANE_DIR, a.plane_dir);
    const tsl_point* pts[3] = {&a.end, &a.mid, &a.centre};
    // Only the X offsets are listed, because Y and Z follow as consecutive 8-byte doubles at +8
    // and +16. A record layout that breaks this order would make the loop below write into the
    // wrong fields.
    const int at[3] = {TF_ARC_END_X, TF_ARC_MID_X, TF_ARC_CENTER_X};
    for (int i = 0; i < 3; ++i) {
        op_rec_set_f64(n, at[i], pts[i]->x);
        op_rec_set_f64(n, at[i] + 8, pts[i]->y);
        op_rec_set_f64(n, at[i] + 16, pts[i]->z);
    }
    op_rec_set_f64(n, TF_ARC_SWEEP, a.sweep);
    op_rec_set_f64(n, TF_ARC_RADIUS, a.radius);
    op_rec_set_u8(n, TF_ARC_OVER_180, static_cast<uint8_t>(a.over));
    return n;
}

// The units are a global setting, so they are fixed before each test and the results do not depend
// on what ran earlier.
class Arcs : public tsl_module_test {
protected:
    Arcs() { cfg_general.machine_units = 20; }
};

// Runs one arc per table row through arc_complete and compares the result code and the fields it
// leaves in the record. Failing rows matter as much as good ones, since they pin which fields keep
// their input: the radius of 4 cannot span a chord of 10, gives 1, and the sweep stays at 33.
TEST_F(Arcs, CompletionByArcType)
{
    // The first four initialisers are the name, the input, the expected result code and then the
    // expected fields. In these rows 0 is success, 1 a radius that cannot work, 2 points that
    // define no circle and 3 an end that misses the circle.
    struct Case {
        const char* what;
        arc_in in;
        int result;
        // Expected values (NAN: not checked).
        double cx, cy, sweep, mx, my, ex, ey, radius;
        // Compared in every row, failures included, so it has no "not checked" value.
        int over;
        int direction = -1;  // bits 5-6 expected, -1 not checked
    };
    // NAN marks a field to skip because no real expectation can be NAN, while 0 is a valid
    // coordinate and is expected in several rows.
    const double n = NAN;
    // 10 times the cosine of 45 degrees: the mid point of a quarter circle of radius 10 about the
    // origin.
    const double r2 = 7.0710678;
    // For EP&R with chord 10 and radius 10, the centre lies sqrt(100 - 25) = 8.660 from the
    // chord's middle (5, 0). Clockwise with the flag 0 it is below, so the sweep is 60 and the mid
    // point's Y is 10 - 8.660 = 1.340; with the flag 1 it is above and the sweep is 300. The
    // 3-POINT rows start with the wrong direction on purpose, as the points must decide it.
    const Case cases[] = {
        {"EP&R, one intersection", {0, 17 | CW, {}, {10, 0, 0}, {}, {}, 33, 5}, 0, 5, 0, 180, n, n, n, n, 5, 0},
        {"EP&R, radius too small: nothing written", {0, 17 | CW, {}, {10, 0, 0}, {}, {}, 33, 4}, 1, 0, 0, 33, 0, 0, n, n, 4, 0},
        {"EP&R, end on the start", {0, 17 | CW, {1, 1, 0}, {1, 1, 0}, {}, {}, 33, 4}, 2, 0, 0, 33, n, n, n, n, n, 0},
        {"EP&R, CW, first intersection", {0, 17 | CW, {}, {10, 0, 0}, {}, {}, 0, 10}, 0, 5, -8.6602540, 60, 5, 1.3397460, n, n, 10, 0},
        {"EP&R, CW above 180, second intersection", {0, 17 | CW, {}, {10, 0, 0}, {}, {}, 0, 10, 1}, 0, 5, 8.6602540, 300, n, n, n, n, 10, 1},
        {"CP&A, 90 CCW", {1, 17 | CCW, {10, 0, 0}, {}, {}, {0, 0, 0}, 90}, 0, 0, 0, 90, r2, r2, 0, 10, 10, 0},
        {"CP&A, 180.004 keeps the flag 0", {1, 17 | CCW, {10, 0, 0}, {}, {}, {0, 0, 0}, 180.004}, 0, 0, 0, 180.004, n, n, n, n, 10, 0},
        {"CP&A, no radius", {1, 17 | CCW, {0, 0, 0}, {3, 3, 0}, {}, {0, 0, 0}, 90}, 1, n, n, 90, n, n, 3, 3, n, 0},
        {"CP&EP, end off the circle, mid still computed", {2, 17 | CCW, {10, 0, 0}, {0, 10.002, 0}, {}, {0, 0, 0}}, 3, 0, 0, 90, r2, r2, 0, 10.002, 10, 0},
        {"CP&EP, CW half circle", {2, 17 | CW, {10, 0, 0}, {-10, 0, 0}, {}, {0, 0, 0}}, 0, 0, 0, 180, 0, -10, n, n, 10, 0},
        {"3-POINT, CCW", {3, 17 | CW, {10, 0, 0}, {-10, 0, 0}, {0, 10, 0}, {}}, 0, 0, 0, 180, 0, 10, n, n, 10, 0, 3},
        {"3-POINT, CW", {3, 17 | CCW, {10, 0, 0}, {-10, 0, 0}, {0, -10, 0}, {}}, 0, 0, 0, 180, n, n, n, n, 10, 0, 2},
        {"3-POINT, on a line", {3, 17 | CCW, {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {}, 7}, 2, n, n, 7, n, n, n, n, n, 0},
    };
    for (const Case& c : cases) {
        tsl_op_node* a = arc_node(c.in);
        EXPECT_EQ(arc_complete(a), c.result) << c.what;
        // Reads the field back from the current node. The tolerance of 1e-3 is finer than the
        // 0.002 by which one CP&EP end misses its circle, so that row also shows the end is left
        // at 10.002 and not pulled to 10.
        auto check = [&](double want, int off, const char* field) {
            if (!std::isnan(want)) {
                EXPECT_NEAR(op_rec_f64(a, off), want, 1e-3) << c.what << ": " << field;
            }
        };
        check(c.cx, TF_ARC_CENTER_X, "centre x");
        check(c.cy, TF_ARC_CENTER_Y, "centre y");
        check(c.sweep, TF_ARC_SWEEP, "sweep");
        check(c.mx, TF_ARC_MID_X, "mid x");
        check(c.my, TF_ARC_MID_Y, "mid y");
        check(c.ex, TF_ARC_END_X, "end x");
        check(c.ey, TF_ARC_END_Y, "end y");
        check(c.radius, TF_ARC_RADIUS, "radius");
        EXPECT_EQ(op_rec_u8(a, TF_ARC_OVER_180), c.over) << c.what;
        if (c.direction >= 0) {
            // Only the direction bits are compared; the plane number below them is shifted out.
            EXPECT_EQ((op_rec_u8(a, TF_ARC_PLANE_DIR) >> 5) & 3, c.direction) << c.what;
        }
        op_node_free(a);
    }
}

// Covers what the flat XY table cannot: Z along the arc, the other two planes, incremental
// coordinates, and that the geometry tolerance is the same after a completion as before it.
TEST_F(Arcs, HeightsPlanesAndTheCallersTolerance)
{
    // An unusual value is set first so that the check after the completion can tell whether
    // arc_complete left the caller's tolerance in place.
    geo_set_tolerance(0.01);
    // A mid point a quarter of the way: a quarter of the height.
    tsl_op_node* a = arc_node({3, 17 | CW, {10, 0, 0}, {-10, 0, -1}, {7.0710678, 7.0710678, 0}, {}});
    EXPECT_EQ(arc_complete(a), 0);
    // The mid point is at 45 of 180 degrees and Z falls from 0 to -1, so its Z becomes -0.25,
    // replacing the 0 given as input.
    EXPECT_NEAR(op_rec_f64(a, TF_ARC_MID_Z), -0.25, 1e-6);
    op_node_free(a);
    EXPECT_EQ(geo_tolerance(), 0.01);
    // Z home at either end keeps the mid point's Z at home.
    a = arc_node({0, 17 | CW, {0, 0, TSL_Z_HOME}, {10, 0, 0}, {}, {}, 0, 5});
    EXPECT_EQ(arc_complete(a), 0);
    // Compared exactly, because Z home is a marker and not a height: interpolating between it and
    // 0 would give a meaningless Z.
    EXPECT_EQ(op_rec_f64(a, TF_ARC_MID_Z), TSL_Z_HOME);
    op_node_free(a);
    // XZ: a = Z, b = X; YZ: a = Y, b = Z; the centre's normal the start's.
    a = arc_node({0, 18 | CW, {0, 3, 0}, {0, 0, 10}, {}, {}, 0, 5});
    EXPECT_EQ(arc_complete(a), 0);
    // Start and end are 10 apart along Z with radius 5, so the centre is halfway at Z 5. Y is the
    // axis normal to this plane and must take the start's 3, although the end has Y 0.
    EXPECT_NEAR(op_rec_f64(a, TF_ARC_CENTER_Z), 5, 1e-9);
    EXPECT_NEAR(op_rec_f64(a, TF_ARC_CENTER_X), 0, 1e-9);
    EXPECT_NEAR(op_rec_f64(a, TF_ARC_CENTER_Y), 3, 1e-9);
    op_node_free(a);
    a = arc_node({0, 19 | CW, {4, 0, 0}, {4, 10, 0}, {}, {}, 0, 5});
    EXPECT_EQ(arc_complete(a), 0);
    EXPECT_NEAR(op_rec_f64(a, TF_ARC_CENTER_Y), 5, 1e-9);
    EXPECT_NEAR(op_rec_f64(a, TF_ARC_CENTER_X), 4, 1e-9);
    op_node_free(a);
    // An incremental centre is written relative to the start.
    arc_in in{1, 17 | CCW, {10, 5, 0}, {}, {}, {-10, 0, 0}, 90};
    a = arc_node(in);
    // The flags are set on the node because arc_in has no fields for them. With X and Y
    // incremental, the centre (-10, 0) from the start (10, 5) is (0, 5) absolute, and a quarter
    // turn ends at (0, 15). Only the end's X is flagged, so X is stored as 0 - 10 = -10 and Y as
    // the absolute 15.
    op_rec_set_u8(a, TF_ARC_CENTER_INC_X, 1);
    op_rec_set_u8(a, TF_ARC_CENTER_INC_Y, 1);
    op_rec_set_u8(a, TF_ARC_END_INC_X, 1);
    EXPECT_EQ(arc_complete(a), 0);
    EXPECT_NEAR(op_rec_f64(a, TF_ARC_END_X), -10, 1e-6);  // (0, 15) absolute
    EXPECT_NEAR(op_rec_f64(a, TF_ARC_END_Y), 15, 1e-6);
    op_node_free(a);
}

// Builds lists whose blocks are numbered 10, 20, 30 and so on by position, so adding or removing a
// node in a test shifts every block number after it.
class BlockRange : public tsl_module_test {
protected:
    tsl_op_node* add(int type, double end_z, double start_z = 0)
    {
        tsl_op_node* n = op_node_new(type);
        n->start.z = start_z;
        n->end.z = end_z;
        // The slot's node is the head of a ring, so its prev is the last operation and linking
        // after that appends.
        op_link_after(n, tsl_slot(0)->prev);
        return n;
    }
};

// The repeats and the mirror have end heights of 2, 3 and 4, larger than those of the cuts, so a
// wrong answer shows at once if their own Z were counted instead of the range they refer to.
TEST_F(BlockRange, HighestZOfARange)
{
    add(OP_HEADER, TSL_Z_HOME);                              // 10
    add(OP_LINEAR, -0.5, 0.1);                               // 20
    add(OP_LINEAR, -0.7, -0.5);                              // 30
    add(OP_COMMENT, 50);                                     // 40: no height
    op_block_refs_set(add(OP_REPEAT, 2.0), 20, 30);          // 50
    op_block_refs_set(add(OP_REPEAT, 3.0), 20, 50);          // 60: nested
    op_block_refs_set(add(OP_MIRROR, 4.0), 20, 90);          // 70: refers forwards
    add(OP_RAPID, 1.5, -0.7);                                // 80
    EXPECT_EQ(block_range_top_z(0, 20, 30), 0.1);           // the first Linear's start
    EXPECT_EQ(block_range_top_z(0, 30, 30), -0.5);     // a start below every end
    // DBL_MIN is the smallest positive normal double, not the most negative one, so it beats the
    // -0.5 of block 30. The Comment's own end Z of 50 must not appear.
    EXPECT_EQ(block_range_top_z(0, 30, 40), DBL_MIN);  // the Comment's least height
    EXPECT_EQ(block_range_top_z(0, 40, 40), DBL_MIN);
    EXPECT_EQ(block_range_top_z(0, 20, 60), 0.1);           // the repeats give their ranges' heights
    EXPECT_EQ(block_range_top_z(0, 50, 50), 0.1);
    EXPECT_EQ(block_range_top_z(0, 70, 70), DBL_MIN);       // a forward range is not followed
    EXPECT_EQ(block_range_top_z(0, 70, 990), 1.5);          // past the list: nothing more
    EXPECT_EQ(block_range_top_z(0, 10, 20), TSL_Z_HOME);
}

// Block 30 refers to 20-50, which holds block 40, and block 40 refers to 30-60, which holds block
// 30. Following both would never end, so the test also proves that the search returns.
TEST_F(BlockRange, RepeatsReferringForwardsToEachOther)
{
    add(OP_HEADER, TSL_Z_HOME);
    add(OP_LINEAR, -0.5, 0.1);
    op_block_refs_set(add(OP_REPEAT, 1.0), 20, 50);  // 30
    op_block_refs_set(add(OP_REPEAT, 2.0), 30, 60);  // 40
    add(OP_LINEAR, -1, -0.5);
    add(OP_END_PROGRAM, TSL_Z_HOME);
    EXPECT_EQ(block_range_top_z(0, 20, 50), 0.1);
    EXPECT_EQ(block_range_top_z(0, 30, 60), TSL_Z_HOME);
}

// The stack and its depth are global, so they are cleared on both sides of each test; some tests
// leave entries pushed.
class RepeatStack : public tsl_module_test {
protected:
    RepeatStack() { tsm_core_reset(); }
    ~RepeatStack() override { tsm_core_reset(); }
};

// Each entry is applied to a point and then undone. The meaning of p1 and p2 depends on the kind:
// repeats take the offset from p2, while mirror and rotate take a point from p1 and an angle in
// degrees from p2.x. Mirroring Y 3 in the horizontal line through Y 1 gives 2 * 1 - 3 = -1.
TEST_F(RepeatStack, EachKindAndItsInverse)
{
    struct Case {
        int kind;
        tsl_point p1, p2;
        tsl_point in, out;
    } cases[] = {
        {OP_DEPTH_REPEAT, {}, {0, 0, -0.3}, {1, 2, 3}, {1, 2, 2.7}},
        {OP_DEPTH_REPEAT, {}, {0, 0, -0.3}, {1, 2, TSL_Z_HOME}, {1, 2, TSL_Z_HOME}},
        {OP_REPEAT, {}, {10, -5, 0}, {1, 2, 3}, {11, -3, 3}},
        {OP_MIRROR, {0, 1, 0}, {0, 0, 0}, {2, 3, 4}, {2, -1, 4}},
        {OP_MIRROR, {1, 0, 0}, {90, 0, 0}, {3, 3, 0}, {-1, 3, 0}},
        {OP_ROTATE, {1, 1, 0}, {90, 0, 0}, {2, 1, 5}, {1, 2, 5}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(repeat_stack_push(c.kind, c.p1, c.p2), 0);
        const tsl_point t = repeat_stack_apply(c.in.x, c.in.y, c.in.z);
        EXPECT_NEAR(t.x, c.out.x, 1e-9) << c.kind;
        EXPECT_NEAR(t.y, c.out.y, 1e-9) << c.kind;
        EXPECT_NEAR(t.z, c.out.z, 1e-9) << c.kind;
        const tsl_point back = repeat_stack_unapply(t.x, t.y, t.z);
        EXPECT_NEAR(back.x, c.in.x, 1e-9) << c.kind;
        EXPECT_NEAR(back.y, c.in.y, 1e-9) << c.kind;
        EXPECT_NEAR(back.z, c.in.z, 1e-9) << c.kind;
        // Without this the next case would be combined with this one, as apply works through the
        // whole stack.
        repeat_stack_pop();
    }
    // Skipped axes and the capture stay untouched.
    repeat_stack_push(OP_REPEAT, {}, {10, 10, 0});
    // The value 1 skips X only: X stays 1 while Y still moves by 10 to 11. It is a global, so it
    // is put back before the capture is tested.
    gen_axis_skip = 1;
    EXPECT_EQ(repeat_stack_apply(1, 1, 0).x, 1);
    EXPECT_EQ(repeat_stack_apply(1, 1, 0).y, 11);
    gen_axis_skip = 0;
    gen_capture_active = 1;
    EXPECT_EQ(repeat_stack_apply(1, 1, 0).x, 1);
    gen_capture_active = 0;
}

TEST_F(RepeatStack, AngleDepthAndCopies)
{
    repeat_stack_push(OP_ROTATE, {}, {30, 0, 0});
    repeat_stack_push(OP_MIRROR, {}, {0, 0, 0});
    repeat_stack_push(OP_ROTATE, {}, {10, 0, 0});
    // From the top: 10, mirrored to -10, then 30 more.
    EXPECT_EQ(repeat_stack_angle(), 20);
    tsm_core_reset();
    for (int i = 0; i < TSL_REPEAT_DEPTH; ++i)
        ASSERT_EQ(repeat_stack_push(OP_REPEAT, {}, {}), 0);
    // One push beyond the limit must fail, set the error text and leave the depth at the limit.
    EXPECT_EQ(repeat_stack_push(OP_REPEAT, {}, {}), TSL_ERR_GENERATION);
    EXPECT_EQ(gen_error_text, "Maximum repeat stack limit exceeded");
    EXPECT_EQ(tsl_repeat_depth, TSL_REPEAT_DEPTH);
    tsm_core_reset();
    // A pop on an empty stack must leave the depth at 0 and not make it negative.
    repeat_stack_pop();
    EXPECT_EQ(tsl_repeat_depth, 0);
    // A Repeat to Depth of 1.0 by 0.3: copies 0.3, 0.6 and 0.7 down.
    tsl_op_node* d = op_node_new(OP_DEPTH_REPEAT);
    op_rec_set_f64(d, TF_DEPTH_REPEAT_TOTAL_DEPTH, 1.0);
    op_rec_set_f64(d, TF_DEPTH_REPEAT_INCREMENT, 0.3);
    // The third step would be 0.9 down but is held at 0.7, which equals the total of 1.0 less one
    // increment.
    for (auto [index, z] : {std::pair{0, -0.3}, {1, -0.6}, {2, -0.7}}) {
        ASSERT_EQ(repeat_stack_push_op(d, index), 0);
        EXPECT_NEAR(repeat_stack_apply(0, 0, 0).z, z, 1e-12) << index;
        repeat_stack_pop();
    }
    op_node_free(d);
    // A Rotate about an incremental centre, its copies by the increment.
    tsl_op_node* r = op_node_new(OP_ROTATE);
    r->start = {5, 0, 0};
    op_rec_set_i16(r, TF_ROTATE_CENTER_INC_X, 1);
    op_rec_set_f64(r, TF_ROTATE_START_ANGLE, 90);
    op_rec_set_f64(r, TF_ROTATE_ANGLE_INCREMENT, 90);
    // Copy 1 turns by 90 + 1 * 90 = 180 degrees. The centre is 0 from the start in X, so it is (5,
    // 0), and (6, 0) lands on (4, 0); taking the centre as absolute would give -6.
    ASSERT_EQ(repeat_stack_push_op(r, 1), 0);
    const tsl_point p = repeat_stack_apply(6, 0, 0);
    EXPECT_NEAR(p.x, 4, 1e-9);
    EXPECT_NEAR(p.y, 0, 1e-9);
    op_node_free(r);
}

}  // namespace
