#include "zentrel/io/snappy_block.h"

#include <snappy.h>

namespace zentrel::io::snappy_block {

namespace {

// libsnappy reports failure as a bare false, so the texts are ours.
constexpr const char* kEmptyInput = "empty input";
constexpr const char* kBadHeader = "invalid length header";
constexpr const char* kTooLarge = "decompressed length too large";
constexpr const char* kCorrupt = "corrupt input";

// No Snappy element yields more than 64 bytes from 3 bytes of input (a copy with a two-byte
// offset), so a block announcing more than 22 times its data cannot be valid. Refusing it early
// keeps a tiny forged block from forcing a large zero-filled allocation.
constexpr uint64_t kMaxExpansion = 22;

vesk::util::Unexpected<error::Error> fail(const char* text) {
  return vesk::util::unexpected(error::Error::decompression(text));
}

struct Header {
  uint64_t length;
  size_t bytes;
};

Result<Header> read_header(std::span<const uint8_t> block) {
  if (block.empty()) return fail(kEmptyInput);
  uint64_t value = 0;
  for (size_t i = 0; i < block.size() && i < 10; ++i) {
    const uint8_t byte = block[i];
    value |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);
    if (byte < 0x80) {
      if (i == 9 && byte > 1) return fail(kBadHeader);
      if (value > 0xffffffffull) return fail(kTooLarge);
      return Header{value, i + 1};
    }
  }
  return fail(kBadHeader);
}

// Snappy into `out`, which has room for the block's whole length (null when that room is empty
// or there is none); false when the block is corrupt.
bool uncompress(std::span<const uint8_t> block, uint8_t* out) {
  char empty_output;  // Snappy wants somewhere to write even when there is nothing to write
  return snappy::RawUncompress(reinterpret_cast<const char*>(block.data()), block.size(),
                               out ? reinterpret_cast<char*>(out) : &empty_output);
}

// Checks the block's header against the limit and the block's own size, then makes room for the
// decompressed bytes at the front of `buffer` (its capacity only grows).
template <class Buffer>
Result<size_t> size_output(std::span<const uint8_t> block, uint64_t limit, const char* label,
                           Buffer& buffer) {
  VESK_TRY_ASSIGN(const Header header, read_header(block));
  VESK_TRY(DecodeLimits::check(limit, header.length, label));
  if (header.length > (block.size() - header.bytes) * kMaxExpansion) return fail(kCorrupt);
  if (header.length > buffer.capacity()) {
    buffer.clear();  // nothing of the old contents to carry over
    VESK_TRY(try_reserve(buffer, header.length, label));
  }
  return static_cast<size_t>(header.length);
}

}  // namespace

Result<void> decompress(std::span<const uint8_t> block, uint64_t limit, const char* label,
                        std::vector<uint8_t>& buffer) {
  auto sized = size_output(block, limit, label, buffer);
  if (!sized) {
    buffer.clear();
    return vesk::util::unexpected(std::move(sized).error());
  }
  // Snappy overwrites every byte, so only the part past the previous contents gets zero-filled.
  buffer.resize(*sized);
  if (!uncompress(block, buffer.data())) {
    buffer.clear();
    return fail(kCorrupt);
  }
  return {};
}

Result<std::span<const uint8_t>> decompress_into_front(std::span<const uint8_t> block,
                                                       uint64_t limit, const char* label,
                                                       ByteScratch& scratch) {
  VESK_TRY_ASSIGN(const size_t length, size_output(block, limit, label, scratch));
  // Snappy writes every byte of a block it accepts, so new bytes are left uninitialised.
  if (scratch.size() < length) scratch.resize(length);
  if (!uncompress(block, scratch.data())) return fail(kCorrupt);
  return std::span<const uint8_t>(scratch.data(), length);
}

}  // namespace zentrel::io::snappy_block
