// The condition under which a catalog stat change applies, as the game names it
// ("EApplyFilter_OnlyIfImbued" and the like): given on the change itself, or on the ability
// property the change names. Callers decide what a filter means.
#pragma once

#include <string>

#include "core/hero_stats/catalog.h"
#include "core/json/value.h"

namespace vesk::hero_stats::abilities {

// The apply-filter text of the stat change `entry` of `record`, or null.
const std::string* apply_filter(const StatCatalog& catalog, const Record& record, const json::Value& entry);

}  // namespace vesk::hero_stats::abilities
