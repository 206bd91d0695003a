// varncdig_test.cpp - contour digitizing: the passes, the walk's grid steps
// and move-off point, the closing and offsetting of the outline, and runs
// on the co-simulated card around a cylinder and with the probe touching at
// the start.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "control/probe/probe_fixture.h"
#include "control/probe/varncdig.h"
#include "control/probe/varndigt.h"
#include "front/front.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/msg/tmsg.h"
#include "shared/pathm.h"
#include "shared/ui/boxes/msgbox.h"
#include "support/box_texts.h"
#include "support/text_lines.h"

namespace {

using pt = std::array<double, 3>;

// The quotient is rounded up, so a remainder costs a pass of its own: 0.05 by 0.02 is 2.5 and
// gives 3, while 0.04 by 0.02 stays at 2. An increment larger than the depth still gives one pass.
TEST(ContourPieces, PassesByTheIncrement)
{
    struct row {
        double depth, inc;
        int passes;
    } rows[] = {{0.05, 0.02, 3}, {0.04, 0.02, 2}, {0.2, 0.1, 2}, {0.3, 0.1, 3}, {0.01, 0.02, 1}};
    for (const row& r : rows)
        EXPECT_EQ(contour_passes(r.depth, r.inc, 0.0001), r.passes) << r.depth << " / " << r.inc;
}

TEST(ContourPieces, MoveOffPointAndGridSteps)
{
    contour_walk w;
    // A 3-4-5 triangle makes the shift easy to check: the point lies 5 from the centre and moves
    // 0.05 along that radius, which is 0.03 in X and 0.04 in Y. Outside it moves away from the
    // centre, with inside set towards it.
    const double p[5] = {3, 4, 0, 0, 0};
    double m[5];
    contour_move_off_point(w, p, m);
    EXPECT_NEAR(m[0], 3.03, 1e-12);
    EXPECT_NEAR(m[1], 4.04, 1e-12);
    w.inside = 1;
    contour_move_off_point(w, p, m);
    EXPECT_NEAR(m[0], 2.97, 1e-12);
    EXPECT_NEAR(m[1], 3.96, 1e-12);
    // On the centre the radius has no direction, so there is nothing to move along and the point
    // must come back unchanged.
    const double c[5] = {0, 0, 1, 0, 0};
    contour_move_off_point(w, c, m);  // on the centre: stays
    EXPECT_EQ(m[0], 0);
    // Back to the next line on the probe's own side.
    struct row {
        double pos, step;
        int side, status;
        double to;
    } rows[] = {
        {0.0123, 0.01, 1, 0, 0.02}, {0.0123, 0.01, 0, 0, 0.01}, {0.0177, 0.01, 1, 0, 0.02},
        {-0.0123, 0.01, 0, 0, -0.02}, {0.01, 0.01, 1, 240, 0}, {0.0123, -0.01, 1, 240, 0},
        {5000.0, 0.01, 1, 240, 0},  // more than 100000 steps from the start
    };
    // Side 1 goes to the grid line above and side 0 to the one below, so -0.0123 on side 0 ends at
    // -0.02, not at -0.01. A point already on a line, a negative step and a position too many
    // steps out (5000 / 0.01 = 500000) return 240 instead of a point.
    contour_walk g;
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.pos << " step " << r.step << " side " << r.side);
        g.step = r.step;
        g.side[0] = r.side;
        const double pos[5] = {r.pos, 7, 0, 0, 0};
        double out[5];
        EXPECT_EQ(contour_step_back(g, pos, out), r.status);
        if (r.status == 0) {
            EXPECT_NEAR(out[0], r.to, 1e-12);
            EXPECT_EQ(out[1], 7);
        }
    }
    // In toward the part, refused outside the search box.
    g.step = 0.1;
    g.side[0] = 0;
    g.box_lo[0] = -1;
    g.box_hi[0] = 1;
    // The box has no width in Y and the points sit exactly on its bound, so a position on the edge
    // must count as inside.
    g.box_lo[1] = g.box_hi[1] = 7;
    const double at[5] = {0.52, 7, 0, 0, 0};
    double t[5];
    EXPECT_EQ(contour_step_in(g, at, t), 0);
    EXPECT_NEAR(t[0], 0.6, 1e-12);
    g.side[0] = 1;
    EXPECT_EQ(contour_step_in(g, at, t), 0);
    EXPECT_NEAR(t[0], 0.4, 1e-12);
    // A step on from 0.98 is 1.08, past the box's upper X of 1, hence 239.
    const double edge[5] = {0.98, 7, 0, 0, 0};
    g.side[0] = 0;
    EXPECT_EQ(contour_step_in(g, edge, t), 239);
}

TEST(ContourPieces, TheOutlineClosesAtTheMiddleOfItsNewestSide)
{
    contour_outline o;
    for (pt p : {pt{0, 0, 0}, pt{1, 0, 0}, pt{1, 1, 0}, pt{0, 1, 0}})
        contour_add_point(&o, p.data());
    // Starting in the middle of a side keeps all four corners inside the path, and the same point
    // ends it, so the outline is closed.
    const std::vector<pt> path = contour_close(o, 0.0001);
    // From the middle of (1, 1)-(0, 1) round to it again.
    const std::vector<pt> want = {{0.5, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5, 1, 0}};
    EXPECT_EQ(path, want);
    // A newest side without length is passed over.
    contour_add_point(&o, pt{0, 1, 0}.data());
    // The repeated corner makes a newest side of length 0, so the side before it, (1, 1)-(0, 1),
    // supplies the starting point again.
    EXPECT_EQ(contour_close(o, 0.0001).front(), (pt{0.5, 1, 0}));
    EXPECT_TRUE(contour_close(contour_outline{}, 0.0001).empty());
}

TEST(ContourPieces, TheOffsetOutlineOfASquare)
{
    const std::vector<pt> square = {{0.5, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {0.5, 0, 0}};
    std::vector<pt> out;
    ASSERT_EQ(contour_offset_path(square, 41, 0, 0.002, &out), 0);
    EXPECT_EQ(out, square);  // a probe of diameter 0: as recorded
    // Counter-clockwise, 42 (right of the travel): outside by 0.1.
    ASSERT_EQ(contour_offset_path(square, 42, 0.1, 0.002, &out), 0);
    ASSERT_GE(out.size(), 5u);
    int outside = 0;
    for (size_t i = 1; i < out.size(); ++i) {
        const pt& p = out[i];
        // The distance from the unit square: each term is the overshoot past either edge and 0
        // between them, so (1.1, 0.5) gives 0.1, and hypot covers the points around a corner.
        const double dx = std::max({0.0 - p[0], p[0] - 1.0, 0.0}), dy = std::max({0.0 - p[1], p[1] - 1.0, 0.0});
        const double d = std::hypot(dx, dy);
        if (std::fabs(d - 0.1) < 1e-6)
            ++outside;
    }
    // The loop leaves out the first point, so this lets at most two of the others miss the
    // distance.
    EXPECT_GE(outside, static_cast<int>(out.size()) - 3);  // all but the ramp's ends
    // 41 (left of the travel): inside by 0.1.
    ASSERT_EQ(contour_offset_path(square, 41, 0.1, 0.002, &out), 0);
    // The first two points and the last belong to the ramps and are left out. Inside, the nearest
    // of the four edges decides, so a corner such as (0.1, 0.1) also measures 0.1.
    for (size_t i = 2; i + 1 < out.size(); ++i) {
        const pt& p = out[i];
        EXPECT_NEAR(std::min({p[0], 1 - p[0], p[1], 1 - p[1]}), 0.1, 1e-6) << i;
    }
}

class ContourTest : public probe_test {
protected:
    void SetUp() override
    {
        probe_test::SetUp();
        std::snprintf(path_settings[PATH_DIGITIZE], sizeof path_settings[PATH_DIGITIZE], "C:\\VARN\\NCFILES\\");
        dos_mkdir_all("C:\\VARN\\NCFILES");
        contour_digitize_info& c = job_file.contour;
        c = contour_digitize_info{};
        c.copy_type = 1;
        c.x_travel = c.y_travel = 1.2;
        c.axis_step = 0.1;
        // 0.2 deep by 0.1 makes two passes, which the cylinder test finds again as the Z-0.1000
        // and Z-0.2000 lines.
        c.z_depth = 0.2;
        c.z_increment = 0.1;
        std::snprintf(c.file_name, sizeof c.file_name, "BOSS");
        // A program name the run has to replace on success and leave alone on refusal, so the
        // tests can tell the two apart.
        std::snprintf(job_file.program_path, sizeof job_file.program_path, "C:\\VARN\\NCFILES\\OLD.CNC");
        contour_centre_set = 1;
    }
    void TearDown() override
    {
        // The flag is global and would otherwise carry over into later tests.
        contour_centre_set = 0;
        probe_test::TearDown();
    }
    std::string file() const { return root.read("C/VARN/NCFILES/BOSS.CAM"); }
};

TEST_F(ContourTest, AroundACylinderWithWallCopy)
{
    piece("cylinder 3 3 -2 0 0.5\n");
    contour_centre[0] = 3;
    contour_centre[1] = 3;
    // 1.8 is 3 - 1.2, one travel left of the cylinder's axis, and Z -0.5 lies between its ends at
    // -2 and 0, so the stylus meets the wall.
    go(1.8, 3, -0.5);
    box_recorder rec;
    ASSERT_EQ(contour_digitize_run(), 1) << file();
    const std::vector<std::string> l = text_lines(file());
    ASSERT_GT(l.size(), 12u) << file();
    EXPECT_EQ(l[0], "; ************************** CAM Digitize Info ****************************");
    EXPECT_EQ(l[1], "; Patch lengths X axis = 1.2000, Y axis = 1.2000");
    EXPECT_EQ(l[2], "; Step Amount  = 0.1000, Probe Diameter = 0.1250");
    EXPECT_EQ(l[4], "; Copy Type was Wall");
    EXPECT_EQ(l[6], "O9800");
    ASSERT_EQ(l[7].rfind("G1 F10.0000X", 0), 0u) << l[7];
    size_t i = 8, outline = 0;
    for (; i < l.size() && l[i] != "M99"; ++i, ++outline) {
        double x = 0, y = 0;
        ASSERT_TRUE(line_word(l[i], 'X', &x) && line_word(l[i], 'Y', &y)) << l[i];
        // Part coordinates: the fixture's origin is X 0.5, Y 0.25.
        const double r = std::hypot(x + 0.5 - 3, y + 0.25 - 3);
        EXPECT_GT(r, 0.4) << l[i];
        EXPECT_LT(r, 0.62) << l[i];
    }
    EXPECT_GT(outline, 12u);
    ASSERT_LT(i + 9, l.size());
    EXPECT_EQ(l[i + 1], "");
    EXPECT_EQ(l[i + 2], "; Add Comp here");
    EXPECT_EQ(l[i + 4], "M25 ");
    // The outline is written once as O9800, and each pass is a Z line followed by a call of it.
    EXPECT_EQ(l[i + 7], "G1 F10.0000 Z-0.1000 ");
    EXPECT_EQ(l[i + 8], "G65 P9800");
    EXPECT_EQ(l[i + 10], "G1 F10.0000 Z-0.2000 ");
    EXPECT_EQ(l.back(), "M25");
    EXPECT_STREQ(job_file.program_path, "C:\\VARN\\NCFILES\\BOSS.CAM");
    EXPECT_EQ(area_texts(rec), std::vector<std::string>{tmsg("@DIGITIZE_COMPLETE_MESSAGE")});
}

TEST_F(ContourTest, RefusedStarts)
{
    // The probe touching where the run would start: the stuck lines, nothing moved.
    piece("cylinder 3 3 -2 0 0.5\n");
    // X 3.5 is 0.5 from the axis, less than the 0.5625 at which the stylus first touches.
    go(3.5, 3, -0.5);
    mpx5_traffic_clear();
    ASSERT_EQ(contour_digitize_run(), 0);
    EXPECT_EQ(moves(), 0);
    EXPECT_FALSE(root.exists("C/VARN/NCFILES/BOSS.CAM"));
    // A step of 0 from a damaged record.
    go(1.8, 3, -0.5);
    // The rapid in go() leaves move records too; without clearing them moves() would not be 0.
    mpx5_traffic_clear();
    job_file.contour.axis_step = 0;
    box_recorder rec;
    ASSERT_EQ(contour_digitize_run(), 0);
    EXPECT_EQ(moves(), 0);
    EXPECT_EQ(box_texts(rec), std::vector<std::string>{tmsg("@ERR_INVALID_VALUE")});
    EXPECT_STREQ(job_file.program_path, "C:\\VARN\\NCFILES\\OLD.CNC");
}

}  // namespace
