// Heap blocks for field maps. A replay creates an entity (a copy of its class baseline's map) a
// few thousand times and tears them all down at the end, with blocks of a few hundred bytes to
// tens of KiB: from the general heap these take its large-chunk bins, at several hundred
// instructions and a walk over cold chunk headers each. Instead each thread keeps the blocks its
// maps freed, by size class (four classes per power of two, so a block is at most a quarter
// larger than asked), and hands them out again: taking and giving back a block is a pop and a
// push on a list kept apart from the blocks, so neither touches the block's memory.
//
// Blocks up to the largest class that no list holds are carved from huge-page chunks
// (field_map_chunks.h); larger ones come from the heap. The cache is bounded (kMaxCachedBytes per
// thread; blocks past it go back to their chunk) and a thread's cached blocks go back when it
// exits. Blocks may be freed on another thread than the one that took them. Under
// AddressSanitizer every block comes from and goes back to the heap, so that a use after free
// still shows.
#pragma once

#include <cstddef>

namespace zentrel::entity::entities::field_map_blocks {

// The size of the class holding `bytes` (at least `bytes`, at least 64): the size to ask for.
size_t class_bytes(size_t bytes);

// A block of `bytes`, a size from class_bytes(); throws std::bad_alloc when none can be had.
void* take(size_t bytes);
// Gives back a block from take(bytes).
void give_back(void* block, size_t bytes) noexcept;

// Bytes cached by the calling thread (for tests).
size_t cached_bytes() noexcept;

}  // namespace zentrel::entity::entities::field_map_blocks
