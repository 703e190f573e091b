// Ending state-bound modifiers. Some modifiers last only while one of their carrier's states is on
// (their catalog record names the enabling states), yet the server may keep their table entry after
// the state has ended. A stat pass follows such entries and, once the carrying pawn shows none of
// the enabling states after having shown one for the same application, takes the entry out of the
// pass's effective set and records its application stamp as expired, so that the tracker keeps it
// out until the game applies the modifier anew.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/hero_stats/catalog.h"
#include "core/player_states/mask_keys.h"
#include "core/trackers/modifier_state.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::hero_stats {

class ModifierLifetimes {
 public:
  // Resolves the pawn's state-mask keys on the sign-on state (none when the pawn class has no
  // serializer or the masks do not resolve) and tracks every entry of the rebuilt effective set.
  ModifierLifetimes(const zentrel::playback::ParserState& state, const StatCatalog& catalog,
                    const modifier_state::ModifierMap& effective);

  // Once per tick, right after the tracker's own update, with the changes that update reported.
  void update(const zentrel::entity::entities::EntityContainer& entities, const StatCatalog& catalog,
              modifier_state::EffectiveModifierState& tracker,
              const std::vector<modifier_state::ModifierChange>& changes);

  // Brings one effective entry's tracking up to date.
  void track(const StatCatalog& catalog, const modifier_state::CModifierTableEntry& entry);

  // One enabling state as a bit of the evidence.
  struct Requirement {
    size_t word = 0;
    uint32_t mask = 0;
  };

 private:
  struct Tracked {
    uint32_t parent = 0;
    uint32_t modifier_id = 0;
    std::optional<uint32_t> owner;
  };
  // (modifier ID, owner ability ID or -1).
  using RequirementKey = std::pair<uint32_t, int64_t>;

  const std::vector<Requirement>& requirements(const StatCatalog& catalog, uint32_t modifier_id,
                                               std::optional<uint32_t> owner);
  void forget(uint32_t serial);

  std::optional<vesk::player_states::StateEvidenceKeys> evidence_keys_;
  absl::flat_hash_map<RequirementKey, std::vector<Requirement>> requirements_;
  absl::flat_hash_map<uint32_t, Tracked> tracked_;
  absl::flat_hash_map<uint32_t, modifier_state::ModifierApplication> active_;
  absl::flat_hash_map<uint32_t, std::optional<std::vector<uint32_t>>> evidence_of_tick_;
};

}  // namespace vesk::hero_stats
