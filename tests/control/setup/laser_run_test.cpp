// The laser calibration run on the co-simulated card in-process: an Esc
// during the move past the start leaves the card with the axis's own minus
// limit, an axis without travel limits sends no limits packet, the number
// of increments.
#include <cstring>

#include "shared/ui/boxes/msgbox.h"
#include <vector>

#include "control/run/e2e_fixture.h"
#include "control/setup/varnlasd.h"
#include "control/setup/varnlasr.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetw.h"
#include "shared/geo/geo_lib.h"

namespace {

class laser_run_test : public e2e_test {
protected:
    void SetUp() override
    {
        e2e_test::SetUp();
        varnlasr_reset();
        axis_table[0].slow_jog_rate = 100;
        wcs_limits_update();
    }
    void TearDown() override
    {
        keys_while_moving_set_handler(nullptr);
        e2e_test::TearDown();
    }
    // X from its minus limit (-20) by 2.5, one run, the shortest dwell.
    static laser_setup_record run_record(double end)
    {
        laser_setup_record r = laser_setup_defaults(0);
        r.increment = 2.5;
        r.end = end;
        laser_range_snap(r);
        r.dwell = 0.01;
        r.feedrate = 100;
        return r;
    }
    // X's minus limit in the card's stored limits packet.
    static float card_minus_limit()
    {
        const std::vector<uint8_t> p = mpx5_setup_packet(RC_SETUP_LIMITS);
        if (p.size() < 20)
            return 0;
        float v;
        std::memcpy(&v, p.data() + 16, sizeof v);
        return v;
    }
    static int limits_packets()
    {
        int n = 0;
        for (const auto& r : ring_records())
            n += !r.empty() && r[0] == RC_SETUP_LIMITS;
        return n;
    }
    // The operator: Esc once the card holds the lowered limit (one key),
    // else Alt-S at the program stop.
    static bool& esc_given()
    {
        static bool given = false;
        return given;
    }
    static int esc_past_the_start(int)
    {
        if (!esc_given() && card_minus_limit() < -20.005f) {
            esc_given() = true;
            return 3;
        }
        continue_at_stop();
        return 0;
    }
};

TEST_F(laser_run_test, EscPastTheStartLeavesTheCardWithTheAxissLimit)
{
    const laser_setup_record r = run_record(-10);
    ASSERT_DOUBLE_EQ(r.start, -20);
    mpx5_traffic_clear();
    esc_given() = false;
    keys_while_moving_set_handler(esc_past_the_start);
    box_recorder boxes;
    EXPECT_EQ(laser_measuring_run(r), 3);
    for (const box_event& e : boxes.events)
        EXPECT_NE(e.text, "103 The set-up could not be sent to the card");
    EXPECT_FLOAT_EQ(card_minus_limit(), -20);
    EXPECT_DOUBLE_EQ(travel_limit_table[0][0], -20);
    // Lowered, then restored by the clean-up: the restoring packet queued
    // behind the moves went with the ring the stop dropped.
    EXPECT_EQ(limits_packets(), 2);
    EXPECT_EQ(run_state, 0);
}

TEST_F(laser_run_test, WithoutTravelLimitsNoLimitsPacket)
{
    job_file.home_state[0] = 0;
    const laser_setup_record r = run_record(-15);
    mpx5_traffic_clear();
    EXPECT_EQ(laser_measuring_run(r), 0);
    EXPECT_EQ(limits_packets(), 0);
    // Out to the start, past it and back, then 2 x 2 measuring moves.
    int dwells = 0;
    for (const auto& rec : ring_records())
        dwells += rec.size() > 1 && rec[0] == RC_CONTROL && rec[1] == CTL_DWELL;
    EXPECT_EQ(dwells, 4);
    EXPECT_NEAR(motion_state.position[0], -20, 1e-9);
}

TEST_F(laser_run_test, IncrementsFromStartToEnd)
{
    geo_set_tolerance(0.00005);
    struct row {
        double start, end, increment;
        int n;
    } rows[] = {{-10, 0, 0.5, 20}, {-10, -9.5, 0.5, 1}, {0, -10, 0.5, 20}, {-10, -0.00004, 0.5, 20},
                {-10, -0.26, 0.5, 19}, {-10, 0, 0, 0}};
    for (const row& c : rows)
        EXPECT_EQ(laser_increments(c.start, c.end, c.increment), c.n) << c.end;
    geo_set_tolerance(geo_machine_tolerance());
}

}  // namespace
