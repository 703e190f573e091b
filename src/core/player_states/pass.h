// The player-state pass: one replay of a demo that takes, at every decoded tick or at the
// requested ticks, every player controller with a hero and hands its Steam ID, hero id and the
// three decoded modifier-state masks of its pawn to a row sink.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "core/demo/parser.h"
#include "core/player_states/reader.h"
#include "core/player_states/state_error.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::player_states {

struct PlayerStateQuery {
  std::optional<std::vector<int32_t>> ticks;             // absent: every tick
  std::optional<absl::flat_hash_set<uint64_t>> steam_ids;  // absent: every player
};

// One controller at one tick. The masks are in mask order (enabled-predicted, enabled,
// disabled); each is null without a pawn or when it cannot be read.
struct PlayerStateRow {
  int32_t tick = 0;
  std::optional<uint64_t> steam_id;  // absent when the field is missing, zero or negative
  int64_t hero_id = 0;               // at least 1
  std::array<SharedStates, 3> masks;
};

// Where the pass writes its rows, in visit order of ticks and then ascending controller index.
class PlayerStateSink {
 public:
  virtual ~PlayerStateSink() = default;
  virtual void append(const PlayerStateRow& row) = 0;
};

// The per-tick visitor of the pass.
class PlayerStateVisitor {
 public:
  // `ticks` (sorted, without repeats) selects the ticks that yield rows, each once; without it
  // every visit yields rows. `steam_ids` keeps only controllers whose Steam ID it holds.
  PlayerStateVisitor(Reader& reader, const std::vector<int32_t>* ticks,
                     const absl::flat_hash_set<uint64_t>* steam_ids, PlayerStateSink& sink)
      : reader_(reader), ticks_(ticks), steam_ids_(steam_ids), sink_(sink) {}

  void operator()(const zentrel::playback::ParserState& state);

  // How many distinct requested ticks have yielded rows.
  size_t visited_ticks() const { return visited_.size(); }

 private:
  Reader& reader_;
  const std::vector<int32_t>* ticks_;
  const absl::flat_hash_set<uint64_t>* steam_ids_;
  PlayerStateSink& sink_;
  absl::flat_hash_set<int32_t> visited_;
};

// Reads the state names from "modifiers.json" of `directory`, then replays `parser`'s demo (the
// whole of it, or one segment around the requested ticks) and writes the rows to `sink`.
StateResult<void> collect_player_states(const demo::parser::Parser& parser,
                                        const std::filesystem::path& directory,
                                        const PlayerStateQuery& query, PlayerStateSink& sink);

}  // namespace vesk::player_states
