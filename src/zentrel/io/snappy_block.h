// Decompression of one Snappy raw block (no framing format, no checksums) into a reused buffer,
// with the announced length checked against a decode limit before anything is reserved. Command
// bodies and string-table data share it.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "zentrel/error.h"

namespace zentrel::io::snappy_block {

// Replaces the contents of `buffer` with the decompressed block; on success its length is exactly
// the length announced by the block's header (Snappy's own varint, read up to 64 bits).
// Failures: an empty block, an unreadable header or a length above 2^32 - 1 is Decompression;
// a length above `limit` is LimitExceeded (limit, length, label), checked before anything is
// reserved; a failed reservation is Allocation (length, label); bad data is Decompression.
// The buffer's capacity only grows.
Result<void> decompress(std::span<const uint8_t> block, uint64_t limit, const char* label,
                        std::vector<uint8_t>& buffer);

// An allocator whose elements start uninitialised (resize does not zero-fill): for byte buffers
// that are always written before they are read.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using ByteScratch = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

// The same checks and failures, but the block is decompressed into the front of `scratch`, whose
// size only grows and whose new bytes are not zero-filled (Snappy writes every byte of a block it
// accepts), and the decompressed bytes are returned as a view of it. After a failure the
// scratch's contents are unspecified.
Result<std::span<const uint8_t>> decompress_into_front(std::span<const uint8_t> block,
                                                       uint64_t limit, const char* label,
                                                       ByteScratch& scratch);

}  // namespace zentrel::io::snappy_block
