/*
 * Reads a demo file's own framing: the 16-byte header is checked for size and magic, and the
 * command stream after it is walked as a varint kind, tick and size followed by a body.
 * read_cmd_body is the one step that turns a stored body into bytes, copying it or
 * Snappy-decompressing it under the default decode limits. file_header scans forward to the header
 * command, while file_info jumps straight to the offset the header records.
 */
#include "core/demo/parser.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "proto/wire/message.h"
#include "zentrel/demo/stream.h"
#include "zentrel/io/snappy_block.h"

namespace vesk::demo::parser {

namespace {

using vesk::error::Error;
using vesk::util::unexpected;
using vesk_proto::proto::CDemoFileHeader;
using vesk_proto::proto::CDemoFileInfo;
using zentrel::io::reader::ByteReader;

constexpr uint64_t kHeaderSize = zentrel::demo::stream::kHeaderSize;
constexpr uint32_t kCompressedFlag = zentrel::demo::stream::kCompressedFlag;
constexpr uint32_t kFileHeaderKind = zentrel::demo::stream::kFileHeaderKind;
constexpr uint32_t kFileInfoKind = zentrel::demo::stream::kFileInfoKind;
// Room for any real file-header body without growing.
constexpr uint64_t kHeaderBodyCapacity = 2ull << 20;

vesk::util::Unexpected<Error> header_not_found() {
  return unexpected(Error::parse("DEM_FileHeader not found"));
}

}  // namespace

Result<void> Parser::check_header(std::span<const uint8_t> data) {
  // Size is checked before the magic, so a short file never reaches the byte comparison.
  if (data.size() < kHeaderSize) return unexpected(Error::parse("file too small for demo header"));
  if (!zentrel::error::is_demo_magic(data.data())) {
    error::InvalidMagic magic;
    // The first bytes of the file are kept in the error as they are.
    std::copy_n(data.data(), magic.bytes.size(), magic.bytes.begin());
    return unexpected(Error(magic));
  }
  return {};
}

Result<void> Parser::read_cmd_body(ByteReader& cursor, uint32_t size, bool compressed,
                                   std::vector<uint8_t>& buffer) {
  // The bytes are taken before the limit is checked, so a size past the end fails as a short read
  // rather than as a limit.
  VESK_TRY_ASSIGN(const std::span<const uint8_t> stored, cursor.take(size));
  const zentrel::DecodeLimits limits;
  VESK_TRY(zentrel::DecodeLimits::check(limits.encoded_command_body, size, "encoded command body"));
  // Cleared first, so the buffer's capacity is reused from body to body.
  buffer.clear();
  if (!compressed) {
    VESK_TRY(zentrel::try_reserve(buffer, size, "command body"));
    buffer.insert(buffer.end(), stored.begin(), stored.end());
    return {};
  }
  auto r = zentrel::io::snappy_block::decompress(stored, limits.decompressed_command_body,
                                                 "decompressed command body", buffer);
  if (!r) {
    // Snappy's own failures are the core's decompression error; limits and reservations stay
    // decoder errors.
    if (const auto* d = r.error().get<zentrel::error::Decompression>())
      return unexpected(Error::decompression(d->text));
    return unexpected(Error(std::move(r).error()));
  }
  return {};
}

Result<CDemoFileHeader> Parser::file_header(std::span<const uint8_t> data) {
  VESK_TRY(check_header(data));
  std::vector<uint8_t> buffer;
  VESK_TRY(zentrel::try_reserve(buffer, kHeaderBodyCapacity, "command body"));
  ByteReader stream(data.subspan(kHeaderSize));
  // A file of exactly 16 bytes has no commands and so no header.
  if (stream.len() == 0) return header_not_found();
  for (;;) {
    VESK_TRY_ASSIGN(const uint32_t kind, stream.read_uvarint32());
    VESK_TRY(stream.read_uvarint32());  // the tick is not needed
    VESK_TRY_ASSIGN(const uint32_t size, stream.read_uvarint32());
    const uint32_t base = kind & ~kCompressedFlag;
    if (base == zentrel::demo::stream::kStopKind) return header_not_found();
    if (base == kFileHeaderKind) {
      VESK_TRY(read_cmd_body(stream, size, (kind & kCompressedFlag) != 0, buffer));
      VESK_TRY_ASSIGN(CDemoFileHeader header, CDemoFileHeader::decode(buffer));
      return header;
    }
    VESK_TRY(stream.take(size));
    // This stops when the cursor lands exactly on the end; a stream cut inside a command header
    // fails instead with the varint read's error.
    if (stream.position() == stream.len()) return header_not_found();
  }
}

Result<CDemoFileInfo> Parser::file_info(std::span<const uint8_t> data) {
  VESK_TRY(check_header(data));
  uint32_t offset;
  std::memcpy(&offset, data.data() + 8, 4);  // little-endian, as the project's targets are
  // The recorded offset counts from the file start while the stream starts after the header, so
  // e.g. offset 1000 reads at stream position 984, and an offset below 16 reads at 0.
  const uint64_t position = offset < kHeaderSize ? 0 : offset - kHeaderSize;
  ByteReader stream(data.subspan(kHeaderSize), position);
  // A position past the end fails here, before any varint is read.
  if (position > stream.len())
    return unexpected(Error(zentrel::error::Error::eof_bytes(position, stream.len())));
  VESK_TRY_ASSIGN(const uint32_t kind, stream.read_uvarint32());
  VESK_TRY(stream.read_uvarint32());  // the tick is not needed
  VESK_TRY_ASSIGN(const uint32_t size, stream.read_uvarint32());
  const uint32_t base = kind & ~kCompressedFlag;
  // Any other command at the offset is an error naming the offset and the kind found.
  if (base != kFileInfoKind) {
    return unexpected(Error::parse("expected DEM_FileInfo at offset " + std::to_string(offset) +
                                   ", found command " +
                                   std::to_string(static_cast<int32_t>(base))));
  }
  std::vector<uint8_t> buffer;
  VESK_TRY(read_cmd_body(stream, size, (kind & kCompressedFlag) != 0, buffer));
  VESK_TRY_ASSIGN(CDemoFileInfo info, CDemoFileInfo::decode(buffer));
  return info;
}

}  // namespace vesk::demo::parser
