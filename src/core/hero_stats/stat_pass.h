// The hero-stat pass: one replay with the parser's stat-tick driver up to the last requested tick.
// The modifier trackers follow every tick; at each requested tick (its first visit) every selected
// player's requested stats become rows of the result. The first failure is kept and reported after
// the replay, which the trackers follow to its end regardless.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/demo/parser.h"
#include "core/hero_stats/catalog.h"
#include "core/hero_stats/lifetimes.h"
#include "core/hero_stats/vocabulary.h"
#include "core/trackers/modifier_clock.h"
#include "core/trackers/modifier_state.h"

namespace vesk::hero_stats {

// The trackers and bookkeeping of one stat pass, shared by the per-tick skeleton and its visitor.
struct StatTickSkeleton {
  modifier_state::EffectiveModifierState effective;
  modifier_state::ModifierClock clock;
  std::optional<ModifierLifetimes> lifetimes;
  const StatCatalog* catalog = nullptr;
  std::optional<CalculationError> error;  // the first failure of the pass
  std::vector<int32_t> requested;         // ascending, without repeats
  std::vector<int32_t> computed;          // requested ticks already computed

  // Seeds the trackers on the sign-on state.
  StatTickSkeleton(const zentrel::playback::ParserState& sign_on, const StatCatalog& catalog,
                   std::vector<int32_t> requested);
  // Updates the trackers for the tick just finished; true when it is a requested tick to compute now.
  bool advance(const zentrel::playback::ParserState& state);
};

// The match start time: "m_pGameRules.m_flGameStartTime" of the first live game-rules proxy, when
// finite; later proxies are not looked at.
std::optional<double> game_start_time(const zentrel::playback::ParserState& state);

// The replay shared by the stat passes. `requested` is ascending, without repeats and not empty:
// each must be a tick of the demo ("demo has no tick {}"); the trackers are seeded on the sign-on
// state, the demo is replayed up to the last requested tick and `body` runs at each requested
// tick's first visit. The pass's first failure (the skeleton's error slot) ends it after the replay.
using StatTickBody = std::function<void(const zentrel::playback::ParserState&, StatTickSkeleton&)>;
CalculationResult<void> run_stat_ticks(const demo::parser::Parser& parser, const StatCatalog& catalog,
                                       std::vector<int32_t> requested, const StatTickBody& body);

// Checks the query's ticks against the demo, replays it once and returns the finished result.
CalculationResult<StatResult> calculate_hero_stats(const demo::parser::Parser& parser, const HeroStatQuery& query,
                                                   const StatCatalog& catalog);

}  // namespace vesk::hero_stats
