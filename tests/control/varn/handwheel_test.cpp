// The handwheels on the co-simulated card: the set-up from P128 and P129
// (pairings, the single handwheel's axes, the read-out flags), the steps by
// the increment bits with their clamp and the travel limits, the servo
// words of handwheel_start, the hold of byte 1007, a failed step, and the
// poll's guards.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "control/link/setup_packets.h"
#include "control/run/e2e_fixture.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varndro.h"
#include "control/varn/varnrun.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/keys/keyqueue.h"

namespace {

// The fixture makes the fourth slot a handwheel and, in most tests, pairs it with X. A test enters
// handwheel mode, turns the wheel by hand on the simulated card, lets a step or a poll turn those
// counts into a target for X, and checks the queue state and what was sent.
class handwheel_test : public e2e_test {
protected:
    void SetUp() override
    {
        e2e_test::SetUp();
        kb_jog_reset();
        varnrun_reset();
        keyqueue_reset();
        varnrun_connect();
        bg_hooks.read_card_status = card_status_service;
        dro_hooks.handwheel_hidden = handwheel_dro_hidden;
        set(40, 0.001);
        set(41, 5);
        set(19, 0);
        set(129, 1.1111);
        // The fourth slot: a handwheel of 400 counts per revolution, 100
        // revolutions per unit.
        slot_m(3);
    }
    void TearDown() override
    {
        // The mode is stopped first, while the hooks and the card are still in place; the hooks
        // are cleared after it so that later tests do not inherit them.
        handwheels_stop();
        kb_jog_reset();
        dro_hooks.handwheel_hidden = nullptr;
        bg_hooks.read_card_status = nullptr;
        varnrun_reset();
        keyqueue_reset();
        e2e_test::TearDown();
    }
    static void set(int n, double v) { param_set(machine_info.get(), n, v); }
    static void slot_m(int slot, uint16_t counts_per_rev = 400)
    {
        axis_table[slot].label = 'M';
        axis_table[slot].encoder_counts = counts_per_rev;
        axis_table[slot].motor_revs_per_unit = 100;
    }
    // Handwheel mode on with P128 and the switch on (the poll enters it).
    void enter(double p128)
    {
        set(128, p128);
        // The order matters: the set-up needs P128 already stored, and the card needs time to
        // report the switch before it is read. Only then does the poll find the mode wanted and
        // enter it.
        handwheel_setup();
        mpx5_set_handwheel_switch(true);
        run_ms(2);
        handwheel_switch_read();
        handwheel_poll();
        ASSERT_EQ(handwheel_flags.mode_on, 1);
        ASSERT_EQ(run_state, 11);
    }
    // Turns slot s by counts and steps; the X target's change in counts.
    static long turn_and_step(int slot, int32_t counts)
    {
        const int32_t before = motion_state.counts[0];
        // Counted from the wheel's present position, so repeated turns add up. The wait after it
        // lets the new count arrive before the step looks for it.
        mpx5_move_by_hand(slot, mpx5_axis_count(slot) + counts);
        run_ms(2);
        handwheel_step();
        run_ms(2);  // the card takes what the step sent
        return motion_state.counts[0] - before;
    }
    // Picks the axis target records out of the ring traffic logged since the last clear, so a test
    // clears the log before the turn it wants to count.
    static std::vector<std::vector<uint8_t>> target_records()
    {
        std::vector<std::vector<uint8_t>> v;
        for (const auto& t : mpx5_traffic_log())
            if (t.kind == MPX5_TRAFFIC_RING && record_class(t.bytes.data()) == RC_AXIS && record_sub(t.bytes.data()) == 12)
                v.push_back(t.bytes);
        return v;
    }
};

TEST_F(handwheel_test, SetupPairsSlotsByP128AndOnlyLabelledSlotsWithCountsBecomeActive)
{
    struct row {
        const char* what;
        double p128, p129;
        int m_slot;
        uint16_t counts_per_rev;
        // Zero-based index of the paired slot, -1 for none: {3, -1, -1, 0, -1} pairs the first
        // slot with the fourth, both ways.
        int axis[5];
        int active_slot;  // -1 none
        int hidden;       // the active slot's read-out flag
    };
    // The digits of P128 belong to the slots from the right: the fourth decimal is slot 1's, the
    // first is slot 4's. In 0.6004 the 4 pairs slots 1 and 4, then slot 4's own 6 sets its side
    // back to none, while slot 1 keeps its 3. A digit 0 leaves a pairing made by another slot
    // alone. In P129 the first decimal is slot 4's.
    const row rows[] = {
        {"0.0004: slot 1 and slot 4 pair", 0.0004, 1.1111, 3, 400, {3, -1, -1, 0, -1}, 3, 0},
        {"its read-out digit 0 hides it", 0.0004, 1.0111, 3, 400, {3, -1, -1, 0, -1}, 3, 1},
        {"0.0004 with the first slot labelled", 0.0004, 1.1111, 0, 400, {3, -1, -1, 0, -1}, 0, 0},
        {"not labelled 'M'", 0.0004, 1.1111, -1, 400, {3, -1, -1, 0, -1}, -1, 0},
        {"no counts per revolution", 0.0004, 1.1111, 3, 0, {3, -1, -1, 0, -1}, -1, 0},
        {"digit 6 sets slot 4 to none", 0.6004, 1.1111, 3, 400, {3, -1, -1, -1, -1}, -1, 0},
        {"digits 7-9 on slots 2-4", 0.9874, 1.1111, 3, 400, {3, -1, -1, -1, -1}, -1, 0},
        {"a digit equal to its slot", 0.0300, 1.1111, 3, 400, {-1, -1, -1, -1, -1}, -1, 0},
        {"10: slot 5 drives X", 10, 1.1111, 4, 400, {-1, -1, -1, -1, 0}, 4, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Takes back the labels of the row before; otherwise the row without a handwheel would
        // still find an 'M' in the fourth slot.
        for (int j = 3; j < 5; ++j)
            axis_table[j].label = 'N';
        axis_table[0].label = 'X';
        if (r.m_slot >= 0)
            slot_m(r.m_slot, r.counts_per_rev);
        set(128, r.p128);
        set(129, r.p129);
        handwheel_setup();
        for (int j = 0; j < 5; ++j) {
            // The pairing comes from P128 alone, so it is there even for a slot that is not
            // active. The label and the counts per revolution decide only which side is the
            // handwheel.
            EXPECT_EQ(handwheels[j].axis, r.axis[j]) << j;
            EXPECT_EQ(handwheels[j].active, j == r.active_slot ? 1 : 0) << j;
        }
        EXPECT_EQ(handwheel_flags.present, r.active_slot >= 0 ? 1 : 0);
        // Set even when no handwheel was found, so it does not tell whether one is present.
        EXPECT_EQ(handwheel_flags.setup_done, 1);
        if (r.active_slot >= 0) {
            EXPECT_EQ(handwheels[r.active_slot].dro_hidden, r.hidden);
            EXPECT_EQ(dro_axis_shown(r.active_slot), r.hidden == 0);
        }
    }
}

TEST_F(handwheel_test, SingleHandwheelDrivesXThenYZAndXAgain)
{
    // Undoes the fixture's handwheel in the fourth slot, which leaves the fifth as the only one.
    axis_table[3].label = 'N';
    slot_m(4);
    set(128, 10);
    handwheel_setup();
    EXPECT_EQ(handwheels[4].axis, 0);
    // The choice wraps after Z and passes over the unused fourth slot. The handwheel stays active
    // through each change.
    for (int want : {1, 2, 0}) {
        handwheel_axis_next();
        EXPECT_EQ(handwheels[4].axis, want);
        EXPECT_EQ(handwheels[4].active, 1);
    }
}

TEST_F(handwheel_test, StepsByTheIncrementBitsClampedAndHeldAtTheTravelLimits)
{
    enter(0.0004);
    EXPECT_EQ(run_state, 11);
    struct row {
        const char* what;
        // The low two bits choose the increment; 0x80 stays set in all rows.
        uint8_t bits;
        double p19;
        int32_t turn;
        long counts;  // of X (10,000 counts per inch)
    };
    // A turn of 40 counts is 40 x 100 / 400 = 10 increments. With P40 x P41 = 0.005 in that gives
    // 0.05 in, or 500 counts. The last row asks for 10000 increments of 0.01 in, 100 in, and is
    // held to 0.001 x 1000 = 1 in.
    const row rows[] = {
        {"bits 0: P40", 0x80, 0, 40, 100},  // 40 x 0.001 x 100 / 400 = 0.01 in
        {"back", 0x80, 0, -40, -100},
        {"bits 1: 10 P40", 0x81, 0, 40, 1000},
        {"bits 2 with P19 bit 1: P40 x P41", 0x82, 2, 40, 500},
        {"bits 2 without it", 0x82, 0, 40, 0},
        {"bits 3", 0x83, 2, 40, 0},
        {"clamped to P40 x 1000", 0x81, 0, 40000, 10000},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        mpx5_set_panel_bits(r.bits);
        set(19, r.p19);
        mpx5_traffic_clear();
        EXPECT_EQ(turn_and_step(3, r.turn), r.counts);
        // A turn that gives no step sends no target at all, and any other sends exactly one.
        EXPECT_EQ(target_records().size(), r.counts ? 1u : 0u);
        EXPECT_EQ(handwheel_flags.faults, 0);
    }
    // The card took the targets: X stands at the queue state's counts.
    run_ms(5);
    EXPECT_EQ(mpx5_axis_count(0), motion_state.counts[0]);
    // Past the plus limit with the limits on: taken back; without them kept.
    mpx5_set_panel_bits(0x80);
    // The turn asks for 0.01 in with only 0.005 in left. The whole step is taken back, not
    // shortened to the limit, so the change is 0 and not 50.
    travel_limit_table[1][0] = motion_state.position[0] + 0.005;
    travel_limits_on[0] = true;
    EXPECT_EQ(turn_and_step(3, 40), 0);
    travel_limit_table[0][0] = travel_limit_table[1][0] = 0;
    travel_limits_on[0] = false;
    // 100 and not 200: the refused turn is dropped and not made up once the limits are off.
    EXPECT_EQ(turn_and_step(3, 40), 100);
}

TEST_F(handwheel_test, StartSendsZeroServoWordsForEachDrivenAxisAndKeepsTheirOwn)
{
    slot_m(4);
    // Each axis gets different values, so words swapped between axes would show. Word 0 is the
    // control that must reach the card unchanged.
    for (int a = 0; a < 2; ++a) {
        axis_pid_table[a].w[4] = static_cast<int16_t>(11 + a);
        axis_pid_table[a].w[6] = static_cast<int16_t>(21 + a);
        axis_pid_table[a].w[0] = 100;
    }
    mpx5_traffic_clear();
    enter(0.0054);  // slot 1 with slot 4, slot 2 with slot 5
    const std::vector<uint8_t> pid = mpx5_setup_packet(RC_SETUP_PID);
    ASSERT_FALSE(pid.empty());
    for (int a = 0; a < 2; ++a) {
        const setup_pid_fields f = setup_pid_axis(pid.data(), a);
        EXPECT_EQ(f.word[4], 0) << a;
        EXPECT_EQ(f.word[6], 0) << a;
        EXPECT_EQ(f.word[0], 100) << a;
        // The zeros go only into the packet sent; the table keeps the axis's own words, and these
        // are what the card gets again when the mode ends.
        EXPECT_EQ(axis_pid_table[a].w[4], 11 + a);
        EXPECT_EQ(axis_pid_table[a].w[6], 21 + a);
    }
    // Off: the normal set-up again.
    handwheels_stop();
    const setup_pid_fields f = setup_pid_axis(mpx5_setup_packet(RC_SETUP_PID).data(), 1);
    EXPECT_EQ(f.word[4], 12);
    EXPECT_EQ(f.word[6], 22);
    EXPECT_EQ(run_state, 0);
}

TEST_F(handwheel_test, HoldOfByte1007StopsTheRunAndReadsTheSwitchAgain)
{
    enter(0.0004);
    mpx5_set_handwheel_hold(1);
    run_ms(2);
    handwheel_poll();
    EXPECT_EQ(handwheel_flags.hold, 1);
    // The hold alone does not end the mode. It is the release, seen by a later poll, that stops
    // the run and clears mode_on.
    EXPECT_EQ(handwheel_flags.mode_on, 1);
    // A turn while held steps nothing.
    mpx5_move_by_hand(3, mpx5_axis_count(3) + 40);
    mpx5_traffic_clear();
    handwheel_poll();
    EXPECT_TRUE(target_records().empty());
    mpx5_set_handwheel_hold(0);
    run_ms(2);
    handwheel_poll();
    EXPECT_EQ(handwheel_flags.hold, 0);
    EXPECT_EQ(handwheel_flags.mode_on, 0);
    EXPECT_EQ(run_state, 0);
    EXPECT_EQ(mailbox_codes().front(), CC_STOP);
    // The switch read again: the next poll enters handwheel mode once more.
    handwheel_poll();
    // The test does not read the switch itself after the release, so this passes only if the poll
    // that ended the hold did.
    EXPECT_EQ(handwheel_flags.mode_on, 1);
}

TEST_F(handwheel_test, AFailedStepCountsAFaultSends31AndEndsWithTheError)
{
    enter(0.0004);
    box_recorder rec;
    // The card in a state from which nothing runs: the step's flush fails.
    mpx5_set_motion_state(7, 3);
    run_ms(2);
    mpx5_traffic_clear();
    // The change in counts is ignored here; only the fault and the error that the step leaves
    // behind matter.
    turn_and_step(3, 40);
    run_ms(5);
    EXPECT_GE(handwheel_flags.faults, 1);
    EXPECT_NE(handwheel_flags.error, 0);
    const std::vector<int> codes = mailbox_codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), CC_HANDWHEEL_STEP), codes.end());
    // Copied before the mode is switched off, because the message is compared afterwards and must
    // carry this number.
    const int error = handwheel_flags.error;
    // The card is put back in order first, so the message has to come from the stored error and
    // not from a new failure.
    mpx5_set_motion_state(0, 0);
    run_ms(2);
    handwheels_off();
    bool said = false;
    for (const box_event& e : rec.events)
        said = said || (e.kind == box_event::AREA && e.text == tmsg_fmt("@HANDWHEEL_ERROR", error));
    EXPECT_TRUE(said) << error;
}

TEST_F(handwheel_test, ThePollNeverRunsInsideItselfNorWhileStopping)
{
    set(128, 0.0004);
    handwheel_setup();
    mpx5_set_handwheel_switch(true);
    run_ms(2);
    handwheel_switch_read();
    // Goes through both guard flags by pointer to member. Each is set alone and cleared again, so
    // either one has to block the poll without the other.
    for (int32_t handwheel_flags_rec::*guard : {&handwheel_flags_rec::in_poll, &handwheel_flags_rec::stopping}) {
        handwheel_flags.*guard = 1;
        handwheel_poll();
        EXPECT_EQ(handwheel_flags.mode_on, 0);
        EXPECT_EQ(run_state, 0);
        handwheel_flags.*guard = 0;
    }
    // The same switch reading now enters the mode, which proves that the guards alone had held it
    // back.
    handwheel_poll();
    EXPECT_EQ(handwheel_flags.mode_on, 1);
}

}  // namespace
