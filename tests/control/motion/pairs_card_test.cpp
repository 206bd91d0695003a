// pairs_card_test.cpp - an 'M' axis beside Z on the co-simulated card: the
// travel it leaves Z goes out in the set-up once per change, and the
// background check stops a move of the 'M' axis outside the allowed zone.
#include "support/card_fixture.h"

#include "control/interp/varnctx.h"
#include "control/motion/varnlead.h"
#include "control/link/setup_packets.h"
#include "shared/config/le_io.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetw.h"

namespace {

class pairs_card_test : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        varnsetj_reset();
        varnsetw_reset();
        varnlead_reset();
        ASSERT_EQ(init_setp(), 0);
        ctx_free();
        ASSERT_EQ(ctx_init(), 0);
        ctx_select(0);
        const char letters[5] = {'X', 'Y', 'Z', 'M', 'N'};
        for (int a = 0; a < 5; ++a) {
            axis_table[a].label = letters[a];
            axis_table[a].counts_per_unit = 10000;
        }
        cfg_general.machine_units = cfg_general.dro_units = 20;
        machine_info->p[35] = 4;
        machine_info->p[75] = 400;  // Z stands on M: Z's base axis is slot 3
        machine_info->p[76] = -2;   // M may move while Z is within 2 of its minus limit
        machine_info->p[77] = 0.01;
        travel_limit_table[0][2] = -10;
        travel_limit_table[1][2] = 0;
        travel_limit_table[0][3] = -5;
        travel_limit_table[1][3] = 5;
        wcs_limits_update();
        job_file.home_state[2] = 1;
        for (int a = 0; a < 5; ++a)
            cur.exec->directions[a] = 1;
        power(MPX5_POWER_FIRMWARE);
        ASSERT_EQ(send_machine_setup(), 0);
        bg_hooks.read_card_status = card_status_service;  // as the control program joins it
        mpx5_traffic_clear();
    }
    void TearDown() override
    {
        varnlead_reset();
        ctx_free();
        free_setp();
        CardTest::TearDown();
    }
    // The class-5 packets that reached the card, as Z's two limits.
    static std::vector<std::pair<float, float>> z_limits_sent()
    {
        std::vector<std::pair<float, float>> v;
        for (const auto& r : ring_records())
            if (r.size() >= 40 && r[0] == RC_SETUP_LIMITS) {
                le_reader lo(r.data() + 32, 4), hi(r.data() + 36, 4);
                v.emplace_back(lo.f32(), hi.f32());
            }
        return v;
    }
    // A slow move of X that keeps the card moving.
    static void keep_moving()
    {
        move_fields m;
        m.rate_word = 1;
        m.lead_count = 30000;
        m.increment[0] = 30000;
        card_cmd c = card_cmd_of(m);
        ASSERT_EQ(cmdq_put(c.b), 0);
        run_ms(5);
        ASSERT_EQ(dp_status_byte() & 3, CARD_STATUS_MOVING);
    }
};

TEST_F(pairs_card_test, MAxisShiftsZLimitsOncePerChange)
{
    using limits = std::vector<std::pair<float, float>>;
    mpx5_move_by_hand(3, -10000);  // M at -1
    run_ms(2);
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(paired_axes_check(0), 0);
    // The first pass records where M stands, the second sends; a third changes nothing.
    EXPECT_EQ(axis_pairs[2].limit_shift[0], 1.0);
    EXPECT_EQ(axis_pairs[2].limit_shift[1], 0.0);
    EXPECT_EQ(z_limits_sent(), (limits{{-9.0f, 0.0f}}));
    mpx5_move_by_hand(3, 20000);  // M at +2
    run_ms(2);
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(background_service(2), 0);
    EXPECT_EQ(z_limits_sent(), (limits{{-9.0f, 0.0f}, {-10.0f, -2.0f}}));
    // Z's position carries M's.
    EXPECT_DOUBLE_EQ(machine_position[2], 2.0);
}

TEST_F(pairs_card_test, MAxisMovesOnlyWithZInItsZone)
{
    // Z at -1 + 0: outside the zone from -10 to -8.
    mpx5_move_by_hand(2, -10000);
    keep_moving();
    EXPECT_EQ(paired_axes_check(0), 241);
    EXPECT_EQ(background_service(0), 241);
    // Z at -9: inside; M moving is allowed and recorded.
    mpx5_move_by_hand(2, -90000);
    run_ms(1);
    EXPECT_EQ(paired_axes_check(0), 0);
    EXPECT_EQ(axis_pairs[3].last_pos, 0.0);
    // Movement below P77 is not tested; beyond it with Z outside again, 241.
    mpx5_move_by_hand(2, -50000);
    mpx5_move_by_hand(3, 50);
    run_ms(1);
    EXPECT_EQ(paired_axes_check(0), 0);
    mpx5_move_by_hand(3, 500);
    run_ms(1);
    EXPECT_EQ(paired_axes_check(0), 241);
    // Without a zone (P76 = 0) every such movement stops; without pairs nothing is checked.
    machine_info->p[76] = 0;
    mpx5_move_by_hand(2, -90000);
    mpx5_move_by_hand(3, 5000);
    run_ms(1);
    EXPECT_EQ(paired_axes_check(0), 241);
    machine_info->p[75] = 0;
    EXPECT_EQ(paired_axes_check(0), 0);
    EXPECT_EQ(background_service(0), 0);
}

}  // namespace
