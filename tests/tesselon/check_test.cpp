// The checks of an operation: each message with its form row, in the
// machine's units and axis counts, the block references, and where the
// message goes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "shared/config/varnsetf.h"
#include "shared/ui/boxes/msgbox.h"
#include "tesselon/tsl_check.h"
#include "tesselon/tsl_fixture.h"
#include "tesselon/tsm_core.h"

namespace {

using setup_fn = std::function<void(tsl_op_node*)>;

// One operation and the outcome expected of it. The last three fields default to three axes, units
// 20 and outside a cleanout, so only cases that depend on them spell them out.
struct check_case {
    const char* what;
    int type;
    setup_fn setup;
    const char* text;  // "" passes
    // The form row expected in tsl_validate_row; 0 goes with a check that passes.
    int32_t row;
    int axes = 3;
    int units = 20;
    bool in_cleanout = false;
};

class Checks : public tsl_module_test {
protected:
    Checks()
    {
        tsl_check_reset();
        tsm_core_reset();
    }
    ~Checks() override
    {
        // check() overwrites these two globals for every case, so they are put back to the
        // defaults of check_case for the tests that follow.
        cfg_general.machine_units = 20;
        tsl_axis_count = 3;
    }
    // The message and row of checking one operation at block 50 of a list
    // of eight Linears, a Pocket Cleanout pair at 30 and 40 among them.
    std::pair<std::string, int32_t> check(const check_case& c)
    {
        // Every case gets a fresh list, so the operation of the case before cannot affect block
        // numbers or references.
        tsl_slot_clear(0);
        // These seven take blocks 10 to 70: the header at 10, a Linear at 20, the cleanout pair at
        // 30 and 40, then three Linears.
        const int types[] = {OP_HEADER, OP_LINEAR, OP_CLEANOUT, OP_END_CLEANOUT, OP_LINEAR, OP_LINEAR, OP_LINEAR};
        for (int t : types)
            op_link_after(op_node_new(t), tsl_slot(0)->prev);
        tsl_op_node* n = op_node_new(c.type);
        // Linking after the predecessor of block 50 makes the new node block 50 and moves the last
        // three Linears to 60, 70 and 80. The repeat cases rely on this, since a reference to 50
        // is then one to the operation itself.
        op_link_after(n, tsl_op_at_block(0, 50)->prev);
        c.setup(n);
        // Set after the setup function, so the case's own field decides. It is what lets a Linear
        // with feed 0 pass inside a cleanout.
        n->in_cleanout = c.in_cleanout;
        cfg_general.machine_units = static_cast<int16_t>(c.units);
        tsl_axis_count = c.axes;
        // Must exist before op_validate runs, as the message is read from the boxes it records.
        box_recorder boxes;
        // Cleared so that a row left by an earlier failing case is not taken for this one's.
        tsl_validate_row = 0;
        const int r = op_validate(n, 50);
        std::string text = boxes.events.empty() ? "" : boxes.events.back().text;
        // Ties the two reports together: -1 must come with a message and 0 without one.
        EXPECT_EQ(r, text.empty() ? 0 : -1) << c.what;
        return {text, tsl_validate_row};
    }
};

// This and the helpers below fill in an operation that passes. A failing case calls one and then
// spoils a single field, so the message can only come from that field.
void linear_ok(tsl_op_node* n) { op_rec_set_f64(n, TF_LINEAR_FEED, 10); }
// Cycle 81 passes without a depth increment; the case that switches to 83 fails because none is
// set here.
void drill_ok(tsl_op_node* n)
{
    op_rec_set_u8(n, TF_DRILL_CYCLE, 81);
    op_rec_set_f64(n, TF_DRILL_CLEARANCE, 0.1);
    op_rec_set_f64(n, TF_DRILL_RAPID_HEIGHT, 0.05);
    op_rec_set_f64(n, TF_DRILL_DEPTH, 0.5);
    op_rec_set_f64(n, TF_DRILL_PLUNGE, 5);
}
void pocket_ok(tsl_op_node* n)
{
    op_rec_set_f64(n, TF_RPOCKET_LENGTH, 1);
    op_rec_set_f64(n, TF_RPOCKET_WIDTH, 1);
    op_rec_set_f64(n, TF_RPOCKET_DEPTH, 0.5);
    op_rec_set_f64(n, TF_RPOCKET_DEPTH_PER_PASS, 0.1);
    op_rec_set_f64(n, TF_RPOCKET_STEPOVER, 0.1);
    op_rec_set_f64(n, TF_RPOCKET_PLUNGE, 5);
    op_rec_set_f64(n, TF_RPOCKET_ROUGH_FEED, 10);
    op_rec_set_u8(n, TF_RPOCKET_CUT_DIRECTIONS, 1);
}
// The range is what the cases vary. 20-40 passes as it holds the whole cleanout pair; 20-30 cuts
// the pair apart, 10-40 takes in the header, 20-50 reaches the repeat itself, 40-20 runs backwards
// and 25 is no block.
void repeat_ok(tsl_op_node* n, int s, int e)
{
    op_block_refs_set(n, s, e);
    op_rec_set_f64(n, TF_REPEAT_PLUNGE, 5);
    op_rec_set_i16(n, TF_REPEAT_COPIES, 2);
}
// The clearance amount is a parameter because the cases probe its lower limit: in units 21 an
// amount of 1.0 is refused and 1.3 accepted, so the limit lies between them.
void thread_ok(tsl_op_node* n, double amount)
{
    op_rec_set_f64(n, TF_THREAD_MILL_FEED, 10);
    op_rec_set_f64(n, TF_THREAD_MILL_PLUNGE, 5);
    op_rec_set_u8(n, TF_THREAD_MILL_APPROACH, 1);
    op_rec_set_f64(n, TF_THREAD_MILL_CLEARANCE_AMOUNT, amount);
    op_rec_set_f64(n, TF_THREAD_MILL_THREADS, 20);
}

const char* const REF_TEXT = "Block reference must be after header and before this operation";

TEST_F(Checks, EachCheckWithItsRow)
{
    // Some cases come in pairs that differ only in a setting: a drill clearance of 0 or a pocket
    // plunge of 0 is accepted with two axes, and feed 0 is accepted inside a cleanout. An empty
    // setup leaves the new node's fields as created, which the tool and feed checks see as 0.
    const check_case cases[] = {
        {"linear", OP_LINEAR, linear_ok, "", 0},
        {"linear feed 0", OP_LINEAR, [](tsl_op_node*) {}, "Block 0050\nFeedrate must be greater than 0", -131},
        {"linear feed 0 in a cleanout", OP_LINEAR, [](tsl_op_node*) {}, "", 0, 3, 20, true},
        {"linear connect radius", OP_LINEAR, [](tsl_op_node* n) { linear_ok(n); op_rec_set_f64(n, TF_LINEAR_CONNECT_RADIUS, -1); },
         "Block 0050\nConnect radius must be greater than or equal to 0", 192},
        {"drill", OP_DRILL, drill_ok, "", 0},
        {"drill 83 without an increment", OP_DRILL, [](tsl_op_node* n) { drill_ok(n); op_rec_set_u8(n, TF_DRILL_CYCLE, 83); },
         "Block 0050\nDepth increment must be more than 0 and cannot exceed total depth", -260},
        {"drill clearance on three axes", OP_DRILL, [](tsl_op_node* n) { drill_ok(n); op_rec_set_f64(n, TF_DRILL_CLEARANCE, 0); },
         "Block 0050\nClearance height out of range", -235},
        {"drill clearance on two axes", OP_DRILL, [](tsl_op_node* n) { drill_ok(n); op_rec_set_f64(n, TF_DRILL_CLEARANCE, 0); },
         "", 0, 2},
        {"bolt holes without a radius", OP_DRILL_BHC, [](tsl_op_node* n) { drill_ok(n); op_rec_set_i16(n, TF_DRILL_HOLES, 4); },
         "Block 0050\n@RAD_GT_ZERO", 190},
        {"tap without threads, inch", OP_TAP, [](tsl_op_node* n) {
             op_rec_set_f64(n, TF_TAP_CLEARANCE, 0.1); op_rec_set_f64(n, TF_TAP_RAPID_HEIGHT, 0.05); op_rec_set_f64(n, TF_TAP_DEPTH, 0.5); },
         "Block 0050\nUnits per thread must be greater than 0", -281},
        {"pocket", OP_RECT_POCKET, pocket_ok, "", 0},
        {"pocket corner above half", OP_RECT_POCKET, [](tsl_op_node* n) { pocket_ok(n); op_rec_set_f64(n, TF_RPOCKET_CORNER_RADIUS, 0.6); },
         "Block 0050\nCorner radius cannot exceed half of the length or width", 362},
        {"pocket plunge on two axes", OP_RECT_POCKET, [](tsl_op_node* n) { pocket_ok(n); op_rec_set_f64(n, TF_RPOCKET_PLUNGE, 0); },
         "", 0, 2},
        {"tool 0", OP_TOOL_CHANGE, [](tsl_op_node*) {}, "Block 0050\nTool number must be greater than 0", -209},
        {"tool 230", OP_TOOL_CHANGE, [](tsl_op_node* n) { op_rec_set_u8(n, TF_TOOL_CHANGE_TOOL, 230); },
         "Block 0050\nTool number must be 0 to 200.", -209},
        {"repeat 20-40", OP_REPEAT, [](tsl_op_node* n) { repeat_ok(n, 20, 40); }, "", 0},
        {"repeat 20-50", OP_REPEAT, [](tsl_op_node* n) { repeat_ok(n, 20, 50); }, "Block 0050\nBlock reference must be after header and before this operation", -392},
        {"repeat 10-40", OP_REPEAT, [](tsl_op_node* n) { repeat_ok(n, 10, 40); }, "Block 0050\nBlock reference must be after header and before this operation", -390},
        {"repeat 40-20", OP_REPEAT, [](tsl_op_node* n) { repeat_ok(n, 40, 20); }, "Block 0050\n@END_BLOCK_MSG", -390},
        {"repeat 25-40", OP_REPEAT, [](tsl_op_node* n) { repeat_ok(n, 25, 40); }, "Block 0050\nInvalid block number", -390},
        {"repeat splitting a cleanout", OP_REPEAT, [](tsl_op_node* n) { repeat_ok(n, 20, 30); },
         "Block 0050\nStart/End range must completely enclose the Cleanout.", -390},
        {"repeat without copies", OP_REPEAT, [](tsl_op_node* n) { repeat_ok(n, 20, 40); op_rec_set_i16(n, TF_REPEAT_COPIES, 0); },
         "Block 0050\nNumber of copies must be greater than 0", 660},
        {"external thread mm 1.0", OP_THREAD_MILL, [](tsl_op_node* n) { thread_ok(n, 1.0); },
         "Block 0050\nClearance amount must be larger", 290, 3, 21},
        {"external thread mm 1.3", OP_THREAD_MILL, [](tsl_op_node* n) { thread_ok(n, 1.3); }, "", 0, 3, 21},
    };
    (void)REF_TEXT;
    for (const check_case& c : cases) {
        const auto [text, row] = check(c);
        // Text and row are compared separately, since the right message on the wrong form row
        // would send the operator to another field.
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(row, c.row) << c.what;
    }
}

// Only block 20 gets a feed at first, so block 30 is the first to fail. Exactly one box shows that
// checking stopped there.
TEST_F(Checks, TheWholeListStopsAtTheFirstFailure)
{
    for (int t : {OP_HEADER, OP_LINEAR, OP_LINEAR, OP_END_PROGRAM})
        op_link_after(op_node_new(t), tsl_slot(0)->prev);
    op_rec_set_f64(tsl_op_at_block(0, 20), TF_LINEAR_FEED, 5);
    box_recorder boxes;
    // The result has the opposite sense to op_validate: here 0 means a check failed and 1 means
    // the list passed.
    EXPECT_EQ(tsl_check_all(0), 0);
    EXPECT_EQ(tsl_validate_block, 30);
    ASSERT_EQ(boxes.events.size(), 1u);
    EXPECT_EQ(boxes.events[0].value, 2000);
    op_rec_set_f64(tsl_op_at_block(0, 30), TF_LINEAR_FEED, 5);
    EXPECT_EQ(tsl_check_all(0), 1);
    // A full pass also clears the block number that the failure before had set to 30.
    EXPECT_EQ(tsl_validate_block, 0);
    EXPECT_EQ(units_pick(1, 2), 1);
}

}  // namespace
