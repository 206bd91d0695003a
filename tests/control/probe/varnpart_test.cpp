// varnpart_test.cpp - part set-up's zero on the co-simulated card: the tip
// radius on the approach side, the centre, a tool's length for Z and the
// tool switched off again on leaving with P3, the rotated system keeping
// the other axis's part coordinate, the further axes' standoff, the axis
// kinds and pictures by P130, and the saves after an event.
#include <cmath>
#include <numbers>

#include "control/interp/varnctx.h"
#include "control/motion/varnmodl.h"
#include "control/motion/varnxfrm.h"
#include "control/run/cardstat.h"
#include "control/probe/probe_fixture.h"
#include "control/probe/varnpart.h"
#include "control/probe/varnprob.h"
#include "control/varn/varnrun.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"

namespace {

class PartSetupTest : public probe_test {
protected:
    void SetUp() override
    {
        probe_test::SetUp();
        cur.context_block->set_i32(CB_WCS, 1);
        for (int a = 0; a < 5; ++a)
            cur.context_block->set_origin(1, a, 0.0);
        go(5.5, 5.0, -1.5);
    }
    static double origin(int axis) { return cur.context_block->origin(1, axis); }
};

TEST_F(PartSetupTest, TheZeroOfXAndYByTheApproachSide)
{
    struct row {
        int axis, side;
        double entry, diameter, origin;
    } rows[] = {
        {0, -1, 0, 0.25, 5.5 + 0.125},  // the edge touched from the left is part X 0
        {0, 1, 0, 0.25, 5.5 - 0.125},
        {0, 0, 1.0, 0.25, 4.5},  // the centre: the entry alone, whatever the diameter
        {1, -1, 2.0, 0.5, 5.0 - 2.0 + 0.25},
        {1, 0, -1.0, 3.0, 6.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.axis << " " << r.side << " " << r.entry);
        job_file.setup_side[r.axis] = static_cast<int16_t>(r.side);
        cur.context_block->set_f64(CB_G52 + r.axis * 8, 0.75);
        offsets_changed_since_start = 1;
        job_dirty = wcs_dirty = false;
        part_zero_set(r.axis, r.entry, r.diameter, 0);
        EXPECT_NEAR(origin(r.axis), r.origin, 1e-9);
        EXPECT_EQ(cur.context_block->g52(r.axis), 0.0);
        EXPECT_EQ(offsets_changed_since_start, 0);
        EXPECT_TRUE(job_dirty);
        EXPECT_TRUE(wcs_dirty);
    }
}

TEST_F(PartSetupTest, ZTakesTheToolsLengthAndLeavingWithP3SwitchesItOff)
{
    (*mill_tools)[5].h_number = 5;
    offset_lib->length_offset[5] = -3.0f;
    for (const double p3 : {0.0, 1.0}) {
        SCOPED_TRACE(p3);
        machine_info->p[3] = p3;
        cur.context_block->set_i32(CB_TOOL, 0);
        part_zero_set(2, 0.0, 0.0, 5);
        EXPECT_NEAR(origin(2), -1.5 + 3.0, 1e-6);
        EXPECT_EQ(cur.context_block->h_number(2), 5);
        EXPECT_EQ(cur.context_block->length_sign(2), 1);
        EXPECT_EQ(cur.context_block->i32(CB_TOOL), p3 == 0 ? 5 : 0);
        part_setup_after_event(false);
        EXPECT_EQ(cur.context_block->h_number(2), 5);
        part_setup_after_event(true);
        EXPECT_EQ(cur.context_block->h_number(2), p3 == 0 ? 5 : 0);
        EXPECT_EQ(cur.context_block->length_sign(2), p3 == 0 ? 1 : 0);
    }
    // An H number outside the library adds no length; P71 after a touch-off.
    (*mill_tools)[6].h_number = 201;
    machine_info->p[71] = 0.5;
    probe_check_off = 1;
    part_zero_set(2, 0.0, 0.0, 6);
    EXPECT_NEAR(origin(2), -1.5 - 0.5, 1e-6);
    EXPECT_EQ(probe_check_off, 0);
}

TEST_F(PartSetupTest, ARotatedSystemKeepsThePartCoordinateOfTheOtherAxis)
{
    rotation_table[0] = std::numbers::pi / 6;
    cur.context_block->set_origin(1, 0, 1.0);
    cur.context_block->set_origin(1, 1, 2.0);
    modal_update_rotation();
    ASSERT_EQ(cur.context_block->i32(CB_ROT_ACTIVE), 1);
    const double here[5] = {5.5, 5.0, -1.5, 0, 0};
    double before[5];
    machine_to_part(here, before, 5, *cur.context_block);
    job_file.setup_side[0] = 0;
    part_zero_set(0, 0.25, 0, 0);
    double after[5];
    machine_to_part(here, after, 5, *cur.context_block);
    EXPECT_NEAR(after[0], 0.25, 1e-9);
    EXPECT_NEAR(after[1], before[1], 1e-9);
    rotation_table[0] = 0;
    modal_update_rotation();
}

TEST_F(PartSetupTest, TheFurtherAxesStandoff)
{
    machine_info->p[130] = 0;
    double p3 = 0, p4 = 0;
    axis_position(&p3, 3);
    axis_position(&p4, 4);
    job_file.setup_side[3] = -1;
    job_file.setup_side[4] = -1;
    part_zero_set(3, 10.0, 2.0, 0);
    EXPECT_NEAR(origin(3), p3 - 10.0 + 2.0, 1e-9);  // the full standoff times the side
    part_zero_set(4, 10.0, 2.0, 0);
    EXPECT_NEAR(origin(4), p4 - 10.0, 1e-9);  // the fifth ignores it
}

TEST_F(PartSetupTest, KindsAndPicturesByP130)
{
    struct row {
        double p130;
        int axis, side, kind;
        const char* picture;
    } rows[] = {
        {0, 0, -1, 0, "SetXLft.BMP"},    {0, 0, 0, 0, "SetXCtr.BMP"},     {0, 1, 1, 1, "SetYBck.BMP"},
        {0, 2, -1, 2, "setZPos.bmp"},    {0, 3, 1, 3, "SetRTPos.bmp"},    {500, 3, 0, 2, "setZPos.bmp"},
        {400, 3, -1, 2, "SetRTNeg.bmp"}, {100, 3, 0, 3, nullptr},         {500, 4, 0, 4, "SetRTZro.bmp"},
        {599.9, 3, 1, 2, "setZPos.bmp"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.p130 << " " << r.axis << " " << r.side);
        machine_info->p[130] = r.p130;
        EXPECT_EQ(part_setup_kind(r.axis), r.kind);
        const char* name = part_setup_picture_name(r.axis, r.side);
        if (r.picture)
            EXPECT_STREQ(name, r.picture);
        else
            EXPECT_EQ(name, nullptr);
    }
}

}  // namespace
