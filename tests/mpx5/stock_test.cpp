// stock_test.cpp - the card's workpiece: the material's distances, the
// stylus and the setter driving their inputs from the axes' command, the
// latched probe stop (7/17 on the probe's input), on the card alone.
#include <cmath>
#include <cstring>
#include <fstream>

#include "mpx5/stock.h"
#include "support/card_fixture.h"
#include "support/temp_root.h"

namespace {

// Checks the simulated workpiece on two levels. The first tests parse a short text description and
// ask for the signed distance from a point to the material, positive outside and negative inside.
// The card tests load the same kind of text into the simulated card, place the axes with a
// position record, then queue an input stop, a feed and a closing control record. Contact shows as
// an input level, and the state and axis counts tell whether and where the move stopped. The card
// is shared by these steps, so the workpiece and position must be set before the stop is armed.
constexpr double k_cpu = 10000.0;  // counts per inch on every axis

// ---- the material alone ------------------------------------------------------------

TEST(WorkpieceDistance, SolidsHolesAndTheBallRadius)
{
    // The turned block has a half side of 1 about (5, 5), so at 45 degrees its corners lie sqrt(2)
    // from the centre along X and Y. A point 0.5 further out on that line is 0.5 from the corner.
    struct row {
        const char* text;
        double p[3];
        double d;
    } rows[] = {
        {"block 2 2 -2 8 8 -1", {4, 4, -0.5}, 0.5},                      // above the top
        {"block 2 2 -2 8 8 -1", {4, 4, -1.25}, -0.25},                   // inside, the top nearest
        {"block 2 2 -2 8 8 -1", {1, 5, -0.5}, std::hypot(1.0, 0.5)},     // off the edge: Euclidean
        {"cylinder 5 5 -3 -1 1", {3, 5, -2}, 1},
        {"cylinder 5 5 -3 -1 1", {5, 5, -2}, -1},
        {"block 0 0 -3 10 10 -1\nbore 5 5 -4 0 1", {5, 5, -2}, 1},        // in the bore: its wall
        {"block 0 0 -3 10 10 -1\nbore 5 5 -4 0 1", {5.5, 5, -2}, 0.5},
        {"block 0 0 -3 10 10 -1\nbore 5 5 -4 0 1", {8, 5, -2}, -1},       // in the material
        {"block 0 0 -3 10 10 -1\npocket 4 4 -2 6 6 0", {5, 5, -1.5}, 0.5}, // the pocket's floor
        {"block 4 4 -3 6 6 -1 turn 45", {5 - std::sqrt(2.0) - 0.5, 5, -2}, 0.5},  // the corner
        {"block 4 4 -3 6 6 -1 turn 45", {5, 5 + std::sqrt(2.0) + 0.25, -2}, 0.25},
        {"", {0, 0, 0}, WORKPIECE_FAR},
    };
    // Infinite distances are compared with isinf because the difference of two infinities is NaN,
    // which is no use to a tolerance check.
    for (const row& r : rows) {
        workpiece wp;
        ASSERT_EQ(workpiece_read(&wp, r.text, "w", "."), 0) << r.text;
        double d = workpiece_distance(wp, r.p);
        if (std::isinf(r.d))
            EXPECT_TRUE(std::isinf(d)) << r.text;
        else
            EXPECT_NEAR(d, r.d, 1e-9) << r.text << " at " << r.p[0] << " " << r.p[1] << " " << r.p[2];
    }
}

TEST(WorkpieceDistance, HeightMapBetweenItsNodesAndOutsideIt)
{
    temp_root root;
    // The first line gives the X and Y origin 0 0, the node spacing 1 2 and the size 3 by 2; the
    // heights follow in rows of rising Y. The map therefore covers X 0 to 2 and Y 0 to 2. Distance
    // to it is vertical, z less the interpolated height: at (1.5, 2) the height is 3.5, so z 3
    // gives -0.5.
    root.write("map.txt", "0 0 1 2 3 2\n0 1 2\n2 3 4\n");
    workpiece wp;
    ASSERT_EQ(workpiece_read(&wp, "surface map.txt\n", "w", root.path()), 0);
    struct row {
        double x, y, z, d;
    } rows[] = {
        {1, 0, 5, 4},        // on a node: height 1
        {0.5, 1, 0, -1.5},   // bilinear: halfway between 0.5 (row 0) and 2.5 (row 1)
        {1.5, 2, 3, -0.5},   // on the far row: 3.5
        {2.5, 1, 0, WORKPIECE_FAR},   // beyond its X
        {1, -0.1, -9, WORKPIECE_FAR}, // before its Y
    };
    for (const row& r : rows) {
        const double p[3] = {r.x, r.y, r.z};
        double d = workpiece_distance(wp, p);
        if (std::isinf(r.d))
            EXPECT_TRUE(std::isinf(d)) << r.x << " " << r.y;
        else
            EXPECT_NEAR(d, r.d, 1e-9) << r.x << " " << r.y;
    }
}

// ---- on the card -----------------------------------------------------------------------

class WorkpieceCardTest : public CardTest {
protected:
    // The 10000 given here must agree with k_cpu, which turns the expected inches into counts.
    void SetUp() override
    {
        CardTest::SetUp();
        power(MPX5_POWER_FIRMWARE);
        run_ms(2);
        send_axes_packet(10000, 200);
        run_ms(2);
    }
    static int state() { return dp_motion_status(); }
    // Coordinates are in inches, as floats at bytes 12, 16 and 20; z -0.95 makes the Z count
    // -9500. The wait lets the card take the record before a test reads the inputs. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    static void set_position(double x, double y, double z)
    {
        uint8_t rec[32] = {6, 0};
        put_f32(rec + 12, static_cast<float>(x));
        put_f32(rec + 16, static_cast<float>(y));
        put_f32(rec + 20, static_cast<float>(z));
        ASSERT_EQ(cmdq_put_retry(rec), 0);
        run_ms(3);
    }
    // Byte 12 names the input and byte 13 the level that trips the stop. For a probe that reads
    // off while touching, 0 stops on contact and 1 on release.
    static card_cmd input_stop(int bit, int state_byte)
    {
        card_cmd c;
        c.b[0] = 7;
        c.b[1] = 17;
        c.b[12] = static_cast<uint8_t>(bit);
        c.b[13] = static_cast<uint8_t>(state_byte);
        return c;
    }
    // A feed move by counts at 8 x word lead-axis counts per second.
    static card_cmd feed(int dx, int dy, int dz, int word)
    {
        // move() takes only X and Y, so the Z distance is written separately at byte 18. A word of
        // 125 means 1,000 counts per second, or 0.1 inch per second.
        card_cmd c = move(dx, dy);
        c.b[11] = 0x80;
        card_cmd_set16(&c, 18, dz);
        card_cmd_set16(&c, 4, word);
        return c;
    }
    static int32_t count(int a) { return mpx5_axis_count(a); }
    // Runs until the card stands in a state other than 0 (at most ms).
    static void run_to_state(int ms)
    {
        // Running out of time is not reported here, so the caller has to check the state
        // afterwards.
        for (int i = 0; i < ms && state() == 0; ++i)
            run_ms(1);
    }
};

// Stylus on input 5, reading off while it touches (P11 = +5).
constexpr const char* k_stylus = "probe input 5 touch off radius 0.0625\n";

TEST_F(WorkpieceCardTest, ContactAndReleasePositionsStopWhereTheBallMeetsTheMaterial)
{
    // The stop is where the ball's centre comes within 0.0625 of the surface. In the box edge row
    // the centre passes 0.03 above the top, so the edge is met at a horizontal distance of
    // sqrt(0.0625^2 - 0.03^2), about 0.0548, which is X 1.9452 and not the 1.9375 of a flat side.
    struct row {
        const char* what;
        const char* solid;
        double start[3];
        int delta[3];
        int armed;        // the level that trips: 0 contact, 1 release
        double stop[3];   // inches
    } rows[] = {
        {"plane", "block -10 -10 -5 10 10 -1", {0, 0, -0.5}, {0, 0, -10000}, 0, {0, 0, -0.9375}},
        {"box side", "block 2 2 -2 8 8 -1", {1, 5, -1.5}, {20000, 0, 0}, 0, {1.9375, 5, -1.5}},
        {"box edge", "block 2 2 -2 8 8 -1", {1, 5, -0.97}, {20000, 0, 0}, 0,
         {2 - std::sqrt(0.0625 * 0.0625 - 0.03 * 0.03), 5, -0.97}},
        {"cylinder", "cylinder 5 5 -3 -1 1", {3, 5, -2}, {20000, 0, 0}, 0, {3.9375, 5, -2}},
        {"bore", "block 0 0 -3 10 10 -1\nbore 5 5 -4 0 1", {5, 5, -2}, {20000, 0, 0}, 0, {5.9375, 5, -2}},
        {"turned box", "block 4 4 -3 6 6 -1 turn 45", {2, 5, -2}, {20000, 0, 0}, 0,
         {5 - std::sqrt(2.0) - 0.0625, 5, -2}},
        {"release off the plane", "block -10 -10 -5 10 10 -1", {0, 0, -0.95}, {0, 0, 10000}, 1, {0, 0, -0.9375}},
        {"release out of the bore's wall", "block 0 0 -3 10 10 -1\nbore 5 5 -4 0 1", {5.95, 5, -2},
         {-10000, 0, 0}, 1, {5.9375, 5, -2}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(mpx5_workpiece_read(std::string(k_stylus) + r.solid), 0);
        set_position(r.start[0], r.start[1], r.start[2]);
        // Each row must start at the level opposite to the armed one, or the stop would trip
        // before the axis moved.
        EXPECT_EQ(mpx5_probe_input_level(), r.armed == 1 ? false : true);  // off while touching
        mpx5_traffic_clear();
        put(input_stop(5, r.armed));
        put(feed(r.delta[0], r.delta[1], r.delta[2], 125));
        put(control(16));
        run_to_state(20000);
        // State 12 means the input stop ended the move; a feed that runs through to the control
        // record ends in 11.
        EXPECT_EQ(state(), 12);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(count(a), r.stop[a] * k_cpu, 1.0) << "axis " << a;
        EXPECT_EQ(mpx5_probe_input_level(), r.armed == 1);
        EXPECT_TRUE(mpx5_unarmed_contacts().empty());
        // run_to_state returns at once in any state but 0, so the card has to leave the stop
        // before the next row.
        ASSERT_EQ(dp_command_sync(CC_CONTINUE), 0);
        run_ms(3);
    }
}

TEST_F(WorkpieceCardTest, TheLatchedStopLiesRateTimesLatencyPastTheContact)
{
    // The overshoot is rate times latency: word 500 is 4,000 counts per second, and 20 ms of that
    // is 80 counts; word 125 gives 20.
    struct row {
        double latency_ms;
        int word;  // 8 x word counts per second
        int32_t z;
    } rows[] = {{0, 500, -9375}, {20, 500, -9375 - 80}, {0, 125, -9375}, {20, 125, -9375 - 20}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.latency_ms << " ms at word " << r.word);
        ASSERT_EQ(mpx5_workpiece_read(std::string(k_stylus) + "block -10 -10 -5 10 10 -1"), 0);
        mpx5_probe_latency(r.latency_ms);
        set_position(0, 0, -0.5);
        put(input_stop(5, 0));
        put(feed(0, 0, -10000, r.word));
        put(feed(0, 0, -1000, r.word));  // dropped up to the stop point
        put(control(16));
        run_to_state(5000);
        EXPECT_EQ(state(), 12);
        EXPECT_NEAR(count(2), r.z, 1);
        run_ms(50);
        EXPECT_NEAR(count(2), r.z, 1);  // stands: no braking past it
        EXPECT_FALSE(mpx5_probe_input_level());  // reported by now
        ASSERT_EQ(dp_command_sync(CC_CONTINUE), 0);
        // The trip disarmed the stop: the next move runs into the material.
        put(feed(0, 0, -100, r.word));
        put(control(16));
        run_to_state(2000);
        EXPECT_EQ(state(), 11);
        // Only this move's 100 counts are added. If the queued feed of 1,000 had survived the
        // trip, the count would be lower by that much.
        EXPECT_NEAR(count(2), r.z - 100, 1);
        ASSERT_EQ(dp_command_sync(CC_CONTINUE), 0);
    }
}

// At Z -0.95 the centre is 0.05 above the top, less than the radius, so the input already has the
// armed level. The stop acts on the level and needs no change of it.
TEST_F(WorkpieceCardTest, AStopArmedInContactTripsAtOnceAndNothingMoves)
{
    ASSERT_EQ(mpx5_workpiece_read(std::string(k_stylus) + "block -10 -10 -5 10 10 -1"), 0);
    set_position(0, 0, -0.95);
    put(input_stop(5, 0));
    put(feed(0, 0, -1000, 125));
    put(control(16));
    run_to_state(500);
    EXPECT_EQ(state(), 12);
    EXPECT_EQ(count(2), -9500);
}

TEST_F(WorkpieceCardTest, AnUnarmedMoveIntoTheMaterialGoesOnAndIsCounted)
{
    ASSERT_EQ(mpx5_workpiece_read(std::string(k_stylus) + "block -10 -10 -5 10 10 -1"), 0);
    set_position(0, 0, -0.5);
    put(feed(0, 0, -10000, 500));
    put(control(16));
    run_to_state(5000);
    EXPECT_EQ(state(), 11);
    EXPECT_EQ(count(2), -15000);
    auto contacts = mpx5_unarmed_contacts();
    ASSERT_EQ(contacts.size(), 1u);
    // The tolerance is a tenth of a count, while the axis covers 4 counts in a millisecond at this
    // rate, so the recorded position has to be the contact itself. One entry is expected although
    // the ball stays in the material to the end.
    EXPECT_NEAR(contacts[0][2], -0.9375, 1e-5);
    EXPECT_FALSE(mpx5_probe_input_level());
}

TEST_F(WorkpieceCardTest, AnotherInputsStopStillBrakes)
{
    ASSERT_EQ(mpx5_workpiece_read(std::string(k_stylus) + "block -10 -10 -5 10 10 -1"), 0);
    set_position(20, 20, 0);  // clear of the material
    put(input_stop(9, 1));
    put(feed(0, 0, -20000, 500));
    put(control(16));
    run_ms(100);
    mpx5_set_plc_input(9, true);
    const int32_t at_trip = count(2);
    run_to_state(1000);
    EXPECT_EQ(state(), 12);
    // Braked at the path acceleration: some way on past the trip.
    EXPECT_LT(count(2), at_trip - 4);
    EXPECT_GT(count(2), -20000);
}

TEST_F(WorkpieceCardTest, TheSetterDiscIsTouchedByTheAxesPointWithinItsRadius)
{
    ASSERT_EQ(mpx5_workpiece_read("setter input 6 touch on at 5 5 -2 radius 0.5\n"), 0);
    // The disc is centred on X 5 with radius 0.5: 5.2 lies over it and 5.6 misses by 0.1. A hit
    // stops at the disc's height, -20000, and a miss runs the full feed from -10000 to -30000.
    struct row {
        double x;
        bool touches;
    } rows[] = {{5.2, true}, {5.6, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.x);
        set_position(r.x, 5, -1);
        EXPECT_FALSE(mpx5_plc_bit(6));
        put(input_stop(6, 1));
        put(feed(0, 0, -20000, 250));
        put(control(16));
        run_to_state(20000);
        EXPECT_EQ(state(), r.touches ? 12 : 11);
        EXPECT_NEAR(count(2), r.touches ? -20000 : -30000, 1);
        EXPECT_EQ(mpx5_plc_bit(6), r.touches);
        ASSERT_EQ(dp_command_sync(CC_CONTINUE), 0);
        put(input_stop(0, 0));
        run_ms(2);
    }
}

TEST_F(WorkpieceCardTest, ABadLineIsNamedAndTheRestRead)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(mpx5_workpiece_read("# test piece\nblok 1 2 3\n" + std::string(k_stylus) +
                                      "block -10 -10 -5 10 10 -1  # the table\n",
                                  "workpiece.txt"),
              1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("workpiece.txt line 2:"), std::string::npos) << err;
    EXPECT_EQ(err.find("line 3"), std::string::npos) << err;
    // The ball touches the block here, so the input can read off only if both lines after the bad
    // one were taken in.
    set_position(0, 0, -0.95);
    EXPECT_FALSE(mpx5_probe_input_level());
}

TEST_F(WorkpieceCardTest, NoWorkpieceDrivesNoInputAndAModelRuleOnTheProbeIsOverridden)
{
    mpx5_set_plc_input(5, true);
    set_position(0, 0, -3);
    run_ms(5);
    EXPECT_TRUE(mpx5_plc_bit(5));
    mpx5_set_plc_input(5, false);
    run_ms(5);
    EXPECT_FALSE(mpx5_plc_bit(5));
    EXPECT_FALSE(mpx5_probe_input_level());

    // The rule would switch input 5 on with input 40. Reading the workpiece reports the clash on
    // stderr yet still returns 0.
    mpx5_plc_rule(40, true, 5, true, 0);
    testing::internal::CaptureStderr();
    ASSERT_EQ(mpx5_workpiece_read(std::string(k_stylus) + "block -10 -10 -5 10 10 -1"), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("input 5"), std::string::npos);
    // The axes still stand at Z -3, inside the block, so the stylus's off level must win over the
    // rule.
    mpx5_set_plc_input(40, true);
    run_ms(5);
    EXPECT_FALSE(mpx5_plc_bit(5));  // in the material: the stylus reads off
}

TEST(WorkpieceSetting, PowerUpReadsTheFileOfTheSettingOrOfTheMachineRoot)
{
    temp_root root;
    root.write("workpiece.txt", "probe input 5 touch on\n");
    // A value inherited from the environment would hide the default path in the machine root.
    unsetenv("VARN_WORKPIECE");
    EXPECT_EQ(dpmi_workpiece_path(), root.path() + "/workpiece.txt");
    setenv("VARN_WORKPIECE", "/elsewhere/piece.txt", 1);
    EXPECT_EQ(dpmi_workpiece_path(), "/elsewhere/piece.txt");
    unsetenv("VARN_WORKPIECE");
    mpx5_reset();
    uint8_t* dp = dpmi_local_window(DP_WINDOW_D0000);
    mpx5_power_up(dp, MPX5_POWER_FIRMWARE);
    // The input is forced on by hand so that its going off again proves the power-up read the
    // probe line.
    mpx5_set_plc_input(5, true);
    mpx5_step(1000, true);
    mpx5_step(2000, true);
    EXPECT_FALSE(mpx5_plc_bit(5));  // driven: not touching (no material)
    mpx5_reset();
    dpmi_reset();
}

}  // namespace
