// alloc_track.cpp - records of tracked blocks, release counts, free-all.
#include "shared/geo/alloc_track.h"

#include <cstdlib>
#include <new>
#include <unordered_map>

namespace {

struct track_record {
    size_t size;
    int32_t releases;
};

std::unordered_map<void*, track_record> tracked;
bool tracking = false;
long heap_limit = -1;

}  // namespace

void* alloc_track_malloc(size_t size) {
    if (heap_limit == 0) return nullptr;
    if (heap_limit > 0) heap_limit--;
    void* block = std::malloc(size ? size : 1);
    if (!block) return nullptr;
    if (tracking) {
        try {
            tracked.emplace(block, track_record{size, 0});
        } catch (const std::bad_alloc&) {
            std::free(block);
            return nullptr;
        }
    }
    return block;
}

void alloc_track_free(void* block) {
    if (!block) return;
    if (tracked.empty()) {  // nothing recorded (the road's compensation): no look-up
        std::free(block);
        return;
    }
    auto it = tracked.find(block);
    if (it != tracked.end()) {
        it->second.releases++;
        return;
    }
    std::free(block);  // a block the tracker never recorded is freed at its release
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
    heap_limit = -1;
}
