// The compact JSON texts of the stat calculations: members in fixed order, null for absent values
// and non-finite numbers, shortest round-trip floats in plain notation for decimal exponents -5 to
// 15 and in exponent notation with a signed exponent otherwise (2.0, 0.1, 1e+16, 1.5e-6).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/hero_stats/vocabulary.h"

namespace vesk::hero_stats::stat_json {

// Appends the number (null when not finite).
void number(std::string& out, double value);
// Appends a JSON string: quote and backslash escaped, \b \t \n \f \r, other control bytes as \u00xx.
void text(std::string& out, std::string_view value);

// The whole hero-stat result: {"values":[...],"contributions":[...],"metadata":{...}}.
std::string hero_stats(const StatResult& result);

}  // namespace vesk::hero_stats::stat_json
