// One player's inputs at one tick: the hero's and its primary weapon's catalog records, the
// purchased items and owned abilities, the level, the game's recorded stat-viewer values and the
// active modifier entries on the player's pawn. Built once per player and tick; it borrows the
// catalog's records and the tracker's entries, which outlive the tick.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/hero_stats/vocabulary.h"
#include "core/hero_stats/catalog.h"
#include "core/trackers/modifier_state.h"
#include "zentrel/entity/entity.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::hero_stats {

using modifier_state::CModifierTableEntry;
using zentrel::entity::entities::Entity;
using zentrel::playback::ParserState;

// One stat-viewer slot of the controller.
struct RecordedStat {
  std::optional<uint32_t> value_type;  // m_eValType; absent when the slot has none
  double value = 0;                    // m_flValue, finite
  uint32_t source_modifier_id = 0;     // m_SourceModifierID
};

// Texts explaining why the baseline left modifier entries out, ascending, each once.
using BaselineExclusions = std::set<std::string>;

struct PlayerInputs {
  std::optional<double> level;               // m_PlayerDataGlobal.m_iLevel, not tested
  std::vector<const Record*> items;          // purchased items, in replay order
  std::vector<const Record*> owned;          // the items, then abilities not yet present
  std::vector<const CModifierTableEntry*> modifiers;  // pawn-bound entries, ascending serial
  std::vector<RecordedStat> recorded;        // stat-viewer slots, in slot order
  const Record* hero = nullptr;
  const Record* primary_weapon = nullptr;

  // Gathers the inputs of the player whose controller is given, from the state after this tick's
  // tracker update. The first failure ends it.
  static CalculationResult<PlayerInputs> collect(const ParserState& state, const StatCatalog& catalog,
                                                 const Entity& controller, int64_t hero_id,
                                                 const modifier_state::EffectiveModifierState& effective);

  // Narrows `modifiers` for the mode and tells why entries of unknown role were left out.
  BaselineExclusions select_mode(const StatCatalog& catalog, StatMode mode);
};

// The two modifier IDs the engine ignores everywhere.
inline bool ignored_modifier_id(uint32_t id) { return id == 2693099904u || id == 1215616703u; }

}  // namespace vesk::hero_stats
