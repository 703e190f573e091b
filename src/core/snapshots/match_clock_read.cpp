/*
 * Seeks the parser to a tick and reads the game-rules proxy's match clock from the resulting
 * state. The field key is resolved here against that state rather than taken from SnapshotKeys.
 */
#include "core/snapshots/match_clock_read.h"

#include <cmath>

#include "core/snapshots/keys.h"
#include "core/trackers/game_rules_proxy.h"

namespace vesk::snapshots {

vesk::Result<std::optional<float>> match_clock_at(const vesk::demo::parser::Parser& parser,
                                                         int32_t tick) {
  VESK_TRY_ASSIGN(auto state, parser.parse_to_tick(tick));
  const auto* rules = state.serializers.find(kGameRulesClass);
  const auto key = rules ? rules->resolve_field_key("m_pGameRules.m_flMatchClockAtLastUpdate") : std::nullopt;
  const auto* proxy = trackers::game_rules_proxy(state.entities.slots());
  if (proxy != nullptr && key && proxy->field_value(key)) {
    const float value = proxy->get_f32(key);
    // Zero, negative, NaN and infinite values all give none, so a clock that has not started reads
    // as missing.
    if (std::isfinite(value) && value > 0.0f) return std::optional<float>(value);
  }
  return std::optional<float>();
}

}  // namespace vesk::snapshots
