// alloc_track.h - the allocation tracker of the geometry nodes.
//
// Geometry nodes and their records are allocated and released through the
// tracker.  While tracking is on, every new block is recorded with its size
// and a release count.  A recorded block is never returned to the heap by a
// release (whether tracking is on or off by then): each release only raises
// its count, and alloc_track_free_all returns every recorded block exactly
// once.  So the geometry code may release a block any number of times, and a
// late release never touches freed memory.  A block that was never recorded
// is returned to the heap at its release, tracking on or off (or, released
// with its size by alloc_track_free_sized, kept for the next request of that
// size: the geometry nodes of the road's cutter compensation come and go by
// the line).
#pragma once

#include <cstddef>
#include <cstdint>

// A heap block of that size, or nullptr when memory runs out; recorded while
// tracking is on.
void* alloc_track_malloc(size_t size);
// A heap block of that size that the tracker will never record, for an owner
// that releases it with alloc_track_free_sized; nullptr while tracking is on
// or a heap limit is set (alloc_track_malloc is the way then), or when memory
// runs out.
void* alloc_track_malloc_plain(size_t size);
// Releases a block (see above); nullptr is ignored.
void alloc_track_free(void* block);
// The same for a block of the size it was asked with: one the tracker never
// recorded may be kept for reuse (a few sizes, a bounded number of each).
void alloc_track_free_sized(void* block, size_t size);
// Frees every recorded block once, empties the record list, tracking off.
void alloc_track_free_all();

// Tracking on or off.
void alloc_track_set(bool on);
bool alloc_track_enabled();

// What the tracker holds: number of recorded blocks, and the release count of
// one block (-1 when it is not recorded).
size_t alloc_track_count();
int32_t alloc_track_releases(const void* block);

// Heap limit for tests of the out-of-memory paths: the next n allocations
// succeed, later ones fail; a negative n lifts the limit.
void alloc_track_set_limit(long n);

// Start state: every recorded block freed, tracking off, no limit.
void alloc_track_reset();
