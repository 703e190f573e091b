// A resolver over one complete player of an in-memory world and the synthetic catalog.
#pragma once

#include <string>
#include <vector>

#include "core/hero_stats/player_world.h"
#include "core/hero_stats/resolver.h"

namespace vesk_test::stats {

using vesk::hero_stats::Contribution;
using vesk::hero_stats::HeroStat;
using vesk::hero_stats::PlayerInputs;
using vesk::hero_stats::Record;
using vesk::hero_stats::Resolver;
using vesk::hero_stats::StatMode;

// kController and kPawn are the indices add_player uses. kSteam equals add_player's default Steam
// ID.
inline constexpr uint32_t kController = 1;
inline constexpr uint32_t kPawn = 10;
inline constexpr uint64_t kSteam = 76561198000000001;

struct ResolverFixture : ::testing::Test {
  // Every test starts with one complete player whose hero is 6.
  ResolverFixture() { w.add_player(kController, kPawn); }

  Resolver resolver(StatMode mode = StatMode::current, bool explain = true) {
    // Built for hero 6 and fire_rate, reading the fixture's world, catalog and contributions list.
    Resolver r(w.state, cat, w.at(kController), contributions, 6, mode, explain, HeroStat::fire_rate);
    r.steam_id = kSteam;
    return r;
  }
  PlayerInputs inputs() {
    // Modifiers are read from the tracker, so add entries before calling this. A collection
    // failure is reported without stopping the test.
    auto collected = PlayerInputs::collect(w.state, cat, w.at(kController), 6, tracker);
    EXPECT_TRUE(collected) << collected.error().to_string();
    return std::move(*collected);
  }
  // Keyed by serial, so an entry with the same serial replaces the earlier one. The serial must be
  // set.
  void add(CModifierTableEntry e) { tracker.effective.insert_or_assign(*e.serial_number, std::move(e)); }
  const Record& ability(uint32_t id) const { return cat.abilities.at(id); }
  const Record& modifier_record(const std::string& key) const {
    for (const auto& r : cat.modifiers)
      if (r.record_key == key) return r;
    throw std::runtime_error("no modifier record " + key);
  }

  World w;
  StatCatalog cat = catalog();
  vesk::modifier_state::EffectiveModifierState tracker;
  std::vector<Contribution> contributions;
};

template <class R>
std::string error_text(const R& result) {
  // An empty string means success, which lets tests compare errors and successes with one
  // EXPECT_EQ.
  return result ? std::string() : result.error().to_string();
}

}  // namespace vesk_test::stats
