// The automatic tool change and the measuring moves on the co-simulated
// card: the M6 block run answered by the PLC model, the changer's fault
// box, the tool already in the spindle, a failing run, the clean-up on
// every way out; the move to the measuring position and the Z return.
#include <string>
#include <vector>

#include "control/run/e2e_fixture.h"
#include "control/run/varnmfun.h"
#include "control/varn/varnoled.h"
#include "control/varn/varnolem.h"
#include "control/varn/varnscrn.h"
#include "front/front.h"
#include "shared/config/varnsett.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keyqueue.h"

namespace {

int g_switch_reads = 0;

class atc_test : public e2e_test {
protected:
    void SetUp() override
    {
        e2e_test::SetUp();
        job_record_alloc();
        g_switch_reads = 0;
        jr_hooks.handwheel_switch_read = [] { ++g_switch_reads; };
        machine_info->p[6] = 1;
        machine_info->p[10] = 8;  // no Z retract before M6
        job_record->tool_in_spindle = 255;
    }
    void TearDown() override
    {
        jr_hooks.handwheel_switch_read = nullptr;
        front_close();
        mpx5_plc_model_clear();
        e2e_test::TearDown();
    }
    static void operator_keys(const char* script)
    {
        front_script sc = front_script_parse(script ? script : "");
        front_open_with(FRONT_HEADLESS, script ? &sc : nullptr, "", FRONT_NO_OPERATOR_ESC);
    }
    static void plc_answers()
    {
        mpx5_plc_rule(48, true, 32, true, 300);
        mpx5_plc_rule(48, false, 32, false, 300);
    }
    // The class-7 sub 11 records (the tool-change request) and their tool
    // byte: the tool, or with a changer its bin.
    std::vector<int> tool_requests() const
    {
        std::vector<int> v;
        for (const record& r : card_records())
            if (record_class(r.data()) == RC_CONTROL && record_sub(r.data()) == 11)
                v.push_back(r[14]);
        return v;
    }
    std::vector<record> moves() const
    {
        std::vector<record> v;
        for (const record& r : card_records())
            if (record_is_move(r.data()))
                v.push_back(r);
        return v;
    }
};

TEST_F(atc_test, ToolChangeByChangerKindFaultAndSpindleTool)
{
    const std::string fault_box =
        "***** WARNING: Possible ATC Fault *****\nThe PLC system reports carousel bin 3.\nThe tool in the spindle is "
        "T5.\nThe tool library should be checked.\nTo clear the fault and continue press Y.";
    struct row {
        const char* what;
        int p160;
        int spindle;
        int fault;
        const char* keys;
        int tool;
        int result;
        std::vector<int> requests;
        int spindle_after;
        int fault_after;
    };
    const row rows[] = {
        {"P160 0 runs M6 always", 0, 1, 0, nullptr, 1, 0, {1}, 1, 0},
        {"P160 2 changes", 2, 255, 0, nullptr, 4, 0, {14}, 4, 0},
        {"P160 2, the tool in the spindle already", 2, 4, 0, nullptr, 4, 0, {}, 4, 0},
        {"the fault box answered y", 1, 5, 1, "key y\n", 2, 0, {12}, 2, 0},
        {"the fault box answered n", 1, 5, 1, "key n\n", 2, -1, {}, 5, 1},
        {"P160 0 does not ask", 0, 5, 1, nullptr, 2, 0, {2}, 2, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        machine_info->p[160] = r.p160;
        for (int t = 1; t <= 10; ++t)
            (*mill_tools)[t].atc_bin = static_cast<int16_t>(10 + t);
        plc_answers();
        job_record->tool_in_spindle = static_cast<int16_t>(r.spindle);
        job_record->tool_bin = 3;
        job_record->atc_error = static_cast<int16_t>(r.fault);
        operator_keys(r.keys);
        mpx5_traffic_clear();
        g_switch_reads = 0;
        recording_reporter seen;
        box_recorder boxes;
        EXPECT_EQ(atc_tool_change(r.tool), r.result);
        front_close();
        EXPECT_EQ(tool_requests(), r.requests);
        if (r.requests.empty()) {
            EXPECT_TRUE(card_records().empty());
        }
        EXPECT_EQ(job_record->tool_in_spindle, r.spindle_after);
        EXPECT_EQ(job_record->atc_error, r.fault_after);
        bool asked = false;
        for (const box_event& e : boxes.events)
            asked = asked || e.text == fault_box;
        EXPECT_EQ(asked, r.fault && r.p160 != 0);
        EXPECT_EQ(run_state, 0);
        // The motion run's frame read the switch again when it ran.
        EXPECT_EQ(g_switch_reads, r.result == 0 && !r.requests.empty() ? 1 : 0);
        mpx5_plc_model_clear();
    }
}

TEST_F(atc_test, TheToolWordOfTheCardBlock)
{
    machine_info->p[160] = 2;
    plc_answers();
    cur.card_block->set_i32(CB_TOOL, 9);
    EXPECT_EQ(atc_tool_change(6), 0);
    EXPECT_EQ(cur.card_block->i32(CB_TOOL), 6);
    EXPECT_EQ(job_record->tool_in_spindle, 6);
    // VARN.JOB saved with the new spindle tool.
    job_record->tool_in_spindle = 255;
    ASSERT_EQ(load_job_file("C:\\VARN\\"), 0);
    EXPECT_EQ(job_record->tool_in_spindle, 6);
}

TEST_F(atc_test, AFailingRunGivesItsStatusAndCleansUp)
{
    // No PLC answer: the wait for the changer's bit never ends; the
    // operator's Esc waiting in the key queue stops it.
    machine_info->p[160] = 2;
    key_push(KEY_ESC);
    const int result = atc_tool_change(3);
    keyqueue_reset();
    EXPECT_NE(result, 0);
    EXPECT_EQ(run_state, 0);
    EXPECT_EQ(g_switch_reads, 1);
    EXPECT_EQ(job_record->tool_in_spindle, 255);
    // The card takes the next run.
    plc_answers();
    EXPECT_EQ(atc_tool_change(3), 0);
    EXPECT_EQ(job_record->tool_in_spindle, 3);
}

TEST_F(atc_test, MoveToTheMeasuringPosition)
{
    return_point_table[1][0] = 2;
    return_point_table[1][1] = -1.5;
    struct row {
        double p17;
        size_t moves;
    } rows[] = {{0, 0}, {2, 1}};
    for (const row& r : rows) {
        machine_info->p[17] = r.p17;
        mpx5_traffic_clear();
        g_switch_reads = 0;
        EXPECT_EQ(move_to_measure_position(), 0) << r.p17;
        EXPECT_EQ(moves().size(), r.moves) << r.p17;
        EXPECT_EQ(run_state, 0);
        EXPECT_EQ(g_switch_reads, 1);
    }
    double at[5];
    machine_position_now(at);
    EXPECT_NEAR(at[0], 2, 1e-4);
    EXPECT_NEAR(at[1], -1.5, 1e-4);
    EXPECT_NEAR(at[2], 0, 1e-4);
}

TEST_F(atc_test, ZReturnAfterAMeasure)
{
    // The G28 Z at 0 with Z at 0 returns; with the G28 Z below Z the box.
    struct row {
        double g28_z;
        bool box;
    } rows[] = {{0, false}, {-0.5, true}};
    for (const row& r : rows) {
        return_point_table[0][2] = r.g28_z;
        operator_keys("key x\n");
        box_recorder boxes;
        z_return_after_measure();
        front_close();
        bool aborted = false;
        for (const box_event& e : boxes.events)
            aborted = aborted || e.text == tmsg("@MOVE_TO_Z_RETURN_ABORTED_MSG");
        EXPECT_EQ(aborted, r.box) << r.g28_z;
    }
}

}  // namespace
