// The allocation tracker: each recorded block is freed exactly once.
#include "shared/geo/geo_fixture.h"

#include <cstring>
#include <vector>

namespace {

class TrackTest : public GeoTest {};

TEST_F(TrackTest, RecordedBlockFreedOnceHoweverOftenReleased) {
    alloc_track_set(true);
    void* a = alloc_track_malloc(32);
    void* b = alloc_track_malloc(100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(alloc_track_count(), 2u);
    EXPECT_EQ(alloc_track_releases(a), 0);
    for (int i = 0; i < 3; i++) alloc_track_free(a);
    EXPECT_EQ(alloc_track_releases(a), 3);
    static_cast<char*>(a)[0] = 1;  // still ours until free_all
    alloc_track_set(false);
    alloc_track_free(b);  // recorded: kept even with tracking off
    EXPECT_EQ(alloc_track_releases(b), 1);
    alloc_track_set(true);
    alloc_track_free_all();  // ASan reports a double free or a leak
    EXPECT_EQ(alloc_track_count(), 0u);
    EXPECT_FALSE(alloc_track_enabled());
    EXPECT_EQ(alloc_track_releases(a), -1);
}

TEST_F(TrackTest, UntrackedBlocks) {
    void* a = alloc_track_malloc(16);  // tracking off: not recorded
    EXPECT_EQ(alloc_track_count(), 0u);
    alloc_track_free(a);  // freed at once (ASan reports a leak otherwise)
    alloc_track_free(nullptr);
    alloc_track_set_limit(1);
    void* b = alloc_track_malloc(16);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(alloc_track_malloc(16), nullptr);
    alloc_track_free(b);
    // Allocated before tracking was switched on, released while it is on: freed
    // at once all the same (LeakSanitizer reports it otherwise).
    alloc_track_set_limit(-1);
    void* c = alloc_track_malloc(24);
    alloc_track_set(true);
    alloc_track_free(c);
    EXPECT_EQ(alloc_track_count(), 0u);
    alloc_track_free_all();
}

TEST_F(TrackTest, GeometryReleasedTwiceUnderTracking) {
    alloc_track_set(true);
    list_node* s = geom_node_new(10, 1, 0, 0, 0, 0);
    list_node* t = geom_node_new(10, 1, 0, 0, 0, 0);
    list_node* copy = geom_node_new(10, 1, 0, 0, 0, 0);
    s->geom->offset = copy;
    copy->geom->original = s;
    int st = 0;
    add_crossing(s, geo_point{1, 1}, t, &st);
    add_crossing(s, geo_point{2, 2}, t, &st);
    const size_t blocks = alloc_track_count();
    EXPECT_EQ(blocks, 10u);  // five nodes, five records
    geom_node_free(s);
    geom_node_free(s);  // a second release touches only memory still held
    geom_node_free(copy);
    geom_node_free(t);
    EXPECT_EQ(alloc_track_releases(s), 2);
    EXPECT_EQ(alloc_track_count(), blocks);
    alloc_track_free_all();
    EXPECT_EQ(alloc_track_count(), 0u);
}

// Blocks released with their size: recorded ones are only counted, others
// may be kept for reuse, and neither way gets round the heap limit or frees
// a block twice (ASan reports a double free, a use after release or a leak).
TEST_F(TrackTest, SizedReleases) {
    alloc_track_set(true);
    void* a = alloc_track_malloc(48);
    alloc_track_free_sized(a, 48);
    alloc_track_free_sized(a, 48);
    EXPECT_EQ(alloc_track_releases(a), 2);
    alloc_track_free_all();

    void* b = alloc_track_malloc(48);  // not recorded
    alloc_track_free_sized(b, 48);
    alloc_track_set_limit(0);
    EXPECT_EQ(alloc_track_malloc(48), nullptr);  // a kept block is no way round the limit
    alloc_track_set_limit(-1);

    // A kept block handed out again while tracking is on is recorded, and
    // free_all frees it once.
    alloc_track_set(true);
    void* c = alloc_track_malloc(48);
    ASSERT_NE(c, nullptr);
    std::memset(c, 0x5a, 48);
    EXPECT_EQ(alloc_track_count(), 1u);
    alloc_track_free_sized(c, 48);
    EXPECT_EQ(alloc_track_releases(c), 1);
    alloc_track_free_all();

    // More releases than are kept, of several sizes and more sizes than are
    // kept: the rest go back to the heap.
    std::vector<void*> blocks;
    for (int i = 0; i < 1800; i++) blocks.push_back(alloc_track_malloc(16 + 8 * (i % 6)));
    for (size_t i = 0; i < blocks.size(); i++) alloc_track_free_sized(blocks[i], 16 + 8 * (i % 6));
    // Nodes made and freed by the thousand reuse their blocks with fresh records.
    for (int i = 0; i < 1000; i++) {
        list_node* n = geom_node_new(10, i, 0, 0, 0, 0);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->geom->offset, nullptr);
        EXPECT_EQ(n->geom->pending, 1);
        n->geom->pending = 0;
        n->geom->offset = geom_node_new(10, i, 0, 0, 0, 0);
        n->geom->offset->geom->original = n;
        geom_node_free(n);
    }
}

// A geometry node made while nothing is tracked or limited holds its record
// in its own block, never recorded whatever the tracker does before its
// release; one made while tracking is on is two recorded blocks, and a heap
// limit counts both of its requests (ASan reports a block freed twice, or
// one freed the wrong way, or a leak).
TEST_F(TrackTest, GeometryNodesOfOneBlockAndOfTwo) {
    list_node* plain = geom_node_new(10, 1, 0, 0, 0, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->geom->pending, 1);
    EXPECT_EQ(plain->geom->type, GEOM_NONE);
    EXPECT_EQ(alloc_track_count(), 0u);
    alloc_track_set(true);
    list_node* tracked = geom_node_new(10, 2, 0, 0, 0, 0);
    ASSERT_NE(tracked, nullptr);
    EXPECT_EQ(alloc_track_count(), 2u);
    tracked->geom->offset = plain;  // freed with it, blocks recorded meanwhile
    plain->geom->original = tracked;
    int st = 0;
    add_crossing(plain, geo_point{1, 2}, tracked, &st);  // a recorded record on the plain node
    EXPECT_EQ(alloc_track_count(), 4u);
    geom_node_free(tracked);
    EXPECT_EQ(alloc_track_releases(tracked), 1);
    EXPECT_EQ(alloc_track_count(), 4u);
    alloc_track_free_all();
    alloc_track_set_limit(1);
    EXPECT_EQ(geom_node_new(10, 3, 0, 0, 0, 0), nullptr);  // the node granted, its record not
    alloc_track_set_limit(-1);
    // A plain node made while blocks are recorded, freed after free-all.
    alloc_track_set(true);
    void* held = alloc_track_malloc(40);
    alloc_track_set(false);
    list_node* later = geom_node_new(10, 4, 0, 0, 0, 0);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(alloc_track_count(), 1u);
    EXPECT_EQ(alloc_track_releases(held), 0);
    alloc_track_free_all();
    geom_node_free(later);
    EXPECT_EQ(alloc_track_count(), 0u);
}

#if defined(__SANITIZE_ADDRESS__)
// A kept block is poisoned: touching it after its release, or releasing it
// again, is stopped as the heap's own would be.
TEST_F(TrackTest, KeptBlocksArePoisoned) {
    EXPECT_DEATH(
        {
            void* b = alloc_track_malloc(64);
            alloc_track_free_sized(b, 64);
            static_cast<volatile char*>(b)[8] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            void* b = alloc_track_malloc(64);
            alloc_track_free_sized(b, 64);
            alloc_track_free_sized(b, 64);
        },
        "released twice");
}
#endif

TEST_F(TrackTest, FreeAllTakesBlocksNeverReleased) {
    alloc_track_set(true);
    for (int i = 0; i < 50; i++) ASSERT_NE(geom_node_new(10, i, 0, 0, 0, 0), nullptr);
    alloc_track_free_all();  // LeakSanitizer checks at exit
    EXPECT_EQ(alloc_track_count(), 0u);
}

}  // namespace
