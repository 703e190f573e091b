/*
 * Opens a demo from its raw bytes. It requires at least the fixed header size, then checks the
 * magic. It reads the file-info and spawn-groups offsets as little-endian 32-bit values at bytes 8
 * and 12. Each offset passes through header_offset before the Demo is built from the bytes and
 * both offsets.
 */
#include "zentrel/playback/demo_parser.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace zentrel::playback {

namespace {

using error::Error;
using vesk::util::unexpected;

uint32_t read_u32_le(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, 4);  // the project targets little-endian machines
  return value;
}

// A header offset of 0 means "none"; any other must point into the command stream.
Result<std::optional<uint64_t>> header_offset(uint32_t value, uint64_t length, const char* label) {
  if (value == 0) return std::optional<uint64_t>();
  // Rejects an offset inside the header or at or past the end; for example, an offset equal to the
  // file size fails.
  if (value < demo::stream::kHeaderSize || value >= length) {
    return unexpected(Error::parse(std::string(label) + " header offset " + std::to_string(value) +
                                   " outside command stream " +
                                   std::to_string(demo::stream::kHeaderSize) + ".." +
                                   std::to_string(length)));
  }
  return std::optional<uint64_t>(value);
}

}  // namespace

Result<demo::stream::Demo> DemoParser::open(std::span<const uint8_t> bytes) {
  if (bytes.size() < demo::stream::kHeaderSize) {
    return unexpected(Error::parse("file too small for demo header: expected at least " +
                                   std::to_string(demo::stream::kHeaderSize) + " bytes, got " +
                                   std::to_string(bytes.size())));
  }
  if (!error::is_demo_magic(bytes.data())) {
    // Copies the leading bytes into the error so the unexpected magic can be reported.
    error::InvalidMagic magic;
    std::copy_n(bytes.data(), magic.bytes.size(), magic.bytes.begin());
    return unexpected(Error(magic));
  }
  VESK_TRY_ASSIGN(const auto file_info,
                  header_offset(read_u32_le(bytes.data() + 8), bytes.size(), "file-info"));
  VESK_TRY_ASSIGN(const auto spawn_groups,
                  header_offset(read_u32_le(bytes.data() + 12), bytes.size(), "spawn-groups"));
  return demo::stream::Demo(bytes, file_info, spawn_groups);
}

}  // namespace zentrel::playback
