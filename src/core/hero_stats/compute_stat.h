// One hero stat of one player at one tick: the dispatch over the 28 stats to their version-1
// computations. Contributions and diagnostics go to the resolver; the result is the value or the
// text of the first failure.
#pragma once

#include <string>

#include "core/hero_stats/vocabulary.h"
#include "core/hero_stats/player_inputs.h"
#include "core/hero_stats/resolver.h"
#include "util/expected.h"

namespace vesk::hero_stats {

util::Expected<double, std::string> compute_stat(HeroStat stat, Resolver& resolver, const PlayerInputs& inputs);

}  // namespace vesk::hero_stats
