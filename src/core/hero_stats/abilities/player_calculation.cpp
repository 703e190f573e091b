/*
 * Computes one ability stat row per target ability and requested stat for a player at a tick.
 * calculate_player builds a Resolver for the controller and collects the player inputs. If
 * collection fails it falls back to unresolved rows. It then applies the stat mode, reads imbue
 * bindings, picks targets from owned records and the hero's signature slots, and gathers effects
 * once. PlayerRows::compute filters those effects by stat, exclusion and scope, combines the
 * included percentages, and appends the row plus, under explain, one contribution per effect.
 * Under strict, any row error becomes the call's failure instead of an unresolved row.
 */
#include "core/hero_stats/abilities/player_calculation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "core/hero_stats/abilities/bindings.h"
#include "core/hero_stats/abilities/effects.h"
#include "core/hero_stats/field_readers.h"
#include "core/hero_stats/player_inputs.h"
#include "core/hero_stats/stat_pass.h"
#include "core/trackers/modifier_clock.h"

namespace vesk::hero_stats::abilities {
namespace {

using zentrel::entity::entities::Entity;
using zentrel::playback::ParserState;

// One ability the player owns that gets rows.
struct Target {
  const Record* record = nullptr;
  bool ultimate = false;  // bound in the hero's slot "ESlot_Signature_4"
  bool item = false;
};

// True only when "m_eAbilityType" is the item type string.
bool is_item(const Record& record) {
  const std::string* type = json::as_string(json::member(record.definition, "m_eAbilityType"));
  return type != nullptr && *type == "EAbilityType_Item";
}

// Ability id -> bound in the ultimate slot, from the hero's signature slots.
std::map<uint32_t, bool> bound_abilities(const StatCatalog& catalog, const Record& hero) {
  // Maps each bound ability id to whether it sits in slot "ESlot_Signature_4"; a missing or
  // non-object slot map gives an empty map.
  std::map<uint32_t, bool> out;
  const json::Value* slots = json::member(hero.definition, "m_mapBoundAbilities");
  if (slots == nullptr || !slots->is_object()) return out;
  static constexpr std::string_view kSignature = "ESlot_Signature_";
  for (const auto& [key, value] : slots->items()) {
    // Only signature-slot keys with string values are used; names the catalog does not know are
    // skipped.
    if (key.size() < 16 || !std::string_view(key).starts_with(kSignature) || !value.is_string()) continue;
    const auto id = catalog.ability_ids.find(value.get_ref<const std::string&>());
    if (id == catalog.ability_ids.end()) continue;
    // OR keeps true once any key binds the id to the ultimate slot. Example: an id bound under
    // both Signature_2 and Signature_4 ends true in either key order.
    out[id->second] = out[id->second] || key == "ESlot_Signature_4";
  }
  return out;
}

std::vector<Target> targets(const PlayerInputs& inputs, const std::map<uint32_t, bool>& bound,
                            const AbilityStatQuery& query) {
  // With an explicit ability list, any owned record with a listed id is a target, bound or not,
  // and listed ids the player does not own give no row. Otherwise only bound abilities count, plus
  // items when include_items is set.
  std::vector<Target> out;
  for (const Record* r : inputs.owned) {
    if (!r->ability_id) continue;
    const uint32_t id = *r->ability_id;
    const auto slot = bound.find(id);
    const bool item = is_item(*r);
    if (query.abilities) {
      if (std::find(query.abilities->begin(), query.abilities->end(), id) == query.abilities->end()) continue;
    } else if (slot == bound.end() && !(query.include_items && item)) {
      continue;
    }
    out.push_back({r, slot != bound.end() && slot->second, item});
  }
  // Stable, so records sharing an ability id keep their owned order.
  std::stable_sort(out.begin(), out.end(),
                   [](const Target& a, const Target& b) { return *a.record->ability_id < *b.record->ability_id; });
  return out;
}

// Ability cooldown reduction never applies to items. Item cooldown reduction applies only to items
// whose cooldown scale function is not disabled.
bool not_applicable(const Target& t, AbilityStat stat) {
  if (stat == AbilityStat::cooldown_reduction) return t.item;
  if (stat != AbilityStat::item_cooldown_reduction) return false;
  if (!t.item) return true;
  static constexpr std::string_view kDisabled =
      "/m_mapAbilityProperties/AbilityCooldown/m_subclassScaleFunction/$value/m_bFunctionDisabled";
  const json::Value* disabled = json::pointer(t.record->definition, kDisabled);
  return disabled != nullptr && disabled->is_boolean() && disabled->get<bool>();
}

// Whether the target has charges: the live ability entity in current mode, else the catalog.
CalculationResult<bool> has_charges(Resolver& resolver, const Target& t) {
  // In current mode a finite "m_iMaxAbilityCharges" on the live entity decides. Otherwise a
  // synthetic "AbilityCharges" change, with the catalog's declared value or null, is resolved like
  // any other effect, and a resolver failure is returned.
  if (resolver.mode == StatMode::current) {
    if (auto entity = resolver.owned_ability(t.record->ability_id)) {
      if (const auto charges = inputs::field(resolver.state, **entity, "m_iMaxAbilityCharges");
          charges && std::isfinite(*charges)) {
        return *charges > 0;
      }
    }
  }
  json::Value change = json::Value::object();
  change["stat"] = "";
  change["property_name"] = "AbilityCharges";
  const json::Value* declared_at =
      json::pointer(t.record->definition, "/m_mapAbilityProperties/AbilityCharges/m_strValue");
  const auto declared = declared_at != nullptr ? number(*declared_at) : std::nullopt;
  change["value"] = declared ? json::Value(*declared) : json::Value();
  change["definition_path"] = t.record->definition_path;
  VESK_TRY_ASSIGN(const double charges, resolver.effect(change, *t.record, nullptr));
  return charges > 0;
}

std::string player_text(const std::optional<uint64_t>& steam) {
  return steam ? std::to_string(*steam) : std::string("without a Steam ID");
}

// The set gives sorted, unique texts. Example: {"b", "a"} becomes "a; b"; an empty set gives no
// diagnostic.
std::optional<std::string> joined(const std::set<std::string>& texts) {
  if (texts.empty()) return std::nullopt;
  std::string out;
  for (const auto& text : texts) {
    if (!out.empty()) out += "; ";
    out += text;
  }
  return out;
}

// Holds references to the resolver, query and result, so it must not outlive them; rows are
// appended to the result in place.
class PlayerRows {
 public:
  PlayerRows(Resolver& resolver, const AbilityStatQuery& query, AbilityStatResult& result)
      : resolver_(resolver), query_(query), result_(result) {}

  // The identity fields shared by every row and contribution of this player and tick.
  AbilityStatRow row(uint32_t ability_id, const Record* record, AbilityStat stat) const {
    AbilityStatRow row;
    row.mode = query_.mode;
    row.tick = resolver_.state.tick;
    row.steam_id = resolver_.steam_id;
    row.hero_id = resolver_.hero_id;
    row.ability_id = ability_id;
    if (record != nullptr) row.ability_name = record_name(*record);
    row.stat = stat;
    row.ruleset = ability_ruleset(stat).id;
    return row;
  }

  // One row of a target; fails only under strict.
  CalculationResult<void> compute(const Target& t, AbilityStat stat,
                                  const CalculationResult<std::vector<Effect>>& effects,
                                  const BaselineExclusions& exclusions) {
    // Targets only hold records with an ability id, so the dereference is always valid.
    const uint32_t id = *t.record->ability_id;
    AbilityStatRow out = row(id, t.record, stat);
    if (not_applicable(t, stat)) {
      out.status = "not_applicable";
      result_.values.push_back(std::move(out));
      return {};
    }
    std::vector<double> included_values;
    std::set<std::string> diagnostics;
    std::optional<std::string> error;
    static const std::vector<Effect> kNone;
    if (!effects) error = effects.error().to_string();
    for (const Effect& e : effects ? *effects : kNone) {
      if (e.stat != stat) continue;
      bool included = false;
      // Excluded or non-applying effects are skipped, except next-cast effects. Those are always
      // reported but never included, because their `applies` stays false.
      if (!e.excluded_abilities.contains(id)) {
        std::optional<std::string> failed;
        bool applies = false;
        switch (e.scope) {
          case EffectScope::global: applies = true; break;
          case EffectScope::imbued: applies = e.imbued_abilities.contains(id); break;
          case EffectScope::charged: {
            auto charged = has_charges(resolver_, t);
            if (charged) {
              applies = *charged;
            } else {
              failed = charged.error().to_string();
            }
            break;
          }
          case EffectScope::ultimate: applies = t.ultimate; break;
          case EffectScope::next_cast: break;
          case EffectScope::unknown: failed = "unsupported catalog apply filter"; break;
        }
        if (failed) {
          error = std::move(failed);
        } else if (applies) {
          // A value counts only from an effect that applies and is active; ready, unresolved and
          // inactive effects are only reported.
          included = e.state == EffectState::active;
        } else if (e.scope != EffectScope::next_cast) {
          continue;
        }
      } else if (e.scope != EffectScope::next_cast) {
        continue;
      }
      // An effect without a resolved value makes the whole row fail.
      if (e.unresolved_value) error = e.diagnostic;
      // Diagnostics of inactive effects are not reported.
      if (e.diagnostic && e.state != EffectState::inactive) diagnostics.insert(e.source + ": " + *e.diagnostic);
      if (e.state == EffectState::unresolved) diagnostics.insert(e.source + ": unresolved contribution");
      if (included && e.value) included_values.push_back(*e.value);
      if (query_.explain) contribute(out, e, included);
    }
    // Baseline exclusions and resolver lookup failures are always added, so their presence alone
    // turns a calculated row into partial.
    diagnostics.insert(exclusions.begin(), exclusions.end());
    for (const auto& [modifier, text] : resolver_.lookup_failures) diagnostics.insert(text);
    std::optional<double> value;
    if (!error) {
      auto combined = combine_percentages(included_values);
      if (combined) {
        value = *combined;
      } else {
        error = combined.error().to_string();
      }
    }
    // The failure text names the tick, player, ability and stat. Under strict it fails the call;
    // otherwise it becomes a diagnostic of an unresolved row with no value.
    if (error) {
      std::string failure = "tick " + std::to_string(out.tick) + " player " + player_text(out.steam_id) + " ability " +
                            std::to_string(id) + " " + std::string(ability_stat_name(stat)) + ": " + *error;
      if (query_.strict) return util::unexpected(CalculationError::message(std::move(failure)));
      diagnostics.insert(std::move(failure));
      out.status = "unresolved";
    } else {
      out.value = value;
      out.status = diagnostics.empty() ? "calculated" : "partial";
    }
    out.diagnostic = joined(diagnostics);
    result_.values.push_back(std::move(out));
    return {};
  }

 private:
  // Copies the row identity and the effect's details into one explain record, including effects
  // that were not counted.
  void contribute(const AbilityStatRow& row, const Effect& e, bool included) {
    AbilityContribution c;
    c.mode = row.mode;
    c.tick = row.tick;
    c.steam_id = row.steam_id;
    c.hero_id = row.hero_id;
    c.ability_id = row.ability_id;
    c.stat = row.stat;
    c.value = e.value;
    c.source = e.source;
    c.source_ability_id = e.source_ability_id;
    c.property_name = e.property_name;
    c.definition_path = e.definition_path;
    c.modifier_serial = e.modifier_serial;
    c.scope = e.scope;
    c.state = e.state;
    c.included = included;
    c.diagnostic = e.diagnostic;
    result_.contributions.push_back(std::move(c));
  }

  Resolver& resolver_;
  const AbilityStatQuery& query_;
  AbilityStatResult& result_;
};

// Rows of a player whose inputs could not be gathered: unresolved, carrying the inputs' error.
CalculationResult<void> unavailable_rows(const StatCatalog& catalog, int64_t hero_id,
                                         const CalculationError& collection, const AbilityStatQuery& query,
                                         const PlayerRows& rows, AbilityStatResult& result) {
  // Under strict the collection error is returned as is.
  if (query.strict) return util::unexpected(collection);
  std::set<uint32_t> ids;
  const auto hero = catalog.heroes.find(hero_id);
  // Ids come from the explicit list, else from the hero's bound abilities; an unknown hero without
  // a list yields no rows.
  if (query.abilities) {
    ids.insert(query.abilities->begin(), query.abilities->end());
  } else if (hero != catalog.heroes.end()) {
    for (const auto& [id, ultimate] : bound_abilities(catalog, hero->second)) ids.insert(id);
  }
  // A hero the catalog does not know yet ("missing hero {}") gives rows only for an explicit list,
  // and the call goes on with the other players.
  const std::string diagnostic = collection.to_string();
  // Every id and stat gets an unresolved row carrying the collection error; unknown ids get no
  // ability name.
  for (const uint32_t id : ids) {
    const auto record = catalog.abilities.find(id);
    for (const AbilityStat stat : query.stats) {
      AbilityStatRow out = rows.row(id, record == catalog.abilities.end() ? nullptr : &record->second, stat);
      out.status = "unresolved";
      out.diagnostic = diagnostic;
      result.values.push_back(std::move(out));
    }
  }
  return {};
}

}  // namespace

// Starts in current mode. The game time is set only when the modifier clock can read one, and the
// start time is read separately.
Resolver resolver(const ParserState& state, const StatCatalog& catalog, const Entity& controller, int64_t hero_id,
                  std::vector<Contribution>& contributions) {
  Resolver out(state, catalog, controller, contributions, hero_id, StatMode::current, false, HeroStat{});
  out.steam_id = inputs::steam_id(state, controller);
  const auto clock = modifier_state::ModifierClock::resolve(state.serializers);
  if (const auto time = clock.game_time(state)) out.game_time = *time;
  out.game_start_time = game_start_time(state);
  return out;
}

// Stacks percentages multiplicatively on the remaining share. Example: 20 then 50 gives 20, then
// 20 + 0.8 * 50 = 60. Values above 100 or nonfinite are rejected, and an empty list gives 0.
CalculationResult<double> combine_percentages(const std::vector<double>& values) {
  double total = 0;
  for (const double v : values) {
    if (!std::isfinite(v) || v > 100) return util::unexpected(CalculationError::message("invalid ability percentage"));
    total = total + (1 - total / 100) * v;
    if (!std::isfinite(total)) return util::unexpected(CalculationError::message("ability percentage overflow"));
  }
  return total;
}

// The mode is set on the resolver before rows and effects use it, and select_mode runs before
// targets and effects read the inputs. A bindings failure aborts even when strict is off, while
// each target and stat pair fails the call only under strict.
CalculationResult<void> calculate_player(const ParserState& state, const StatCatalog& catalog,
                                         const modifier_state::EffectiveModifierState& effective,
                                         const Entity& controller, int64_t hero_id, const AbilityStatQuery& query,
                                         AbilityStatResult& result) {
  std::vector<Contribution> scratch;
  Resolver r = resolver(state, catalog, controller, hero_id, scratch);
  r.mode = query.mode;
  PlayerRows rows(r, query, result);
  auto inputs = PlayerInputs::collect(state, catalog, controller, hero_id, effective);
  if (!inputs) return unavailable_rows(catalog, hero_id, inputs.error(), query, rows, result);
  const BaselineExclusions exclusions = inputs->select_mode(catalog, query.mode);
  VESK_TRY_ASSIGN(const ImbueBindings imbues, bindings(state, controller));
  const auto bound = bound_abilities(catalog, *inputs->hero);
  const std::vector<Target> chosen = targets(*inputs, bound, query);
  const auto gathered = effects(r, *inputs, imbues);
  for (const Target& t : chosen) {
    for (const AbilityStat stat : query.stats) VESK_TRY(rows.compute(t, stat, gathered, exclusions));
  }
  return {};
}

}  // namespace vesk::hero_stats::abilities
