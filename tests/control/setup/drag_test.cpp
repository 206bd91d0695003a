// The drag-factor test in-process on the co-simulated card: the ends that
// come before any move (reference marks without travel limits, a card
// without its firmware), the home direction of an axis without travel
// limits, Esc during a traverse, and the file that cannot be created or
// written; every way out sends the zeroed gains and then the axis's own.
#include <filesystem>
#include <string>
#include <vector>

#include "control/run/e2e_fixture.h"
#include "control/setup/varndrag.h"
#include "front/front.h"
#include "mpx5/card.h"
#include "proto/card_records.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/keys/keyqueue.h"
#include "support/machine_setup.h"

namespace {

// X's Kg, Kv1 and Ka (words 2, 4, 6) in each class-8 packet the card took.
std::vector<std::vector<int>> x_gains_sent()
{
    std::vector<std::vector<int>> v;
    for (const auto& t : mpx5_traffic_log())
        if (t.kind == MPX5_TRAFFIC_RING && !t.bytes.empty() && record_class(t.bytes.data()) == RC_SETUP_PID) {
            const setup_pid_fields f = setup_pid_axis(t.bytes.data(), 0);
            v.push_back({f.word[2], f.word[4], f.word[6]});
        }
    return v;
}

void own_gains()
{
    axis_pid_table[0].w[2] = 11;
    axis_pid_table[0].w[4] = 22;
    axis_pid_table[0].w[6] = 33;
}

const std::vector<std::vector<int>> k_zeroed_then_own = {{0, 0, 0}, {11, 22, 33}};

class DragTest : public e2e_test {
protected:
    void SetUp() override
    {
        e2e_test::SetUp();
        keyqueue_reset();
        front_script none = front_script_parse("");
        front_open_with(FRONT_HEADLESS, &none, "", FRONT_NO_OPERATOR_ESC);
        own_gains();
        mpx5_traffic_clear();
    }
    void TearDown() override
    {
        keys_while_moving_set_handler(nullptr);
        front_close();
        keyqueue_reset();
        e2e_test::TearDown();
    }
    drag_test_outcome test(int axis, std::vector<std::string>* boxes = nullptr)
    {
        box_recorder rec;
        drag_test_outcome o;
        drag_factor_test(axis, &o);
        if (boxes)
            for (const box_event& e : rec.events)
                if (e.kind == box_event::BOX && !e.text.empty())
                    boxes->push_back(e.text);
        return o;
    }
};

TEST_F(DragTest, ReferenceMarksWithoutTravelLimitsEndAtOnce)
{
    cfg_general.home_type = 2;
    travel_limit_table[0][0] = travel_limit_table[1][0] = 0;
    std::vector<std::string> boxes;
    const drag_test_outcome o = test(0, &boxes);
    EXPECT_EQ(o.status, DRAG_FAILED);
    EXPECT_EQ(boxes, (std::vector<std::string>{tmsg("@UNABLE_COMPLETE_MESSAGE")}));
    EXPECT_EQ(x_gains_sent(), k_zeroed_then_own);
    EXPECT_EQ(axis_pid_table[0].w[4], 22);
    EXPECT_EQ(run_state, 0);
}

TEST_F(DragTest, WithoutTravelLimitsYAndZHomeToPlusTheOthersToMinus)
{
    // Home switches; the seek is stopped at once, so the test ends with 19
    // after the first homing record.
    cfg_general.home_type = 1;
    keys_while_moving_set_handler([](int) {
        for (const auto& t : mpx5_traffic_log())
            if (t.kind == MPX5_TRAFFIC_RING && record_class(t.bytes.data()) == RC_CONTROL &&
                record_sub(t.bytes.data()) == 5)
                return 3;
        return 0;
    });
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        travel_limit_table[0][axis] = travel_limit_table[1][axis] = 0;
        mpx5_traffic_clear();
        EXPECT_EQ(test(axis).status, DRAG_FAILED);
        int direction = -1;
        for (const auto& t : mpx5_traffic_log())
            if (t.kind == MPX5_TRAFFIC_RING && record_class(t.bytes.data()) == RC_CONTROL &&
                record_sub(t.bytes.data()) == 5) {
                direction = control_record_read(t.bytes.data()).state;
                break;
            }
        EXPECT_EQ(direction, axis == 0 ? 1 : 0);  // 1 minus, 0 plus
        const std::string tmp = root.read(std::string("C/VARN/DRAG_") + "XYZ"[axis] + ".TMP");
        EXPECT_NE(tmp.find(axis == 0 ? "; Moving to HOME MINUS\r" : "; Moving to HOME PLUS\r"), std::string::npos)
            << tmp;
    }
}

TEST_F(DragTest, EscDuringATraverseEndsWith19)
{
    // X from -10 to 0 (reference marks): the approach to -10, then Esc once
    // the first traverse has passed -8.
    cfg_general.home_type = 2;
    travel_limit_table[0][0] = -10;
    travel_limit_table[1][0] = 0;
    static bool reached, pressed;
    reached = pressed = false;
    keys_while_moving_set_handler([](int) {
        if (machine_position[0] < -9.99)
            reached = true;
        if (pressed || !reached || machine_position[0] < -8)
            return 0;
        pressed = true;
        return 3;
    });
    root.write("C/VARN/DRAG_X.OUT", "G1 X 1 Y 1\n");
    std::vector<std::string> boxes;
    const drag_test_outcome o = test(0, &boxes);
    EXPECT_EQ(o.status, DRAG_FAILED);
    EXPECT_EQ(boxes, (std::vector<std::string>{tmsg("@UNABLE_COMPLETE_MESSAGE")}));
    const std::string tmp = root.read("C/VARN/DRAG_X.TMP");
    EXPECT_NE(tmp.find("(RUN ONE WAY)"), std::string::npos) << tmp;
    EXPECT_NE(tmp.find("; General Error Check - Status = 3"), std::string::npos) << tmp;
    EXPECT_EQ(tmp.find("(RUN OTHER WAY)"), std::string::npos) << tmp;
    EXPECT_EQ(root.read("C/VARN/DRAG_X.OUT"), "G1 X 1 Y 1\n");  // not merged
    EXPECT_EQ(x_gains_sent(), k_zeroed_then_own);
}

TEST_F(DragTest, FileThatCannotBeCreatedOrWritten)
{
    cfg_general.home_type = 2;
    travel_limit_table[0][0] = -10;
    travel_limit_table[1][0] = 0;
    root.write("C/VARN/DRAG_X.OUT", "G1 X 1 Y 1\r\n");
    // A folder of the file's name.
    std::filesystem::create_directories(root.host("C/VARN/DRAG_X.TMP"));
    std::vector<std::string> boxes;
    EXPECT_EQ(test(0, &boxes).status, DRAG_NOT_CREATED);
    EXPECT_EQ(boxes, (std::vector<std::string>{tmsg_fmt("@DRAG_FILE_CREATE_ERROR", "DRAG_X.TMP")}));
    EXPECT_EQ(x_gains_sent(), k_zeroed_then_own);
    std::filesystem::remove(root.host("C/VARN/DRAG_X.TMP"));

    mpx5_traffic_clear();
    boxes.clear();
    dos_fault_write_once("DRAG_X.TMP");
    EXPECT_EQ(test(0, &boxes).status, DRAG_NOT_WRITTEN);
    EXPECT_EQ(boxes, (std::vector<std::string>{tmsg_fmt("@DRAG_FILE_WRITE_ERROR", "DRAG_X.TMP")}));
    EXPECT_TRUE(root.exists("C/VARN/DRAG_X.TMP"));
    EXPECT_EQ(root.read("C/VARN/DRAG_X.OUT"), "G1 X 1 Y 1\r\n");
    EXPECT_EQ(x_gains_sent(), k_zeroed_then_own);
}

// The utility menu's start comes before the firmware: the card does not
// answer, and the test ends with 19 within the link's time-outs.
class DragNoFirmwareTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        three_axis_inch_machine();
        travel_limit_table[0][0] = -10;
        keyqueue_reset();
        front_script none = front_script_parse("");
        front_open_with(FRONT_HEADLESS, &none, "", FRONT_NO_OPERATOR_ESC);
        power(MPX5_POWER_LOADER);
    }
    void TearDown() override
    {
        front_close();
        keyqueue_reset();
        CardTest::TearDown();
    }
};

TEST_F(DragNoFirmwareTest, EndsWith19)
{
    own_gains();
    drag_test_outcome o;
    drag_factor_test(0, &o);
    EXPECT_EQ(o.status, DRAG_FAILED);
    EXPECT_EQ(axis_pid_table[0].w[2], 11);
    EXPECT_EQ(run_state, 0);
}

}  // namespace
