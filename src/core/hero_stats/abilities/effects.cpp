// The recorded, active-modifier and owned-record effects, after the dynamic ones.
#include "core/hero_stats/abilities/effects.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include <absl/container/flat_hash_set.h>

#include "core/hero_stats/abilities/effect_construction.h"
#include "core/hero_stats/stat_change.h"

namespace vesk::hero_stats::abilities {
namespace {

using Entries = std::vector<const CModifierTableEntry*>;

// One stat change of one active entry is counted once.
using SeenKey = std::tuple<std::optional<uint32_t>, std::string, std::string>;
// A property that an active modifier already supplies.
using ProvidedPair = std::pair<std::optional<uint32_t>, std::optional<std::string>>;

// Copy of the change's property name, used as the property half of a provided key.
std::optional<std::string> property_of(const json::Value& change) {
  const std::string* name = stat_change::text(change, "property_name");
  return name != nullptr ? std::optional<std::string>(*name) : std::nullopt;
}

bool any_match(const Entries& entries, const Record& record) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const CModifierTableEntry* e) { return entry_matches(*e, record); });
}

// True only when the record's misc entry exists and its "m_bIsPermanentPickup" is a boolean true;
// any missing link gives false.
bool permanent_pickup(const StatCatalog& catalog, const Record& record) {
  if (!record.misc_id) return false;
  const auto misc = catalog.misc.find(*record.misc_id);
  if (misc == catalog.misc.end()) return false;
  const json::Value* flag = json::member(misc->second.definition, "m_bIsPermanentPickup");
  return flag != nullptr && flag->is_boolean() && flag->get<bool>();
}

// A resolver failure on any recorded value aborts the whole gathering. Values without a name, or
// naming no ability stat, are skipped silently.
CalculationResult<void> recorded_effects(Resolver& resolver, const PlayerInputs& inputs, std::vector<Effect>& out) {
  for (const RecordedStat& v : inputs.recorded) {
    VESK_TRY_ASSIGN(const auto name, resolver.recorded_stat(v));
    if (!name) continue;
    const auto stat = ability_stat_from_symbol(*name);
    if (!stat) continue;
    Effect e;
    e.value = v.value;
    e.source = resolver.recorded_source(v.source_modifier_id);
    // Every recorded value shares this path, since it comes from the player data rather than a
    // catalog definition.
    e.definition_path = "m_PlayerDataGlobal.m_vecStatViewerModifierValues";
    e.stat = *stat;
    out.push_back(std::move(e));
  }
  return {};
}

// Effects of the active modifier entries. As a side effect it fills `provided` with the (source
// ability, property) pairs it produced, which owned_effects later uses to avoid counting the same
// property twice.
void modifier_effects(Resolver& resolver, const PlayerInputs& inputs, const ImbueBindings& bindings,
                      const std::vector<Effect>& dynamic, absl::flat_hash_set<ProvidedPair>& provided,
                      std::vector<Effect>& out) {
  // Keyed by entry serial, record key and change path, so the same change of the same entry is
  // produced once even when a record lists it more than once.
  absl::flat_hash_set<SeenKey> seen;
  for (const CModifierTableEntry* e : inputs.modifiers) {
    if (!e->modifier_subclass) continue;
    const Record* r = resolver.modifier(*e->modifier_subclass, e->ability_subclass);
    // Modifiers that the catalog does not resolve are skipped, and so are permanent pickups.
    if (r == nullptr || permanent_pickup(resolver.catalog, *r)) continue;
    for (const auto& change : r->stat_changes) {
      const std::string* path = stat_change::text(change, "definition_path");
      if (!seen.emplace(e->serial_number, r->record_key, path != nullptr ? *path : r->definition_path).second) continue;
      auto c = catalog_effect(resolver, *r, change, e, bindings);
      if (!c) continue;
      // Recorded before the runtime check, so a property replaced by a dynamic value is still
      // withheld from owned_effects.
      provided.emplace(c->source_ability_id, property_of(change));
      if (replaced_by_runtime(*c, dynamic)) continue;
      const auto unresolve = [&](std::string why) {
        c->value.reset();
        c->unresolved_value = true;
        c->state = EffectState::unresolved;
        c->diagnostic = std::move(why);
      };
      // A timed modifier needs the game time and its last application time to judge expiry.
      // Without them the value is dropped, but the effect is still reported.
      if (e->duration && *e->duration > 0.0f && (!resolver.game_time || !e->last_applied_time)) {
        unresolve("cannot determine modifier expiry");
      }
      // A runtime count scales the catalog value. Example: value 5 with count 3 gives 15. A failed
      // count or a nonfinite product leaves the effect unresolved.
      const json::Value& runtime = stat_change::at(change, "runtime_count");
      if (!runtime.is_null()) {
        auto count = resolver.runtime_count(r->ability_id, e, runtime);
        if (!count) {
          unresolve(count.error().to_string());
        } else if (c->value) {
          const double product = *c->value * *count;
          if (std::isfinite(product)) {
            c->value = product;
          } else {
            unresolve("nonfinite counter contribution");
          }
        }
      } else if (e->stack_count && *e->stack_count >= 2) {
        c->state = EffectState::unresolved;
        c->unresolved_value = false;
        c->diagnostic = "modifier stack semantics are not defined";
      }
      out.push_back(std::move(*c));
    }
  }
}

// The state of a conditional owned property, read from the owner's effect modifier M.
EffectState conditional_state(const Resolver& resolver, const Entries& entries, const Record& m) {
  // A record without either modifier id cannot be matched to any entry, so it is taken as
  // inactive.
  if (!m.modifier_id && !m.qualified_modifier_id) return EffectState::inactive;
  // Without a game time a matching entry cannot be judged, so a match gives unresolved.
  if (!resolver.game_time) return any_match(entries, m) ? EffectState::unresolved : EffectState::inactive;
  EffectState state = EffectState::inactive;
  for (const CModifierTableEntry* e : entries) {
    if (!entry_matches(*e, m)) continue;
    // Positive subnormal durations count as positive.
    const bool timed = e->duration && std::isfinite(*e->duration) && *e->duration > 0.0f;
    // Any matching entry lacking a last application time or a positive finite duration makes the
    // whole state unresolved. Otherwise any match makes it active.
    if (!e->last_applied_time || !timed) return EffectState::unresolved;
    state = EffectState::active;
  }
  return state;
}

// True when some string key equals the record key of a catalog modifier that is intrinsic to the
// owner; non-string keys are ignored. Each key scans all modifiers.
bool names_intrinsic_of(const StatCatalog& catalog, const json::Value& keys, const Record& owner) {
  for (const auto& key : keys) {
    if (!key.is_string()) continue;
    for (const Record& r : catalog.modifiers) {
      if (r.record_key == key.get_ref<const std::string&>() &&
          Record::is_intrinsic_modifier_of(r.definition_path, owner.definition_path)) {
        return true;
      }
    }
  }
  return false;
}

// Effects of the owned abilities and items, read with no active entry. They are classified by
// usage flags into next-cast, conditional, intrinsic or unbound effects.
void owned_effects(Resolver& resolver, const PlayerInputs& inputs, const ImbueBindings& bindings,
                   const std::vector<Effect>& dynamic, const absl::flat_hash_set<ProvidedPair>& provided,
                   std::vector<Effect>& out) {
  const StatCatalog& catalog = resolver.catalog;
  for (const Record* o : inputs.owned) {
    for (const auto& change : o->stat_changes) {
      auto c = catalog_effect(resolver, *o, change, nullptr, bindings);
      if (!c) continue;
      // An active modifier already supplied this source ability and property, so the owned copy
      // would double count it.
      if (provided.contains({o->ability_id, property_of(change)})) continue;
      if (replaced_by_runtime(*c, dynamic)) continue;
      // Only a resolved value of exactly 0 counts as zero; an unresolved value is not dropped
      // here.
      const bool zero = c->value && *c->value == 0;
      // A change tied to modifier keys is kept only when a key names an intrinsic modifier of the
      // owner and the value is nonzero. It is reported unresolved but keeps its value, since no
      // active modifier provided it.
      if (stat_change::nonempty_array(change, "modifier_keys")) {
        if (!names_intrinsic_of(catalog, stat_change::at(change, "modifier_keys"), *o) || zero) continue;
        c->state = EffectState::unresolved;
        c->unresolved_value = false;
        c->diagnostic = "owned source has no active intrinsic modifier";
        out.push_back(std::move(*c));
        continue;
      }
      if (zero) continue;
      const std::string* flags = stat_change::text(change, "usage_flags");
      const std::string_view u = flags != nullptr ? std::string_view(*flags) : std::string_view();
      const bool intrinsic = u.find("IntrinsicallyProvidedInAbility") != std::string_view::npos;
      if (!intrinsic) {
        // A non-intrinsic owned stat with a surge-window/watcher pair becomes a next-cast bonus,
        // which is dropped in baseline mode. An active window entry makes it ready, a watcher
        // alone makes it unresolved, and no match makes it inactive.
        if (const auto pair = cast_modifiers(catalog.modifiers, *o)) {
          if (resolver.mode == StatMode::baseline) continue;
          c->scope = EffectScope::next_cast;
          if (inputs.modifiers.empty()) {
            c->state = EffectState::inactive;
          } else if (any_match(inputs.modifiers, *pair->first)) {
            c->state = EffectState::ready;
          } else if (any_match(inputs.modifiers, *pair->second)) {
            c->state = EffectState::unresolved;
          } else {
            c->state = EffectState::inactive;
          }
          c->diagnostic =
              "inferred next-cast activation; a dynamic ability value is required to identify an applied bonus";
          c->unresolved_value = false;
          out.push_back(std::move(*c));
          continue;
        }
      }
      // A conditional property takes its state from the owner's conditional modifier; without an
      // ability id or such a modifier it is unresolved.
      if (u.find("ConditionallyApplied") != std::string_view::npos) {
        const Record* m = o->ability_id ? catalog.conditional_modifier(*o->ability_id) : nullptr;
        if (m == nullptr) {
          c->state = EffectState::unresolved;
          c->diagnostic = "conditional property has no activation binding";
        } else {
          c->diagnostic = "inferred activation requires the owner's unique timed effect modifier";
          c->state = conditional_state(resolver, inputs.modifiers, *m);
        }
        c->unresolved_value = false;
      } else if (!intrinsic) {
        c->state = EffectState::unresolved;
        c->unresolved_value = false;
        c->diagnostic = "stat property has no modifier binding";
      }
      out.push_back(std::move(*c));
    }
  }
}

}  // namespace

// The order matters. `dynamic` is copied before anything else is appended, so replaced_by_runtime
// sees only dynamic effects. modifier_effects fills `provided` before owned_effects reads it. Only
// the dynamic and recorded steps can fail the call.
CalculationResult<std::vector<Effect>> effects(Resolver& resolver, const PlayerInputs& inputs,
                                               const ImbueBindings& bindings) {
  VESK_TRY_ASSIGN(std::vector<Effect> out, dynamic_effects(resolver, inputs));
  const std::vector<Effect> dynamic = out;
  VESK_TRY(recorded_effects(resolver, inputs, out));
  absl::flat_hash_set<ProvidedPair> provided;
  modifier_effects(resolver, inputs, bindings, dynamic, provided, out);
  owned_effects(resolver, inputs, bindings, dynamic, provided, out);
  return out;
}

}  // namespace vesk::hero_stats::abilities
