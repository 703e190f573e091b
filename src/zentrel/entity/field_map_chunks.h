// Where cached field map blocks come from: 2 MiB chunks, aligned to their size, that the kernel is
// asked to back with huge pages. A replay's maps (some 15 MB on a short match) are probed at
// random on every update; spread over 4 KiB pages of the general heap, those probes spend much of
// their time in page walks, which on a virtual machine are long. Within a few huge pages they
// mostly hit the TLB.
//
// Blocks are carved one after another from the calling thread's current chunk and cannot be
// freed one by one: each chunk counts its blocks not yet released (plus one while a thread still
// carves from it) and is unmapped when the count falls to zero. A block may be released on any
// thread. Where the kernel has no huge pages to give, the chunk is plain memory.
#pragma once

#include <cstddef>

namespace zentrel::entity::entities::field_map_chunks {

inline constexpr size_t kChunkBytes = size_t{2} << 20;
// The largest block carve() hands out: half a chunk less its header.
inline constexpr size_t kLargestBlock = kChunkBytes / 2;

// A block of `bytes` (1 to kLargestBlock), aligned to 16 bytes. Throws std::bad_alloc when no
// chunk can be mapped.
void* carve(size_t bytes);
// Gives back a block from carve(); its chunk is unmapped when this was its last block.
void release(void* block) noexcept;
// Drops the calling thread's hold on the chunk it carves from (at thread exit).
void stop_carving() noexcept;

// Chunks mapped now, over all threads (for tests).
size_t mapped_chunks() noexcept;

}  // namespace zentrel::entity::entities::field_map_chunks
