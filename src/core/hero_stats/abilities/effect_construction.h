// The building blocks of the ability effects: an effect from one catalog stat change, the test
// whether a dynamic ability value replaces it, an ability's next-cast modifier pair, the scope an
// apply filter gives and the match of an active modifier entry against a catalog record.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/hero_stats/abilities/vocabulary.h"
#include "core/hero_stats/resolver.h"

namespace vesk::hero_stats::abilities {

// The scope of an apply filter (null, "" and "EApplyFilter_None" are global); the ultimate
// cooldown stat is always ultimate.
EffectScope scope_of(const std::string* filter, std::string_view stat);

// The entry carries R's modifier_id or qualified_modifier_id, and either no owning ability (absent
// or 0) or, when R has one, R's ability_id.
bool entry_matches(const CModifierTableEntry& entry, const Record& record);

// The effect of one stat change of `record`, read through the active `entry` when given; none for
// a change that moves no ability stat, declares nothing, belongs to another ability's entry or is
// left out by the mode. A failing value or corruption check gives an unresolved effect.
std::optional<Effect> catalog_effect(Resolver& resolver, const Record& record, const json::Value& change,
                                     const CModifierTableEntry* entry, const ImbueBindings& bindings);

// True when a dynamic value of the same source, stat and property replaces the effect everywhere;
// an imbued dynamic value only excludes its abilities (added to the effect's excluded set).
bool replaced_by_runtime(Effect& effect, const std::vector<Effect>& dynamic);

// The owner's next-cast pair (surge-window record, ability-watcher record) among the catalog's
// modifiers, if an intrinsic modifier of the owner names both.
std::optional<std::pair<const Record*, const Record*>> cast_modifiers(const std::vector<Record>& modifiers,
                                                                      const Record& owner);

}  // namespace vesk::hero_stats::abilities
