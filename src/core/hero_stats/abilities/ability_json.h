// The compact JSON texts of the ability-stat and imbue results, written by the rules of the
// hero-stat text.
#pragma once

#include <string>

#include "core/hero_stats/abilities/imbues.h"
#include "core/hero_stats/abilities/vocabulary.h"

namespace vesk::hero_stats::abilities::ability_json {

// `"metadata":{...}` after a comma; "mode" only when the metadata has one.
void metadata(std::string& out, const AbilityMetadata& metadata);

// {"values":[...],"contributions":[...],"metadata":{...}}
std::string ability_stats(const AbilityStatResult& result);
// {"bindings":[...],"effects":[...],"metadata":{...}}
std::string imbues(const ImbueResult& result);

}  // namespace vesk::hero_stats::abilities::ability_json
