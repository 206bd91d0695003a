// The operation model: nodes, slots, blocks and the shifting of block
// references.
#include <gtest/gtest.h>

#include <vector>

#include "tesselon/tsl_fixture.h"
#include "tesselon/tsl_op.h"

namespace {

// Tests the linked lists of operations and the block numbers by which repeating operations refer
// to others. A slot is a ring closed by a sentinel node, and a block number follows from a node's
// place in it: 10 for the first, 20 for the second. References therefore have to be shifted when
// nodes come or go, and made relative while a node travels through the clipboard. Slot 0 is the
// edited list and slot 2 the clipboard of cut and paste. The helpers build lists in a slot and
// read back their types or references for comparison.
class OpModel : public tsl_module_test {
protected:
    // Appends a new operation to a slot; the node.
    tsl_op_node* add(int slot, int type)
    {
        tsl_op_node* n = op_node_new(type);
        EXPECT_NE(n, nullptr) << type;
        // In the ring the sentinel's prev is the last node, so linking after it appends.
        op_link_after(n, tsl_slot(slot)->prev);
        return n;
    }
    tsl_op_node* add_repeat(int slot, int start, int end)
    {
        tsl_op_node* n = add(slot, OP_REPEAT);
        op_block_refs_set(n, start, end);
        return n;
    }
    std::vector<int> types(int slot)
    {
        std::vector<int> v;
        // The walk ends on coming back to the sentinel, which is not an operation and is left out;
        // an empty slot gives an empty vector.
        for (tsl_op_node* p = tsl_slot(slot)->next; p != tsl_slot(slot); p = p->next)
            v.push_back(p->type);
        return v;
    }
    // Header, five Linears (20 to 60), three Repeats (70 to 90), End.
    void repeat_list(int r1s, int r1e, int r2s, int r2e, int r3s, int r3e)
    {
        add(0, OP_HEADER);
        for (int i = 0; i < 5; ++i)
            add(0, OP_LINEAR);
        add_repeat(0, r1s, r1e);
        add_repeat(0, r2s, r2e);
        add_repeat(0, r3s, r3e);
        add(0, OP_END_PROGRAM);
    }
    std::vector<std::pair<int, int>> refs()
    {
        std::vector<std::pair<int, int>> v;
        // Only types that carry references contribute, so the Header, the Linears and the End are
        // passed over and the result lists the Repeats in slot order.
        for (tsl_op_node* p = tsl_slot(0)->next; p != tsl_slot(0); p = p->next)
            if (op_block_refs(p) >= 0)
                v.emplace_back(op_block_refs_get(p).start, op_block_refs_get(p).end);
        return v;
    }
};

TEST_F(OpModel, NewNodesByType)
{
    struct Case {
        int type;
        bool made;
        int record;
    } cases[] = {
        {0, false, -1}, {16, false, -1}, {27, false, -1}, {31, false, -1}, {35, false, -1},
        {46, false, 0}, {255, false, 0},
        {OP_RAPID, true, 104}, {OP_SPINDLE_CW, true, 0}, {OP_HEADER, true, 172},
        {OP_CODE22, true, 4}, {OP_TAP_REPEAT, true, 231},
    };
    for (const Case& c : cases) {
        tsl_op_node* n = op_node_new(c.type);
        ASSERT_EQ(n != nullptr, c.made) << c.type;
        if (!n)
            continue;
        EXPECT_EQ(n->type, c.type);
        // An unlinked node is a ring of one: both links point to itself, not to null.
        EXPECT_EQ(n->prev, n);
        EXPECT_EQ(n->next, n);
        EXPECT_EQ(tsl_record_size(c.type), c.record);
        // A type with a record size of 0, such as OP_SPINDLE_CW, is a valid node whose record
        // pointer stays null.
        EXPECT_EQ(n->record != nullptr, c.record > 0) << c.type;
        for (int i = 0; i < c.record; ++i)
            ASSERT_EQ(n->record[i], 0);
        op_node_free(n);
    }
}

TEST_F(OpModel, OperationAtBlock)
{
    EXPECT_EQ(tsl_op_at_block(0, 10), tsl_slot(0));  // empty: the sentinel
    tsl_op_node* a = add(0, OP_HEADER);
    tsl_op_node* b = add(0, OP_RAPID);
    tsl_op_node* c = add(0, OP_END_PROGRAM);
    struct Case {
        int block;
        tsl_op_node* want;
    } cases[] = {{0, a}, {5, a}, {10, a}, {11, b}, {15, b}, {20, b}, {21, c}, {30, c}, {999, c}, {-40, a}};
    for (const Case& k : cases)
        EXPECT_EQ(tsl_op_at_block(0, k.block), k.want) << k.block;
    EXPECT_EQ(tsl_block_of_op(0, b), 20);
    EXPECT_EQ(tsl_block_of_op(0, c), 30);
    tsl_op_node* other = add(1, OP_RAPID);
    // A node that is not in the slot asked about has block 0 there, a number no operation has.
    EXPECT_EQ(tsl_block_of_op(0, other), 0);
    EXPECT_EQ(tsl_block_of_op(1, other), 10);
    EXPECT_EQ(tsl_op_count(0), 3);
}

TEST_F(OpModel, RemovalAndInsertionShiftTheReferences)
{
    struct Case {
        bool remove;
        // Starting from 30-50, 40-60 and 40-40, removing block 40 lowers the references above it
        // by 10: 50 becomes 40 and 60 becomes 50. A start at 40 stays and now names the former
        // block 50, while the range that held only block 40 becomes 0, 0. Inserting at 40 raises
        // references of 40 and more by 10 and leaves 30 alone.
        std::vector<std::pair<int, int>> after;
    } cases[] = {
        {true, {{30, 40}, {40, 50}, {0, 0}}},
        {false, {{30, 60}, {50, 70}, {50, 50}}},
    };
    for (const Case& c : cases) {
        tsl_slot_clear(0);
        repeat_list(30, 50, 40, 60, 40, 40);
        tsl_op_node* at40 = tsl_op_at_block(0, 40);
        if (c.remove) {
            // The shift has to come before the deletion, because the node itself tells which block
            // is affected and must still be in its place.
            op_block_refs_shift(at40, -1);
            tsl_op_delete(at40);
        } else {
            tsl_op_node* n = op_node_new(OP_LINEAR);
            // Also done before linking: once the new node stands in front, at40 would be block 50
            // and no longer mark the place of insertion.
            op_block_refs_shift(at40, +1);
            op_link_after(n, at40->prev);
        }
        EXPECT_EQ(refs(), c.after) << (c.remove ? "remove" : "insert");
    }
    // Direction 0, and an append in front of the sentinel, change nothing.
    tsl_slot_clear(0);
    repeat_list(30, 50, 40, 60, 40, 40);
    op_block_refs_shift(tsl_op_at_block(0, 40), 0);
    op_block_refs_shift(tsl_slot(0), +1);
    EXPECT_EQ(refs(), (std::vector<std::pair<int, int>>{{30, 50}, {40, 60}, {40, 40}}));
}

TEST_F(OpModel, CopiedReferencesTravelRelative)
{
    // A Repeat at block 80 of 30 to 50: stored as -50 and -30, pasted at
    // 120 it refers to 70 to 90; a reference to its own or a later block
    // becomes 0.
    add(0, OP_HEADER);
    for (int i = 0; i < 6; ++i)
        add(0, OP_LINEAR);
    tsl_op_node* rep = add_repeat(0, 30, 50);
    add_repeat(0, 90, 90);
    for (int i = 0; i < 2; ++i)
        add(0, OP_LINEAR);
    add(0, OP_END_PROGRAM);
    ASSERT_EQ(tsl_block_of_op(0, rep), 80);
    op_block_refs_relative(rep);
    EXPECT_EQ(op_block_refs_get(rep).start, -50);
    EXPECT_EQ(op_block_refs_get(rep).end, -30);
    // The copy is taken while the references are relative, so the clipboard holds -50 and -30; the
    // original in slot 0 is turned back right after.
    ASSERT_EQ(tsl_slot_append_copy(rep, 2), 0);
    op_block_refs_absolute(rep);
    EXPECT_EQ(op_block_refs_get(rep).start, 30);
    tsl_op_node* later = tsl_op_at_block(0, 90);
    op_block_refs_relative(later);
    EXPECT_EQ(op_block_refs_get(later).start, 0);
    EXPECT_EQ(op_block_refs_get(later).end, 0);
    tsl_op_node* pasted = tsl_op_paste(tsl_op_at_block(0, 120));
    // Has to follow the paste, since the offsets are added to the block the node has at that
    // moment: 120 - 50 is 70 and 120 - 30 is 90.
    op_block_refs_absolute(pasted);
    EXPECT_EQ(tsl_block_of_op(0, pasted), 120);
    EXPECT_EQ(op_block_refs_get(pasted).start, 70);
    EXPECT_EQ(op_block_refs_get(pasted).end, 90);
    // Pasting takes the node out of the clipboard instead of copying it.
    EXPECT_TRUE(tsl_slot_empty(2));
    // A type without references reads -1 in each half.
    EXPECT_EQ(op_block_refs_get(tsl_op_at_block(0, 20)).start, -1);
    EXPECT_EQ(op_block_refs_get(tsl_op_at_block(0, 20)).end, -1);
}

TEST_F(OpModel, ReferencePlacesOfTheRepeatingTypes)
{
    struct Case {
        int type;
        // Byte offset of the start reference in the record, with the end reference two bytes
        // further on; -1 for a type without references.
        int at;
    } cases[] = {{OP_DEPTH_REPEAT, 0}, {OP_REPEAT, 0},         {OP_MIRROR, 0},        {OP_ROTATE, 0},
                 {OP_DRILL_REPEAT, 132}, {OP_BORE_REPEAT, 211}, {OP_TAP_REPEAT, 223}, {OP_DRILL, -1}};
    for (const Case& c : cases) {
        tsl_op_node* n = op_node_new(c.type);
        EXPECT_EQ(op_block_refs(n), c.at) << c.type;
        op_block_refs_set(n, 30, 50);
        if (c.at >= 0) {
            EXPECT_EQ(op_rec_i16(n, c.at), 30);
            EXPECT_EQ(op_rec_i16(n, c.at + 2), 50);
        }
        op_node_free(n);
    }
}

TEST_F(OpModel, SlotCopyThatRunsOutOfMemoryLeavesTheTargetEmpty)
{
    add(0, OP_HEADER);
    add(0, OP_RAPID);
    add(0, OP_END_PROGRAM);
    // Earlier content in the target, so that a failed copy that empties it can be told from one
    // that never touched it.
    add(1, OP_COMMENT);
    // Node and record of the Header, then the Rapid's node fails.
    tsl_alloc_fail_at(3);
    EXPECT_EQ(tsl_slot_copy(0, 1), TSL_ERR_MEMORY);
    EXPECT_TRUE(tsl_slot_empty(1));
    // Zero turns the planned failure off, so the second copy can finish.
    tsl_alloc_fail_at(0);
    ASSERT_EQ(tsl_slot_copy(0, 1), 0);
    EXPECT_EQ(types(1), (std::vector<int>{OP_HEADER, OP_RAPID, OP_END_PROGRAM}));
    for (tsl_op_node *a = tsl_slot(0)->next, *b = tsl_slot(1)->next; a != tsl_slot(0); a = a->next, b = b->next) {
        // Different nodes with equal content: the copy shares no node with its source.
        EXPECT_NE(a, b);
        EXPECT_EQ(op_node_equal(a, b), 1);
    }
    // A node whose record cannot be had leaves nothing behind.
    tsl_alloc_fail_at(2);
    EXPECT_EQ(op_node_new(OP_RAPID), nullptr);
    // The planned failure is not turned off here; it strikes the second allocation alone, so this
    // copy gets its memory.
    EXPECT_EQ(tsl_slot_append_copy(tsl_slot(0)->next, 3), 0);
}

TEST_F(OpModel, SlotMoveHandsOverTheSameNodes)
{
    tsl_op_node* a = add(0, OP_HEADER);
    tsl_op_node* b = add(0, OP_END_PROGRAM);
    // The Comment already in the target must go, which the count of 2 after the move shows.
    add(2, OP_COMMENT);
    tsl_slot_move(0, 2);
    EXPECT_TRUE(tsl_slot_empty(0));
    ASSERT_EQ(tsl_op_count(2), 2);
    EXPECT_EQ(tsl_slot(2)->next, a);
    EXPECT_EQ(tsl_slot(2)->prev, b);
    // The outer links of the first and last node must name the new slot's sentinel, or a walk over
    // slot 2 would never meet its end.
    EXPECT_EQ(a->prev, tsl_slot(2));
    EXPECT_EQ(b->next, tsl_slot(2));
    // Moving an empty slot empties the target.
    tsl_slot_move(0, 2);
    EXPECT_TRUE(tsl_slot_empty(2));
}

TEST_F(OpModel, CutAndPasteKeepTheClipboardOrder)
{
    add(0, OP_HEADER);
    add(0, OP_RAPID);
    add(0, OP_LINEAR);
    add(0, OP_END_PROGRAM);
    // Cutting returns the node that followed, so a range can be cut by passing each result to the
    // next call.
    tsl_op_node* next = tsl_op_cut(tsl_op_at_block(0, 20));
    EXPECT_EQ(next->type, OP_LINEAR);
    tsl_op_cut(next);
    EXPECT_EQ(types(2), (std::vector<int>{OP_RAPID, OP_LINEAR}));
    EXPECT_EQ(tsl_op_cut(tsl_slot(0)), tsl_slot(0));
    // The whole clipboard, each in front of the one just pasted.
    tsl_op_node* at = tsl_op_at_block(0, 20);
    // Paste takes the clipboard's last node first: the Linear goes in front of the End, then the
    // Rapid in front of the Linear, which restores the order they were cut in.
    while (!tsl_slot_empty(2))
        at = tsl_op_paste(at);
    EXPECT_EQ(types(0), (std::vector<int>{OP_HEADER, OP_RAPID, OP_LINEAR, OP_END_PROGRAM}));
    // With the clipboard empty, paste hands back the node it was given.
    EXPECT_EQ(tsl_op_paste(at), at);
    EXPECT_EQ(tsl_op_delete(tsl_slot(0)), tsl_slot(0));
}

// For a Linear the node's flag decides. The End Cleanout counts as inside even with the flag at 0,
// and the Cleanout that opens it as outside even with the flag at 1.
TEST_F(OpModel, InsideACleanout)
{
    struct Case {
        int type;
        int32_t flag;
        bool inside;
    } cases[] = {{OP_LINEAR, 1, true}, {OP_LINEAR, 0, false}, {OP_END_CLEANOUT, 0, true}, {OP_CLEANOUT, 1, false}};
    for (const Case& c : cases) {
        tsl_op_node* n = op_node_new(c.type);
        n->in_cleanout = c.flag;
        EXPECT_EQ(tsl_op_in_cleanout(n), c.inside) << c.type;
        op_node_free(n);
    }
}

TEST_F(OpModel, EqualityAndAssignment)
{
    tsl_op_node* a = op_node_new(OP_LINEAR);
    op_rec_set_f64(a, TF_LINEAR_FEED, 20);
    a->end.x = 1;
    tsl_op_node* b = op_node_dup(a);
    EXPECT_EQ(op_node_equal(a, b), 1);
    op_rec_set_u8(b, TF_LINEAR_INC_Z, 1);
    EXPECT_EQ(op_node_equal(a, b), 0);
    tsl_op_node* c = op_node_new(OP_SPINDLE_CW);
    ASSERT_EQ(op_node_assign(c, a), 0);
    EXPECT_EQ(c->type, OP_LINEAR);
    EXPECT_EQ(op_node_equal(a, c), 1);
    // Assignment takes over type and content but not the links, so the target keeps its own place
    // in a ring.
    EXPECT_EQ(c->next, c);
    tsl_op_node* d = op_node_new(OP_CLAMP_ON);
    ASSERT_EQ(op_node_assign(a, d), 0);
    // Taking on a type without a record drops the old one and leaves null.
    EXPECT_EQ(a->record, nullptr);
    for (tsl_op_node* n : {a, b, c, d})
        op_node_free(n);
}

TEST_F(OpModel, ClearingTheEditedSlotBringsTheListToTheTop)
{
    add(0, OP_HEADER);
    // Rows other than 0, so that the reset can be seen; clearing slot 1 must leave them, as they
    // belong to the list of slot 0.
    tsl_list_top_row = 3;
    tsl_list_current_row = 5;
    tsl_slot_clear(1);
    EXPECT_EQ(tsl_list_current_row, 5);
    tsl_slot_clear(0);
    EXPECT_EQ(tsl_list_top_row, 0);
    EXPECT_EQ(tsl_list_current_row, 0);
}

}  // namespace
