// The demo container: a 16-byte header and a stream of framed commands (varint kind with the
// compression flag 0x40, varint tick, varint size, body). Frames borrow their bodies from the file;
// bodies are copied or decompressed only on request, into a buffer the caller reuses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zentrel/error.h"
#include "zentrel/io/snappy_block.h"

namespace zentrel::playback {
struct DemoParser;
}

namespace zentrel::demo::stream {

// Size of the file header; the command stream starts here.
inline constexpr uint64_t kHeaderSize = 16;
// Bit of the kind varint that marks a Snappy-compressed body.
inline constexpr uint32_t kCompressedFlag = 0x40;

// Command kinds (compression flag cleared) that the stream and its readers give meaning to.
inline constexpr int32_t kStopKind = 0;
inline constexpr int32_t kFileHeaderKind = 1;
inline constexpr int32_t kFileInfoKind = 2;
inline constexpr int32_t kSyncTickKind = 3;
inline constexpr int32_t kSendTablesKind = 4;
inline constexpr int32_t kClassInfoKind = 5;
inline constexpr int32_t kPacketKind = 7;
inline constexpr int32_t kSignonPacketKind = 8;
inline constexpr int32_t kFullPacketKind = 13;

struct CommandFrame {
  DecodeLimits limits;
  std::span<const uint8_t> body;  // as stored, borrowed from the file
  uint64_t index = 0;             // commands framed before this one
  uint64_t start = 0;             // file offset of the kind varint
  uint64_t end = 0;               // file offset just after the body
  int32_t kind = 0;               // without the compression flag
  int32_t tick = 0;
  uint32_t size = 0;
  bool compressed = false;

  // Replaces the contents of `buffer` with the body, decompressed when flagged; the buffer's
  // capacity only grows, so one buffer serves a whole replay without allocating.
  Result<void> decode_body(std::vector<uint8_t>& buffer) const;
  // The body with the same checks and failures, without copying what can be borrowed: a stored
  // body is a view of the file, a compressed one is decompressed into the front of `scratch`
  // (whose size only grows, see snappy_block::decompress_into_front). The view lasts until
  // `scratch` is next used.
  Result<std::span<const uint8_t>> read_body(io::snappy_block::ByteScratch& scratch) const;
};

class CommandIter {
 public:
  // The next command, nothing (an empty optional) at the end of the stream, or an error; after
  // its first error the iterator stays finished.
  Result<std::optional<CommandFrame>> next();

  bool finished() const { return finished_; }

 private:
  friend class Demo;
  CommandIter(std::span<const uint8_t> remaining, uint64_t base, const DecodeLimits& limits)
      : remaining_(remaining), base_(base), limits_(limits) {}

  vesk::util::Unexpected<error::Error> fail(uint64_t start, error::Error inner,
                                            std::optional<int32_t> kind,
                                            std::optional<int32_t> tick);

  std::span<const uint8_t> remaining_;
  uint64_t position_ = 0;
  uint64_t base_ = 0;
  uint64_t index_ = 0;
  DecodeLimits limits_;
  bool finished_ = false;
};

struct CommandPosition {
  uint64_t start = 0;
  int32_t tick = 0;

  bool operator==(const CommandPosition&) const = default;
};

struct DemoIndex {
  std::optional<uint64_t> sync_end;           // just after the first DEM_SyncTick
  std::vector<CommandPosition> full_packets;  // after the first sync tick, in stream order
  std::vector<int32_t> ticks;                 // no negatives, no immediate repeats
};

// An opened demo: the checked header over borrowed whole-file bytes. Made by DemoParser::open.
class Demo {
 public:
  std::optional<uint64_t> file_info_offset() const { return file_info_offset_; }
  std::optional<uint64_t> spawn_groups_offset() const { return spawn_groups_offset_; }
  std::span<const uint8_t> bytes() const { return bytes_; }
  const DecodeLimits& limits() const { return limits_; }

  // An iterator from a file offset in 16..=length (the length itself yields nothing).
  Result<CommandIter> commands_from(uint64_t offset) const;

  // One pass over the whole stream, reading only the command headers.
  Result<DemoIndex> index() const;

 private:
  friend struct zentrel::playback::DemoParser;
  Demo(std::span<const uint8_t> bytes, std::optional<uint64_t> file_info_offset,
       std::optional<uint64_t> spawn_groups_offset)
      : file_info_offset_(file_info_offset), spawn_groups_offset_(spawn_groups_offset),
        bytes_(bytes) {}

  std::optional<uint64_t> file_info_offset_;
  std::optional<uint64_t> spawn_groups_offset_;
  std::span<const uint8_t> bytes_;
  DecodeLimits limits_;
};

}  // namespace zentrel::demo::stream
