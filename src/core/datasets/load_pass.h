// The load pass: one replay from the end of sign-on that feeds every load-pass dataset of one
// load. At every change of tick (and once at the end) the collector of the plan's mode gets the
// finished tick's state and, with messages, the game messages queued during it.
#pragma once

#include <string>
#include <vector>

#include "core/datasets/collector.h"
#include "core/datasets/load_plan.h"
#include "core/demo/parser.h"
#include "core/error.h"

namespace vesk::datasets {

// The names of the prepared playback's serializers that contain "Ability" (the ability classes),
// in sorted order; empty when the playback cannot be prepared.
std::vector<std::string> ability_class_names(const demo::parser::Parser& parser);

// Rows to reserve for a dataset with one row per tick: `total_ticks` when it is positive, capped
// by what a file of `file_bytes` can hold (a recorded tick costs at least a command header).
size_t tick_rows(int32_t total_ticks, size_t file_bytes);

// Replays the demo once, entities restricted to `entity_classes`. The pass's first error ends it.
Result<void> run_load_pass(const demo::parser::Parser& parser, const LoadPlan& plan,
                           const zentrel::entity::entities::EntityClassSet& entity_classes,
                           CollectorState& state);

}  // namespace vesk::datasets
