#include "core/snapshots/match_clock_read.h"

#include <cmath>

#include "core/snapshots/keys.h"

namespace vesk::snapshots {

vesk::Result<std::optional<float>> match_clock_at(const vesk::demo::parser::Parser& parser,
                                                         int32_t tick) {
  VESK_TRY_ASSIGN(auto state, parser.parse_to_tick(tick));
  const auto* rules = state.serializers.find(kGameRulesClass);
  const auto key = rules ? rules->resolve_field_key("m_pGameRules.m_flMatchClockAtLastUpdate") : std::nullopt;
  for (const auto& slot : state.entities.slots()) {
    if (!slot || *slot->class_name != kGameRulesClass) continue;
    if (key && slot->field_value(key)) {
      const float value = slot->get_f32(key);
      if (std::isfinite(value) && value > 0.0f) return std::optional<float>(value);
    }
    break;
  }
  return std::optional<float>();
}

}  // namespace vesk::snapshots
