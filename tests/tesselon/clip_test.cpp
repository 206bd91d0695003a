// The clipboard: cut, copy and paste at the cursor, the copy and move
// range checks and actions, the paste label and running out of memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/msg/tmsg.h"
#include "shared/ui/boxes/msgbox.h"
#include "tesselon/editor_fixture.h"
#include "tesselon/tsl_clip.h"

namespace {

class Clip : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        tsl_clip_reset();
        tsl_list_shown_rows = 20;
    }
    void TearDown() override
    {
        tsl_clip_reset();
        EditorTest::TearDown();
    }
    // The operations by type; a Repeat refers to blocks start..end.
    void build(const std::vector<int>& list)
    {
        for (int t : list)
            add(t);
        tsl_renumber(0, 10);
    }
    void repeat_refs(int block, int start, int end) { op_block_refs_set(tsl_op_at_block(0, block), start, end); }
    tsl_block_pair refs(int block) { return op_block_refs_get(tsl_op_at_block(0, block)); }
    void cursor_to(int block)
    {
        tsl_list_top_row = 0;
        tsl_list_current_row = block / 10 - 1;
    }
    std::vector<std::string> boxes(const box_recorder& r)
    {
        std::vector<std::string> v;
        for (const box_event& e : r.events)
            if (e.kind == box_event::BOX && !e.text.empty())
                v.push_back(e.text + "/" + std::to_string(e.value));
        return v;
    }
};

const int H = OP_HEADER, L = OP_LINEAR, A = OP_ARC, D = OP_DRILL, R = OP_REPEAT, C = OP_CLEANOUT,
          EC = OP_END_CLEANOUT, E = OP_END_PROGRAM;

TEST_F(Clip, CopyTwicePastesBothInOrderAndTheLabelCountsDown)
{
    build({H, L, A, L, E});
    cursor_to(20);
    tsl_copy_current();
    EXPECT_EQ(tsl_list_cursor_block(), 30);
    tsl_copy_current();
    EXPECT_EQ(tsl_list_cursor_block(), 40);
    EXPECT_EQ(tsl_op_count(2), 2);
    // The list is unchanged by copying.
    EXPECT_EQ(types(), (std::vector<int>{H, L, A, L, E}));
    tsl_paste();  // the Arc (copied last) in front of the Linear at 40
    EXPECT_EQ(tsl_op_count(2), 1);
    tsl_paste();  // then the Linear in front of the Arc
    EXPECT_EQ(tsl_op_count(2), 0);
    EXPECT_EQ(types(), (std::vector<int>{H, L, A, L, A, L, E}));
    EXPECT_EQ(tsl_part_modified, 1);
    box_recorder r;
    tsl_paste();
    EXPECT_EQ(boxes(r), (std::vector<std::string>{std::string(tmsg("Clipboard is empty.")) + "/1000"}));
}

TEST_F(Clip, HeaderAndEndOfProgramAreNeverCutOrCopied)
{
    build({H, L, E});
    for (int block : {10, 30}) {
        cursor_to(block);
        tsl_cut_current();
        cursor_to(block);
        tsl_copy_current();
    }
    EXPECT_EQ(types(), (std::vector<int>{H, L, E}));
    EXPECT_TRUE(tsl_slot_empty(2));
    // Pasting on the Header goes behind it.
    cursor_to(20);
    tsl_cut_current();
    cursor_to(10);
    tsl_paste();
    EXPECT_EQ(types(), (std::vector<int>{H, L, E}));
}

TEST_F(Clip, CutOnEitherEndOfACleanoutTakesTheWholeBlock)
{
    for (int block : {30, 50}) {
        SCOPED_TRACE(block);
        tsl_op_reset();
        tsl_slots_init();
        build({H, L, C, L, EC, L, E});
        cursor_to(block);
        tsl_cut_current();
        EXPECT_EQ(types(), (std::vector<int>{H, L, L, E}));
        EXPECT_EQ(tsl_op_count(2), 3);
        // The cursor stands where the Pocket Cleanout stood.
        EXPECT_EQ(tsl_list_cursor_block(), 30);
        // Pasting the End Pocket Cleanout brings the block back whole.
        tsl_paste();
        EXPECT_EQ(types(), (std::vector<int>{H, L, C, L, EC, L, E}));
        EXPECT_TRUE(tsl_slot_empty(2));
    }
}

TEST_F(Clip, PasteRefusals)
{
    struct Case {
        int clip;
        int at;  // the cursor's block in H L C L EC E
        bool pasted;
    } cases[] = {
        {D, 40, false},  // a Drill inside a cleanout
        {D, 50, false},  // in front of the End Pocket Cleanout is inside
        {D, 30, true},   // in front of the Pocket Cleanout is outside
        {L, 40, true},   // a Linear anywhere
        {A, 40, false},  // an Arc right behind the Pocket Cleanout
        {A, 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clip << " at " << c.at);
        tsl_op_reset();
        tsl_slots_init();
        build({H, L, C, L, EC, E});
        op_link_after(op_node_new(c.clip), tsl_slot(2)->prev);
        cursor_to(c.at);
        box_recorder r;
        tsl_paste();
        EXPECT_EQ(tsl_op_count(0), c.pasted ? 7 : 6);
        if (!c.pasted) {
            EXPECT_EQ(boxes(r),
                      (std::vector<std::string>{std::string(tmsg("The operation cannot be pasted here.")) + "/1000"}));
        }
    }
}

TEST_F(Clip, RangeChecksInTheirOrder)
{
    // 10 H, 20 L, 30 L, 40 C, 50 L, 60 EC, 70 L, 80 E
    struct Case {
        bool move;
        int start, end, dest;
        const char* text;
    } cases[] = {
        {false, 10, 30, 70, "Start Block must be within program."},
        {false, 20, 90, 70, "End Block must be within program."},
        {false, 20, 30, 90, "Destination must be within program."},
        {false, 30, 20, 70, "@END_BLOCK_MSG"},
        {true, 20, 30, 20, "Destination must be outside the Start/End range."},
        {true, 20, 30, 30, "Destination must be outside the Start/End range."},
        {true, 50, 70, 60, "Destination must be outside the Start/End range."},
        {false, 20, 40, 70, "Start/End range must completely enclose the Cleanout."},
        {true, 30, 50, 80, "Start/End range must completely enclose the Cleanout."},
        {false, 40, 60, 50, "At least one operation cannot be copied to the destination."},
        {true, 40, 60, 20, nullptr},
        {true, 20, 30, 50, nullptr},  // Linears may go inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.move << " " << c.start << "-" << c.end << " to " << c.dest);
        tsl_op_reset();
        tsl_slots_init();
        build({H, L, L, C, L, EC, L, E});
        box_recorder r;
        const int result = c.move ? tsl_move_range_accept(c.start, c.end, c.dest)
                                  : tsl_copy_range_accept(c.start, c.end, c.dest);
        if (c.text) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(boxes(r), (std::vector<std::string>{std::string(tmsg(c.text)) + "/2000"}));
            EXPECT_EQ(types(), (std::vector<int>{H, L, L, C, L, EC, L, E}));
        } else {
            EXPECT_EQ(result, 0);
        }
    }
    // A Drill may not be moved inside the cleanout.
    tsl_op_reset();
    tsl_slots_init();
    build({H, D, C, L, EC, E});
    box_recorder r;
    EXPECT_EQ(tsl_move_range_accept(20, 20, 40), -1);
    EXPECT_EQ(boxes(r),
              (std::vector<std::string>{std::string(tmsg("At least one operation cannot be moved to the destination.")) +
                                        "/2000"}));
}

TEST_F(Clip, MoveLandsBehindTheOperationThenAtTheDestinationBlockBelowIt)
{
    build({H, L, A, D, L, A, L, L, A, E});  // 10..100
    std::vector<tsl_op_node*> at;
    for (tsl_op_node* p = tsl_slot(0)->next; p != tsl_slot(0); p = p->next)
        at.push_back(p);
    ASSERT_EQ(tsl_move_range_accept(30, 50, 60), 0);
    // Cut, 30..50 leaves H L A L L A E; Destination 60 is then the Arc that
    // stood at 90: the range lands behind the operation then at 50.
    std::vector<tsl_op_node*> now;
    for (tsl_op_node* p = tsl_slot(0)->next; p != tsl_slot(0); p = p->next)
        now.push_back(p);
    EXPECT_EQ(now, (std::vector<tsl_op_node*>{at[0], at[1], at[5], at[6], at[7], at[2], at[3], at[4], at[8], at[9]}));
    EXPECT_TRUE(tsl_slot_empty(2));
    EXPECT_EQ(tsl_part_modified, 1);
}

TEST_F(Clip, CopyOfTheRepeatWithItsBlocksAndAlone)
{
    // 10 H, 20 L, 30 L, 40 Repeat(20, 30), 50 E
    build({H, L, L, R, E});
    repeat_refs(40, 20, 30);
    ASSERT_EQ(tsl_copy_range_accept(20, 40, 50), 0);
    EXPECT_EQ(types(), (std::vector<int>{H, L, L, R, L, L, R, E}));
    EXPECT_EQ(refs(40).start, 20);
    EXPECT_EQ(refs(40).end, 30);
    EXPECT_EQ(refs(70).start, 50);
    EXPECT_EQ(refs(70).end, 60);
    // The copies went out of the clipboard again.
    EXPECT_TRUE(tsl_slot_empty(2));

    // A Repeat copied alone keeps its distance back.
    cursor_to(70);
    tsl_copy_current();
    cursor_to(80);
    tsl_paste();
    EXPECT_EQ(types(), (std::vector<int>{H, L, L, R, L, L, R, R, E}));
    EXPECT_EQ(refs(80).start, 60);
    EXPECT_EQ(refs(80).end, 70);
    // Cut alone and pasted elsewhere, it keeps it too.
    cursor_to(80);
    tsl_cut_current();
    cursor_to(50);
    tsl_paste();
    EXPECT_EQ(tsl_op_at_block(0, 50)->type, R);
    EXPECT_EQ(refs(50).start, 30);
    EXPECT_EQ(refs(50).end, 40);
}

TEST_F(Clip, OutOfMemoryLeavesTheClipboardAsItWas)
{
    build({H, L, A, L, A, E});
    cursor_to(20);
    tsl_copy_current();
    ASSERT_EQ(tsl_op_count(2), 1);
    tsl_alloc_fail_at(2);  // the second copy of the range fails
    box_recorder r;
    EXPECT_EQ(tsl_copy_range_accept(30, 50, 60), TSL_ERR_MEMORY);
    tsl_alloc_fail_at(0);
    EXPECT_EQ(tsl_op_count(2), 1);
    EXPECT_EQ(tsl_slot(2)->next->type, L);
    EXPECT_EQ(types(), (std::vector<int>{H, L, A, L, A, E}));
    EXPECT_EQ(boxes(r), (std::vector<std::string>{std::string(tmsg("@OUT_OF_MEMORY")) + "/2000"}));
}

TEST_F(Clip, ClearEmptiesTheClipboard)
{
    build({H, L, E});
    cursor_to(20);
    tsl_copy_current();
    tsl_clipboard_clear();
    EXPECT_TRUE(tsl_slot_empty(2));
}

}  // namespace
