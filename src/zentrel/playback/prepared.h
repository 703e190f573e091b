// The prepared playback: the decoder state right after sign-on (everything up to the first
// DEM_SyncTick), the command index and the adapter's prepared part, decoded once per demo and then
// shared read-only by every replay. Each replay is a PlaybackSession (session.h) with its own copy
// of the state and its own adapter.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

#include "util/expected.h"
#include "zentrel/demo/stream.h"
#include "zentrel/error.h"
#include "zentrel/playback/parser_state.h"

namespace zentrel::playback {

// What a game adapter gives the replay loops (static dispatch: the adapter type is a parameter of
// PreparedPlayback and PlaybackSession).
//   - `Error`: its error type, which must hold a decoder error as well;
//   - `Prepared`: what the prepared playback keeps of the sign-on adapter;
//   - `handle_command(kind, tick, body, ctx)`: one command, kind without the compression flag,
//     body decompressed and borrowed for the call; the only call the loops make per command;
//   - `session_adapter(prepared)`: the adapter a new session starts with.
template <class A>
concept DemoAdapter =
    std::constructible_from<typename A::Error, error::Error> &&
    requires(A& adapter, int32_t kind, int32_t tick, std::span<const uint8_t> body,
             CommandContext& ctx, const typename A::Prepared& prepared) {
      {
        adapter.handle_command(kind, tick, body, ctx)
      } -> std::same_as<vesk::util::Expected<void, typename A::Error>>;
      { A::session_adapter(prepared) } -> std::same_as<A>;
    };

namespace prepared {

template <DemoAdapter A>
class PlaybackSession;

// The buffer and limits a prepared playback was built from. Sessions over any other buffer (even
// one with equal contents) or other limits are refused, so a prepared state is never replayed over
// commands it was not built from.
struct DemoIdentity {
  DecodeLimits limits;
  const uint8_t* address = nullptr;
  size_t length = 0;

  static DemoIdentity of(const demo::stream::Demo& demo);
  // Same address, same length and all limits equal; contents are not compared.
  bool matches(const demo::stream::Demo& demo) const;
};

template <DemoAdapter A>
struct PreparedPlayback {
  demo::stream::DemoIndex index;
  ParserState state;  // right after sign-on; tick -1
  typename A::Prepared adapter;
  DemoIdentity identity;

  // A session over `demo` with its own copy of the state; the prepared playback must outlive it.
  // A demo of another buffer or other limits fails with a parse error.
  Result<PlaybackSession<A>> session(const demo::stream::Demo& demo) const;
};

}  // namespace prepared
}  // namespace zentrel::playback

// PreparedPlayback::session is defined with the session itself.
#include "zentrel/playback/session.h"
