// The per-tick collector of the load pass: one `CollectorState` per pass holds the needed kinds,
// the field keys resolved once, the pawn hero map, and every dataset's trackers and column
// buffers. The pass calls `collect_event_tick` (with the tick's queued game messages) or
// `collect_entity_tick` once per finished tick; both run the same entity trackers in one fixed
// order, and only the first has the message step. After the pass `finish_pass` flushes what is
// held back and `take_frame` hands over each kind's columns.
//
// A dataset family joins by adding its trackers and buffers to `CollectorState`, its key block to
// the key resolution, its tracker call at its place in the fixed order, and its case in
// `take_frame`; the loader and the pass take it unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "core/catalog/stat_modifiers.h"
#include "core/datasets/ability_datasets.h"
#include "core/datasets/breakable_datasets.h"
#include "core/datasets/columns.h"
#include "core/datasets/combat_datasets.h"
#include "core/datasets/dataset.h"
#include "core/datasets/game_facts.h"
#include "core/datasets/game_rules_datasets.h"
#include "core/datasets/load_plan.h"
#include "core/datasets/match_datasets.h"
#include "core/datasets/modifier_datasets.h"
#include "core/datasets/objective_datasets.h"
#include "core/datasets/pawn_heroes.h"
#include "core/datasets/player_message_datasets.h"
#include "core/datasets/sinners_datasets.h"
#include "core/datasets/stat_modifier_datasets.h"
#include "core/datasets/urn_datasets.h"
#include "core/demo/command.h"
#include "util/expected.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::datasets {

using demo::command::GameEvent;
using zentrel::playback::ParserState;

// What the loader prepares before the pass for the kinds that need it.
struct CollectorInputs {
  // The file header's game directory (item_purchases reads the game version from it).
  std::optional<std::string> game_directory;
  // Breakable subclass id to prop name (breakables).
  absl::flat_hash_map<uint32_t, std::string> breakable_names;
  // The catalog's stat-modifier types (stat_modifier_events).
  std::optional<StatModifierTypes> stat_modifier_types;
  // Rows to reserve for a dataset with one row per tick: the file's tick count, bounded by what
  // the file's size can hold, never negative.
  size_t tick_rows = 0;
};

// The field keys of the load pass, resolved once at its first collector call.
struct CollectorKeys {
  std::optional<FieldKey> pawn_hero_id;
  std::optional<FieldKey> controller_hero_id;
  std::optional<FieldKey> controller_steam_id;
  UpgradeSlotKeys upgrade_slots;
  StatViewerKeys stat_viewer;
};

// A frame's columns, or the DemoMessageError text that stops its build.
struct MessageError {
  std::string text;
};
using FrameColumns = util::Expected<std::vector<Column>, MessageError>;

struct CollectorState {
  Needed needed;
  CollectorInputs inputs;

  bool keys_resolved = false;
  CollectorKeys keys;
  PawnHeroes pawn_heroes;

  // Loader-level results of the pass.
  GameFacts facts;
  std::optional<std::string> damage_failure;  // the first undecodable Damage (sinners_sacrifice)

  CombatRows combat;
  PlayerMessageRows player_messages;
  MatchMessageRows match_messages;
  AbilityUpgradeTracker ability_upgrades;
  AbilityTickTracker ability_ticks;
  ObjectiveTracker objectives;
  NeutralTracker neutrals;
  ActiveModifierTracker active_modifiers;
  BreakableTracker breakables;
  UrnTracker urn;
  StatModifierTracker stat_modifiers;
  SinnersSacrificeTracker sinners_sacrifice;
  RiftTracker rift;
  StreetBrawlTickTracker street_brawl_ticks;

  CollectorState(Needed needed_kinds, CollectorInputs prepared)
      : needed(needed_kinds), inputs(std::move(prepared)) {
    if (needs(Dataset::street_brawl_ticks)) street_brawl_ticks.reserve(inputs.tick_rows);
  }
  bool needs(Dataset kind) const { return needed.test(slot(kind)); }
};

void collect_event_tick(CollectorState& state, const ParserState& parser_state,
                        std::span<const GameEvent> events);
void collect_entity_tick(CollectorState& state, const ParserState& parser_state);

// After the pass: the rows held back until the end, and the failure a pass may have recorded
// (its DemoMessageError text).
std::optional<MessageError> finish_pass(CollectorState& state);

// The columns of a needed kind, taken out of the state; nothing for a kind the load pass does not
// build (the per-tick kinds of the snapshot pass).
std::optional<FrameColumns> take_frame(CollectorState& state, Dataset kind);

}  // namespace vesk::datasets
