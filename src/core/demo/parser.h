// The demo parser of the game side: the handle on one demo file's bytes and on the demo's prepared
// playback, which it builds once on first use and shares with every replay. The header reads and
// the light event scan walk the command stream with their own framing, without the prepared
// playback; the seeks and the segment and stat-tick drivers (parser_playback.h) start from it.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/demo/adapter.h"
#include "core/demo/command.h"
#include "core/error.h"
#include "proto/demo.h"
#include "zentrel/entity/entity_container.h"
#include "zentrel/io/reader.h"
#include "zentrel/playback/parser_state.h"
#include "zentrel/playback/prepared.h"

namespace vesk::demo::parser {

using Prepared = zentrel::playback::prepared::PreparedPlayback<adapter::CitadelAdapter>;
using zentrel::entity::entities::EntityClassSet;
using zentrel::playback::ParserState;

// The per-tick visitor of Parser::decode_segment: it reads the completed tick's state and cannot
// end the replay.
template <class V>
concept SegmentVisitor = std::invocable<V&, const ParserState&>;
// The per-tick visitor of Parser::decode_stat_ticks: it may fail, which ends the replay.
template <class V>
concept StatTickVisitor = requires(V& visit, const ParserState& state) {
  { visit(state) } -> std::convertible_to<Result<void>>;
};

class Parser {
 public:
  // Borrows the whole file, which must outlive the parser (the demo object holds its bytes).
  explicit Parser(std::span<const uint8_t> data) : data_(data) {}
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  ~Parser();

  std::span<const uint8_t> data() const { return data_; }

  // The size and magic checks of a demo file, shared by the header reads, the scan and the
  // module's open and verify: "file too small for demo header" below 16 bytes, then the magic.
  static Result<void> check_header(std::span<const uint8_t> data);

  // The first DEM_FileHeader command of the stream (compressed or not), decoded. Commands before
  // it are skipped by their sizes; a stop command or the end of the stream before it fails.
  static Result<vesk_proto::proto::CDemoFileHeader> file_header(std::span<const uint8_t> data);

  // The DEM_FileInfo command at the file-info offset of the 16-byte header (an offset below 16
  // reads the first command of the stream), decoded.
  static Result<vesk_proto::proto::CDemoFileInfo> file_info(std::span<const uint8_t> data);

  // Takes one command body of `size` bytes from `cursor` into `buffer` (replacing its contents),
  // Snappy-decompressed when `compressed`. Bodies are bounded by the bytes left and by the
  // default decode limits. On failure neither the cursor nor the buffer is to be used further.
  static Result<void> read_cmd_body(zentrel::io::reader::ByteReader& cursor, uint32_t size,
                                    bool compressed, std::vector<uint8_t>& buffer);

  // The game events of the requested message types, in stream order, found without entity
  // decoding: packets are opened and only the requested messages (and the descriptor lists and
  // user-message wrappers, which are always read) are decoded. A command header cut short by the
  // end of the file ends the scan normally; any other failure returns no events.
  Result<std::vector<GameEvent>> events_filtered(const EventTypes& types) const;

  // One packet of the scan: appends its requested events to `events`, records descriptor lists in
  // `descriptors`; `payload` is the scan's reused buffer for unaligned messages.
  static Result<void> process_packet_events(std::span<const uint8_t> packet, int32_t tick,
                                            EventDescriptors& descriptors,
                                            std::vector<GameEvent>& events,
                                            std::vector<uint8_t>& payload,
                                            const EventTypes& types);

  // The prepared playback, built on first use under the parser's lock and kept for the parser's
  // life; a failed build is not kept, so the next call builds again. Callers that find it built
  // take no lock.
  Result<const Prepared*> prepared() const;

  // A copy of the decoder state right after sign-on.
  Result<ParserState> parse_init() const;

  // The decoder state after every command up to and including `target`, replayed from the last
  // full packet at or before it (or the sign-on end).
  Result<ParserState> parse_to_tick(int32_t target) const;

  // The ticks after sign-on in stream order, without negatives and immediate repeats.
  Result<std::vector<int32_t>> distinct_ticks() const;

  // The full packets after sign-on: (offset counted from the end of the 16-byte header, tick).
  Result<std::vector<std::pair<uint64_t, int32_t>>> full_packet_offsets() const;

  // Replays from `start` (an offset from full_packet_offsets; none: the sign-on end) until the
  // first command at or past `end_tick` (the largest value: the end of the stream), storing only
  // entities of `entity_classes` when given, and calls `visit(const ParserState&)` once per
  // completed tick.
  template <SegmentVisitor Visitor>
  Result<void> decode_segment(std::optional<uint64_t> start, int32_t end_tick,
                              const EntityClassSet* entity_classes, Visitor&& visit) const;

  // Replays from the sign-on end until `end_tick` like decode_segment; a visitor error ends the
  // replay and is returned.
  template <StatTickVisitor Visitor>
  Result<void> decode_stat_ticks(int32_t end_tick, const EntityClassSet* entity_classes,
                                 Visitor&& visit) const;

 private:
  // The sign-on pass and the index; runs under the lock.
  Result<std::unique_ptr<Prepared>> build_prepared() const;

  std::span<const uint8_t> data_;
  // Set once, under the lock, to the built playback that `prepared_owner_` holds.
  mutable std::atomic<const Prepared*> prepared_cache_{nullptr};
  mutable std::unique_ptr<Prepared> prepared_owner_;
  mutable std::mutex prepare_lock_;
  // A build that ended abnormally (an exception) leaves the lock poisoned for good.
  mutable bool prepare_poisoned_ = false;
};

}  // namespace vesk::demo::parser

#include "core/demo/parser_playback.h"
