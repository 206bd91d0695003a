// Math help's solvers on plain values: every calculator from its value
// rows, with known answers, degenerate inputs and their messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shared/config/varnsetf.h"
#include "shared/geo/geo_lib.h"
#include "shared/ui/boxes/msgbox.h"
#include "tesselon/mh_rows.h"
#include "tesselon/mh_tan.h"
#include "tesselon/mh_trig.h"

namespace {

// Stands for an empty row in the case tables, both as input and as expected result. It is compared
// exactly, without a tolerance.
constexpr double U = mh_unknown;

// A case goes through the same steps each time: put fills the rows, solve runs the calculator, and
// the checks read the rows, the solution count, the message line and the boxes. The calculators
// keep their state in globals, so the constructor and destructor both reset it, and tests that
// loop over cases clear their calculator before each one.
class mh_solver_test : public ::testing::Test {
protected:
    // The guard is a member, so the solvers' tolerance holds for the whole test body and ends with
    // the fixture.
    mh_solver_test() : tolerance_(MH_SOLVE_TOLERANCE)
    {
        cfg_general.machine_units = 20;
        mh_reset();
    }
    ~mh_solver_test() override { mh_reset(); }

    // Values into consecutive rows from first; given marks as listed.
    static void put(int32_t first, std::vector<double> values, std::vector<int> given = {})
    {
        for (size_t i = 0; i < values.size(); ++i) {
            mh_set(first + static_cast<int32_t>(i), values[i]);
            // Without a list, a value counts as given when it is known. A list overrides that row
            // by row, and rows past its end fall back to the same rule.
            mh_set_given(first + static_cast<int32_t>(i),
                         i < given.size() ? given[i] : values[i] != U);
        }
    }
    // Solves calculator code as the done hook does: current, message cleared.
    static void solve(int32_t code)
    {
        // Has to be set before the next calls: the message and the shown solution are passed
        // without a calculator code and belong to the current one.
        mh_state.current = code;
        mh_set_message("");
        mh_tan_solve(code);
        // Shows the index already held, which fills or hides the result rows. Tests that want
        // another solution call it again with their own index.
        mh_show_solution(mh_state.index[code]);
    }
    // Gives the texts of all boxes since the events were last cleared, in order, and checks on the
    // way that each one was shown for 2000. Loops over cases therefore empty rec_.events first, or
    // a box of an earlier case would count again.
    std::vector<std::string> boxes() const
    {
        std::vector<std::string> out;
        for (const box_event& e : rec_.events)
            if (e.kind == box_event::BOX) {
                EXPECT_EQ(e.value, 2000) << e.text;
                out.push_back(e.text);
            }
        return out;
    }
    static std::string message(int32_t code) { return mh_state.message[code]; }
    // A point takes two rows in sequence, x in the given row and y in the one after it.
    static void expect_point(int32_t row, double x, double y, double tol = 1e-6)
    {
        EXPECT_NEAR(mh_get(row), x, tol) << "row " << row;
        EXPECT_NEAR(mh_get(row + 1), y, tol) << "row " << row + 1;
    }

    geo_tolerance_guard tolerance_;
    box_recorder rec_;
};

// ---- Line Tangent Arc --------------------------------------------------------------

TEST_F(mh_solver_test, LineTangentArc)
{
    struct tla_case {
        const char* name;
        std::vector<double> in;  // circle x, y, r, point x, y
        int count;
        std::vector<geo_point> tangents;
        const char* box;
    };
    // For the first case the squared distance is 26. The tangent points lie 4/26 of the way to (1,
    // 5), at (0.1538, 0.7692), and from there 2 * sqrt(22) / 26 = 0.3608 times (5, -1) to either
    // side, which gives (1.9579, 0.4084) and (-1.6502, 1.1300). On the circle the two merge into
    // one. Impossible input brings a box, but a value still missing is passed over silently.
    const tla_case cases[] = {
        {"outside: both tangents in order", {0, 0, 2, 1, 5}, 2,
         {{1.9578522153, 0.4084295569}, {-1.6501599076, 1.1300319815}}, nullptr},
        {"on the circle: the point itself", {0, 0, 2, 2, 0}, 1, {{2, 0}}, nullptr},
        {"inside", {0, 0, 2, 1, 0}, 0, {}, "No solution. Line & arc are not tangent."},
        {"at the centre", {3, 3, 2, 3, 3}, 0, {}, "No solution. Line & arc are not tangent."},
        {"radius nothing", {0, 0, 0, 1, 5}, 0, {}, "@RAD_GT_ZERO"},
        {"negative radius", {0, 0, -2, 1, 5}, 0, {}, "@RAD_GT_ZERO"},
        {"point unknown", {0, 0, 2, U, 5}, 0, {}, nullptr},
    };
    for (const tla_case& c : cases) {
        SCOPED_TRACE(c.name);
        rec_.events.clear();
        mh_tan_clear(MH_TLA);
        put(400, c.in);
        solve(MH_TLA);
        EXPECT_EQ(mh_state.count[MH_TLA], c.count);
        EXPECT_EQ(boxes(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        // The result rows and the solution line appear together, and only when there is something
        // to show.
        EXPECT_EQ(mh_row_shown(405), c.count > 0);
        EXPECT_EQ(mh_row_shown(MH_ROW_SOLUTION), c.count > 0);
        for (size_t k = 0; k < c.tangents.size(); ++k) {
            // solve shows a single solution, so each expected point has to be brought into rows
            // 405 and 406 before it is compared.
            mh_show_solution(static_cast<int32_t>(k));
            expect_point(405, c.tangents[k].x, c.tangents[k].y, 1e-9);
        }
    }
}

// With two solutions, -1 wraps to 1 and 2 wraps to 0. With none there is nothing to wrap around:
// the index stays 0 and the rows stay hidden.
TEST_F(mh_solver_test, SolutionIndexWrapsBothWays)
{
    put(400, {0, 0, 2, 1, 5});
    solve(MH_TLA);
    mh_show_solution(-1);
    EXPECT_EQ(mh_state.index[MH_TLA], 1);
    mh_show_solution(2);
    EXPECT_EQ(mh_state.index[MH_TLA], 0);
    mh_tan_clear(MH_TLA);
    mh_show_solution(-1);
    EXPECT_EQ(mh_state.index[MH_TLA], 0);
    EXPECT_FALSE(mh_row_shown(MH_ROW_SOLUTION));
    EXPECT_FALSE(mh_row_shown(405));
}

// ---- Arc Tangent Arc ---------------------------------------------------------------

TEST_F(mh_solver_test, ArcTangentArc)
{
    struct taa_case {
        const char* name;
        std::vector<double> in;   // circle 1, circle 2
        double r1, r2;            // afterwards
        bool solved;
        geo_point t;
    };
    // An unknown radius is filled with the difference between the centre distance and the known
    // radius, taken as positive: 5 - 2 = 3 in the first case. When the centre lies on the other
    // circle this gives 0, and with one common centre it gives 2; neither has a tangent point. In
    // "touching inside" the radii differ by exactly the distance, 5 - 3 = 2.
    const taa_case cases[] = {
        {"radius 1 filled from outside", {0, 0, U, 5, 0, 2}, 3, 2, true, {3, 0}},
        {"radius 2 filled", {0, 0, 3, 5, 0, U}, 3, 2, true, {3, 0}},
        {"touching inside", {0, 0, 5, 2, 0, 3}, 5, 3, true, {5, 0}},
        {"crossing", {0, 0, 3, 4, 0, 3}, 3, 3, false, {}},
        {"apart", {0, 0, 1, 4, 0, 1}, 1, 1, false, {}},
        {"one centre on the other circle", {0, 0, U, 2, 0, 2}, 0, 2, false, {}},
        {"one centre", {0, 0, U, 0, 0, 2}, 2, 2, false, {}},
    };
    for (const taa_case& c : cases) {
        SCOPED_TRACE(c.name);
        rec_.events.clear();
        mh_tan_clear(MH_TAA);
        put(500, c.in);
        solve(MH_TAA);
        // Checked for unsolved cases too, since the radius is filled in even when the circles turn
        // out not to be tangent.
        EXPECT_NEAR(mh_get(502), c.r1, 1e-12);
        EXPECT_NEAR(mh_get(505), c.r2, 1e-12);
        EXPECT_EQ(mh_state.count[MH_TAA], c.solved ? 1 : 0);
        if (c.solved) {
            expect_point(506, c.t.x, c.t.y, 1e-9);
            EXPECT_TRUE(boxes().empty());
        } else {
            EXPECT_EQ(boxes(), std::vector<std::string>{"No solution. Circles are not tangent."});
            EXPECT_FALSE(mh_row_shown(506));
        }
    }
    // Both radii unknown: nothing to solve, nothing said.
    rec_.events.clear();
    mh_tan_clear(MH_TAA);
    // The distance of 5 alone cannot fix two radii, so both stay unknown and no box appears.
    put(500, {0, 0, U, 5, 0, U});
    solve(MH_TAA);
    EXPECT_EQ(mh_get(502), U);
    EXPECT_TRUE(boxes().empty());
}

// ---- Line Tangent Arcs -------------------------------------------------------------

TEST_F(mh_solver_test, LineTangentArcs)
{
    struct tlaa_case {
        const char* name;
        std::vector<double> in;
        int count;
    };
    // The count follows from the centre distance. At 5 against radii of 1 and 1.5 there are two
    // outer and two inner tangents. At 2 = 1 + 1 the inner ones merge into one, leaving 3. At
    // 1.118, less than 2, only the outer pair is left. With one circle inside the other, or a
    // common centre, there are none.
    const tlaa_case cases[] = {
        {"apart", {0, 0, 1, 5, 0, 1.5}, 4},
        {"touching", {0, 0, 1, 2, 0, 1}, 3},
        {"crossing", {0, 0, 1, 1, 0.5, 1}, 2},
        {"right circle first given", {5, 1, 1.5, 0, 0, 1}, 4},
        {"nested", {0, 0, 5, 1, 0, 1}, 0},
        {"one centre", {0, 0, 5, 0, 0, 1}, 0},
    };
    for (const tlaa_case& c : cases) {
        SCOPED_TRACE(c.name);
        rec_.events.clear();
        mh_tan_clear(MH_TLAA);
        put(600, c.in);
        solve(MH_TLAA);
        // Ends the test on a wrong count, because the loop below reads that many solutions.
        ASSERT_EQ(mh_state.count[MH_TLAA], c.count);
        EXPECT_EQ(boxes(), c.count ? std::vector<std::string>{}
                                   : std::vector<std::string>{"No solution."});
        // Tangent 1 lies on the circle further left, tangent 2 on the other,
        // and the line between them is square to both radii.
        const bool first_left = c.in[0] <= c.in[3];
        // The solver orders the circles by their centre's x, not by the order of entry. "right
        // circle first given" enters (5, 1) first, so tangent 1 is expected on the circle at (0,
        // 0).
        const geo_circle left = first_left ? geo_circle{c.in[0], c.in[1], c.in[2]}
                                           : geo_circle{c.in[3], c.in[4], c.in[5]};
        const geo_circle right = first_left ? geo_circle{c.in[3], c.in[4], c.in[5]}
                                            : geo_circle{c.in[0], c.in[1], c.in[2]};
        for (int k = 0; k < c.count; ++k) {
            mh_show_solution(k);
            const double x1 = mh_get(606), y1 = mh_get(607), x2 = mh_get(608), y2 = mh_get(609);
            EXPECT_NEAR(std::hypot(x1 - left.x, y1 - left.y), left.r, 1e-9) << k;
            EXPECT_NEAR(std::hypot(x2 - right.x, y2 - right.y), right.r, 1e-9) << k;
            const double dx = x2 - x1, dy = y2 - y1;
            // The common tangent where two circles touch has both its points in the same place,
            // (1, 0) in the touching case. It has no direction to test there, so the square check
            // is skipped.
            if (std::hypot(dx, dy) > 1e-9) {
                // A tangent is square to the radius at its contact point, so their dot product is
                // zero.
                EXPECT_NEAR(dx * (x1 - left.x) + dy * (y1 - left.y), 0, 1e-9) << k;
                EXPECT_NEAR(dx * (x2 - right.x) + dy * (y2 - right.y), 0, 1e-9) << k;
            }
        }
    }
}

// ---- Arc Tangent Arcs --------------------------------------------------------------

TEST_F(mh_solver_test, ArcTangentArcsTakeTheCandidatesInSlotOrder)
{
    put(700, {0, 0, 1, 4, 0, 1, 2});
    solve(MH_TAAA);
    ASSERT_EQ(mh_state.count[MH_TAAA], 4);
    // Slots 1 and 2 (outside both), 5 (outside 1, inside 2), 7 (inside 1, outside 2).
    const geo_point centres[4] = {{2, -std::sqrt(5.0)}, {2, std::sqrt(5.0)}, {3, 0}, {1, 0}};
    const double d1[4] = {3, 3, 3, 1}, d2[4] = {3, 3, 1, 3};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        mh_show_solution(k);
        expect_point(711, centres[k].x, centres[k].y, 1e-9);
        // The radius is an input row and must stay the same while the solutions are paged.
        EXPECT_EQ(mh_get(706), 2);
        EXPECT_NEAR(std::hypot(mh_get(711), mh_get(712)), d1[k], 1e-9);
        EXPECT_NEAR(std::hypot(mh_get(711) - 4, mh_get(712)), d2[k], 1e-9);
        // The tangent points lie on the arc and on their circles.
        EXPECT_NEAR(std::hypot(mh_get(707), mh_get(708)), 1, 1e-9);
        EXPECT_NEAR(std::hypot(mh_get(707) - mh_get(711), mh_get(708) - mh_get(712)), 2, 1e-9);
        EXPECT_NEAR(std::hypot(mh_get(709) - 4, mh_get(710)), 1, 1e-9);
        EXPECT_NEAR(std::hypot(mh_get(709) - mh_get(711), mh_get(710) - mh_get(712)), 2, 1e-9);
        EXPECT_TRUE(mh_row_shown(711) && mh_row_shown(707) && mh_row_shown(710));
    }
    EXPECT_TRUE(boxes().empty());

    // An arc too small to reach both: no solution, the result rows hidden.
    put(700, {0, 0, 1, 10, 0, 1, 1});
    solve(MH_TAAA);
    EXPECT_EQ(mh_state.count[MH_TAAA], 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{"No solution."});
    EXPECT_FALSE(mh_row_shown(711));
    // Only the result rows are hidden; the radius that was typed stays visible with its value.
    EXPECT_TRUE(mh_row_shown(706));
    EXPECT_EQ(mh_get(706), 1);
}

// ---- Line Intersection Line ---------------------------------------------------------

TEST_F(mh_solver_test, LineIntersectionLine)
{
    struct ill_case {
        const char* name;
        std::vector<double> in;   // rows 800-809
        std::vector<int> given;
        bool solved;
        geo_point i;
        std::vector<double> out;  // rows 800-809 afterwards
        const char* message;
    };
    // Each line has five rows: two points and an angle. A known angle supplies a missing end, and
    // with only a point and an angle the free end is set to the intersection, (2, 2) in the second
    // case. Angles run from 0 up to 360, so (0, 4) to (4, 0) gives 315. Lines at 0 and 180 count
    // as parallel. A line at 90 through (1, 0) cannot reach x = 5, so that coordinate stays
    // unknown and nothing is solved.
    const ill_case cases[] = {
        {"two points each", {0, 0, 4, 4, U, 0, 4, 4, 0, U}, {}, true, {2, 2},
         {0, 0, 4, 4, 45, 0, 4, 4, 0, 315}, ""},
        {"a point and an angle each", {0, 0, U, U, 45, 4, 0, U, U, 135}, {}, true, {2, 2},
         {0, 0, 2, 2, 45, 4, 0, 2, 2, 135}, ""},
        {"parallel", {0, 0, 1, 0, U, 0, 1, 1, 1, U}, {}, false, {},
         {0, 0, 1, 0, 0, 0, 1, 1, 1, 0}, ""},
        {"parallel by angles", {0, 0, U, U, 0, 0, 1, U, U, 180}, {}, false, {},
         {0, 0, U, U, 0, 0, 1, U, U, 180}, ""},
        {"crossing beyond a segment", {0, 0, 1, 0, U, 3, -1, 3, 1, U}, {}, true, {3, 0},
         {0, 0, 1, 0, 0, 3, -1, 3, 1, 90}, "Intersection occurs outside segment"},
        {"all five given", {0, 0, 4, 4, 10, 0, 4, 4, 0, U}, {}, true, {2, 2},
         {0, 0, 4, 4, 45, 0, 4, 4, 0, 315}, "Too much given -- Angle ignored"},
        {"one end coordinate from the angle", {1, 0, U, 3, 90, 0, 2, 4, 2, U}, {}, true, {1, 2},
         {1, 0, 1, 3, 90, 0, 2, 4, 2, 0}, ""},
        {"a coordinate along the axis the line runs", {1, 0, 5, U, 90, 0, 2, 4, 2, U}, {}, false,
         {}, {1, 0, 5, U, 90, 0, 2, 4, 2, 0}, ""},
        {"unmarked values are recomputed", {0, 0, 9, 9, 45, 4, 0, 7, 7, 135},
         {1, 1, 0, 0, 1, 1, 1, 0, 0, 1}, true, {2, 2}, {0, 0, 2, 2, 45, 4, 0, 2, 2, 135}, ""},
    };
    for (const ill_case& c : cases) {
        SCOPED_TRACE(c.name);
        rec_.events.clear();
        mh_tan_clear(MH_ILL);
        put(800, c.in, c.given);
        solve(MH_ILL);
        EXPECT_EQ(mh_state.count[MH_ILL], c.solved ? 1 : 0);
        // The message line is used here instead of a box, and it does not mean failure: an
        // intersection outside the segment at (3, 0) is still counted and shown.
        EXPECT_EQ(message(MH_ILL), c.message);
        EXPECT_TRUE(boxes().empty());
        for (int32_t r = 0; r < 10; ++r) {
            const double want = c.out[static_cast<size_t>(r)];
            // Unknown rows are compared exactly; a tolerance only makes sense for real values.
            if (want == U)
                EXPECT_EQ(mh_get(800 + r), U) << 800 + r;
            else
                EXPECT_NEAR(mh_get(800 + r), want, 1e-9) << 800 + r;
        }
        EXPECT_EQ(mh_row_shown(810), c.solved);
        if (c.solved)
            expect_point(810, c.i.x, c.i.y, 1e-9);
    }
    // The angle's mark went with the message, and stays off.
    EXPECT_EQ(mh_given(804), 1);
    mh_tan_clear(MH_ILL);
    put(800, {0, 0, 4, 4, 10, 0, 4, 4, 0, U});
    solve(MH_ILL);
    EXPECT_EQ(mh_given(804), 0);
    EXPECT_EQ(mh_given(803), 1);
}

// ---- Line Intersection Arc ----------------------------------------------------------

TEST_F(mh_solver_test, LineIntersectionArc)
{
    struct ila_case {
        const char* name;
        std::vector<double> in;   // rows 900-907
        std::vector<double> line; // rows 903-907 afterwards
        std::vector<geo_point> points;
        const char* message;
        const char* box;
    };
    // From (-5, 0) at angle 0 the free end becomes (2, 0), the intersection further from the given
    // point. If y = 1 is also given, the level line at y = 0 cannot reach it, so the end stays
    // open. When the circle is incomplete or its radius is 0 the line is left untouched, and its
    // angle stays unknown.
    const ila_case cases[] = {
        {"only the angle: the diameter", {0, 0, 2, U, U, U, U, 30}, {}, {}, "", nullptr},
        {"a point and the angle: the far side", {0, 0, 2, -5, 0, U, U, 0},
         {-5, 0, 2, 0, 0}, {{2, 0}, {-2, 0}}, "", nullptr},
        {"a point, the angle and one coordinate", {0, 0, 2, -5, 0, U, 1, 0},
         {-5, 0, U, 1, 0}, {}, "", nullptr},
        {"missing the circle", {0, 0, 2, -5, 5, 5, 5, U}, {-5, 5, 5, 5, 0}, {}, "", nullptr},
        {"touching the circle", {0, 0, 2, -5, 2, 5, 2, U}, {-5, 2, 5, 2, 0}, {{0, 2}}, "",
         nullptr},
        {"circle not given", {0, U, 2, -5, 0, 5, 0, U}, {-5, 0, 5, 0, U}, {},
         "Circle must be fully specified", nullptr},
        {"radius nothing", {0, 0, 0, -5, 0, 5, 0, U}, {-5, 0, 5, 0, U}, {}, "", "@RAD_GT_ZERO"},
        {"all five given", {0, 0, 2, -5, 0, 5, 0, 77}, {-5, 0, 5, 0, 0}, {{2, 0}, {-2, 0}},
         "Too much given -- Angle ignored", nullptr},
    };
    for (const ila_case& c : cases) {
        SCOPED_TRACE(c.name);
        rec_.events.clear();
        mh_tan_clear(MH_ILA);
        put(900, c.in);
        solve(MH_ILA);
        EXPECT_EQ(message(MH_ILA), c.message);
        EXPECT_EQ(boxes(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        for (size_t r = 0; r < c.line.size(); ++r) {
            const int32_t row = 903 + static_cast<int32_t>(r);
            if (c.line[r] == U)
                EXPECT_EQ(mh_get(row), U) << row;
            else
                EXPECT_NEAR(mh_get(row), c.line[r], 1e-9) << row;
        }
        // An empty line list marks the diameter case, whose rows and points are checked separately
        // after the loop.
        if (!c.line.empty()) {
            // The two intersections make up one solution in two pairs of rows, so the count is 1
            // whether one point or both were found.
            EXPECT_EQ(mh_state.count[MH_ILA], c.points.empty() ? 0 : 1);
            for (size_t k = 0; k < 2; ++k) {
                const int32_t row = 908 + 2 * static_cast<int32_t>(k);
                if (k < c.points.size()) {
                    EXPECT_TRUE(mh_row_shown(row));
                    expect_point(row, c.points[k].x, c.points[k].y, 1e-9);
                } else {
                    EXPECT_FALSE(mh_row_shown(row)) << row;
                }
            }
        }
    }
    // The diameter: its two ends are the two intersections.
    mh_tan_clear(MH_ILA);
    put(900, {0, 0, 2, U, U, U, U, 30});
    solve(MH_ILA);
    ASSERT_EQ(mh_state.count[MH_ILA], 1);
    // With only the angle given, the line runs through the centre. At 30 degrees and radius 2 its
    // end is (2 cos 30, 2 sin 30) = (1.7321, 1), and its start is the opposite point.
    const double c30 = 2 * std::cos(M_PI / 6), s30 = 1;
    expect_point(905, c30, s30, 1e-9);
    expect_point(903, -c30, -s30, 1e-9);
    const geo_point a{mh_get(908), mh_get(909)}, b{mh_get(910), mh_get(911)};
    // The order of the two intersections is left open here: either end may come first, as long as
    // the other is its mirror through the centre.
    EXPECT_NEAR(std::fabs(a.x), c30, 1e-9);
    EXPECT_NEAR(b.x, -a.x, 1e-9);
    EXPECT_NEAR(b.y, -a.y, 1e-9);
}

// ---- Arc Intersection Arc ----------------------------------------------------------

TEST_F(mh_solver_test, ArcIntersectionArc)
{
    struct iaa_case {
        const char* name;
        std::vector<double> in;
        std::vector<geo_point> points;
        const char* box;
    };
    // Two circles of radius 5 with centres 8 apart cross at x = 4 and y = +/- sqrt(25 - 16) = +/-
    // 3. Circles that are apart, or share a centre, give no point and no box; a radius of 0 does
    // bring one.
    const iaa_case cases[] = {
        {"crossing: the lower point first", {0, 0, 5, 8, 0, 5}, {{4, -3}, {4, 3}}, nullptr},
        {"touching", {0, 0, 1, 2, 0, 1}, {{1, 0}}, nullptr},
        {"apart", {0, 0, 1, 5, 0, 1}, {}, nullptr},
        {"one centre", {0, 0, 1, 0, 0, 1}, {}, nullptr},
        {"radius nothing", {0, 0, 0, 5, 0, 1}, {}, "@RAD_GT_ZERO"},
        {"a value missing", {0, 0, 5, U, 0, 5}, {}, nullptr},
    };
    for (const iaa_case& c : cases) {
        SCOPED_TRACE(c.name);
        rec_.events.clear();
        mh_tan_clear(MH_IAA);
        put(1000, c.in);
        solve(MH_IAA);
        EXPECT_EQ(mh_state.count[MH_IAA], c.points.empty() ? 0 : 1);
        EXPECT_EQ(boxes(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        for (size_t k = 0; k < 2; ++k) {
            const int32_t row = 1006 + 2 * static_cast<int32_t>(k);
            if (k < c.points.size()) {
                EXPECT_TRUE(mh_row_shown(row));
                expect_point(row, c.points[k].x, c.points[k].y, 1e-9);
            } else {
                // A point that was not found must be unknown as well as hidden, so no coordinate
                // of an earlier case is left behind in the row.
                EXPECT_EQ(mh_get(row), U);
                EXPECT_FALSE(mh_row_shown(row));
            }
        }
    }
}

TEST_F(mh_solver_test, ClearEmptiesTheRowsAndMarks)
{
    put(800, {0, 0, 4, 4, U, 0, 4, 4, 0, U});
    solve(MH_ILL);
    ASSERT_EQ(mh_state.count[MH_ILL], 1);
    // Covers more than the typed values: the angles the solver filled in, the intersection in rows
    // 810 and 811 and the given marks have to go as well.
    mh_calculator_clear(MH_ILL);
    EXPECT_EQ(mh_state.count[MH_ILL], 0);
    for (int32_t r = 800; r <= 811; ++r) {
        EXPECT_EQ(mh_get(r), U) << r;
        EXPECT_EQ(mh_given(r), 0) << r;
    }
}

TEST(mh_point_at, SnapsNearZeroCoordinates)
{
    cfg_general.machine_units = 20;
    const geo_point p = mh_point_at({0, 0}, 90, 2);
    // Compared exactly on purpose. The cosine of 90 degrees in floating point leaves a tiny rest
    // instead of 0, which has to be snapped away; the other coordinates only need a tolerance.
    EXPECT_EQ(p.x, 0.0);
    EXPECT_NEAR(p.y, 2, 1e-12);
    const geo_point q = mh_point_at({1, 1}, 45, std::sqrt(2.0));
    EXPECT_NEAR(q.x, 2, 1e-9);
    EXPECT_NEAR(q.y, 2, 1e-9);
}

// ---- triangles ---------------------------------------------------------------------

class mh_triangle_test : public mh_solver_test {
protected:
    // Types value into element e of the calculator of base, as the done hook does.
    static void enter(int32_t base, int32_t e, double value)
    {
        mh_set(base + e, value);
        // Runs after the value is stored and tries to solve on each entry. The order of enter
        // calls therefore matters, as later entries rank above earlier ones.
        mh_tri_edit(base, e);
    }
    // Takes the elements in row order: x, y and angle for A, B and C, then the sides AB, BC and
    // CA. Rows expected to be unknown are compared exactly whatever the tolerance.
    static void expect_elements(int32_t base, const std::vector<double>& want, double tol)
    {
        for (int32_t e = 0; e < TRI_ELEMENTS; ++e) {
            const double w = want[static_cast<size_t>(e)];
            if (w == U)
                EXPECT_EQ(mh_get(base + e), U) << "element " << e;
            else
                EXPECT_NEAR(mh_get(base + e), w, tol) << "element " << e;
        }
    }
};

TEST_F(mh_triangle_test, RightTriangleFromAnAngleAndASide)
{
    mh_tri_clear(200);
    // Clearing the right triangle sets the fixed 90 at A, so two more entries are enough, provided
    // one of them is a side.
    EXPECT_EQ(mh_get(202), 90);
    enter(200, TRI_B, 30);
    // One entry alone solves nothing and says nothing.
    expect_elements(200, {U, U, 90, U, U, 30, U, U, U, U, U, U}, 0);
    enter(200, TRI_AB, 10);
    // A is placed at the origin, C along x and B straight above A because of the right angle. CA
    // is 10 tan 30 and BC is 10 / cos 30.
    expect_elements(200, {0, 0, 90, 0, 10, 30, 5.7735026919, 0, 60, 10, 11.5470053838,
                          5.7735026919},
                    1e-9);
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(mh_tri[0].solved);

    // A computed value typed over is not among the three highest
    // priorities: the best triple gives it back.
    enter(200, TRI_CA, 7);
    EXPECT_NEAR(mh_get(211), 5.7735026919, 1e-9);
    EXPECT_NEAR(mh_get(210), 11.5470053838, 1e-9);
}

TEST_F(mh_triangle_test, ThreeSides)
{
    mh_tri_clear(300);
    enter(300, TRI_AB, 3);
    enter(300, TRI_BC, 4);
    enter(300, TRI_CA, 5);
    // CA = 5 is the longest side, so the right angle is at B, opposite it. The angle at A has the
    // cosine 3/5, which puts B at (3 * 0.6, 3 * 0.8) = (1.8, 2.4) and C at (5, 0).
    expect_elements(300, {0, 0, 53.1301023542, 1.8, 2.4, 90, 5, 0, 36.8698976458, 3, 4, 5}, 1e-9);
    EXPECT_TRUE(boxes().empty());
}

// Every solvable triple of one triangle (A (0, 0), B (2, 3), C (6, 0)) gives
// it back; the three ambiguous side-side-angle triples cannot solve.
TEST_F(mh_triangle_test, EveryTripleOfTheRoutineTable)
{
    const double A = 56.309932474020215, B = 86.82016988013577, C = 36.86989764584402;
    const double AB = 3.605551275463989, BC = 5, CA = 6;
    const double value[TRI_ELEMENTS] = {0, 0, A, 2, 3, B, 6, 0, C, AB, BC, CA};
    struct triple_case {
        int32_t e[3];
        bool solvable;
    };
    // All 20 ways to take three of the three angles and three sides. An angle with its opposite
    // side and one more is unique when the opposite side is the longer: A with BC = 5 against AB =
    // 3.6056 solves. A with BC = 5 against CA = 6 has two answers and is refused, and so are both
    // triples of C with the short AB. Three angles fix the shape but not the size.
    const triple_case cases[] = {
        {{TRI_A, TRI_B, TRI_AB}, true},   {{TRI_A, TRI_B, TRI_BC}, true},
        {{TRI_A, TRI_B, TRI_CA}, true},   {{TRI_A, TRI_C, TRI_AB}, true},
        {{TRI_A, TRI_C, TRI_BC}, true},   {{TRI_A, TRI_C, TRI_CA}, true},
        {{TRI_A, TRI_AB, TRI_BC}, true},  {{TRI_A, TRI_AB, TRI_CA}, true},
        {{TRI_A, TRI_BC, TRI_CA}, false}, {{TRI_B, TRI_C, TRI_AB}, true},
        {{TRI_B, TRI_C, TRI_BC}, true},   {{TRI_B, TRI_C, TRI_CA}, true},
        {{TRI_B, TRI_AB, TRI_BC}, true},  {{TRI_B, TRI_AB, TRI_CA}, true},
        {{TRI_B, TRI_BC, TRI_CA}, true},  {{TRI_C, TRI_AB, TRI_BC}, false},
        {{TRI_C, TRI_AB, TRI_CA}, false}, {{TRI_C, TRI_BC, TRI_CA}, true},
        {{TRI_AB, TRI_BC, TRI_CA}, true}, {{TRI_A, TRI_B, TRI_C}, false},
    };
    for (const triple_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.e[0] << " " << c.e[1] << " " << c.e[2]);
        rec_.events.clear();
        // Also drops the ranks of the last triple; otherwise older entries could take part in the
        // next solution.
        mh_tri_clear(300);
        for (int32_t e : c.e)
            enter(300, e, value[e]);
        if (c.solvable) {
            expect_elements(300, {value, value + TRI_ELEMENTS}, 1e-9);
            EXPECT_TRUE(boxes().empty());
        } else {
            // Exactly one box for three entries: the first two leave the triangle incomplete,
            // which is not reported.
            EXPECT_EQ(boxes(), std::vector<std::string>{"Cannot solve triangle"});
            EXPECT_FALSE(mh_tri[1].solved);
        }
    }
}

TEST_F(mh_triangle_test, SidesFromPlacedVertices)
{
    mh_tri_clear(300);
    enter(300, TRI_AX, 0);
    enter(300, TRI_AY, 0);
    enter(300, TRI_BX, 2);
    enter(300, TRI_BY, 3);
    // Two placed vertices are enough for the side between them: sqrt(4 + 9).
    EXPECT_NEAR(mh_get(309), std::sqrt(13.0), 1e-12);
    enter(300, TRI_A, 56.309932474020215);
    // AB rises at 56.31 degrees and the angle at A is the same, so CA runs level and C lands on
    // (6, 0), leaving BC = 5.
    enter(300, TRI_CA, 6);
    // A and B were placed by hand: the triangle keeps them and places C.
    EXPECT_NEAR(mh_get(303), 2, 1e-9);
    EXPECT_NEAR(mh_get(304), 3, 1e-9);
    EXPECT_NEAR(mh_get(310), 5, 1e-9);
    EXPECT_NEAR(mh_get(306), 6, 1e-9);
    EXPECT_NEAR(mh_get(307), 0, 1e-9);
    EXPECT_NEAR(mh_get(305), 86.82016988013577, 1e-9);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(mh_triangle_test, CoincidingVerticesAreAnInvalidPoint)
{
    mh_tri_clear(300);
    enter(300, TRI_AX, 1);
    enter(300, TRI_AY, 1);
    enter(300, TRI_BX, 1);
    // A gap of 0.00001 counts as no gap at all, so the side has no usable direction and stays
    // unknown instead of dividing by almost nothing.
    enter(300, TRI_BY, 1.00001);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Invalid point"});
    EXPECT_EQ(mh_tri[1].direction, U);
    // Each row must hold a finite number or the unknown mark, so no NaN or infinity may reach the
    // screen or the file.
    for (int32_t r = 300; r < 312; ++r)
        EXPECT_TRUE(std::isfinite(mh_get(r)) || mh_get(r) == U) << r;
}

TEST_F(mh_triangle_test, PrioritiesFixedThenEnteredThenComputed)
{
    mh_tri_clear(200);  // A fixed
    mh_tri_solve();     // the run's first attempt
    mh_tri_prioritise(TRI_B, TRI_ENTERED);
    mh_tri_prioritise(TRI_AB, TRI_ENTERED);  // the newest entry comes first
    mh_tri_prioritise(TRI_C, TRI_COMPUTED);
    EXPECT_EQ(mh_tri_priority(0, TRI_A), 1);
    EXPECT_EQ(mh_tri_priority(0, TRI_AB), 2);
    EXPECT_EQ(mh_tri_priority(0, TRI_B), 3);
    EXPECT_EQ(mh_tri_priority(0, TRI_C), 4);
    // An entered element goes to the front, right behind the fixed one; a computed element goes to
    // the end. AB thus drops from 2 to 4, behind C, which was computed earlier, and B and C each
    // move up one. An element without a rank gives -1.
    mh_tri_prioritise(TRI_AB, TRI_COMPUTED);
    EXPECT_EQ(mh_tri_priority(0, TRI_A), 1);
    EXPECT_EQ(mh_tri_priority(0, TRI_B), 2);
    EXPECT_EQ(mh_tri_priority(0, TRI_C), 3);
    EXPECT_EQ(mh_tri_priority(0, TRI_AB), 4);
    EXPECT_EQ(mh_tri_priority(0, TRI_BC), -1);
}

TEST(sss_oblique_new, SidesThatMakeNoTriangle)
{
    // No fixture here, so the test sets up the solvers' tolerance for itself.
    geo_tolerance_guard g(MH_SOLVE_TOLERANCE);
    double a = 0, b = 0, c = 0;
    // Angles come back in radians, in the order c, a, b. For sides 3, 4, 5 the one in b is the
    // right angle.
    EXPECT_EQ(sss_oblique_new(3, 4, 5, &c, &a, &b), 0);
    EXPECT_NEAR(rad_to_deg(b), 90, 1e-9);
    EXPECT_STREQ(geo_routine(), "sss_oblique_new");
    // 1 + 1 is shorter than 5, so the sides cannot close; a side of 0 fails the same way. The
    // returned code can also be read through geo_get_status.
    EXPECT_EQ(sss_oblique_new(1, 1, 5, &c, &a, &b), 34);
    EXPECT_EQ(geo_get_status(), 34);
    EXPECT_EQ(sss_oblique_new(0, 1, 1, &c, &a, &b), 34);
}

}  // namespace
