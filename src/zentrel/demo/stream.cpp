/*
 * Frames the command stream. CommandIter::next reads each header (kind, tick and size varints) at
 * its position, checks the size against the limit and that the body is present, and yields a
 * CommandFrame that borrows the body from the file. Bodies are produced on request: decode_body
 * copies or decompresses into the caller's vector, and read_body borrows or decompresses into
 * scratch. Both first run encoded_body's checks. Every failure is wrapped as a command error
 * carrying the command's start offset and, where known, its kind and tick. Demo::index makes one
 * pass over all frames to record the sync end, the full-packet positions and the ticks.
 */
#include "zentrel/demo/stream.h"

#include <string>

#include "zentrel/io/reader.h"
#include "zentrel/io/snappy_block.h"

namespace zentrel::demo::stream {

using error::Error;
using vesk::util::unexpected;

namespace {

// Wraps an error with this frame's start offset, kind and tick.
vesk::util::Unexpected<Error> in_frame(const CommandFrame& frame, Error inner) {
  return unexpected(Error::command(frame.start, std::move(inner), frame.kind, frame.tick));
}

// What both body readers check first: the encoded size against its limit, and that many bytes
// stored.
Result<std::span<const uint8_t>> encoded_body(const CommandFrame& frame) {
  // The size is checked against its limit before the stored bytes, so an oversized size reports
  // the limit rather than a short read.
  if (auto r = DecodeLimits::check(frame.limits.encoded_command_body, frame.size,
                                   "encoded command body");
      !r)
    return in_frame(frame, std::move(r).error());
  if (frame.body.size() < frame.size)
    return in_frame(frame, Error::eof_bytes(frame.size, frame.body.size()));
  // Keeps exactly `size` bytes even if the frame's span is longer.
  return frame.body.first(frame.size);
}

}  // namespace

// For a stored body, the buffer is cleared and refilled, so its capacity only grows; a failed
// reservation is reported in the frame's context. A compressed body is decompressed under the
// decompressed-body limit.
Result<void> CommandFrame::decode_body(std::vector<uint8_t>& buffer) const {
  VESK_TRY_ASSIGN(const std::span<const uint8_t> encoded, encoded_body(*this));
  if (!compressed) {
    buffer.clear();
    if (auto r = try_reserve(buffer, size, "command body"); !r)
      return in_frame(*this, std::move(r).error());
    buffer.insert(buffer.end(), encoded.begin(), encoded.end());
    return {};
  }
  if (auto r = io::snappy_block::decompress(encoded, limits.decompressed_command_body,
                                            "decompressed command body", buffer);
      !r)
    return in_frame(*this, std::move(r).error());
  return {};
}

Result<std::span<const uint8_t>> CommandFrame::read_body(
    io::snappy_block::ByteScratch& scratch) const {
  VESK_TRY_ASSIGN(const std::span<const uint8_t> encoded, encoded_body(*this));
  // A stored body is returned as a view of the file, with no copy made.
  if (!compressed) return encoded;
  auto data = io::snappy_block::decompress_into_front(encoded, limits.decompressed_command_body,
                                                      "decompressed command body", scratch);
  if (!data) return in_frame(*this, std::move(data).error());
  return *data;
}

vesk::util::Unexpected<Error> CommandIter::fail(uint64_t start, Error inner,
                                                std::optional<int32_t> kind,
                                                std::optional<int32_t> tick) {
  // Marks the iterator finished, so every later next() reports the end of the stream instead of
  // reading again.
  finished_ = true;
  return unexpected(Error::command(start, std::move(inner), kind, tick));
}

Result<std::optional<CommandFrame>> CommandIter::next() {
  // The end is an empty optional, not an error. An iterator made at offset == file length ends at
  // once here.
  if (finished_ || position_ >= remaining_.size()) return std::optional<CommandFrame>();
  // base_ is the file offset of remaining_, so `start` is an absolute file offset.
  const uint64_t start = base_ + position_;
  io::reader::ByteReader reader(remaining_, position_);
  // A command header cut short reports neither kind nor tick, even when the kind was read.
  auto kind_raw = reader.read_uvarint32();
  if (!kind_raw) return fail(start, std::move(kind_raw).error(), std::nullopt, std::nullopt);
  auto tick_raw = reader.read_uvarint32();
  if (!tick_raw) return fail(start, std::move(tick_raw).error(), std::nullopt, std::nullopt);
  auto size_raw = reader.read_uvarint32();
  if (!size_raw) return fail(start, std::move(size_raw).error(), std::nullopt, std::nullopt);

  // The compression bit is stripped from the kind. A kind varint of 0x47 (71) gives compressed =
  // true and kind 7, a packet.
  const bool compressed = (*kind_raw & kCompressedFlag) != 0;
  const auto kind = static_cast<int32_t>(*kind_raw & ~kCompressedFlag);
  // The conversion is modular in C++20: a tick varint of 4294967295 becomes -1, which index()
  // skips.
  const auto tick = static_cast<int32_t>(*tick_raw);
  const uint32_t size = *size_raw;
  // Checked before take(), so a size over the limit fails as a limit error and not as a short
  // read.
  if (auto r = DecodeLimits::check(limits_.encoded_command_body, size, "encoded command body"); !r)
    return fail(start, std::move(r).error(), kind, tick);
  auto body = reader.take(size);
  if (!body) return fail(start, std::move(body).error(), kind, tick);

  // position_ advances only after the whole command is read. end is therefore the offset just past
  // the body.
  position_ = reader.position();
  CommandFrame frame{limits_, *body, index_, start, base_ + position_, kind, tick, size, compressed};
  ++index_;
  return std::optional<CommandFrame>(frame);
}

Result<CommandIter> Demo::commands_from(uint64_t offset) const {
  // Valid offsets are 16 through the file length inclusive. At the length itself the iterator
  // yields nothing.
  if (offset < kHeaderSize || offset > bytes_.size()) {
    return unexpected(Error::parse("command offset " + std::to_string(offset) +
                                   " outside valid range " + std::to_string(kHeaderSize) +
                                   "..=" + std::to_string(bytes_.size())));
  }
  return CommandIter(bytes_.subspan(static_cast<size_t>(offset)), offset, limits_);
}

Result<DemoIndex> Demo::index() const {
  VESK_TRY_ASSIGN(CommandIter commands, commands_from(kHeaderSize));
  DemoIndex index;
  bool after_sync = false;
  std::optional<int32_t> last_tick;
  for (;;) {
    VESK_TRY_ASSIGN(const std::optional<CommandFrame> frame, commands.next());
    // Stops at the first stop command or at the stream's end. Bytes after a stop command are never
    // framed.
    if (!frame || frame->kind == kStopKind) break;
    if (frame->kind == kSyncTickKind) {
      // Only the first sync tick sets sync_end; later ones change nothing.
      if (!index.sync_end) index.sync_end = frame->end;
      after_sync = true;
      continue;
    }
    // Commands before the first sync tick are ignored entirely, including full packets and their
    // ticks.
    if (!after_sync) continue;
    if (frame->kind == kFullPacketKind) index.full_packets.push_back({frame->start, frame->tick});
    // Only immediate repeats are dropped. Ticks 5, 5, -1, 6, 5 give [5, 6, 5]: the -1 is skipped
    // and does not reset last_tick.
    if (frame->tick >= 0 && frame->tick != last_tick) {
      index.ticks.push_back(frame->tick);
      last_tick = frame->tick;
    }
  }
  return index;
}

}  // namespace zentrel::demo::stream
