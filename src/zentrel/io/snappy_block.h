// Decompression of one Snappy raw block (no framing format, no checksums) into a reused buffer,
// with the announced length checked against a decode limit before anything is reserved. Command
// bodies and string-table data share it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zentrel/error.h"

namespace zentrel::io::snappy_block {

// Reads the decompressed length that opens a block (Snappy's own varint, read up to 64 bits).
// Fails with Decompression for an empty block, an unreadable varint or a length above 2^32 - 1.
Result<uint64_t> decompressed_length(std::span<const uint8_t> block);

// Replaces the contents of `buffer` with the decompressed block; on success its length is exactly
// the announced length. A length above `limit` fails with LimitExceeded (limit, length, label),
// a failed reservation with Allocation (length, label), bad data with Decompression. The buffer's
// capacity only grows.
Result<void> decompress(std::span<const uint8_t> block, uint64_t limit, const char* label,
                        std::vector<uint8_t>& buffer);

}  // namespace zentrel::io::snappy_block
