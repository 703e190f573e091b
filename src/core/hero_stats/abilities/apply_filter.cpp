/*
 * Finds the apply-filter text of a catalog stat change. A filter written on the change itself
 * wins. Otherwise the text is the m_eApplyFilter of the owning ability's property named by the
 * change's "property_name". The owner is the record's own ability ID, or else the change's
 * source_ability_id. The record itself stands in when neither ID names a catalog ability.
 */
#include "core/hero_stats/abilities/apply_filter.h"

#include <limits>

#include "core/hero_stats/stat_change.h"

namespace vesk::hero_stats::abilities {

const std::string* apply_filter(const StatCatalog& catalog, const Record& record, const json::Value& entry) {
  if (const std::string* own = stat_change::text(entry, "apply_filter")) return own;

  std::optional<uint32_t> owner_id = record.ability_id;
  if (!owner_id) {
    const auto source = stat_change::non_negative_integer(entry, "source_ability_id");
    // A source ID above the uint32 range is ignored, so the record stays the owner.
    if (source && *source <= std::numeric_limits<uint32_t>::max()) owner_id = static_cast<uint32_t>(*source);
  }
  const Record* owner = &record;
  if (owner_id) {
    if (const auto it = catalog.abilities.find(*owner_id); it != catalog.abilities.end()) owner = &it->second;
  }

  const std::string* property = stat_change::text(entry, "property_name");
  // With no property name, or no property map on the owner, there is no filter and the result is
  // null.
  if (property == nullptr) return nullptr;
  const json::Value* properties = json::member(owner->definition, "m_mapAbilityProperties");
  if (properties == nullptr) return nullptr;
  return json::as_string(json::member(stat_change::at(*properties, *property), "m_eApplyFilter"));
}

}  // namespace vesk::hero_stats::abilities
