#include "zentrel/entity/field_map_blocks.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "zentrel/entity/field_map_chunks.h"

#if defined(__SANITIZE_ADDRESS__)
#define VESK_FIELD_MAP_BLOCKS_UNCACHED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_FIELD_MAP_BLOCKS_UNCACHED 1
#endif
#endif

namespace zentrel::entity::entities::field_map_blocks {

namespace {

constexpr size_t kSmallest = 64;

}  // namespace

size_t class_bytes(size_t bytes) {
  if (bytes <= kSmallest) return kSmallest;
  const size_t step = size_t{1} << (std::bit_width(bytes - 1) - 3);
  return (bytes + step - 1) & ~(step - 1);
}

#ifdef VESK_FIELD_MAP_BLOCKS_UNCACHED

void* take(size_t bytes) { return ::operator new(bytes); }
void give_back(void* block, size_t) noexcept { ::operator delete(block); }
size_t cached_bytes() noexcept { return 0; }

#else

namespace {

// Larger blocks are rare (maps of several thousand fields) and go straight to the heap; smaller
// ones are carved from huge-page chunks (field_map_chunks.h).
constexpr size_t kLargestCached = field_map_chunks::kLargestBlock;
// Enough for the maps of a large match's entities; past it blocks go back to their chunk.
constexpr size_t kMaxCachedBytes = size_t{32} << 20;

// Class 0 holds 64 bytes; above it each power-of-two range (2^(k-1), 2^k] has four classes.
constexpr size_t class_index(size_t class_size) {
  if (class_size <= kSmallest) return 0;
  const int k = std::bit_width(class_size - 1);
  const size_t step = size_t{1} << (k - 3);
  return 1 + static_cast<size_t>(k - 7) * 4 + (class_size - (size_t{1} << (k - 1))) / step - 1;
}
constexpr size_t kClasses = class_index(kLargestCached) + 1;

struct Cache {
  std::vector<void*> free[kClasses];  // per class, the blocks to hand out next last
  size_t bytes = 0;
};

// Plain thread-local data (no guard on access); the Reaper gives the cached blocks back to their
// chunks at thread exit and marks the thread as gone, so that maps freed later by other
// thread-exit or static destructors go straight back to their chunks.
struct ThreadCache {
  Cache* cache = nullptr;
  bool exited = false;
};
constinit thread_local ThreadCache tls_cache;

struct Reaper {
  bool armed = false;
  ~Reaper() {
    tls_cache.exited = true;
    Cache* const cache = std::exchange(tls_cache.cache, nullptr);
    if (!cache) return;
    for (size_t i = 0; i < kClasses; ++i) {
      for (void* block : cache->free[i]) field_map_chunks::release(block);
    }
    delete cache;
    field_map_chunks::stop_carving();
  }
};
thread_local Reaper tls_reaper;

Cache* thread_cache() noexcept {
  if (Cache* cache = tls_cache.cache) [[likely]]
    return cache;
  if (tls_cache.exited) return nullptr;
  Cache* cache = new (std::nothrow) Cache;
  if (!cache) return nullptr;
  tls_reaper.armed = true;  // registers the thread-exit cleanup
  tls_cache.cache = cache;
  return cache;
}

}  // namespace

void* take(size_t bytes) {
  if (bytes <= kLargestCached) {
    if (Cache* cache = thread_cache()) [[likely]] {
      std::vector<void*>& free = cache->free[class_index(bytes)];
      if (!free.empty()) {
        void* const block = free.back();
        free.pop_back();
        cache->bytes -= bytes;
        return block;
      }
    }
    return field_map_chunks::carve(bytes);
  }
  return ::operator new(bytes);
}

void give_back(void* block, size_t bytes) noexcept {
  if (bytes <= kLargestCached) {
    Cache* const cache = thread_cache();
    if (cache && cache->bytes + bytes <= kMaxCachedBytes) [[likely]] {
      std::vector<void*>& free = cache->free[class_index(bytes)];
      bool fits = free.size() < free.capacity();
      if (!fits) {
        try {
          free.reserve(std::max<size_t>(16, 2 * free.capacity()));
          fits = true;
        } catch (const std::bad_alloc&) {
        }
      }
      if (fits) {
        free.push_back(block);
        cache->bytes += bytes;
        return;
      }
    }
    field_map_chunks::release(block);
    return;
  }
  ::operator delete(block);
}

size_t cached_bytes() noexcept {
  const Cache* const cache = tls_cache.cache;
  return cache ? cache->bytes : 0;
}

#endif

}  // namespace zentrel::entity::entities::field_map_blocks
