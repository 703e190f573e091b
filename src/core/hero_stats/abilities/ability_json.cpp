/*
 * Writes the ability-stat and imbue results as compact JSON by appending to one string with the
 * shared stat_json helpers. Each result object opens with its first array, whose true flag marks
 * the member written without a leading comma, then its second array, then the metadata member,
 * which brings its own comma. Stat rows and contributions begin with the shared subject fields. An
 * effect reuses the binding writer, so its binding fields sit flat in the same object ahead of the
 * effect's own fields.
 */
#include "core/hero_stats/abilities/ability_json.h"

#include "core/hero_stats/stat_json.h"

namespace vesk::hero_stats::abilities::ability_json {
namespace {

using namespace stat_json;

// Subject fields come first and the outcome fields last. The stat is written by its vocabulary
// name, not its number.
void row(std::string& out, const AbilityStatRow& r) {
  subject(out, r);
  key(out, "ability_id");
  unsigned_integer(out, r.ability_id);
  key(out, "ability_name");
  optional_text(out, r.ability_name);
  key(out, "stat");
  text(out, ability_stat_name(r.stat));
  outcome(out, r);
}

// Optional members go through the optional_* helpers. "included" is written as a bare JSON literal
// rather than through a helper.
void contribution(std::string& out, const AbilityContribution& c) {
  subject(out, c);
  key(out, "ability_id");
  unsigned_integer(out, c.ability_id);
  key(out, "stat");
  text(out, ability_stat_name(c.stat));
  key(out, "value");
  optional_number(out, c.value);
  key(out, "source");
  text(out, c.source);
  key(out, "source_ability_id");
  optional_integer(out, c.source_ability_id);
  key(out, "property_name");
  optional_text(out, c.property_name);
  key(out, "definition_path");
  text(out, c.definition_path);
  key(out, "modifier_serial");
  optional_integer(out, c.modifier_serial);
  key(out, "scope");
  text(out, effect_scope_name(c.scope));
  key(out, "state");
  text(out, effect_state_name(c.state));
  key(out, "included");
  out += c.included ? "true" : "false";
  key(out, "diagnostic");
  optional_text(out, c.diagnostic);
}

// A binding has no subject prefix, so "tick" opens the object and is flagged as its first member.
void binding(std::string& out, const ImbueBinding& b) {
  key(out, "tick", true);
  integer(out, b.tick);
  key(out, "steam_id");
  optional_integer(out, b.steam_id);
  key(out, "hero_id");
  integer(out, b.hero_id);
  key(out, "item_id");
  unsigned_integer(out, b.item_id);
  key(out, "item_name");
  optional_text(out, b.item_name);
  key(out, "ability_id");
  unsigned_integer(out, b.ability_id);
  key(out, "ability_name");
  optional_text(out, b.ability_name);
  key(out, "status");
  text(out, b.status);
  key(out, "diagnostic");
  optional_text(out, b.diagnostic);
}

// The binding's members come first, so an effect object opens with "tick".
void effect(std::string& out, const ImbueEffect& e) {
  binding(out, e.binding);
  key(out, "stat");
  optional_text(out, e.stat);
  key(out, "property_name");
  optional_text(out, e.property_name);
  key(out, "value");
  optional_number(out, e.value);
  key(out, "unit");
  optional_text(out, e.unit);
  key(out, "apply_filter");
  text(out, e.apply_filter);
  key(out, "source");
  text(out, e.source);
  key(out, "definition_path");
  text(out, e.definition_path);
}

}  // namespace

void metadata(std::string& out, const AbilityMetadata& m) {
  key(out, "metadata");
  out += '{';
  // Only one member may open the object without a comma. When there is no mode, versions gets the
  // first flag instead: no mode means its first field is written without a comma.
  if (m.mode) {
    key(out, "mode", true);
    text(out, stat_mode_name(*m.mode));
  }
  versions(out, m.data_version, m.snapshot_version, m.source_commit, !m.mode);
  // The rulesets array always follows at least one member, so it is never first.
  array(out, "rulesets", false, m.rulesets, [](std::string& o, const AbilityRuleset& r) {
    ruleset(o, ability_stat_name(r.stat), r.id, r.version, r.documented_on);
  });
  out += '}';
}

// Members are always in this order: values, contributions, then metadata.
std::string ability_stats(const AbilityStatResult& result) {
  std::string out = "{";
  array(out, "values", true, result.values, row);
  array(out, "contributions", false, result.contributions, contribution);
  metadata(out, result.metadata);
  out += '}';
  return out;
}

// Members are always in this order: bindings, effects, then metadata.
std::string imbues(const ImbueResult& result) {
  std::string out = "{";
  array(out, "bindings", true, result.bindings, binding);
  array(out, "effects", false, result.effects, effect);
  metadata(out, result.metadata);
  out += '}';
  return out;
}

}  // namespace vesk::hero_stats::abilities::ability_json
