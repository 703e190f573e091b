// The prepared playback of a demo parser and the operations that read it or seek with it.
#include "core/demo/parser.h"

#include <exception>

#include "zentrel/demo/stream.h"
#include "zentrel/playback/demo_parser.h"

namespace vesk::demo::parser {

namespace {

using vesk::error::Error;
using vesk::util::unexpected;
using zentrel::playback::CommandContext;
using DecoderError = zentrel::error::Error;
namespace stream = zentrel::demo::stream;

vesk::util::Unexpected<Error> poisoned() {
  return unexpected(Error::parse("prepared-playback cache lock poisoned"));
}

vesk::util::Unexpected<Error> decoder_parse(const char* text) {
  return unexpected(Error(DecoderError::parse(text)));
}

}  // namespace

Parser::~Parser() = default;

Result<std::unique_ptr<Prepared>> Parser::build_prepared() const {
  VESK_TRY_ASSIGN(const auto demo, zentrel::playback::DemoParser::open(data_));
  adapter::CitadelAdapter adapter;
  ParserState state;
  std::optional<uint64_t> sync_end;
  {
    CommandContext ctx(state, demo.limits(), nullptr);
    zentrel::io::snappy_block::ByteScratch scratch;  // decompressed bodies
    VESK_TRY_ASSIGN(auto commands, demo.commands_from(stream::kHeaderSize));
    // The sign-on pass: every command up to the first DEM_SyncTick. It leaves the tick at -1 and
    // keeps the change records of the whole pass.
    for (;;) {
      VESK_TRY_ASSIGN(const auto frame, commands.next());
      if (!frame || frame->kind == stream::kStopKind) break;
      if (frame->kind == stream::kSyncTickKind) {
        sync_end = frame->end;
        break;
      }
      VESK_TRY_ASSIGN(const std::span<const uint8_t> body, frame->read_body(scratch));
      VESK_TRY(adapter.handle_command(frame->kind, frame->tick, body, ctx));
    }
  }
  if (!state.serializers_installed)
    return decoder_parse("flattened serializers were not installed before DEM_SyncTick");
  if (!state.class_info_installed)
    return decoder_parse("class information was not installed before DEM_SyncTick");
  state.string_tables.update_instance_baselines();
  state.entities.clear_entity_changes();

  VESK_TRY_ASSIGN(auto index, demo.index());
  if (index.sync_end != sync_end)
    return decoder_parse("signon stream start did not match the command index");

  return std::make_unique<Prepared>(Prepared{std::move(index), std::move(state),
                                             std::move(adapter.descriptors),
                                             zentrel::playback::prepared::DemoIdentity::of(demo)});
}

Result<const Prepared*> Parser::prepared() const {
  if (const Prepared* built = prepared_cache_.load(std::memory_order_acquire)) return built;
  std::lock_guard lock(prepare_lock_);
  if (prepare_poisoned_) return poisoned();
  if (const Prepared* built = prepared_cache_.load(std::memory_order_acquire)) return built;
  try {
    VESK_TRY_ASSIGN(prepared_owner_, build_prepared());
  } catch (...) {
    // Whatever the build was doing is unknown; no later call may trust the lock again.
    prepare_poisoned_ = true;
    return poisoned();
  }
  prepared_cache_.store(prepared_owner_.get(), std::memory_order_release);
  return prepared_owner_.get();
}

Result<ParserState> Parser::parse_init() const {
  VESK_TRY_ASSIGN(const Prepared* prepared, this->prepared());
  return prepared->state.clone();
}

Result<ParserState> Parser::parse_to_tick(int32_t target) const {
  VESK_TRY_ASSIGN(const auto demo, zentrel::playback::DemoParser::open(data_));
  VESK_TRY_ASSIGN(const Prepared* prepared, this->prepared());
  VESK_TRY_ASSIGN(auto session, prepared->session(demo));

  std::optional<uint64_t> start;
  const auto& keyframes = prepared->index.full_packets;
  for (auto it = keyframes.rbegin(); it != keyframes.rend(); ++it) {
    if (it->tick <= target) {
      start = it->start;
      break;
    }
  }
  if (!start) start = prepared->index.sync_end;
  if (!start) return std::move(session).take_state();

  VESK_TRY_ASSIGN(auto commands, demo.commands_from(*start));
  ParserState& state = session.state();
  adapter::CitadelAdapter& adapter = session.adapter();
  CommandContext ctx(state, demo.limits(), nullptr);
  zentrel::io::snappy_block::ByteScratch scratch;  // decompressed bodies
  std::optional<int32_t> previous;
  for (;;) {
    VESK_TRY_ASSIGN(const auto frame, commands.next());
    if (!frame || (frame->tick > target && frame->kind != stream::kStopKind)) break;
    if (previous && frame->tick != *previous) state.clear_tick_changes();
    state.tick = frame->tick;
    if (frame->kind == stream::kStopKind) break;
    VESK_TRY_ASSIGN(const std::span<const uint8_t> body, frame->read_body(scratch));
    VESK_TRY(adapter.handle_command(frame->kind, frame->tick, body, ctx));
    previous = frame->tick;
  }
  return std::move(session).take_state();
}

Result<std::vector<int32_t>> Parser::distinct_ticks() const {
  VESK_TRY_ASSIGN(const Prepared* prepared, this->prepared());
  return prepared->index.ticks;
}

Result<std::vector<std::pair<uint64_t, int32_t>>> Parser::full_packet_offsets() const {
  VESK_TRY_ASSIGN(const Prepared* prepared, this->prepared());
  std::vector<std::pair<uint64_t, int32_t>> out;
  out.reserve(prepared->index.full_packets.size());
  for (const auto& keyframe : prepared->index.full_packets)
    out.emplace_back(keyframe.start - stream::kHeaderSize, keyframe.tick);
  return out;
}

}  // namespace vesk::demo::parser
