// What one load of datasets does, worked out before any pass: which kinds are needed (with the
// kinds loaded together), which message types the adapter queues, which entity classes the
// decoder keeps and whether the collector gets messages. Each kind's needs are one row of the
// table in load_plan.cpp.
#pragma once

#include <array>
#include <bitset>
#include <span>
#include <string>
#include <vector>

#include "core/datasets/dataset.h"
#include "core/demo/command.h"
#include "zentrel/entity/entity_container.h"

namespace vesk::datasets {

using Needed = std::bitset<kDatasetCount>;

// The frames of the load pass are built in this order.
inline constexpr std::array<Dataset, 19> kFrameOrder = {
    Dataset::kills,          Dataset::damage,          Dataset::abilities,
    Dataset::flex_slots,     Dataset::ability_upgrades, Dataset::item_purchases,
    Dataset::chat,           Dataset::objectives,      Dataset::mid_boss,
    Dataset::neutrals,       Dataset::breakables,      Dataset::sinners_sacrifice,
    Dataset::stat_modifier_events, Dataset::active_modifiers, Dataset::ability_ticks,
    Dataset::urn,            Dataset::street_brawl_ticks, Dataset::street_brawl_rounds,
    Dataset::rift};

struct LoadPlan {
  Needed needed;                                  // load-pass and snapshot kinds alike
  demo::command::EventTypes event_types;          // queued by the adapter (with messages only)
  zentrel::entity::entities::EntityClassSet entity_classes;  // ability class names not included
  bool with_messages = false;

  bool any_load_pass_kind() const;
  bool any_snapshot_kind() const;
  bool needs(Dataset kind) const { return needed.test(slot(kind)); }
};

// The needed kinds of a request: kills and abilities come together, and so do ability_upgrades,
// item_purchases and chat; a kind whose slot is filled (`cached`) is not needed.
Needed needed_kinds(std::span<const Dataset> requested, const Needed& cached);

// The message types, entity classes and mode of the needed kinds; GameOver and BannedHeroes are
// added while the demo's events have not been read (`always_events_scanned` false).
LoadPlan plan_load(const Needed& needed, bool always_events_scanned);

// The kinds that make the pass run with messages.
bool needs_messages(Dataset kind);

}  // namespace vesk::datasets
