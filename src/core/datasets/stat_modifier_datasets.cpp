/*
 * Turns the controllers' stat-viewer slots into rows of stat changes. resolve_stat_viewer_keys
 * looks up the slot field keys once for a controller serializer. Then collect, called per tick
 * with those keys, sums the touched controllers' slots per value type. It compares each total with
 * the last total emitted for that controller and type in last_, and emits the signed difference.
 * frame() moves the four buffers out at the end.
 */
#include "core/datasets/stat_modifier_datasets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/trackers/entity_ids.h"

namespace vesk::datasets {

StatViewerKeys resolve_stat_viewer_keys(const zentrel::entity::serializers::Serializer& controller) {
  StatViewerKeys keys;
  // Any key may be left empty when the serializer lacks that field. The names for slot 19 are
  // about 62 characters, which fits the 96-byte buffer.
  keys.count = controller.resolve_field_key("m_PlayerDataGlobal.m_vecStatViewerModifierValues");
  for (size_t i = 0; i < kStatViewerSlots; ++i) {
    char name[96];
    std::snprintf(name, sizeof name, "m_PlayerDataGlobal.m_vecStatViewerModifierValues.%zu.m_eValType", i);
    keys.value_type[i] = controller.resolve_field_key(name);
    std::snprintf(name, sizeof name, "m_PlayerDataGlobal.m_vecStatViewerModifierValues.%zu.m_flValue", i);
    keys.value[i] = controller.resolve_field_key(name);
  }
  return keys;
}

void StatModifierTracker::collect(const zentrel::playback::ParserState& state,
                                  std::optional<FieldKey> hero_key, const StatViewerKeys& keys,
                                  const StatModifierTypes& types) {
  // Without a hero field key, no controller is read and nothing is emitted.
  if (!hero_key) return;
  for (const uint32_t index : state.entities.touched()) {
    const auto [controller, hero] = controller_hero(state, index, hero_key);
    // Touched entities that are not controllers are skipped.
    if (controller == nullptr) continue;
    // A count outside the slot range is clamped. For example, 25 reads as 20 and a negative count
    // reads as 0.
    const auto slots = static_cast<size_t>(
        std::clamp<int64_t>(controller->get_i64(keys.count), 0, static_cast<int64_t>(kStatViewerSlots)));

    // Several slots of one value type add up.
    totals_.clear();
    for (size_t i = 0; i < slots; ++i) {
      const uint32_t value_type = trackers::read_id32(*controller, keys.value_type[i]).value_or(0);
      // Slots whose value type is 0 or unreadable add nothing.
      if (value_type == 0) continue;
      const float value = controller->get_f32(keys.value[i]);
      auto total = std::find_if(totals_.begin(), totals_.end(),
                                [&](const auto& entry) { return entry.first == value_type; });
      // At most 20 entries exist, so a linear search is enough.
      if (total == totals_.end()) total = totals_.insert(totals_.end(), {value_type, 0.0f});
      total->second += value;
    }
    // A fixed order for the rows of one controller: ascending value type.
    std::sort(totals_.begin(), totals_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    const auto controller_index = static_cast<int32_t>(index);
    // A value type missing from this call's slots gets no row, and its last_ entry stays as it
    // was.
    for (const auto& [value_type, total] : totals_) {
      // Value types that the catalog does not list give no row and are not stored in last_.
      const auto stat = types.find(value_type);
      if (!stat) continue;
      const auto key = std::make_pair(controller_index, value_type);
      const auto last = last_.find(key);
      const float previous = last == last_.end() ? 0.0f : last->second;
      const float change = total - previous;
      // A change must exceed float epsilon (about 1.19e-7) in magnitude. NaN fails the comparison
      // and is skipped. last_ moves only when a row is emitted, so smaller drifts add up against
      // the last emitted total.
      if (!(std::fabs(change) > std::numeric_limits<float>::epsilon())) continue;
      last_.insert_or_assign(key, total);
      tick_.push(state.tick);
      hero_id_.push(hero);
      stat_type_.push(stat_modifier_kind_name(stat->kind));
      // The catalog's sign orients the amount. For example, a total going from 10 to 15 with sign
      // -1 gives -5.
      amount_.push(stat->sign * change);
    }
  }
}

std::vector<Column> StatModifierTracker::frame() && {
  return named_columns<kStatModifierEventsColumns>(std::move(tick_), std::move(hero_id_),
                                                   std::move(stat_type_), std::move(amount_));
}

}  // namespace vesk::datasets
