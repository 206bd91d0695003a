// varnprot_test.cpp - the probe moves on the co-simulated card with a
// workpiece: the trigger record, the approaches and retracts, the moves off
// and around contacts, the digitizing walks, the prompts and the presence
// check, on the homed three-axis inch machine of the job-run tests.
#include <cmath>

#include "control/probe/probe_fixture.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/keys/keyqueue.h"

namespace {

int release_triggers();

class ProbeMoveTest : public probe_test {};

constexpr const char* k_plane = "block -20 -20 -5 20 20 -1\n";

TEST_F(ProbeMoveTest, TheTriggerRecordCarriesTheInputAndItsPolarity)
{
    struct row {
        int p11, p10, p44, mode, trigger;
        int b12, b13;
    } rows[] = {
        {3, 0, 0, PROBE_MODE_TOUCH, PROBE_TRIGGER_CONTACT, 3, 0},
        {3, 0, 0, PROBE_MODE_TOUCH, PROBE_TRIGGER_RELEASE, 3, 1},
        {-3, 0, 0, PROBE_MODE_TOUCH, PROBE_TRIGGER_CONTACT, 3, 1},
        {-3, 0, 0, PROBE_MODE_SURFACE, PROBE_TRIGGER_RELEASE, 3, 0},
        {3, 16, 0, PROBE_MODE_TOUCH, PROBE_TRIGGER_CONTACT, 3, 2},
        {-3, 16, 0, PROBE_MODE_RADIAL, PROBE_TRIGGER_RELEASE, 3, 2},
        {3, 16, 0, PROBE_MODE_TOUCH, PROBE_TRIGGER_OFF, 0, 0},
        {-3, 0, 5, PROBE_MODE_TOOL_SETTER, PROBE_TRIGGER_CONTACT, 5, 0},
        {-3, 0, 5, PROBE_MODE_TOUCH, PROBE_TRIGGER_CONTACT, 3, 1},  // P44 only for the setter
        {-3, 0, 0, PROBE_MODE_TOOL_SETTER, PROBE_TRIGGER_CONTACT, 3, 1},
    };
    for (const row& r : rows) {
        machine_info->p[11] = r.p11;
        machine_info->p[10] = r.p10;
        machine_info->p[44] = r.p44;
        card_cmd c = probe_trigger_record(r.mode, r.trigger);
        SCOPED_TRACE(testing::Message() << "P11 " << r.p11 << " P10 " << r.p10 << " P44 " << r.p44 << " mode "
                                        << r.mode << " trigger " << r.trigger);
        EXPECT_EQ(c.b[0], 7);
        EXPECT_EQ(c.b[1], 17);
        EXPECT_EQ(c.b[12], r.b12);
        EXPECT_EQ(c.b[13], r.b13);
        for (int i = 2; i < 32; ++i) {
            if (i != 12 && i != 13) {
                EXPECT_EQ(c.b[i], 0) << "byte " << i;
            }
        }
    }
}

TEST_F(ProbeMoveTest, ATouchMoveApproachesFastBacksOffAndMeasuresSlowly)
{
    piece(k_plane);
    go(4, 4, -0.5);
    mpx5_traffic_clear();
    const double target[5] = {4, 4, -3, 0, 0};
    double contact[5] = {};
    EXPECT_EQ(in_run([&](int* st) { probe_move(target, contact, PROBE_MODE_TOUCH, 1, st); }), 0);
    EXPECT_NEAR(contact[2], -0.9375, 1e-9);
    EXPECT_NEAR(contact[0], 4, 1e-9);
    EXPECT_NEAR(z(), -0.8875, 1e-9);  // P13 above the contact
    const std::vector<std::pair<int, int>> want = {{5, 0}, {5, 1}, {5, 0}, {5, 1}};
    EXPECT_EQ(triggers(), want);
    EXPECT_TRUE(mpx5_unarmed_contacts().empty());
}

TEST_F(ProbeMoveTest, ARetractFromAStartNearerThanItsDistanceEndsAtTheStart)
{
    piece(k_plane);
    go(4, 4, -0.92);
    const double target[5] = {4, 4, -3, 0, 0};
    EXPECT_EQ(in_run([&](int* st) { probe_move(target, nullptr, PROBE_MODE_TOUCH, 1, st); }), 0);
    EXPECT_NEAR(z(), -0.92, 1e-9);
}

TEST_F(ProbeMoveTest, NoContactGives231AtTheTargetWithoutASlowApproach)
{
    piece(k_plane);
    go(4, 4, -0.2);
    mpx5_traffic_clear();
    const double target[5] = {4, 4, -0.6, 0, 0};  // above the plane
    double contact[5] = {};
    EXPECT_EQ(in_run([&](int* st) { probe_move(target, contact, PROBE_MODE_TOUCH, 1, st); }), 231);
    EXPECT_NEAR(z(), -0.6, 1e-9);
    const std::vector<std::pair<int, int>> want = {{5, 0}, {0, 0}};  // armed once, disarmed
    EXPECT_EQ(triggers(), want);
    EXPECT_EQ(moves(), 1);
}

TEST_F(ProbeMoveTest, BackingOffAtTheStartMovesNothing)
{
    piece(k_plane);
    go(4, 4, -0.5);
    mpx5_traffic_clear();
    const double start[5] = {4, 4, -0.5 + 0.00005, 0, 0};
    EXPECT_EQ(in_run([&](int* st) { probe_back_off(start, st, PROBE_MODE_TOUCH); }), 0);
    EXPECT_EQ(moves(), 0);
    EXPECT_TRUE(triggers().empty());
}

TEST_F(ProbeMoveTest, TheSurfaceRetractLiftsAtLeastP122AndTheMoveOffStopsAtTheRunsTop)
{
    piece(k_plane);
    machine_info->p[120] = 0.5;
    machine_info->p[122] = 0.2;
    struct row {
        double z_top, end_z;
        int32_t off_dz;  // counts of the move off, from the contact
    } rows[] = {
        {-0.7, -0.7375, 2375},  // the start + P120 cut to the top; lift P122 from the contact
        {0, -0.7375, 6375},     // the start + P120 (-0.3)
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.z_top);
        dig_z_top = r.z_top;
        go(4, 4, -0.8);
        mpx5_traffic_clear();
        const double target[5] = {4, 4, -3, 0, 0};
        EXPECT_EQ(in_run([&](int* st) { probe_move(target, nullptr, PROBE_MODE_SURFACE, 1, st); }), 0);
        EXPECT_NEAR(z(), r.end_z, 1e-9);
        const auto m = records(10, 14);
        ASSERT_GE(m.size(), 2u);
        EXPECT_EQ(static_cast<int16_t>(m[1][18] | (m[1][19] << 8)), r.off_dz);
    }
}

TEST_F(ProbeMoveTest, AFreeMoveIntoAWallGives230AfterFourReturns)
{
    piece("block 6 -20 -5 20 20 5\n");
    go(4, 4, -0.5);
    mpx5_traffic_clear();
    const double target[5] = {8, 4, -0.5, 0, 0};
    EXPECT_EQ(in_run([&](int* st) { probe_free_move(target, st); }), 230);
    int armed = 0;
    for (const auto& t : triggers())
        armed += t == std::make_pair(5, 0);
    EXPECT_EQ(armed, 5);
    EXPECT_NEAR(motion_state.position[0], 6 - 0.0625, 1e-4);  // at the fifth contact
}

int release_triggers()
{
    int n = 0;
    for (const auto& t : mpx5_traffic_log())
        if (t.kind == MPX5_TRAFFIC_RING && t.bytes.size() > 13 && t.bytes[0] == 7 && t.bytes[1] == 17 &&
            t.bytes[12] == 5 && t.bytes[13] == 1)
            ++n;
    return n;
}

// The operator who frees a stuck probe by hand: once that many release
// triggers went to the card, the first solid goes down by dz (the
// background service's temperature step stands for the operator's time).
int g_free_at = 0;
double g_free_dz = 0;
bool g_freed = false;

void operator_frees_probe_at(int releases, double dz)
{
    g_free_at = releases;
    g_free_dz = dz;
    g_freed = false;
    bg_hooks.temperature = []() {
        if (!g_freed && release_triggers() == g_free_at) {
            g_freed = true;
            mpx5_workpiece_move(0, 0, 0, g_free_dz);
        }
        return 0;
    };
}

TEST_F(ProbeMoveTest, TheMoveOffInAGridRunRetriesFiveTimesTheLastTowardTheTopThenPrompts)
{
    piece("block -20 -20 -5 20 20 2\n");  // the ball deep in the material
    go(4, 4, -1);
    grid_digitize_running = 1;
    dig_z_top = -0.5;
    mpx5_traffic_clear();
    key_push(KEY_ALT_S);  // the operator's answer to the prompt
    // Once the prompt has armed its release (the seventh), the operator
    // frees the probe: the block goes down under it.
    operator_frees_probe_at(7, -10);
    const double target[5] = {4, 4, -0.9, 0, 0};
    EXPECT_EQ(in_run([&](int* st) { probe_move_off(target, PROBE_MODE_TOUCH, st); }), 0);
    bg_hooks.temperature = nullptr;
    EXPECT_EQ(release_triggers(), 7);  // the first move, five retries, the prompt
    EXPECT_NEAR(z(), -0.5, 1e-9);       // the last retry aimed at the top; the prompt went back there
    EXPECT_EQ(key_queue_count(), 0);
}

TEST_F(ProbeMoveTest, TheMoveOffWithTheSkipFlagReturns12WithoutAPrompt)
{
    piece("block -20 -20 -5 20 20 2\n");
    go(4, 4, -1);
    grid_digitize_running = 1;
    dig_skip_probe_active = 1;
    mpx5_traffic_clear();
    key_push(KEY_ALT_S);
    const double target[5] = {4, 4, -0.9, 0, 0};
    EXPECT_EQ(in_run([&](int* st) { probe_move_off(target, PROBE_MODE_TOUCH, st); }), 12);
    EXPECT_EQ(release_triggers(), 1);
    EXPECT_NEAR(z(), -0.9, 1e-9);
    EXPECT_EQ(key_queue_count(), 1);  // no prompt took the key
}

TEST_F(ProbeMoveTest, TheClimbMoveGetsOverAStepCountingItsClimbs)
{
    piece(std::string(k_plane) + "block 3 -20 -5 20 20 -0.5\n");
    job_file.grid.x_step = 0.1;
    job_file.grid.y_step = 0.1;
    job_file.grid.z_step = 0.1;
    job_file.grid.probe_radius = 0.125;  // the diameter: half of it bounds the back-off
    go(1, 4, -0.8);
    double target[5] = {6, 4, -0.8, 0, 0};
    EXPECT_EQ(in_run([&](int* st) { probe_climb_move(target, 0, 0.05, st); }), 0);
    EXPECT_EQ(dig_climb_count, 4);  // 0.075, 0.1125, 0.16875, 0.2
    EXPECT_NEAR(motion_state.position[0], 6, 1e-9);
    EXPECT_NEAR(z(), -0.8 + 0.075 + 0.1125 + 0.16875 + 0.2, 1e-4);  // within a count
}

TEST_F(ProbeMoveTest, TheRadialStepsInsideABore)
{
    piece("block 0 0 -3 10 10 -1\nbore 5 5 -2.5 0 1\n");
    job_file.radial.radius_step = 0.1;
    go(5.5, 5, -1.5);
    const double centre[5] = {5, 5, -1.5, 0, 0};
    // Round a quarter at the same radius: free in the bore.
    EXPECT_EQ(in_run([&](int* st) { probe_arc_step(M_PI / 2, centre, st); }), 0);
    EXPECT_NEAR(motion_state.position[0], 5, 1e-9);
    EXPECT_NEAR(motion_state.position[1], 5.5, 1e-9);
    // Down onto the floor: stepped in by P13 until within a step of the
    // pass start, aside onto it, and the floor still there.
    double target[5] = {5, 5.5, -2.6, 0, 0};
    EXPECT_EQ(in_run([&](int* st) { probe_level_step(target, centre, st); }), 234);
    EXPECT_NEAR(motion_state.position[0], 5, 1e-9);
    EXPECT_NEAR(motion_state.position[1], 5, 1e-9);
    // A level inside the bore is reached.
    go(5.5, 5, -1.5);
    double free_level[5] = {5.5, 5, -2.2, 0, 0};
    EXPECT_EQ(in_run([&](int* st) { probe_level_step(free_level, centre, st); }), 0);
    EXPECT_NEAR(z(), -2.2, 1e-9);
}

TEST_F(ProbeMoveTest, StepsThatCannotAdvanceEndWith234AndAMissingInputWith19)
{
    piece(k_plane);
    go(4, 4, -0.5);
    mpx5_traffic_clear();
    double target[5] = {4, 4, -0.6, 0, 0};
    const double centre[5] = {5, 5, -0.5, 0, 0};
    job_file.radial.radius_step = 0;
    EXPECT_EQ(in_run([&](int* st) { probe_arc_step(1.0, centre, st); }), 234);
    EXPECT_EQ(in_run([&](int* st) { probe_climb_move(target, 0, 0, st); }), 234);
    machine_info->p[13] = 0;
    EXPECT_EQ(in_run([&](int* st) { probe_level_step(target, centre, st); }), 234);
    machine_info->p[13] = 0.05;
    EXPECT_EQ(moves(), 0);

    box_recorder rec;
    machine_info->p[11] = 0;
    EXPECT_EQ(probe_input_check(), 19);
    EXPECT_EQ(in_run([&](int* st) { probe_move(target, nullptr, PROBE_MODE_TOUCH, 1, st); }), 19);
    machine_info->p[44] = 0;
    EXPECT_EQ(in_run([&](int* st) { probe_seek(PROBE_MODE_TOOL_SETTER, target, st); }), 19);
    EXPECT_TRUE(triggers().empty());
    EXPECT_EQ(moves(), 0);
    int shown = 0;
    for (const box_event& e : rec.events)
        shown += e.kind == box_event::BOX && e.text == tmsg("@PROBE_INPUT_NOT_SET_MESSAGE") && e.value == 3000;
    EXPECT_EQ(shown, 3);
}

TEST_F(ProbeMoveTest, ThePresenceCheck)
{
    piece(k_plane);
    go(4, 4, -0.5);
    struct row {
        int p18;
        bool bit7;
        int check_off;
        int status;
    } rows[] = {
        {0, true, 0, 0}, {21, false, 0, 0}, {21, true, 0, 19}, {-21, true, 0, 0}, {-21, false, 0, 19},
        {-21, false, 1, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "P18 " << r.p18 << " bit " << r.bit7 << " off " << r.check_off);
        machine_info->p[18] = r.p18;
        probe_check_off = r.check_off;
        mpx5_set_plc_input(21, r.bit7);
        run_ms(3);
        mpx5_traffic_clear();
        EXPECT_EQ(in_run([&](int* st) {
                      if (r.status != 0)
                          key_push('x');  // the key that ends the box
                      probe_protect(PROBE_MODE_TOUCH, PROBE_TRIGGER_CONTACT, st);
                  }),
                  r.status);
        EXPECT_EQ(triggers().size(), r.status == 0 ? 1u : 0u);
        EXPECT_EQ(key_queue_count(), 0);
        machine_info->p[18] = 0;  // disarmed without a check
        in_run([](int* st) { probe_protect(PROBE_MODE_TOUCH, PROBE_TRIGGER_OFF, st); });
        key_queue_clear();
    }
}

TEST_F(ProbeMoveTest, TheStuckPromptsKeys)
{
    struct row {
        std::vector<int32_t> keys;
        int result;
        bool invalid;
    } rows[] = {
        {{KEY_ALT_S}, 0, false},       {{KEY_PANEL_START}, 0, false}, {{KEY_ESC}, 3, false},
        {{KEY_PANEL_STOP}, 3, false},  {{'=', KEY_ALT_S}, 0, false},  {{'x', KEY_ESC}, 3, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.keys.front());
        key_queue_clear();
        for (auto k = r.keys.rbegin(); k != r.keys.rend(); ++k)
            key_push(*k);  // each one first
        box_recorder rec;
        EXPECT_EQ(jog_probe_stuck_prompt(), r.result);
        bool invalid = false;
        for (const box_event& e : rec.events)
            invalid |= e.text == tmsg("@ERR_INVALID_KEY") && e.value == 300;
        EXPECT_EQ(invalid, r.invalid);
    }
}

TEST_F(ProbeMoveTest, TheStuckPromptWaitsForTheReleaseAndGoesBack)
{
    piece(k_plane);
    go(4, 4, -0.95);  // deflected
    mpx5_traffic_clear();
    key_push(KEY_ALT_S);
    // Once the prompt has armed its release, the operator frees the probe:
    // the plane goes down under it.
    operator_frees_probe_at(1, -0.5);
    EXPECT_EQ(in_run([](int* st) { *st = probe_stuck_prompt(); }), 0);
    bg_hooks.temperature = nullptr;
    EXPECT_NEAR(z(), -0.95, 1e-9);
    EXPECT_EQ(release_triggers(), 1);
    EXPECT_EQ(key_queue_count(), 0);
}

// A probe that never opens (nothing frees it): the operator's Esc ends the
// wait for the release with 3 and the trigger disarmed, nothing moved.
TEST_F(ProbeMoveTest, TheStuckPromptsReleaseWaitEndsOnTheOperatorsStop)
{
    piece(k_plane);
    go(4, 4, -0.95);  // deflected
    mpx5_traffic_clear();
    EXPECT_EQ(in_run([](int* st) {
                  key_push(KEY_ESC);
                  *st = probe_stuck_prompt();
              }),
              3);
    key_queue_clear();
    EXPECT_EQ(release_triggers(), 1);
    ASSERT_FALSE(triggers().empty());
    EXPECT_EQ(triggers().back(), std::make_pair(0, 0));
    EXPECT_NEAR(z(), -0.95, 1e-9);
    EXPECT_EQ(probe_release_waiting, 0);
}

}  // namespace
