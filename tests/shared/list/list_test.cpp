// Linear and circular lists, node types 7 and 10, the block queue pair.
#include <cstring>
#include <vector>

#include "shared/geo/geo_fixture.h"
#include "shared/list/list_node.h"

namespace {

// Checks intrusive doubly linked nodes in two shapes: linear lists that end in null at both sides,
// and rings that hang on an anchor node. The linear tests link nodes on the stack and read the
// order back through the next pointers. The ring tests get their nodes from node_new, which also
// reports a status, and hand them back through node_free or by clearing the queue pair that holds
// them. The allocation limit is lowered at the end to reach the failure paths.
class ListTest : public GeoTest {};

// Builds a detached linear list in next order from the given nodes.
void chain(std::vector<list_node*> nodes) {
    for (size_t i = 0; i < nodes.size(); i++) {
        nodes[i]->prev = i ? nodes[i - 1] : nullptr;
        nodes[i]->next = i + 1 < nodes.size() ? nodes[i + 1] : nullptr;
    }
}

std::vector<list_node*> walk(list_node* first) {
    std::vector<list_node*> out;
    for (list_node* n = first; n; n = n->next) out.push_back(n);
    return out;
}

TEST_F(ListTest, LinearListsSpliceAndUnlink) {
    list_node a, b, c, x, y;
    chain({&a, &b, &c});
    chain({&x, &y});
    EXPECT_EQ(node_first(&c), &a);
    EXPECT_EQ(node_last(&a), &c);
    EXPECT_EQ(node_first(nullptr), nullptr);
    EXPECT_EQ(node_last(nullptr), nullptr);
    EXPECT_EQ(node_prev(&a), nullptr);
    EXPECT_EQ(node_next(&a), &b);

    node_splice(&b, &b);  // nothing
    EXPECT_EQ(walk(&a), (std::vector<list_node*>{&a, &b, &c}));

    // The call names the tail y, yet x moves too, so two joints change: a-x at the head of the
    // moved list and y-b at its tail.
    node_splice(&y, &b);  // the whole x-y list goes in before b
    EXPECT_EQ(walk(&a), (std::vector<list_node*>{&a, &x, &y, &b, &c}));
    EXPECT_EQ(b.prev, &y);
    EXPECT_EQ(x.prev, &a);

    list_node lone;
    list_node* first = &a;
    node_splice(&lone, first);  // prepends to a list headed by its first node
    EXPECT_EQ(lone.prev, nullptr);
    EXPECT_EQ(a.prev, &lone);
    // The walk has to start at lone, the new head; starting at a would give five nodes and miss
    // it.
    EXPECT_EQ(walk(&lone).size(), 6u);

    // Unlinking joins x to b and nulls both links of y, so y can be linked in again further down.
    EXPECT_EQ(node_unlink(&y), &y);
    EXPECT_EQ(y.prev, nullptr);
    EXPECT_EQ(y.next, nullptr);
    EXPECT_EQ(walk(&lone), (std::vector<list_node*>{&lone, &a, &x, &b, &c}));
    node_unlink(&lone);  // an end
    EXPECT_EQ(a.prev, nullptr);
    node_set_next(&c, &y);
    node_set_prev(&y, &c);
    EXPECT_EQ(node_last(&a), &y);
}

TEST_F(ListTest, CircularListsWithAnchor) {
    list_node anchor;
    list_anchor_init(&anchor);
    EXPECT_EQ(anchor.type, 0u);
    EXPECT_EQ(anchor.sequence, -1);
    EXPECT_EQ(node_list_empty(&anchor), 1);
    // Starting at -1 proves that node_new writes 0 on success.
    int st = -1;
    list_node* n1 = node_new(3, &st);
    ASSERT_NE(n1, nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(n1->next, n1);
    EXPECT_EQ(n1->sequence, -1);
    EXPECT_EQ(n1->line, -1);
    EXPECT_EQ(n1->n_number, -1);
    list_insert_before(n1, &anchor);
    EXPECT_EQ(node_list_empty(&anchor), 0);
    list_node* n2 = node_new(4, &st);
    // Inserting before the anchor appends at the back, and inserting before anchor.next puts the
    // node in front. The ring now reads anchor, n2, n1.
    list_insert_before(n2, anchor.next);  // the front
    EXPECT_EQ(anchor.next, n2);
    EXPECT_EQ(anchor.prev, n1);  // the oldest
    EXPECT_EQ(list_unlink(n1), n1);
    // A node taken out of a ring points to itself again, where node_unlink leaves nulls.
    EXPECT_EQ(n1->next, n1);
    EXPECT_EQ(n1->prev, n1);
    list_unlink(n2);
    EXPECT_EQ(node_list_empty(&anchor), 1);
    node_free(n1);
    node_free(n2);
}

TEST_F(ListTest, CardBytesInlineOrOnTheHeap) {
    uint8_t src[64];
    for (int i = 0; i < 64; i++) src[i] = static_cast<uint8_t>(i * 7 + 1);
    // 24 bytes is the longest length held inline and 25 the first that needs the heap.
    const uint32_t lens[] = {0, 1, 20, 24, 25, 64};
    for (uint32_t len : lens) {
        SCOPED_TRACE(len);
        int st = -1;
        list_node* n = node_new(LIST_NODE_CARD_BYTES, &st);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->data_len, 0u);
        ASSERT_EQ(node_data_store(n, 100, src, len), 0);
        EXPECT_EQ(n->data_offset, 100);
        EXPECT_EQ(n->data_len, len);
        EXPECT_EQ(n->data_rest != nullptr, len > 24);
        // Past 24 bytes only the first 20 stay in the node: length 25 splits into 20 and 5, length
        // 64 into 20 and 44.
        EXPECT_EQ(std::memcmp(n->data, src, len > 24 ? 20 : len), 0);
        if (len > 24) {
            EXPECT_EQ(std::memcmp(n->data_rest.get(), src + 20, len - 20), 0);
        }
        uint8_t out[64] = {};
        node_data_copy(n, out);
        EXPECT_EQ(std::memcmp(out, src, len), 0);
        node_free(n);  // ASan catches a leak of the heap part
    }
}

TEST_F(ListTest, GeometryNodesAndClearing) {
    block_queue_pair pair;
    block_queue_pair_init(&pair);
    // Values other than 1 make the reset visible.
    pair.assign_counter = 17;
    pair.execute_counter = 9;
    block_queue_pair_clear(&pair);  // empty lists: only the counters
    EXPECT_EQ(pair.assign_counter, 1);
    EXPECT_EQ(pair.execute_counter, 1);
    EXPECT_EQ(node_list_empty(&pair.move_list), 1);

    int st = -1;
    list_node* g = node_new(LIST_NODE_GEOM, &st);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->geom, nullptr);
    EXPECT_EQ(g->type, 10u);
    EXPECT_EQ(g->geom->type, -1);
    EXPECT_EQ(g->geom->plane, 17);
    EXPECT_EQ(g->geom->pending, 1);
    EXPECT_EQ(g->sequence, -1);
    EXPECT_EQ(g->depth, 0);
    EXPECT_EQ(g->next, g);
    list_insert_before(g, pair.move_list.next);
    uint8_t bytes[30] = {};
    for (int i = 0; i < 3; i++) {
        list_node* n = node_new(i == 0 ? LIST_NODE_CARD_BYTES : 5, &st);
        // 30 bytes exceed the inline room, so clearing meets a node with a heap part as well as
        // plain ones and a geometry record. The test frees none of them itself.
        if (i == 0) node_data_store(n, 8, bytes, 30);
        list_insert_before(n, pair.other_list.next);
    }
    block_queue_pair_clear(&pair);
    EXPECT_EQ(node_list_empty(&pair.move_list), 1);
    EXPECT_EQ(node_list_empty(&pair.other_list), 1);
}

TEST_F(ListTest, OutOfMemoryGivesStatus210) {
    alloc_track_set_limit(1);  // the node block, not its record
    // Starting at 0, the success value, shows that the failure overwrites it.
    int st = 0;
    EXPECT_EQ(node_new(LIST_NODE_GEOM, &st), nullptr);
    EXPECT_EQ(st, 210);
    alloc_track_set_limit(0);
    EXPECT_EQ(geom_node_new(10, 1, 2, 3, 4, 5), nullptr);
}

}  // namespace
