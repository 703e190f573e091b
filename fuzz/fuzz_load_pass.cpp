// Arbitrary bytes as a demo file, loaded: the load pass of every load-pass dataset (messages
// queued and decoded, every collector run), the post-pass flush and every kind's columns. Every
// outcome must be a value; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/datasets/load_pass.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace ds = vesk::datasets;
  const vesk::demo::parser::Parser parser(std::span<const uint8_t>(data, size));
  ds::Needed needed;
  for (const ds::Dataset kind : ds::kFrameOrder) needed.set(ds::slot(kind));
  const ds::LoadPlan plan = ds::plan_load(needed, false);
  auto classes = plan.entity_classes;
  for (auto& name : ds::ability_class_names(parser)) classes.insert(std::move(name));
  // A small stat-modifier table, so that the stat-viewer slots are read and summed too.
  ds::CollectorInputs inputs;
  inputs.stat_modifier_types.emplace();
  inputs.stat_modifier_types->values = {{1, {vesk::StatModifierKind::health, 1.0f}},
                                        {21, {vesk::StatModifierKind::bullet_resist, -1.0f}}};
  inputs.tick_rows = 64;
  ds::CollectorState state(plan.needed, std::move(inputs));
  if (!ds::run_load_pass(parser, plan, classes, state)) return 0;
  (void)ds::finish_pass(state);
  for (const ds::Dataset kind : ds::kFrameOrder) (void)ds::take_frame(state, kind);
  return 0;
}
