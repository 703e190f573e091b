/*
 * Reads the match id and game mode off the game rules proxy entity, either from a given decoder
 * state or by replaying a parser to the start of its recording.
 */
#include "core/demo/game_rules.h"

#include <algorithm>

#include "core/trackers/game_rules_proxy.h"

namespace vesk::demo::game_rules {

GameRulesFacts read_game_rules(const zentrel::playback::ParserState& state) {
  GameRulesFacts facts;
  const auto* rules = trackers::game_rules_proxy(state.entities.slots());
  if (rules == nullptr) return facts;
  const auto* serializer = state.serializers.find(trackers::kGameRulesProxy);
  if (serializer == nullptr) return facts;

  const auto* match_id = rules->field_value(serializer->resolve_field_key("m_pGameRules.m_unMatchID"));
  if (match_id != nullptr) {
    // A match id replicated in 32 bits is not one the game hands out: treat it as absent.
    if (const auto* value = match_id->get_if<uint64_t>()) facts.match_id = *value;
    if (const auto* value = match_id->get_if<int64_t>()) facts.match_id = static_cast<uint64_t>(*value);
  }
  facts.game_mode = rules->get_i64(serializer->resolve_field_key("m_pGameRules.m_eGameMode"));
  return facts;
}

Result<GameRulesFacts> read_start_game_rules(const parser::Parser& parser) {
  auto ticks = parser.distinct_ticks();
  if (!ticks) return vesk::util::unexpected(ticks.error());
  // E.g. ticks starting at 5000 replay to 5000; a first tick of 0, or no ticks at all, replays to
  // 1.
  const int32_t first_tick = ticks->empty() ? 1 : std::max(ticks->front(), 1);
  auto state = parser.parse_to_tick(first_tick);
  if (!state) return vesk::util::unexpected(state.error());
  return read_game_rules(*state);
}

}  // namespace vesk::demo::game_rules
