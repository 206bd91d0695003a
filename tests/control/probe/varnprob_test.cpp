// varnprob_test.cpp - the probing cycles on the co-simulated card with
// workpieces made here: what each cycle measures and stores, where the probe
// ends, the searches that step until they clear or pass a corner, their
// failures and reports, the edge angle as the work system's rotation, the
// single-axis probe move and the probe tool's tip.
#include <cmath>
#include <numbers>

#include "control/probe/probe_fixture.h"
#include "control/probe/varnprob.h"
#include "shared/config/varnsett.h"
#include "shared/msg/tmsg.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/boxes/opmsg.h"

namespace {

constexpr double k_tip = 0.125, k_length = 0.0625;

class ProbeCycleTest : public probe_test {
protected:
    void SetUp() override
    {
        probe_test::SetUp();
        varnprob_reset();
        machine_info->p[12] = 1;
        tool(1, 1, k_tip, k_length);
    }
    // Tool n's D and H numbers (n itself) with their offsets.
    static void tool(int n, int dh, double diameter, double length)
    {
        ASSERT_TRUE(mill_tools && offset_lib);
        (*mill_tools)[static_cast<size_t>(n)].d_number = static_cast<int16_t>(dh);
        (*mill_tools)[static_cast<size_t>(n)].h_number = static_cast<int16_t>(dh);
        if (dh >= 1 && dh <= 200) {
            offset_lib->diameter_offset[dh] = static_cast<float>(diameter);
            offset_lib->length_offset[dh] = static_cast<float>(length);
        }
    }
    // The operator's placing of the probe: a rapid there.
    static void at(double x, double y, double z) { go(x, y, z); }
    static void expect_result(int32_t mask, double x, double y, double z, double s1, double s2)
    {
        EXPECT_EQ(probe_result.mask, mask);
        EXPECT_NEAR(probe_result.position[0], x, 2e-4);
        EXPECT_NEAR(probe_result.position[1], y, 2e-4);
        EXPECT_NEAR(probe_result.position[2], z, 2e-4);
        EXPECT_NEAR(probe_result.size[0], s1, 2e-4);
        EXPECT_NEAR(probe_result.size[1], s2, 2e-4);
    }
    static void expect_at(double x, double y, double z)
    {
        EXPECT_NEAR(motion_state.position[0], x, 2e-4);
        EXPECT_NEAR(motion_state.position[1], y, 2e-4);
        EXPECT_NEAR(motion_state.position[2], z, 2e-4);
    }
    // The lines the cycle added to the message area.
    static std::vector<std::string> area(const box_recorder& rec)
    {
        std::vector<std::string> v;
        for (const box_event& e : rec.events)
            if (e.kind == box_event::AREA)
                v.push_back(e.text);
        return v;
    }
    static std::vector<std::string> texts(std::initializer_list<const char*> keys)
    {
        std::vector<std::string> v;
        for (const char* k : keys)
            v.emplace_back(tmsg(k));
        return v;
    }
};

TEST_F(ProbeCycleTest, ABoreWithAShortXChordReportsTheYChordAsItsDiameter)
{
    piece("block -10 -10 -5 10 10 -0.5\nbore 0 0 -3 0 1\n");
    at(0.2, 0.8, -1);  // far off the centre in Y: the X chord is short
    box_recorder rec;
    EXPECT_EQ(probe_bore(), 0);
    expect_result(3, 0, 0, -1, 2, 2);
    expect_at(0, 0, -1);
    EXPECT_EQ(area(rec), texts({"@PROBING_FINISHED_MESSAGE"}));
}

TEST_F(ProbeCycleTest, ABossIsMeasuredOverItsTop)
{
    piece("cylinder 0 0 -3 -1 1\n");
    at(-2, 0, -1.5);
    EXPECT_EQ(probe_boss(0, 1, 2, 1), 0);
    expect_result(3, 0, 0, -0.5, 2, 2);  // above the centre, the clearance over the start
    expect_at(0, 0, -0.5);
}

// Beside the boss a rib runs toward minus Y past the travel limit: every
// descent there touches, the search steps out by a tenth of the diameter to
// the travel end and gives up.
TEST_F(ProbeCycleTest, ABossWhoseDescentKeepsTouchingCannotBeCleared)
{
    piece("cylinder 0 0 -3 -1 2\nblock -0.5 -30 -3 0.5 0 -1.2\n");
    at(-3, 0, -1.5);
    box_recorder rec;
    EXPECT_EQ(probe_boss(0, 1, 4, 1), PROBE_STATUS_CANNOT_CLEAR);
    EXPECT_NEAR(motion_state.position[1], -20, 1e-4);  // the travel end
    EXPECT_EQ(area(rec), texts({"@UNABLE_TO_CLEAR_MESSAGE", "@PROBING_CANCELLED_MESSAGE"}));
    EXPECT_EQ(probe_result.mask, 0);  // nothing stored
}

TEST_F(ProbeCycleTest, SlotsAndWebsMeasureTheAxesAsked)
{
    struct row {
        const char* solids;
        double x, y;
        int which;  // 0 slot (flags), 1 web along X, 2 web along Y
        int flags;
        int32_t mask;
        double s1, s2, cx, cy, end_z;
    } rows[] = {
        // A slot 2 wide in X, 1 in Y: with bit 1 only, Y alone.
        {"block -10 -10 -5 10 10 -0.5\npocket -1 -0.5 -3 1 0.5 0\n", 0.3, 0.2, 0, 2, 2, 0, 1, 0.3, 0, -1},
        {"block -10 -10 -5 10 10 -0.5\npocket -1 -0.5 -3 1 0.5 0\n", 0.3, 0.2, 0, 3, 3, 2, 1, 0, 0, -1},
        // A web 1.5 wide along X, and 1 wide along Y.
        {"block -0.75 -10 -5 0.75 10 -1.2\n", -2, 0, 1, 0, 1, 1.5, 0, 0, 0, -1},
        {"block -10 -0.5 -5 10 0.5 -1.2\n", 0, -2, 2, 0, 2, 0, 1, 0, 0, -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.which * 10 + r.flags);
        piece(r.solids);
        at(r.x, r.y, r.which == 0 ? -1 : -1.5);  // a web: below its top, 0.5 below the clearance
        int st = -1;
        if (r.which == 0)
            st = probe_slot(r.flags);
        else
            st = probe_web(r.which - 1, 1, r.which == 1 ? 1.5 : 1, 0.5);
        EXPECT_EQ(st, 0);
        expect_result(r.mask, r.cx, r.cy, r.end_z, r.s1, r.s2);
        expect_at(r.cx, r.cy, r.end_z);
        mpx5_workpiece_clear();
        at(r.x, r.y, -0.2);
    }
}

TEST_F(ProbeCycleTest, OutsideCornersAreFoundPastTheEndOfTheFirstFace)
{
    struct row {
        double distance;  // the corner distance given
        const char* post;  // a solid in the search's way, or ""
        int status;
    } rows[] = {
        {3, "", 0},
        {1.5, "", 0},  // too short: the search steps along the face until past the corner
        {3, "block -0.6 4.5 -3 -0.4 6 -0.5\n", PROBE_STATUS_TRIGGERED},  // a contact far before the edge
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.distance);
        piece(std::string("block 0 0 -3 4 4 -1.2\n") + r.post);
        at(-1, 1, -1.5);
        box_recorder rec;
        EXPECT_EQ(probe_outside_corner(0, 1, 1, r.distance, 0.5), r.status);
        if (r.status == 0) {
            expect_result(3, 0, 4, -1, 0, 0);
            expect_at(0, 4, -1);
        } else {
            EXPECT_EQ(area(rec), texts({"@PROBE_INTERRUPTED_MESSAGE", "@PROBING_CANCELLED_MESSAGE"}));
        }
        mpx5_workpiece_clear();
        at(-1, 1, 0);
        varnprob_reset();
    }
}

// Inside a pocket turned by 45 degrees every approach of the inside corner
// meets the same wall: the two lines are parallel.
TEST_F(ProbeCycleTest, AnInsideCornerWhoseLinesDoNotMeet)
{
    piece("block -10 -10 -5 10 10 -0.5\npocket -2 -2 -3 2 2 0 turn 45\n");
    at(1, 0.5, -1);
    box_recorder rec;
    EXPECT_EQ(probe_inside_corner(1, 1, 0.5), PROBE_STATUS_CORNER_NOT_FOUND);
    EXPECT_EQ(area(rec), texts({"@CORNER_NOT_FOUND_MESSAGE", "@PROBING_CANCELLED_MESSAGE"}));
}

TEST_F(ProbeCycleTest, AnApproachWithoutContactEndsAtTheTravelEndAndStoresNothing)
{
    piece("");  // the stylus alone
    at(5, 5, -1);
    box_recorder rec;
    EXPECT_EQ(probe_axis_surface(0, 1), PROBE_STATUS_NO_CONTACT);
    EXPECT_NEAR(motion_state.position[0], 20, 1e-4);  // the X travel limit, not past it
    EXPECT_EQ(probe_result.mask, 0);
    EXPECT_EQ(area(rec), texts({"@PROBE_NO_CONTACT_MESSAGE", "@PROBING_CANCELLED_MESSAGE"}));
}

TEST_F(ProbeCycleTest, TheEdgeAngleBecomesTheActiveSystemsRotationFolded)
{
    struct row {
        double turn;      // of the block
        double rotation;  // stored, degrees
    } rows[] = {{10, 10}, {-40, -40}};  // the edges at 100 and 50 degrees
    for (const row& r : rows) {
        SCOPED_TRACE(r.turn);
        piece("block -2 -2 -3 2 2 -0.5 turn " + std::to_string(r.turn) + "\n");
        at(-4, 0.5, -1);
        wcs_dirty = false;
        EXPECT_EQ(probe_angle(0, 1, 0.6, 0.5, 0), 0);
        const int32_t n = cur.context_block->wcs();
        EXPECT_NEAR(rotation_table[n - 1] * 180 / std::numbers::pi, r.rotation, 0.01);
        EXPECT_TRUE(wcs_dirty);
        rotation_table[n - 1] = 0;
        mpx5_workpiece_clear();
        at(-4, 0.5, 0);
    }
}

// At the second point a lug stands in the way of the descent: the move over
// gives up at once (its step is 0) and the probe backs away along the
// probing axis until its descent is clear, then meets the lug's face.
TEST_F(ProbeCycleTest, TheAngleBacksAwayWhereTheSecondPointIsBlocked)
{
    piece("block -2 -2 -3 2 2 -0.5\nblock -4.5 0.9 -3 -2 1.3 -1.2\n");
    at(-4, 0.5, -1.5);
    EXPECT_EQ(probe_angle(0, 1, 0.6, 0.5, 0), 0);
    const int32_t n = cur.context_block->wcs();
    const double raw = std::atan2(0.6, -4.5625 - -2.0625);  // the two contacts
    EXPECT_NEAR(rotation_table[n - 1], raw - std::numbers::pi, 1e-3);  // folded
    EXPECT_LT(motion_state.position[0], -4.5625);  // backed away past the lug
    EXPECT_NEAR(motion_state.position[1], 1.1, 1e-4);
}

TEST_F(ProbeCycleTest, CoincidentPointsLeaveTheRotation)
{
    piece("block -2 -2 -3 2 2 -0.5\n");
    at(-4, 0.5, -1);
    const int32_t n = cur.context_block->wcs();
    rotation_table[n - 1] = 0.25;
    wcs_dirty = false;
    box_recorder rec;
    EXPECT_EQ(probe_angle(0, 1, 0, 0.5, 0), 0);
    EXPECT_EQ(rotation_table[n - 1], 0.25);
    EXPECT_FALSE(wcs_dirty);
    bool shown = false;
    for (const box_event& e : rec.events)
        shown |= e.text == tmsg("Points too close -- cannot determine angle") && e.value == 3000;
    EXPECT_TRUE(shown);
}

// The manual angle: the operator places the probe before the second point
// and answers the box (here without moving it, so the points coincide).
TEST_F(ProbeCycleTest, TheManualAnglesPrompt)
{
    struct row {
        int32_t key;
        int status;
        const char* report;
    } rows[] = {
        {KEY_ESC, 3, "@OPER_CANCEL_PROBING_MESSAGE"},
        {KEY_ALT_S, 0, "@PROBING_FINISHED_MESSAGE"},
    };
    piece("block -2 -2 -3 2 2 -0.5\n");
    for (const row& r : rows) {
        SCOPED_TRACE(r.key);
        at(-4, 0.5, -1);
        key_queue_clear();
        cycle_start_flags[0] = 0;
        box_recorder rec;
        // The answer waits in the queue for the box: the moves before it
        // do not see it (their stop test looks at no key).
        stop_requested_set_key_test([] { return false; });
        key_push(r.key);
        EXPECT_EQ(probe_angle(0, 1, 0.6, 0.5, 1), r.status);
        stop_requested_set_key_test(nullptr);
        EXPECT_EQ(key_queue_count(), 0);
        const std::vector<std::string> lines = area(rec);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), tmsg(r.report));
        EXPECT_EQ(cycle_start_flags[0], 0);
        key_queue_clear();
    }
}

TEST_F(ProbeCycleTest, TheReportByStatus)
{
    struct row {
        int status;
        std::vector<const char*> keys;
    } rows[] = {
        {0, {"@PROBING_FINISHED_MESSAGE"}},
        {1, {"@PROBING_FINISHED_MESSAGE"}},
        {2, {"@LIMIT_CANCEL_PROBING_MESSAGE"}},
        {3, {"@OPER_CANCEL_PROBING_MESSAGE"}},
        {4, {"@PROBING_CANCELLED_MESSAGE"}},
        {5, {"@ABNORMAL_STOP_PROBING_MESSAGE"}},
        {6, {"@FAULT_CANCEL_PROBING_MESSAGE"}},
        {7, {"@STALL_CANCEL_PROBING_MESSAGE"}},
        {8, {"@ABNORMAL_STOP_PROBING_MESSAGE"}},
        {10, {"@ABNORMAL_STOP_PROBING_MESSAGE"}},
        {12, {"@PROBE_INTERRUPTED_MESSAGE", "@PROBING_CANCELLED_MESSAGE"}},
        {15, {"@LIMIT_CANCEL_PROBING_MESSAGE"}},
        {19, {"@ABNORMAL_STOP_PROBING_MESSAGE"}},
        {60, {"@LIMIT_CANCEL_PROBING_MESSAGE"}},
        {230, {"@PROBE_CONTACT_NOT_EXPECTED_MSG", "@PROBING_CANCELLED_MESSAGE"}},
        {231, {"@PROBE_NO_CONTACT_MESSAGE", "@PROBING_CANCELLED_MESSAGE"}},
        {232, {"@UNABLE_TO_CLEAR_MESSAGE", "@PROBING_CANCELLED_MESSAGE"}},
        {233, {"@CORNER_NOT_FOUND_MESSAGE", "@PROBING_CANCELLED_MESSAGE"}},
        {254, {"@FAULT_CANCEL_PROBING_MESSAGE"}},
        {255, {"@FAULT_CANCEL_PROBING_MESSAGE"}},
        {-1, {"@ABNORMAL_STOP_PROBING_MESSAGE"}},
        {-231, {"@ABNORMAL_STOP_PROBING_MESSAGE"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.status);
        box_recorder rec;
        probe_report(r.status);
        std::vector<std::string> want;
        for (const char* k : r.keys)
            want.emplace_back(tmsg(k));
        EXPECT_EQ(area(rec), want);
        for (const box_event& e : rec.events)
            EXPECT_EQ(e.value, OP_ADD);
    }
}

TEST_F(ProbeCycleTest, TheAxisMove)
{
    // Without travel limits on Z: at most P16 down, no contact.
    piece("");
    travel_limits_on[2] = false;
    at(5, 5, -1);
    EXPECT_EQ(probe_axis_move(2, 1, PROBE_MODE_TOUCH), PROBE_STATUS_NO_CONTACT);
    EXPECT_NEAR(motion_state.position[2], -3, 1e-4);
    travel_limits_on[2] = true;
    // The tool setter's disc on its own input (P44), the stylus elsewhere.
    piece("setter input 6 touch off at 3 3 -2 radius 0.5\n");
    machine_info->p[44] = 6;
    at(3, 3, -1);
    box_recorder rec;
    EXPECT_EQ(probe_axis_move(2, 1, PROBE_MODE_TOOL_SETTER), 0);
    EXPECT_NEAR(motion_state.position[2], -2, 2e-4);  // the contact, no retract
    EXPECT_TRUE(area(rec).empty());                    // no report
    // Side -1 probes toward plus.
    piece("block -10 -10 -5 10 10 -3\nblock -10 -10 -0.5 10 10 0.5\n");
    at(5, 5, -1);
    EXPECT_EQ(probe_axis_move(2, -1, PROBE_MODE_TOUCH), 0);
    EXPECT_NEAR(motion_state.position[2], -0.5625, 2e-4);
}

TEST_F(ProbeCycleTest, TheTipAndLengthOffsetOfTheProbeTool)
{
    struct row {
        double p12;
        int dh;
        double diameter, length;
    } rows[] = {
        {1, 1, k_tip, k_length},
        {1.9, 1, k_tip, k_length},  // the fraction cut off
        {2, 7, 0.25, 0.5},          // through the row's D and H numbers
        {0, 1, 0, 0},               // no probe tool
        {201, 1, 0, 0},
        {3, 201, 0, 0},  // a D and H number outside the libraries
        {3, 0, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.p12);
        machine_info->p[12] = r.p12;
        const int n = static_cast<int>(r.p12);
        if (n >= 1 && n <= 200)
            tool(n, r.dh, r.diameter, r.length);
        EXPECT_FLOAT_EQ(static_cast<float>(probe_tip_diameter()), static_cast<float>(r.diameter));
        EXPECT_FLOAT_EQ(static_cast<float>(probe_length_offset()), static_cast<float>(r.length));
    }
}

}  // namespace
