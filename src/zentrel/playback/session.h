// One replay of a prepared demo: its own copy of the post-sign-on state, its own adapter, and the
// segment loop that frames commands, hands them to the adapter and calls the caller's per-tick
// visitor at every completed tick.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "zentrel/playback/prepared.h"

namespace zentrel::playback::prepared {

template <DemoAdapter A>
class PlaybackSession {
 public:
  using Error = typename A::Error;
  using Outcome = vesk::util::Expected<void, Error>;

  // Made by PreparedPlayback::session.
  PlaybackSession(const demo::stream::Demo& demo, ParserState state, A adapter,
                  const PreparedPlayback<A>& prepared)
      : demo_(demo), state_(std::move(state)), adapter_(std::move(adapter)), prepared_(&prepared) {}

  const demo::stream::Demo& demo() const { return demo_; }
  ParserState& state() { return state_; }
  const ParserState& state() const { return state_; }
  // Passes that collect events set the adapter up before replaying and empty its queue per tick.
  A& adapter() { return adapter_; }
  const PreparedPlayback<A>& prepared() const { return *prepared_; }
  ParserState take_state() && { return std::move(state_); }

  // Replays from `start` (a file offset; without one, the sign-on end, and without that nothing)
  // up to but not including the first non-stop command at or past `end_tick` (the largest value
  // means no end). `visit(const ParserState&)` returns Outcome and runs once per completed tick:
  // at every change of tick, before the tick's change records are cleared, and once at the end
  // (end tick, end of stream or a stop command) unless that tick is negative. A stop command's own
  // tick is visited even beyond the end tick. The first error of any kind is returned unchanged.
  template <class Visitor>
  Outcome try_decode_segment(std::optional<uint64_t> start, int32_t end_tick,
                             const entity::entities::EntityClassSet* entity_classes,
                             Visitor&& visit);

  // The same with a visitor that returns nothing and cannot fail.
  template <class Visitor>
  Outcome decode_segment(std::optional<uint64_t> start, int32_t end_tick,
                         const entity::entities::EntityClassSet* entity_classes, Visitor&& visit) {
    return try_decode_segment(start, end_tick, entity_classes, [&](const ParserState& state) -> Outcome {
      visit(state);
      return {};
    });
  }

 private:
  demo::stream::Demo demo_;
  ParserState state_;
  A adapter_;
  const PreparedPlayback<A>* prepared_;
};

template <DemoAdapter A>
template <class Visitor>
typename PlaybackSession<A>::Outcome PlaybackSession<A>::try_decode_segment(
    std::optional<uint64_t> start, int32_t end_tick,
    const entity::entities::EntityClassSet* entity_classes, Visitor&& visit) {
  using demo::stream::kStopKind;
  const std::optional<uint64_t> from = start ? start : prepared_->index.sync_end;
  if (!from) return {};
  VESK_TRY_ASSIGN(auto commands, demo_.commands_from(*from));

  const bool bounded = end_tick != std::numeric_limits<int32_t>::max();
  const int32_t last = end_tick == std::numeric_limits<int32_t>::min() ? end_tick : end_tick - 1;
  const auto past_end = [&](const demo::stream::CommandFrame& frame) {
    return bounded && frame.tick > last && frame.kind != kStopKind;
  };

  CommandContext ctx(state_, demo_.limits(), entity_classes);
  io::snappy_block::ByteScratch scratch;  // decompressed bodies

  VESK_TRY_ASSIGN(const auto first, commands.next());
  if (!first || past_end(*first)) return {};
  state_.tick = first->tick;
  if (first->kind == kStopKind) {
    if (first->tick >= 0) VESK_TRY(visit(std::as_const(state_)));
    return {};
  }
  VESK_TRY_ASSIGN(const std::span<const uint8_t> first_body, first->read_body(scratch));
  VESK_TRY(adapter_.handle_command(first->kind, first->tick, first_body, ctx));
  int32_t previous = first->tick;

  for (;;) {
    VESK_TRY_ASSIGN(const auto frame, commands.next());
    if (!frame || past_end(*frame)) {
      if (previous >= 0) VESK_TRY(visit(std::as_const(state_)));
      return {};
    }
    if (frame->tick != previous) {
      VESK_TRY(visit(std::as_const(state_)));
      state_.clear_tick_changes();
    }
    state_.tick = frame->tick;
    if (frame->kind == kStopKind) {
      if (frame->tick >= 0) VESK_TRY(visit(std::as_const(state_)));
      return {};
    }
    VESK_TRY_ASSIGN(const std::span<const uint8_t> body, frame->read_body(scratch));
    VESK_TRY(adapter_.handle_command(frame->kind, frame->tick, body, ctx));
    previous = frame->tick;
  }
}

template <DemoAdapter A>
Result<PlaybackSession<A>> PreparedPlayback<A>::session(const demo::stream::Demo& demo) const {
  if (!identity.matches(demo))
    return vesk::util::unexpected(
        error::Error::parse("prepared playback belongs to a different demo buffer or decode limits"));
  return PlaybackSession<A>(demo, state.clone(), A::session_adapter(adapter), *this);
}

}  // namespace zentrel::playback::prepared
