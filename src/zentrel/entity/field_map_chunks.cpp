#include "zentrel/entity/field_map_chunks.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zentrel::entity::entities::field_map_chunks {

namespace {

// At the start of every chunk; blocks follow it.
struct alignas(64) ChunkHeader {
  std::atomic<size_t> holds{0};  // blocks not yet released, plus one while a thread carves here
};
constexpr size_t kFirstBlock = sizeof(ChunkHeader);
constexpr size_t kBlockAlign = 16;

std::atomic<size_t> g_mapped{0};

// The calling thread's chunk and the offset of its next block.
struct Carver {
  ChunkHeader* chunk = nullptr;
  size_t next = 0;
};
constinit thread_local Carver tls_carver;

ChunkHeader* chunk_of(void* block) {
  return reinterpret_cast<ChunkHeader*>(reinterpret_cast<uintptr_t>(block) & ~(kChunkBytes - 1));
}

#if defined(__linux__)
// Maps twice the size and unmaps the ends, leaving one chunk aligned to its size, so that the
// kernel can back it with one huge page.
void* map_chunk() {
  void* const p = mmap(nullptr, 2 * kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = (start + kChunkBytes - 1) & ~(kChunkBytes - 1);
  if (aligned > start) munmap(p, aligned - start);
  const uintptr_t end = start + 2 * kChunkBytes;
  if (end > aligned + kChunkBytes) munmap(reinterpret_cast<void*>(aligned + kChunkBytes), end - aligned - kChunkBytes);
#if defined(MADV_HUGEPAGE)
  madvise(reinterpret_cast<void*>(aligned), kChunkBytes, MADV_HUGEPAGE);  // a hint: failure is fine
#endif
  return reinterpret_cast<void*>(aligned);
}
void unmap_chunk(void* chunk) { munmap(chunk, kChunkBytes); }
#else
void* map_chunk() { return std::aligned_alloc(kChunkBytes, kChunkBytes); }
void unmap_chunk(void* chunk) { std::free(chunk); }
#endif

void drop_hold(ChunkHeader* chunk) noexcept {
  if (chunk->holds.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    chunk->~ChunkHeader();
    unmap_chunk(chunk);
    g_mapped.fetch_sub(1, std::memory_order_relaxed);
  }
}

}  // namespace

void* carve(size_t bytes) {
  const size_t size = (bytes + kBlockAlign - 1) & ~(kBlockAlign - 1);
  if (bytes == 0 || size > kLargestBlock) throw std::bad_alloc();
  Carver& carver = tls_carver;
  if (!carver.chunk || carver.next + size > kChunkBytes) {
    void* const memory = map_chunk();
    if (!memory) throw std::bad_alloc();
    g_mapped.fetch_add(1, std::memory_order_relaxed);
    auto* const chunk = new (memory) ChunkHeader;
    chunk->holds.store(1, std::memory_order_relaxed);  // the carver's own hold
    if (carver.chunk) drop_hold(carver.chunk);
    carver = {chunk, kFirstBlock};
  }
  carver.chunk->holds.fetch_add(1, std::memory_order_relaxed);
  void* const block = reinterpret_cast<char*>(carver.chunk) + carver.next;
  carver.next += size;
  return block;
}

void release(void* block) noexcept { drop_hold(chunk_of(block)); }

void stop_carving() noexcept {
  if (ChunkHeader* const chunk = tls_carver.chunk) {
    tls_carver = {};
    drop_hold(chunk);
  }
}

size_t mapped_chunks() noexcept { return g_mapped.load(std::memory_order_relaxed); }

}  // namespace zentrel::entity::entities::field_map_chunks
