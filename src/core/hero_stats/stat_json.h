// The compact JSON texts of the stat calculations: members in fixed order, null for absent values
// and non-finite numbers, shortest round-trip floats in plain notation for decimal exponents -5 to
// 15 and in exponent notation with a signed exponent otherwise (2.0, 0.1, 1e+16, 1.5e-6).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/hero_stats/vocabulary.h"

namespace vesk::hero_stats::stat_json {

// Appends the number (null when not finite).
void number(std::string& out, double value);
// Appends a JSON string: quote and backslash escaped, \b \t \n \f \r, other control bytes as \u00xx.
void text(std::string& out, std::string_view value);

void integer(std::string& out, int64_t value);
void unsigned_integer(std::string& out, uint64_t value);
// `"name":`, after a comma unless it is the first member.
void key(std::string& out, std::string_view name, bool first = false);
void optional_number(std::string& out, const std::optional<double>& value);
template <class S>
void optional_text(std::string& out, const std::optional<S>& value) {
  if (value) {
    text(out, *value);
  } else {
    out += "null";
  }
}
template <class T>
void optional_integer(std::string& out, const std::optional<T>& value) {
  if (!value) {
    out += "null";
  } else if constexpr (std::is_signed_v<T>) {
    integer(out, *value);
  } else {
    unsigned_integer(out, *value);
  }
}

// `"name":[{...},...]` after a comma unless it is the first member; `write(out, item)` writes the
// members of each object.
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

// The opening members of a value or contribution object: "mode","tick","steam_id","hero_id".
template <class Row>
void subject(std::string& out, const Row& row) {
  key(out, "mode", true);
  text(out, stat_mode_name(row.mode));
  key(out, "tick");
  integer(out, row.tick);
  key(out, "steam_id");
  optional_integer(out, row.steam_id);
  key(out, "hero_id");
  integer(out, row.hero_id);
}

// The closing members of a value object: "value","unit","ruleset","status","diagnostic".
template <class Row>
void outcome(std::string& out, const Row& row) {
  key(out, "value");
  optional_number(out, row.value);
  key(out, "unit");
  text(out, row.unit);
  key(out, "ruleset");
  text(out, row.ruleset);
  key(out, "status");
  text(out, row.status);
  key(out, "diagnostic");
  optional_text(out, row.diagnostic);
}

// The metadata members naming the data behind a result: "data_version","snapshot_version",
// "source_commit".
void versions(std::string& out, std::string_view data_version, std::string_view snapshot_version,
              std::string_view source_commit, bool first);

// The members of one ruleset object: "stat","id","version","documented_on".
void ruleset(std::string& out, std::string_view stat, std::string_view id, uint32_t version,
             std::string_view documented_on);

// The whole hero-stat result: {"values":[...],"contributions":[...],"metadata":{...}}.
std::string hero_stats(const StatResult& result);

}  // namespace vesk::hero_stats::stat_json
