// Queue consumer: block order across the counter's wrap, execution by type,
// positioning in two legs; the axis-enable record.
#include <cstring>

#include "control/link/cardcmd.h"
#include "control/link/cmdring.h"
#include "control/run/proc_fixture.h"
#include "shared/geo/geom_contour.h"
#include "shared/list/list_node.h"

namespace {

// Runs queued blocks and single moves with the consumer's output hooks replaced by recorders, so a
// test reads back what was sent and in which order. SetUp points the consumer at the queue pair
// kept here; a test fills it or builds a move, runs it and compares the logs. The hook lambdas
// capture nothing, so they reach the queue and the logs as file-level objects.
block_queue_pair g_queue;
std::vector<std::pair<int, std::vector<double>>> g_linear;  // feed, target
std::vector<int> g_order;                                    // sequences executed

list_node* queued(uint32_t type, int32_t seq)
{
    int st = 0;
    list_node* n = node_new(type, &st);
    n->sequence = seq;
    // A new node goes in right after the list head, so the oldest block is the one farthest along
    // next.
    list_insert_before(n, type == 10 ? g_queue.move_list.next : g_queue.other_list.next);
    return n;
}

}  // namespace

class qcon_test : public proc_test {
protected:
    void SetUp() override
    {
        proc_test::SetUp();
        block_queue_pair_init(&g_queue);
        g_linear.clear();
        g_order.clear();
        consumer_hooks.current_queue = [] { return &g_queue; };
        consumer_hooks.move_linear = [](int feed, const double t[5], int*) {
            g_linear.push_back({feed, std::vector<double>(t, t + 5)});
            // Logs the line given to the node, not its sequence, so a move can be told from the
            // other node of its block.
            g_order.push_back(cur.motion->line);
        };
        consumer_hooks.send_card_cmd_7_3 = [](int, int*) { g_order.push_back(cur.motion->line); };
    }
    void TearDown() override
    {
        block_queue_pair_clear(&g_queue);
        proc_test::TearDown();
    }
};

TEST_F(qcon_test, BlocksRunInSequenceAcrossTheWrapMovesFirst)
{
    g_queue.execute_counter = 31999;
    const int32_t seqs[] = {31999, 32000, 1};
    for (int32_t s : seqs) {
        // The other node is queued before its block's move, so queueing order alone would not give
        // the expected result. The last digit of line separates them: block 32000 gives 320001,
        // then 320002.
        list_node* other = queued(2, s);
        other->line = s * 10 + 2;
        list_node* mv = queued(10, s);
        mv->line = s * 10 + 1;
        mv->geom->type = GEOM_LINE;
    }
    EXPECT_EQ(queue_block_count(&g_queue), 3);
    int st = -1;
    process_motion_queue(&st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(g_order, (std::vector<int>{319991, 319992, 320001, 320002, 11, 12}));
    EXPECT_TRUE(node_list_empty(&g_queue.move_list));
    EXPECT_TRUE(node_list_empty(&g_queue.other_list));
}

TEST_F(qcon_test, CardBytesGoToTheRunBlock)
{
    ctx_set_kind(QUEUE_MODE_READER);
    list_node* n = queued(7, 1);
    uint8_t feed[8];
    double f = 42.5;
    std::memcpy(feed, &f, 8);  // the wire image is little-endian, as the host
    // Type 7 lands on the other list; its bytes must reach cur.run_block at the same offset.
    ASSERT_EQ(node_data_store(n, CB_FEED, feed, 8), 0);
    int st = -1;
    process_motion_queue(&st);
    EXPECT_EQ(cur.run_block->f64(CB_FEED), 42.5);
}

TEST_F(qcon_test, PositioningGoesUpFirstAndAcrossFirstGoingDown)
{
    // A level move counts as going up, with Z first. Only the falling row crosses to 3, 4 at its
    // start height before Z moves.
    struct row {
        double z_start, z_end;
        bool z_first;
    } rows[] = {{0, 1, true}, {0, 0, true}, {1, 0, false}};
    for (const row& r : rows) {
        g_linear.clear();
        geom_record rec{};
        rec.type = GEOM_RAPID;
        rec.start = {0, 0, r.z_start};
        rec.end = {3, 4, r.z_end};
        int st = -1;
        execute_move(rec, &st);
        ASSERT_EQ(g_linear.size(), 2u);
        const std::vector<double>& leg = g_linear[0].second;
        EXPECT_EQ(g_linear[0].first, 0);
        if (r.z_first)
            EXPECT_EQ(leg, (std::vector<double>{0, 0, r.z_end, 0, 0}));
        else
            EXPECT_EQ(leg, (std::vector<double>{3, 4, r.z_start, 0, 0}));
        EXPECT_EQ(g_linear[1].second, (std::vector<double>{3, 4, r.z_end, 0, 0}));
    }
}
