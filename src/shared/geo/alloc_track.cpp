// alloc_track.cpp - records of tracked blocks, release counts, free-all.
#include "shared/geo/alloc_track.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <unordered_map>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

struct track_record {
    size_t size;
    int32_t releases;
};

std::unordered_map<void*, track_record> tracked;
bool tracking = false;
long heap_limit = -1;

// Released blocks of a few sizes, never recorded, kept for reuse.  The
// pointers stay outside the blocks, so that a kept block can be poisoned
// whole and the leak checker still sees it held.
constexpr int CACHE_SIZES = 4;
constexpr int CACHE_KEEP = 256;
struct size_cache {
    size_t size = 0;  // 0: a free slot
    int count = 0;
    void* blocks[CACHE_KEEP];
};
size_cache caches[CACHE_SIZES];

// With the address sanitizer a kept block is poisoned, so that a use after
// its release is reported as it is for the heap, and a second release stops
// the program.
#if defined(__SANITIZE_ADDRESS__)
void poison(void* block, size_t size) {
    if (__asan_address_is_poisoned(block)) {
        std::fprintf(stderr, "alloc_track: block %p released twice\n", block);
        std::abort();
    }
    __asan_poison_memory_region(block, size);
}
void unpoison(void* block, size_t size) { __asan_unpoison_memory_region(block, size); }
#else
void poison(void*, size_t) {}
void unpoison(void*, size_t) {}
#endif

void* cached_block(size_t size) {
    for (size_cache& c : caches) {
        if (c.size != size) continue;
        if (c.count == 0) return nullptr;
        void* block = c.blocks[--c.count];
        unpoison(block, size);
        return block;
    }
    return nullptr;
}

bool keep_block(void* block, size_t size) {
    if (size == 0) return false;
    // Slots are taken in order: a free one means no slot before it has the size.
    for (size_cache& c : caches) {
        if (c.size == 0) c.size = size;
        if (c.size != size) continue;
        if (c.count >= CACHE_KEEP) return false;
        poison(block, size);
        c.blocks[c.count++] = block;
        return true;
    }
    return false;
}

// The block recorded, or freed and nullptr when the record cannot be made
// (apart, so that the untracked requests make no frame for the exception).
[[gnu::noinline]] void* recorded(void* block, size_t size) {
    try {
        tracked.emplace(block, track_record{size, 0});
    } catch (const std::bad_alloc&) {
        std::free(block);
        return nullptr;
    }
    return block;
}

void drop_caches() {
    for (size_cache& c : caches) {
        while (c.count > 0) {
            void* block = c.blocks[--c.count];
            unpoison(block, c.size);
            std::free(block);
        }
        c.size = 0;
    }
}

}  // namespace

void* alloc_track_malloc(size_t size) {
    if (heap_limit == 0) return nullptr;
    if (heap_limit > 0) heap_limit--;
    void* block = cached_block(size);
    if (!block) block = std::malloc(size ? size : 1);
    if (!block) return nullptr;
    return tracking ? recorded(block, size) : block;
}

void* alloc_track_malloc_plain(size_t size) {
    if (tracking || heap_limit >= 0) return nullptr;
    void* block = cached_block(size);
    return block ? block : std::malloc(size ? size : 1);
}

namespace {

// A release of a recorded block is counted (the block stays until free-all):
// true then; false for a block the tracker never recorded.
bool release_counted(void* block) {
    if (tracked.empty()) return false;  // nothing recorded (the road's compensation): no look-up
    auto it = tracked.find(block);
    if (it == tracked.end()) return false;
    it->second.releases++;
    return true;
}

}  // namespace

void alloc_track_free(void* block) {
    if (!block) return;
    if (!release_counted(block)) std::free(block);  // never recorded: freed at its release
}

void alloc_track_free_sized(void* block, size_t size) {
    if (!block) return;
    if (!release_counted(block) && !keep_block(block, size)) std::free(block);
}

void alloc_track_free_all() {
    for (auto& [block, rec] : tracked) std::free(block);
    tracked.clear();
    tracking = false;
}

void alloc_track_set(bool on) { tracking = on; }
bool alloc_track_enabled() { return tracking; }

size_t alloc_track_count() { return tracked.size(); }

int32_t alloc_track_releases(const void* block) {
    auto it = tracked.find(const_cast<void*>(block));
    return it == tracked.end() ? -1 : it->second.releases;
}

void alloc_track_set_limit(long n) { heap_limit = n; }

void alloc_track_reset() {
    alloc_track_free_all();
    drop_caches();
    heap_limit = -1;
}
