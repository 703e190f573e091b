// The walks that gather what a player's state adds to one MODIFIER_VALUE name: the game's recorded
// stat-viewer values, the always-on declarations of owned items and abilities, and the stat changes
// of active modifiers; and the totals and visitors built on them.
#include <cmath>
#include <string>
#include <utility>

#include <absl/container/flat_hash_set.h>

#include "core/hero_stats/field_readers.h"
#include "core/hero_stats/resolver.h"
#include "core/hero_stats/stat_change.h"

namespace vesk::hero_stats {
namespace {

using stat_change::text_is;

// Matched by usage_flags_contain, so this is a substring test on "usage_flags", not a test for a
// whole "|"-separated piece.
constexpr std::string_view kIntrinsicFlag = "IntrinsicallyProvidedInAbility";
constexpr std::string_view kConditionalFlag = "ConditionallyApplied";

// An entry declares a value when any of "value", "raw_value" or "scaling" is present and not null.
// Entries that declare none are skipped by the owned walk and are never joined in from an owner.
bool has_value_declaration(const json::Value& entry) {
  return stat_change::present(entry, "value") || stat_change::present(entry, "raw_value") ||
         stat_change::present(entry, "scaling");
}

// Returns a reference to either the entry's own string or to `fallback`, so `fallback` must
// outlive the use. Callers pass a Record's definition_path.
const std::string& path_or(const json::Value& entry, const std::string& fallback) {
  const std::string* path = stat_change::text(entry, "definition_path");
  return path != nullptr ? *path : fallback;
}

}  // namespace

// Folds negative percentages so each takes its share of what the earlier ones left. Example from a
// reduction of 0: -20 gives left 1, share -20, reduction 20. Then -50 gives left 0.8, share -40,
// reduction 60, not 70. NaN fails at the second check, since `v > 0` is false for it.
CalculationResult<void> ResistanceReduction::operator()(double v) {
  if (v > 0) return util::unexpected(invalid("positive resistance-reduction values are not supported"));
  if (!std::isfinite(v) || v < -100) return util::unexpected(invalid("invalid resistance percentage"));
  const double left = reduction / -100 + 1;
  const double share = v * left;
  reduction = reduction - share;
  if (!std::isfinite(reduction)) return util::unexpected(invalid("resistance overflow"));
  return {};
}

// Has two modes. slide_distance compounds each bonus onto the running total: from 0, 10 gives 10,
// then 20 gives 10 + (20 + 0.2 * 10) = 32, which matches 1.1 * 1.2 = 1.32. Every other stat keeps
// a plain sum of values in [0, 100] and a count of the nonzero ones.
CalculationResult<void> MovementPercent::operator()(double x) {
  if (stat == HeroStat::slide_distance) {
    if (!std::isfinite(x) || x < -100) return util::unexpected(invalid("invalid slide-distance bonus"));
    const double share = x / 100;
    const double compounding = share * compounded;
    compounded = compounded + (x + compounding);
    return {};
  }
  if (!std::isfinite(x) || x < 0 || x > 100) return util::unexpected(invalid("invalid bullet_evasion inputs"));
  sum += x;
  if (x != 0) ++count;
  return {};
}

// Feeds the game's recorded stat-viewer values for `stat_name` to the visitor, in recorded order.
// The index `i` goes into the explanation path, so each contribution points back to its slot.
CalculationResult<void> Resolver::walk_recorded(const PlayerInputs& inputs, std::string_view stat_name,
                                                std::string_view input, std::string_view kind,
                                                const ValueVisitor& visitor) {
  for (size_t i = 0; i < inputs.recorded.size(); ++i) {
    const RecordedStat& recorded = inputs.recorded[i];
    // Zero values are skipped before their name is resolved, so they can neither fail the walk nor
    // reach the visitor.
    if (recorded.value == 0) continue;
    VESK_TRY_ASSIGN(const auto name, recorded_stat(recorded));
    if (!name || *name != stat_name) continue;
    double v = recorded.value;
    // Speed stats are recorded in inches and converted to metres here, before the visitor sees
    // them.
    if (is_speed_stat(stat_name)) v *= kMetresPerInch;
    VESK_TRY(visitor(v, nullptr));
    if (explain) {
      record(input, kind, recorded_source(recorded.source_modifier_id),
             "m_PlayerDataGlobal.m_vecStatViewerModifierValues." + std::to_string(i) + ".m_flValue", v,
             std::nullopt);
    }
  }
  return {};
}

// Walks the stat changes of owned items and abilities that apply globally, carry no
// "modifier_keys" and declare a value. The usage flags and the phase choose among several
// outcomes. Entries that are only intrinsic are visited. Entries with neither flag are reported in
// totals but ignored in bound. Conditional entries are never visited here; they are either noted
// as inferred activations or reported.
CalculationResult<void> Resolver::walk_owned(const PlayerInputs& inputs, std::string_view stat_name,
                                             std::string_view input, std::string_view kind, OwnedPhase phase,
                                             const ValueVisitor& visitor) {
  if (phase == OwnedPhase::none) return {};
  for (const Record* owned : inputs.owned) {
    const Record& r = *owned;
    for (const auto& entry : r.stat_changes) {
      if (!text_is(entry, "stat", stat_name) || !includes_effect(mode, entry) || !global_effect(r, entry)) continue;
      if (stat_change::nonempty_array(entry, "modifier_keys") || !has_value_declaration(entry)) continue;
      const bool intrinsic = stat_change::usage_flags_contain(entry, kIntrinsicFlag);
      const bool conditional = stat_change::usage_flags_contain(entry, kConditionalFlag);
      if (!intrinsic && !conditional) {
        if (phase == OwnedPhase::bound) continue;
        // When effect fails here, `v` is empty and the entry is still reported. Only a value that
        // evaluates to exactly 0 is passed over silently.
        const auto v = effect(entry, r, nullptr);
        if (v && *v == 0) continue;
        unmapped_inputs.insert(stat_change::property_or(entry, stat_name) + " in " + r.record_key +
                               " has no modifier binding or intrinsic usage flag");
        continue;
      }
      // From here on, a failing effect aborts the whole walk.
      VESK_TRY_ASSIGN(const double v, effect(entry, r, nullptr));
      // A conditional value is not passed to the visitor in this case. In totals, walk_modifiers
      // with OwnerHandling::join brings it in through the activation modifier, so it counts only
      // while that modifier is in the table. The catalog must name that modifier, or the walk
      // fails.
      if (conditional && (phase == OwnedPhase::totals || intrinsic)) {
        if (v == 0) continue;
        const Record* activation = r.ability_id ? catalog.conditional_modifier(*r.ability_id) : nullptr;
        if (activation == nullptr) {
          return util::unexpected(invalid("unresolved conditional property " +
                                          stat_change::property_or(entry, stat_name) + " in " + r.record_key +
                                          ": catalog has no activation binding or unique non-intrinsic modifier"));
        }
        inferred_activations.insert(stat_change::property_or(entry, "unknown property") + " in " + r.record_key +
                                    " -> " + activation->record_key);
      } else if (conditional) {
        if (v == 0) continue;
        unmapped_inputs.insert(stat_change::property_or(entry, stat_name) + " in " + r.record_key +
                               " has no modifier binding");
      } else {
        VESK_TRY_ASSIGN(const auto text, corruption_diagnostic(entry, r.ability_id, nullptr));
        if (text) unmapped_inputs.insert(*text);
        VESK_TRY(visitor(v, &entry));
        record(input, contribution_kind(kind, entry), r.record_key, path_or(entry, r.definition_path), v,
               std::nullopt);
      }
    }
  }
  return {};
}

CalculationResult<void> Resolver::walk_modifiers(const PlayerInputs& inputs, std::string_view stat_name,
                                                 std::string_view input, std::string_view kind,
                                                 OwnerHandling owners, const ValueVisitor& visitor) {
  // Keys on the table entry's serial and the definition path, so a definition is counted once per
  // modifier instance. Instances without a serial all share -1, so a path counts once across all
  // of them.
  absl::flat_hash_set<std::pair<int64_t, std::string>> seen;  // (serial or -1, definition path)
  for (const CModifierTableEntry* e : inputs.modifiers) {
    if (!e->modifier_subclass) return util::unexpected(invalid("modifier has no ID"));
    const Record* m = modifier(*e->modifier_subclass, e->ability_subclass);
    if (m == nullptr) continue;
    if (m->misc_id) {
      const auto misc = catalog.misc.find(*m->misc_id);
      // The `== true` comparison holds only for a JSON boolean true. Other values leave the
      // modifier in.
      if (misc != catalog.misc.end() && stat_change::at(misc->second.definition, "m_bIsPermanentPickup") == true) {
        continue;
      }
    }

    const Record* owner = nullptr;
    // The ability named by the modifier becomes its owner. join keeps it only when this is one of
    // the owner's effect modifiers, report_unless_intrinsic drops it when this is the owner's
    // intrinsic modifier, and report keeps any owner found.
    if (owners != OwnerHandling::none && m->ability_id) {
      if (const auto a = catalog.abilities.find(*m->ability_id); a != catalog.abilities.end()) owner = &a->second;
    }
    if (owner != nullptr) {
      if (owners == OwnerHandling::join && !Record::is_effect_modifier_of(m->definition_path, owner->definition_path)) {
        owner = nullptr;
      } else if (owners == OwnerHandling::report_unless_intrinsic &&
                 Record::is_intrinsic_modifier_of(m->definition_path, owner->definition_path)) {
        owner = nullptr;
      }
    }
    // Outside join, the owner's conditional entries for this stat that have no "modifier_keys" are
    // reported as unbound to this recipient. The exception is a "value" that reads as zero.
    if (owner != nullptr && owners != OwnerHandling::join) {
      for (const auto& y : owner->stat_changes) {
        if (!text_is(y, "stat", stat_name) || !global_effect(*owner, y)) continue;
        if (stat_change::nonempty_array(y, "modifier_keys") || !stat_change::usage_flags_contain(y, kConditionalFlag)) {
          continue;
        }
        const auto value = number(stat_change::at(y, "value"));
        if (value && *value == 0) continue;
        unmapped_inputs.insert(stat_change::property_or(y, stat_name) + " in " + owner->record_key +
                               " has no binding to recipient modifier " + m->record_key);
      }
    }

    // Holds the modifier's own entries first, then (in join only) the owner's conditional entries
    // that declare a value. The bool marks the owner's entries for the checks further down.
    std::vector<std::pair<const json::Value*, bool>> visited;  // (entry, from the owner)
    for (const auto& x : m->stat_changes) visited.emplace_back(&x, false);
    if (owner != nullptr && owners == OwnerHandling::join) {
      for (const auto& x : owner->stat_changes) {
        if (x.is_object() && stat_change::usage_flags_contain(x, kConditionalFlag) &&
            !stat_change::nonempty_array(x, "modifier_keys") && has_value_declaration(x)) {
          visited.emplace_back(&x, true);
        }
      }
    }

    for (const auto& [xp, from_owner] : visited) {
      const json::Value& x = *xp;
      if (!text_is(x, "stat", stat_name)) continue;
      // An entry restricted by "source_ability_id" is skipped only when the table entry names a
      // different ability. If either side is missing, the entry passes.
      if (const auto source = stat_change::non_negative_integer(x, "source_ability_id");
          source && e->ability_subclass && *source != *e->ability_subclass) {
        continue;
      }
      if (!includes_effect(mode, x) || !global_effect(*m, x)) continue;
      // A timed modifier needs both the game time and the entry's last application time. Without
      // them the walk fails rather than count a value that may have expired.
      if (e->duration && *e->duration > 0 && (!game_time || !e->last_applied_time)) {
        return util::unexpected(invalid("cannot determine timed modifier expiry"));
      }
      const json::Value& runtime = stat_change::at(x, "runtime_count");
      // Two or more stacks need a "runtime_count" rule. A single stack, or an unknown stack count,
      // goes on with the entry's value as it is.
      if (runtime.is_null() && e->stack_count && *e->stack_count >= 2) {
        return util::unexpected(invalid("unresolved stacking rule for " + m->record_key));
      }
      if (owners == OwnerHandling::report_unless_intrinsic) {
        const std::string* property = stat_change::text(x, "property_name");
        // The ability that owns upgrades is the modifier's own ability when it has one, else the
        // table entry's ability subclass. The walk fails when that ability upgrades this property
        // and the caster entity cannot be found.
        const std::optional<uint32_t> upgrade_owner = m->ability_id ? m->ability_id : e->ability_subclass;
        if (property != nullptr && upgrade_owner) {
          const auto b = catalog.abilities.find(*upgrade_owner);
          if (b != catalog.abilities.end() && b->second.upgrades_property(*property) &&
              (!e->caster || inputs::handle_entity(state, static_cast<uint32_t>(*e->caster)) == nullptr)) {
            return util::unexpected(invalid("cannot resolve resistance-reduction caster upgrades"));
          }
        }
      }
      VESK_TRY_ASSIGN(double v, effect(x, *m, e));
      // "runtime_count" is either a non-empty string or an object with a non-empty "field". The
      // value is multiplied by the count read at run time, for example 5 per stack with a count of
      // 3 gives 15. The count itself is recorded under the kind "runtime_count".
      if (!runtime.is_null()) {
        std::string field;
        if (const std::string* t = runtime.get_ptr<const std::string*>(); t != nullptr && !t->empty()) {
          field = *t;
        } else if (const std::string* f = stat_change::text(runtime, "field"); f != nullptr && !f->empty()) {
          field = *f;
        } else {
          return util::unexpected(invalid("invalid catalog runtime count field"));
        }
        VESK_TRY_ASSIGN(const double n, runtime_count(m->ability_id, e, runtime));
        record(input, "runtime_count", m->record_key, field, n, e->serial_number);
        v = v * n;
        if (!std::isfinite(v)) return util::unexpected(invalid("nonfinite counter contribution"));
      }
      // These checks run before deduplication, so a nonzero owner entry fails even when its path
      // was already seen. The modifier must be the owner's unique conditional modifier, and the
      // entry must have a finite positive duration.
      if (from_owner && v != 0) {
        if (!owner->ability_id || catalog.conditional_modifier(*owner->ability_id) != m) {
          return util::unexpected(invalid("no unique conditional modifier for " + owner->record_key));
        }
        if (!e->duration || !(*e->duration > 0) || !std::isfinite(*e->duration)) {
          return util::unexpected(invalid("cannot infer conditional activation from untimed modifier " + m->record_key));
        }
      }
      const std::string& d = path_or(x, m->definition_path);
      // Duplicates are dropped only after scaling and the checks, so a repeated path is neither
      // visited nor recorded.
      if (!seen.emplace(e->serial_number ? int64_t{*e->serial_number} : int64_t{-1}, d).second) continue;
      if (from_owner) {
        // Owner-derived entries that come to zero are neither noted as activations nor counted.
        if (v == 0) continue;
        inferred_activations.insert(stat_change::property_or(x, "unknown property") + " in " + owner->record_key +
                                    " -> " + m->record_key);
      }
      if (text_is(x, "kind", "inferred_property") && m->ability_id) {
        if (const auto b = catalog.abilities.find(*m->ability_id); b != catalog.abilities.end()) {
          infer_binding(x, b->second, *m);
        }
      }
      VESK_TRY_ASSIGN(const auto text, corruption_diagnostic(x, m->ability_id, e));
      if (text) unmapped_inputs.insert(*text);
      VESK_TRY(visitor(v, &x));
      record(input, contribution_kind(kind, x), m->record_key, d, v, e->serial_number);
    }
  }
  return {};
}

// Runs the selected lists in a fixed order (recorded, owned, modifiers), so the visitor sees
// values in that order. The first failure stops everything after it.
CalculationResult<void> Resolver::walk(const PlayerInputs& inputs, std::string_view stat_name, std::string_view input,
                                       std::string_view kind, WalkLists lists, OwnedPhase owned_phase,
                                       OwnerHandling owners, const ValueVisitor& visitor) {
  if (lists.recorded) VESK_TRY(walk_recorded(inputs, stat_name, input, kind, visitor));
  if (lists.owned) VESK_TRY(walk_owned(inputs, stat_name, input, kind, owned_phase, visitor));
  if (lists.modifiers) VESK_TRY(walk_modifiers(inputs, stat_name, input, kind, owners, visitor));
  return {};
}

// Sums every value the walk yields and counts the nonzero ones. For example, 3, 0 and -3 give a
// total of 0 and a count of 2. It walks with the totals phase and joins owner entries into their
// modifiers.
CalculationResult<StatTotal> Resolver::total_and_count(const PlayerInputs& inputs, std::string_view stat_name,
                                                       std::string_view input, std::string_view kind) {
  StatTotal sum;
  VESK_TRY(walk(inputs, stat_name, input, kind, WalkLists{}, OwnedPhase::totals, OwnerHandling::join,
                [&](double v, const json::Value*) -> CalculationResult<void> {
                  if (v != 0) ++sum.count;
                  sum.total += v;
                  return {};
                }));
  return sum;
}

// Uses the bound phase and report handling, then requires missing_intrinsics to pass. If that
// check fails, the sum already gathered is discarded.
CalculationResult<StatTotal> Resolver::bound_total(const PlayerInputs& inputs, std::string_view stat_name,
                                                   std::string_view input, std::string_view kind) {
  StatTotal sum;
  VESK_TRY(walk(inputs, stat_name, input, kind, WalkLists{}, OwnedPhase::bound, OwnerHandling::report,
                [&](double v, const json::Value*) -> CalculationResult<void> {
                  if (v != 0) ++sum.count;
                  sum.total += v;
                  return {};
                }));
  VESK_TRY(missing_intrinsics(inputs, stat_name));
  return sum;
}

CalculationResult<void> Resolver::visit_values(const PlayerInputs& inputs, std::string_view stat_name,
                                               std::string_view input, std::string_view kind, WalkLists lists,
                                               OwnedPhase owned_phase, OwnerHandling owners,
                                               const ValueVisitor& visitor) {
  return walk(inputs, stat_name, input, kind, lists, owned_phase, owners, visitor);
}

}  // namespace vesk::hero_stats
