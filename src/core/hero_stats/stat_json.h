// The compact JSON texts of the stat calculations: members in fixed order, null for absent values
// and non-finite numbers, shortest round-trip floats in plain notation for decimal exponents -5 to
// 15 and in exponent notation with a signed exponent otherwise (2.0, 0.1, 1e+16, 1.5e-6).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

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
void optional_text(std::string& out, const std::optional<std::string>& value);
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

// The whole hero-stat result: {"values":[...],"contributions":[...],"metadata":{...}}.
std::string hero_stats(const StatResult& result);

}  // namespace vesk::hero_stats::stat_json
