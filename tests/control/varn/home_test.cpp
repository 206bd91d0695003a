// The homing module in-process on the co-simulated card: the homing records
// of one axis by home type, inputs and direction, the homing move against a
// switch of the PLC model and without one, the return to return point #1,
// the park targets, home set with lead-screw compensation, all_axes_homed
// and home_position_zero.
#include <cmath>
#include <string>
#include <vector>

#include "control/interp/core_state.h"
#include "control/link/cardcmd.h"
#include "control/run/e2e_fixture.h"
#include "control/run/runframe.h"
#include "control/varn/varnhome.h"
#include "front/front.h"
#include "support/box_texts.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "control/motion/varnline.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keyqueue.h"

namespace {

// A homing record as sent: sub, byte 12, byte 13 (direction), byte 14 (axis).
struct hrec {
    int sub, b12, b13, b14;
    bool operator==(const hrec&) const = default;
};

std::ostream& operator<<(std::ostream& o, const hrec& r)
{
    return o << "7/" << r.sub << " " << r.b12 << " " << r.b13 << " " << r.b14;
}

class home_test : public e2e_test {
protected:
    void SetUp() override
    {
        e2e_test::SetUp();
        keyqueue_reset();
        mpx5_plc_model_clear();
        cfg_general.home_type = 1;
    }
    void TearDown() override
    {
        front_close();
        keyqueue_reset();
        mpx5_plc_model_clear();
        e2e_test::TearDown();
    }
    // The homing steps (subs 5, 6, 7) the card took, with their rates.
    std::vector<hrec> homing_records(std::vector<float>* rates = nullptr) const
    {
        std::vector<hrec> v;
        for (const record& r : card_records()) {
            if (record_class(r.data()) != RC_CONTROL)
                continue;
            const control_fields c = control_record_read(r.data());
            if (c.sub < 5 || c.sub > 7)
                continue;
            v.push_back({c.sub, c.bit, c.state, c.axis});
            if (rates)
                rates->push_back(control_rate(c));
        }
        return v;
    }
    // The count changes of the moves the card took, one row per record.
    std::vector<std::vector<int>> moves() const
    {
        std::vector<std::vector<int>> v;
        for (const record& r : card_records())
            if (record_is_move(r.data())) {
                const move_fields m = move_record_read(r.data());
                v.push_back({m.increment[0], m.increment[1], m.increment[2], m.increment[3], m.increment[4]});
            }
        return v;
    }
    int count_of(int sub) const
    {
        int n = 0;
        for (const record& r : card_records())
            n += record_class(r.data()) == RC_CONTROL && record_sub(r.data()) == sub;
        return n;
    }
    static void set_param(int n, double v) { param_set(machine_info.get(), n, v); }
    // A rapid move to the machine position in a run of its own.
    static void go_to(const double target[5])
    {
        int st = 0;
        motion_run_scope run(4);
        job_run_begin(1, 0, 0, &st);
        move_linear(0, target, &st);
        job_run_wait_end(&st);
    }
};

TEST_F(home_test, SeekRecordsByHomeTypeInputsAndDirection)
{
    struct row {
        const char* what;
        int home_type, minus_input, plus_input;
        char direction;
        int axis, encoder;
        std::vector<hrec> records;
        int word;  // the axis's direction word afterwards
    } rows[] = {
        {"reference marks, no minus input", 2, 0, 0, '[', 0, 8000, {{7, 80, 1, 1}}, -1},
        {"reference marks, minus input 5", 2, 5, 0, '[', 0, 8000, {{5, 5, 1, 1}, {6, 5, 0, 1}, {7, 80, 0, 1}}, 1},
        {"reference marks, no plus input", 2, 5, 0, '\\', 0, 8000, {{7, 80, 0, 1}}, 1},
        {"home switches toward plus", 1, 0, 3, '\\', 0, 8000, {{5, 3, 0, 1}, {6, 3, 1, 1}, {7, 80, 1, 1}}, -1},
        {"home by jogging seeks too", 0, 6, 0, '[', 0, 8000, {{5, 6, 1, 1}, {6, 6, 0, 1}, {7, 80, 0, 1}}, 1},
        {"8001 counts a turn", 2, 0, 0, '[', 0, 8001, {{7, 81, 1, 1}}, -1},
        {"the third axis", 2, 0, 0, '\\', 2, 8000, {{7, 80, 0, 3}}, 1},
    };
    // The switches: input 5 and 6 at X -0.5 and below, 3 at X 0.5 and above.
    mpx5_plc_switch(5, 0, false, -0.5);
    mpx5_plc_switch(6, 0, false, -0.5);
    mpx5_plc_switch(3, 0, true, 0.5);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        cfg_general.home_type = static_cast<int16_t>(r.home_type);
        axis_info& ax = axis_table[r.axis];
        ax.home_minus_input = static_cast<uint8_t>(r.minus_input);
        ax.home_plus_input = static_cast<uint8_t>(r.plus_input);
        ax.encoder_counts = static_cast<uint16_t>(r.encoder);
        ax.slow_jog_rate = 12.5;
        const double zero[5] = {};
        go_to(zero);
        int st = 0;
        {
            motion_run_scope run(4);
            job_run_begin(1, 0, 0, &st);
            ASSERT_EQ(st, 0);
            mpx5_traffic_clear();
            home_seek_switch(r.axis, r.direction, &st);
            EXPECT_EQ(st, 0);
            EXPECT_EQ(motion_state.direction[r.axis], r.word);
            job_run_wait_end(&st);
            EXPECT_EQ(st, 1);
        }
        std::vector<float> rates;
        EXPECT_EQ(homing_records(&rates), r.records);
        for (float f : rates)
            EXPECT_FLOAT_EQ(f, 12.5f);
        EXPECT_EQ(run_state, 0);
    }
}

TEST_F(home_test, HomeMoveEndsOnTheIndexMarkPastTheSwitchOrFailsWithoutOne)
{
    axis_table[0].home_minus_input = 3;
    axis_table[0].encoder_counts = 8000;  // an index mark every 8000 counts
    axis_table[0].slow_jog_rate = 60;
    mpx5_plc_switch(3, 0, false, -0.5);  // the home switch at X -0.5 and below
    box_recorder rec;
    int st = -1;
    home_move_axis(0, '[', &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(mpx5_axis_count(0), 0);  // the mark past the switch
    EXPECT_EQ(run_state, 0);
    ASSERT_GE(rec.events.size(), 2u);
    EXPECT_EQ(rec.events[0].text, tmsg_fmt("@MOVING_AXIS_FMT", 'X', '-'));
    EXPECT_EQ(rec.events[0].value, 0);     // up while it moves
    EXPECT_EQ(rec.events.back().value, -1);  // and gone
    EXPECT_EQ(homing_records().size(), 3u);

    // No switch on input 4: the seek runs out of travel.
    axis_table[0].home_minus_input = 4;
    axis_table[0].slow_jog_rate = 400;
    st = 0;
    home_move_axis(0, '[', &st);
    EXPECT_NE(st, 0);
    EXPECT_EQ(run_state, 0);
    EXPECT_EQ(queue_mode(), QUEUE_MODE_IDLE);  // the run cleaned up
}

TEST_F(home_test, ReturnMoveTakesTheHomedAxesInUseOfTheMask)
{
    ASSERT_EQ(run("G90 G0 X1 Y1 Z-1\n", 0), CS_FILE_END);
    job_file.home_state[1] = 0;  // Y not homed
    mpx5_traffic_clear();
    box_recorder rec;
    home_return_move(0x1F);
    double pos[5];
    machine_position_now(pos);
    EXPECT_NEAR(pos[0], 0, 1e-4);
    EXPECT_NEAR(pos[1], 1.25, 1e-4);  // G54's Y origin 0.25
    EXPECT_NEAR(pos[2], 0, 1e-4);
    EXPECT_TRUE(box_texts(rec).empty());
    EXPECT_EQ(run_state, 0);

    // Nothing homed and in use in the mask: the message and no move.
    for (int mask : {0x2, 0x18, 0}) {
        SCOPED_TRACE(mask);
        mpx5_traffic_clear();
        box_recorder none;
        home_return_move(mask);
        EXPECT_TRUE(moves().empty());
        EXPECT_EQ(box_texts(none), std::vector<std::string>{tmsg("@HOME_NOT_SET_MESSAGE")});
    }
}

TEST_F(home_test, ReturnMoveInsideARunTakesTheCardAndLeavesTheRunOpen)
{
    ASSERT_EQ(run("G90 G0 X1 Y1 Z-1\n", 0), CS_FILE_END);
    int st = 0;
    run_state = 1;
    job_run_begin(1, 0, 0, &st);
    ASSERT_EQ(st, 0);
    mpx5_traffic_clear();
    home_return_move(0x1);
    // No run begun of its own: no run bit, no depth record.
    for (const record& r : card_records())
        if (record_class(r.data()) == RC_CONTROL) {
            const control_fields c = control_record_read(r.data());
            EXPECT_FALSE(c.sub == CTL_PLC_BIT && c.bit == 65) << "run bit";
            EXPECT_NE(c.sub, CTL_DEPTH);
        }
    EXPECT_GT(queue_mode(), QUEUE_MODE_IDLE);  // the caller's run goes on
    EXPECT_EQ(run_state, 1);
    double pos[5];
    machine_position_now(pos);
    EXPECT_NEAR(pos[0], 0, 1e-4);
    EXPECT_NEAR(pos[1], 1.25, 1e-4);
    job_run_wait_end(&st);
    job_run_cleanup();
    run_state = 0;
}

TEST_F(home_test, ParkTargetsByLimitsReversalBitThreeAndCounts)
{
    // 4000 counts a turn, 10,000 counts an inch: a quarter turn is 0.1 inch.
    for (int a = 0; a < 3; ++a)
        axis_table[a].encoder_counts = 4000;
    set_param(92, 8);  // Y stays
    struct row {
        const char* what;
        double minus, plus;
        int reversed, p91;
        double cpu;
        int x_counts;  // X's count after the park
    } rows[] = {
        {"both limits: the minus side", -20, 20, 0, 0, 10000, -1000},
        {"no limits: the minus side", 0, 0, 0, 0, 10000, -1000},
        {"only a plus limit: the plus side", 0, 20, 0, 0, 10000, 1000},
        {"only a plus limit, reversed", 0, 20, 1, 0, 10000, -1000},
        {"bit 3 of P91", -20, 20, 0, 8, 10000, 0},
        {"no counts per unit", -20, 20, 0, 0, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        travel_limit_table[0][0] = r.minus;
        travel_limit_table[1][0] = r.plus;
        wcs_limits_update();
        axis_table[0].direction_reversed = static_cast<uint8_t>(r.reversed);
        axis_table[0].counts_per_unit = r.cpu;
        set_param(91, r.p91);
        mpx5_traffic_clear();
        job_file.home_state[0] = 0;  // X's soft limits not in force
        park_axes();
        axis_table[0].counts_per_unit = 10000;
        EXPECT_EQ(mpx5_axis_count(0), r.x_counts);
        EXPECT_EQ(mpx5_axis_count(1), 0);
        EXPECT_EQ(mpx5_axis_count(2), -1000);
        // Z alone first: no move of X or Y before Z has arrived.
        int z = 0;
        for (const std::vector<int>& m : moves()) {
            if (z > -1000) {
                EXPECT_EQ(m[0], 0);
                EXPECT_EQ(m[1], 0);
            }
            z += m[2];
        }
        EXPECT_EQ(job_file.home_state[0], 0);
        EXPECT_EQ(job_file.home_state[1], 1);
        EXPECT_EQ(run_state, 0);
        // Back to zero for the next row.
        const double zero[5] = {};
        go_to(zero);
        EXPECT_EQ(mpx5_axis_count(0), 0);
    }
}

TEST_F(home_test, ParkTargetBeyondATravelLimitEndsThePark)
{
    axis_table[2].encoder_counts = 4000;
    // The markers of a run begun and cleaned up without a move.
    mpx5_traffic_clear();
    {
        motion_run_scope run(4);
        int st = 0;
        job_run_begin(1, 0, 0, &st);
    }
    const int markers = count_of(CTL_MARKER);
    travel_limit_table[0][2] = -0.01;
    wcs_limits_update();
    mpx5_traffic_clear();
    park_axes();
    EXPECT_TRUE(moves().empty());
    EXPECT_EQ(count_of(CTL_MARKER), markers);  // no end-of-run record
    EXPECT_TRUE(area_has(tmsg_fmt("@SOFT_LIMIT_FMT", 'Z')));
    EXPECT_EQ(run_state, 0);
    EXPECT_EQ(queue_mode(), QUEUE_MODE_IDLE);
}

TEST_F(home_test, HomeSetAsksOnlyOffZeroWithLeadScrewCompensation)
{
    axis_table[2].screw_comp = 1;
    job_file.home_state[2] = 0;
    // At 0: no question.
    messages.entries.clear();
    EXPECT_EQ(home_set(2, 1), 1);
    EXPECT_EQ(job_file.home_state[2], 1);
    EXPECT_FALSE(messages.has(tmsg("@LEADSCREW_HOME_DISABLE_MSG")));
    // At 0.5: the question; no and Esc (the operator's key at the wait)
    // leave Z not homed.
    for (const char* answer : {"key N\n", ""}) {
        SCOPED_TRACE(answer);
        ASSERT_EQ(run("G90 G0 Z0.5\n", 0), CS_FILE_END);
        job_file.home_state[2] = 0;
        messages.entries.clear();
        box_recorder rec;
        front_close();
        front_script sc = front_script_parse(answer);
        front_open_with(FRONT_HEADLESS, &sc, "", FRONT_NO_OPERATOR_ESC);
        EXPECT_EQ(home_set(2, 1), 0);
        EXPECT_EQ(job_file.home_state[2], 0);
        bool asked = false;
        for (const auto& e : messages.entries)
            asked = asked || (e.kind == recording_reporter::BOX &&
                              e.key.find(tmsg("@LEADSCREW_HOME_DISABLE_MSG")) != std::string::npos);
        EXPECT_TRUE(asked);
        EXPECT_EQ(box_texts(rec), std::vector<std::string>{tmsg_fmt("@HOME_NOT_SET_FMT", 'Z')});
        EXPECT_EQ(run_state, 0);
    }
}

TEST_F(home_test, AllHomedByP5AndZeroOfAPresentAxisNotInUse)
{
    for (int a = 0; a < 5; ++a)
        job_file.home_state[a] = 0;
    all_axes_homed();
    EXPECT_FALSE(axes_all_homed);
    set_param(5, 1);
    all_axes_homed();
    EXPECT_TRUE(axes_all_homed);
    set_param(5, 0);
    job_file.home_state[0] = job_file.home_state[1] = job_file.home_state[2] = 1;
    all_axes_homed();
    EXPECT_TRUE(axes_all_homed);  // the slots not in use do not count

    // Slot 3 present but not in use ('M'): -1 zeroes it too.
    axis_table[3].label = 'M';
    motion_state.position[3] = 1.5;
    int st = 0;
    {
        motion_run_scope run(4);
        job_run_begin(1, 0, 0, &st);
        mpx5_traffic_clear();
        home_position_zero(-1, &st);
        EXPECT_EQ(st, 0);
        job_run_wait_end(&st);
    }
    EXPECT_EQ(motion_state.position[3], 0);
    int mask = -1;
    for (const record& r : card_records())
        if (r[0] == 6)
            mask = r[1];
    int labelled = 0;
    for (int a = 0; a < 5; ++a)
        labelled |= axis_table[a].label != 'N' ? 1 << a : 0;
    EXPECT_EQ(mask, labelled);
    EXPECT_EQ(mask & 0x0F, 0x0F);
}

}  // namespace
