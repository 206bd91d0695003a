// varnrdig_test.cpp - radial digitizing: the levels and the expected points,
// the direction toggle and the rows that do not apply, the sector's angle
// checks, the next ray's angle, the angle indicator's dot, a damaged
// settings record, and a run inside a bore on the co-simulated card.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "control/probe/probe_fixture.h"
#include "control/probe/varndigt.h"
#include "control/probe/varnrdig.h"
#include "control/run/cardstat.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/msg/tmsg.h"
#include "shared/pathm.h"
#include "shared/ui/boxes/msgbox.h"
#include "support/box_texts.h"
#include "support/text_lines.h"

namespace {

// The RadialPieces tests call the calculations directly on records filled by hand, without a card.
// The RadialTest ones work through globals instead: SetUp fills the job's radial record and marks
// the centre as set, each test supplies the centre it needs, and a run is judged by its return
// value, its messages, and the moves or the file it produced.
TEST(RadialPieces, LevelsAndExpectedPoints)
{
    // The start level counts, and a remainder gets a level of its own: 0, 0.3, 0.6, 0.9 and 1.0
    // make five. An even division must not gain one through rounding, and a negative height counts
    // by its size.
    EXPECT_EQ(radial_levels_of(1.0, 0.3, 1e-8), 5);
    EXPECT_EQ(radial_levels_of(1.0, 0.01, 1e-8), 101);
    EXPECT_EQ(radial_levels_of(0, 0.1, 1e-8), 1);
    EXPECT_EQ(radial_levels_of(-0.2, 0.1, 1e-8), 3);
    radial_digitize_info r;
    r.max_radius = 1;
    r.radius_step = 0.01;
    r.partial = 0;
    // Circumference over step times levels, cut to an integer only at the end: 2 * pi / 0.01 * 5 =
    // 3141.59. Cutting the 628.3 points of one level first would give 3140.
    EXPECT_EQ(radial_expected_points(r, 5), 3141);
    r.partial = 1;
    r.replay_pattern = 0;
    r.angle_start = 0;
    r.angle_end = 90;
    EXPECT_EQ(radial_expected_points(r, 5), 785);
    // The sweep follows the direction, so this is again a quarter circle; taken counterclockwise,
    // 90 to 0 would be 270 degrees.
    r.replay_pattern = 2;  // clockwise from 90 to 0
    r.angle_start = 90;
    r.angle_end = 0;
    EXPECT_EQ(radial_expected_points(r, 5), 785);
}

TEST(RadialPieces, DirectionToggleAndDimmedRows)
{
    radial_digitize_info r;
    r.replay_pattern = 1;
    r.angle_start = 10;
    r.angle_end = 80;
    // Row 4 changes the record itself, cycling the pattern 1, 0, 2, 1. The angles are exchanged on
    // entering and on leaving clockwise, so a full cycle restores them.
    ASSERT_EQ(radial_row_check(4, "", &r), nullptr);  // zig-zag -> CCW
    EXPECT_EQ(r.replay_pattern, 0);
    EXPECT_EQ(r.angle_start, 10);
    ASSERT_EQ(radial_row_check(4, "", &r), nullptr);  // CCW -> CW, the angles exchanged
    EXPECT_EQ(r.replay_pattern, 2);
    EXPECT_EQ(r.angle_start, 80);
    EXPECT_EQ(r.angle_end, 10);
    ASSERT_EQ(radial_row_check(4, "", &r), nullptr);  // CW -> zig-zag, back again
    EXPECT_EQ(r.replay_pattern, 1);
    EXPECT_EQ(r.angle_start, 10);
    // Row 9 applies only to a sector that is not zig-zag; row 10 needs the clearance move as well.
    struct row {
        int pattern, partial, move;
        bool dim9, dim10;
    } rows[] = {
        {1, 1, 0, true, true},   // zig-zag
        {0, 0, 0, true, true},   // full circle
        {0, 1, 1, false, true},  // sector, centre move
        {2, 1, 2, false, true},  // sector, direct
        {0, 1, 0, false, false}, // sector, clearance
    };
    for (const row& w : rows) {
        SCOPED_TRACE(testing::Message() << w.pattern << " " << w.partial << " " << w.move);
        r.replay_pattern = static_cast<int16_t>(w.pattern);
        r.partial = static_cast<int16_t>(w.partial);
        r.level_move = static_cast<int16_t>(w.move);
        EXPECT_EQ(radial_row_dim(r, 9), w.dim9);
        EXPECT_EQ(radial_row_dim(r, 10), w.dim10);
        EXPECT_FALSE(radial_row_dim(r, 8));
    }
    // The step against the containment radius.
    r.max_radius = 1;
    // The rule is checked from both sides: here a new step meets the stored radius, below a new
    // radius of 0.3 meets the stored step of 0.2.
    EXPECT_STREQ(radial_row_check(3, "0.6", &r), "@STEPOVER_TOO_LARGE");
    r.radius_step = 0.2;
    EXPECT_STREQ(radial_row_check(0, "0.3", &r), "@STEPOVER_TOO_LARGE");
}

TEST(RadialPieces, SectorAngleChecks)
{
    // A start angle may be 0 but not 360, an end angle 360 but not 0, so a full turn has one
    // spelling. The two must also differ by about 0.005 degrees or more: 45.004 against 45 is
    // refused, 45.006 passes.
    struct row {
        bool start;
        double v, other;
        bool ok;
    } rows[] = {
        {true, 0, 90, true},       {true, 360, 90, false},   {true, 359.99, 90, true},
        {false, 360, 90, true},    {false, 0, 90, false},    {false, 45.004, 45, false},
        {false, 45.006, 45, true}, {true, -1, 90, false},
    };
    for (const row& r : rows)
        EXPECT_EQ(sector_angle_check(r.start, r.v, r.other) == nullptr, r.ok) << r.start << " " << r.v;
}

TEST(RadialPieces, NextAngle)
{
    // The sector's angles are in degrees, theta in radians.
    radial_digitize_info r;
    r.radius_step = 0.1;
    r.replay_pattern = 0;
    r.angle_start = 0;
    r.angle_end = 90;
    const double centre[5] = {0, 0, 0, 0, 0};
    const double at1[5] = {1, 0, 0, 0, 0};
    double theta = 0, fraction = 0;
    int last = 0;
    ASSERT_EQ(radial_next_angle(r, at1, centre, 1, &theta, &last, &fraction, 0.0001), 0);
    EXPECT_NEAR(theta, 0.1, 1e-12);  // the step over the radius
    EXPECT_EQ(last, 0);
    // A full step would reach 0.05 past the end, so the angle is held at the end and marked as the
    // last.
    theta = std::numbers::pi / 2 - 0.05;
    ASSERT_EQ(radial_next_angle(r, at1, centre, 1, &theta, &last, &fraction, 0.0001), 0);
    EXPECT_EQ(last, 1);
    EXPECT_NEAR(theta, std::numbers::pi / 2, 1e-12);
    // Back toward the start angle.
    theta = 0.05;
    ASSERT_EQ(radial_next_angle(r, at1, centre, -1, &theta, &last, &fraction, 0.0001), 0);
    EXPECT_EQ(last, 1);
    EXPECT_NEAR(theta, 0, 1e-12);
    // A last point on the centre ends the level.
    EXPECT_EQ(radial_next_angle(r, centre, centre, 1, &theta, &last, &fraction, 0.0001), 234);
}

class RadialTest : public probe_test {
protected:
    void SetUp() override
    {
        // The base comes first, as the lines below build on the environment it prepares.
        probe_test::SetUp();
        std::snprintf(path_settings[PATH_DIGITIZE], sizeof path_settings[PATH_DIGITIZE], "C:\\VARN\\NCFILES\\");
        dos_mkdir_all("C:\\VARN\\NCFILES");
        radial_digitize_info& r = job_file.radial;
        // Clears the whole record, so the fields not set below, such as partial and level_move,
        // are zero.
        r = radial_digitize_info{};
        r.max_radius = 1.5;
        r.max_z = 0.2;
        r.z_increment = 0.1;
        r.radius_step = 0.2;
        r.replay_pattern = 0;
        std::snprintf(r.file_name, sizeof r.file_name, "CAV");
        std::snprintf(job_file.program_path, sizeof job_file.program_path, "C:\\VARN\\NCFILES\\OLD.CNC");
        job_file.grid.multi_patch = 0;
        radial_centre_set = 1;
        radial_indicator_reset();
    }
    void TearDown() override
    {
        // The flag is global and would otherwise stay set for later tests.
        radial_centre_set = 0;
        probe_test::TearDown();
    }
};

TEST_F(RadialTest, TheIndicatorsDot)
{
    radial_centre[0] = 3;
    radial_centre[1] = 3;
    go(3, 3, 0);
    int x = 0, y = 0;
    // The dot is read only after the indicator has been updated for the new position. It sits 80
    // from the middle at (100, 100), with y growing downward, so 90 degrees gives y = 100 - 80 =
    // 20.
    radial_angle_indicator(0);
    radial_indicator_dot(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
    go(4, 3, 0);  // 0 degrees
    radial_angle_indicator(0);
    radial_indicator_dot(&x, &y);
    EXPECT_EQ(x, 180);
    EXPECT_EQ(y, 100);
    go(3, 4, 0);  // 90 degrees
    radial_angle_indicator(0);
    radial_indicator_dot(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 20);
    // On the centre there is no angle; the dot goes back to the middle instead of keeping its last
    // place.
    go(3, 3, 0);  // on the centre
    radial_angle_indicator(0);
    radial_indicator_dot(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
}

TEST_F(RadialTest, AStepOfZeroInTheRecordMovesNothing)
{
    // Written straight into the record, past the row checks. A zero step would give a zero angle
    // increment, and a level would never get round.
    job_file.radial.radius_step = 0;
    go(3, 3, -0.6);
    mpx5_traffic_clear();
    box_recorder rec;
    EXPECT_EQ(radial_digitize_run(), 0);
    EXPECT_EQ(moves(), 0);
    EXPECT_EQ(box_texts(rec), std::vector<std::string>{tmsg("@ERR_INVALID_VALUE")});
}

// The wall at radius 1 lies inside the containment radius of 1.5, so each ray can meet it. A max_z
// of 0.2 in steps of 0.1 gives the three levels.
TEST_F(RadialTest, InsideABoreAtThreeLevels)
{
    machine_info->p[14] = 20;
    machine_info->p[15] = 10;
    ASSERT_EQ(mpx5_workpiece_read("probe input 5 touch off\nblock 0 0 -3 6 6 0\nbore 3 3 -3 0 1\n"), 0);
    radial_centre[0] = 3;
    radial_centre[1] = 3;
    go(3, 3, -0.6);
    box_recorder rec;
    ASSERT_EQ(radial_digitize_run(), 1);
    const std::vector<std::string> l = text_lines(root.read("C/VARN/NCFILES/CAV.DIG"));
    // Must stop the test: the fixed indexes below would run past the end of a short file.
    ASSERT_GT(l.size(), 20u);
    EXPECT_EQ(l[0], "; containment radius = 1.5000");
    EXPECT_EQ(l[14], "; slow feedrate = 10.0000");
    EXPECT_EQ(l[15], "M25");
    // The file holds work coordinates: the centre at 3, 3 appears as 2.5, 2.75, an offset of 0.5
    // and 0.25.
    EXPECT_EQ(l[16], "G0 X2.5000 Y2.7500 Z-0.6000 ; NO DATA");
    EXPECT_EQ(l[17], "G1 F3.0000");
    int levels[3] = {};
    for (size_t i = 18; i < l.size(); ++i) {
        double x = 0, y = 0, z = 0;
        // Only the lines of recorded points begin with X; moves and comments between them are
        // skipped.
        if (l[i].rfind("X", 0) != 0)
            continue;
        ASSERT_TRUE(line_word(l[i], 'X', &x) && line_word(l[i], 'Y', &y) && line_word(l[i], 'Z', &z)) << l[i];
        // The offset is added back before measuring from the bore's centre.
        EXPECT_NEAR(std::hypot(x + 0.5 - 3, y + 0.25 - 3), 1.0, 0.001) << l[i];
        // Levels rise from the starting depth: -0.6, -0.5 and -0.4 give 0, 1 and 2. The range
        // check must abort, since k indexes the array.
        const int k = static_cast<int>(std::lround((z + 0.6) / 0.1));
        ASSERT_TRUE(k >= 0 && k < 3) << l[i];
        ++levels[k];
    }
    // A circle of radius 1 at a step of 0.2 has about 31 points; 25 leaves some room.
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(levels[k], 25) << k;
    EXPECT_EQ(l[l.size() - 2], "; G0 X2.5000 Y2.7500 ; NO DATA");
    EXPECT_EQ(l.back(), "M25");
    EXPECT_EQ(area_texts(rec), std::vector<std::string>{tmsg("@DIGITIZE_COMPLETE_MESSAGE")});
}

}  // namespace
