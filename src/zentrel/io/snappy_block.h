// Decompression of one Snappy raw block (no framing format, no checksums) into a reused buffer,
// with the announced length checked against a decode limit before anything is reserved. Command
// bodies and string-table data share it.
#pragma once

#include <cstdint>
#include <span>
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

}  // namespace zentrel::io::snappy_block
