/*
 * Helpers for the load pass, and the pass itself. run_load_pass opens the demo, takes the parser's
 * prepared playback, starts a session and decodes to the end, handing each finished tick to the
 * collector for the plan's mode. ability_class_names and tick_rows compute inputs before the pass.
 */
#include "core/datasets/load_pass.h"

#include <algorithm>
#include <limits>

#include "zentrel/playback/demo_parser.h"
#include "zentrel/playback/session.h"

namespace vesk::datasets {

std::vector<std::string> ability_class_names(const demo::parser::Parser& parser) {
  std::vector<std::string> names;
  auto prepared = parser.prepared();
  if (!prepared) return names;
  for (const auto& [name, serializer] : (*prepared)->state.serializers.serializers()) {
    // This is a case-sensitive substring test.
    if (name.find("Ability") != std::string::npos) names.emplace_back(name);
  }
  // The names are sorted so the list does not depend on the order in which serializers() yields
  // them.
  std::sort(names.begin(), names.end());
  return names;
}

size_t tick_rows(int32_t total_ticks, size_t file_bytes) {
  if (total_ticks <= 0) return 0;
  // Kind, tick and size varints: three bytes at the least.
  return std::min(static_cast<size_t>(total_ticks), file_bytes / 3);
}

Result<void> run_load_pass(const demo::parser::Parser& parser, const LoadPlan& plan,
                           const zentrel::entity::entities::EntityClassSet& entity_classes,
                           CollectorState& state) {
  VESK_TRY_ASSIGN(const auto demo, zentrel::playback::DemoParser::open(parser.data()));
  VESK_TRY_ASSIGN(const auto* prepared, parser.prepared());
  VESK_TRY_ASSIGN(auto session, prepared->session(demo));
  auto& adapter = session.adapter();
  // Event types are enabled only in message mode; in entity mode, the adapter's event list is not
  // read here.
  if (plan.with_messages) adapter.enable_event_types(plan.event_types);
  constexpr int32_t kNoEnd = std::numeric_limits<int32_t>::max();
  return session.decode_segment(std::nullopt, kNoEnd, &entity_classes,
                                [&](const ParserState& parser_state) {
                                  if (plan.with_messages) {
                                    collect_event_tick(state, parser_state, adapter.events);
                                    // The list is cleared after each tick, so the collector sees
                                    // only that tick's messages.
                                    adapter.events.clear();
                                  } else {
                                    collect_entity_tick(state, parser_state);
                                  }
                                });
}

}  // namespace vesk::datasets
