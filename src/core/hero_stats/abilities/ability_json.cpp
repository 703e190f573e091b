#include "core/hero_stats/abilities/ability_json.h"

#include "core/hero_stats/stat_json.h"

namespace vesk::hero_stats::abilities::ability_json {
namespace {

using namespace stat_json;

void row(std::string& out, const AbilityStatRow& r) {
  key(out, "mode", true);
  text(out, stat_mode_name(r.mode));
  key(out, "tick");
  integer(out, r.tick);
  key(out, "steam_id");
  optional_integer(out, r.steam_id);
  key(out, "hero_id");
  integer(out, r.hero_id);
  key(out, "ability_id");
  unsigned_integer(out, r.ability_id);
  key(out, "ability_name");
  optional_text(out, r.ability_name);
  key(out, "stat");
  text(out, ability_stat_name(r.stat));
  key(out, "value");
  optional_number(out, r.value);
  key(out, "unit");
  text(out, r.unit);
  key(out, "ruleset");
  text(out, r.ruleset);
  key(out, "status");
  text(out, r.status);
  key(out, "diagnostic");
  optional_text(out, r.diagnostic);
}

void contribution(std::string& out, const AbilityContribution& c) {
  key(out, "mode", true);
  text(out, stat_mode_name(c.mode));
  key(out, "tick");
  integer(out, c.tick);
  key(out, "steam_id");
  optional_integer(out, c.steam_id);
  key(out, "hero_id");
  integer(out, c.hero_id);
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

void effect(std::string& out, const ImbueEffect& e) {
  binding(out, e.binding);
  key(out, "stat");
  optional_text(out, e.stat);
  key(out, "property_name");
  optional_text(out, e.property_name);
  key(out, "value");
  optional_number(out, e.value);
  key(out, "unit");
  if (e.unit) {
    text(out, *e.unit);
  } else {
    out += "null";
  }
  key(out, "apply_filter");
  text(out, e.apply_filter);
  key(out, "source");
  text(out, e.source);
  key(out, "definition_path");
  text(out, e.definition_path);
}

template <class T, class Write>
void array(std::string& out, std::string_view name, bool first, const std::vector<T>& items, Write write) {
  key(out, name, first);
  out += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += '{';
    write(out, items[i]);
    out += '}';
  }
  out += ']';
}

}  // namespace

void metadata(std::string& out, const AbilityMetadata& m) {
  key(out, "metadata");
  out += '{';
  if (m.mode) {
    key(out, "mode", true);
    text(out, stat_mode_name(*m.mode));
  }
  key(out, "data_version", !m.mode);
  text(out, m.data_version);
  key(out, "snapshot_version");
  text(out, m.snapshot_version);
  key(out, "source_commit");
  text(out, m.source_commit);
  array(out, "rulesets", false, m.rulesets, [](std::string& o, const AbilityRuleset& r) {
    key(o, "stat", true);
    text(o, ability_stat_name(r.stat));
    key(o, "id");
    text(o, r.id);
    key(o, "version");
    unsigned_integer(o, r.version);
    key(o, "documented_on");
    text(o, r.documented_on);
  });
  out += '}';
}

std::string ability_stats(const AbilityStatResult& result) {
  std::string out = "{";
  array(out, "values", true, result.values, row);
  array(out, "contributions", false, result.contributions, contribution);
  metadata(out, result.metadata);
  out += '}';
  return out;
}

std::string imbues(const ImbueResult& result) {
  std::string out = "{";
  array(out, "bindings", true, result.bindings, binding);
  array(out, "effects", false, result.effects, effect);
  metadata(out, result.metadata);
  out += '}';
  return out;
}

}  // namespace vesk::hero_stats::abilities::ability_json
