// Queries of the stat catalog: modifier lookup, conditional modifiers, definition-path tests,
// property upgrades and catalog numbers. Loading is in catalog_load.cpp.
#include "core/hero_stats/catalog.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace vesk::hero_stats {
namespace {

// Only ASCII '0' to '9' count as digits, whatever the locale.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// For a decimal text that does not fit a double: true when its order of magnitude is negative
// (the value underflows to zero), false when it overflows.
bool underflows(std::string_view text) {
  // Worked case: "0.000123e-400" gives order -3, because it counts three fractional zeros before
  // the '1', and adding -400 makes it underflow. "123e400" gives 3 + 400, so it overflows.
  long order = 0;  // digits before the point, counting from the first significant one
  bool significant = false;
  bool fraction = false;
  size_t i = 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    const char c = text[i];
    if (c == '.') {
      fraction = true;
    } else if (is_digit(c)) {
      if (!significant && c == '0') {
        if (fraction) --order;
        continue;
      }
      significant = true;
      if (!fraction) ++order;
    }
  }
  long exponent = 0;
  // Reaching this line with i inside the text means an 'e' or 'E' was found.
  if (i < text.size()) {
    const char* first = text.data() + i + 1;
    if (first < text.data() + text.size() && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, text.data() + text.size(), exponent);
    // An exponent too large even for a long is settled by its sign alone: a negative one means the
    // value is tiny.
    if (ec == std::errc::result_out_of_range) return *first == '-';
  }
  return order + exponent < 0;
}

}  // namespace

std::optional<double> number(const json::Value& value) {
  double result = 0;
  if (value.is_number()) {
    result = value.get<double>();
  } else if (const auto* text = value.get_ptr<const std::string*>()) {
    std::string_view s = *text;
    // A leading "+" is allowed once; the parser below takes only "-".
    if (!s.empty() && s[0] == '+' && (s.size() == 1 || s[1] != '-')) s.remove_prefix(1);
    if (s.empty() || s[0] == '+') return std::nullopt;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), result);
    // Text after the number, as in "1.5x", makes the whole string fail instead of yielding 1.5.
    if (end != s.data() + s.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
      if (!underflows(s)) return std::nullopt;
      // An underflow keeps the sign as a signed zero. An overflow has already been rejected above.
      result = s[0] == '-' ? -0.0 : 0.0;
    } else if (ec != std::errc()) {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  // This rejects infinities and NaN, including the "inf" and "nan" spellings that from_chars
  // accepts.
  if (!std::isfinite(result)) return std::nullopt;
  return result;
}

// This accepts owner + "/m_AutoIntrinsicModifiers/" + a decimal index with at most one leading
// '+'. For example, "…/+2" is true, while "…/+" and "…/2a" are false. The size check guarantees
// that index[0] exists.
bool Record::is_intrinsic_modifier_of(std::string_view path, std::string_view owner) {
  constexpr std::string_view kIntrinsic = "/m_AutoIntrinsicModifiers/";
  if (path.size() <= owner.size() + kIntrinsic.size() || !path.starts_with(owner)) return false;
  std::string_view index = path.substr(owner.size());
  if (!index.starts_with(kIntrinsic)) return false;
  index.remove_prefix(kIntrinsic.size());
  if (index[0] == '+') index.remove_prefix(1);
  if (index.empty()) return false;
  for (char c : index) {
    if (!is_digit(c)) return false;
  }
  // An index made only of digits still fails when it is too large for uint64_t.
  uint64_t parsed = 0;
  auto [end, ec] = std::from_chars(index.data(), index.data() + index.size(), parsed);
  return ec == std::errc() && end == index.data() + index.size();
}

// This is true when the path lies below owner and no segment after owner is exactly
// m_AutoIntrinsicModifiers. For example, "owner/a/m_AutoIntrinsicModifiers/0" is false. "owner/"
// alone is true.
bool Record::is_effect_modifier_of(std::string_view path, std::string_view owner) {
  if (path.size() <= owner.size() || !path.starts_with(owner) || path[owner.size()] != '/') {
    return false;
  }
  std::string_view rest = path.substr(owner.size() + 1);
  while (true) {
    const size_t slash = rest.find('/');
    if (rest.substr(0, slash) == "m_AutoIntrinsicModifiers") return false;
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

// A missing or non-array m_vecAbilityUpgrades gives false. Upgrades without an
// m_vecPropertyUpgrades array are skipped, and the property name must match exactly.
bool Record::upgrades_property(std::string_view name) const {
  const auto* upgrades = json::member(definition, "m_vecAbilityUpgrades");
  if (upgrades == nullptr || !upgrades->is_array()) return false;
  for (const auto& upgrade : *upgrades) {
    const auto* properties = json::member(upgrade, "m_vecPropertyUpgrades");
    if (properties == nullptr || !properties->is_array()) continue;
    for (const auto& property : *properties) {
      const std::string* property_name = json::as_string(json::member(property, "m_strPropertyName"));
      if (property_name != nullptr && *property_name == name) return true;
    }
  }
  return false;
}

// Only a single candidate is returned. With a nonzero owner, records whose ability_id differs are
// dropped, but records with no ability_id stay candidates. Without an owner, every record counts,
// so an ID shared by two records is always ambiguous.
CalculationResult<const Record*> StatCatalog::modifier(uint32_t id,
                                                       std::optional<uint32_t> owner) const {
  const uint32_t owner_id = owner.value_or(0);  // 0 is no owner
  const std::string id_text = std::to_string(id);
  if (auto it = modifier_positions.find(id); it != modifier_positions.end()) {
    const Record* found = nullptr;
    size_t candidates = 0;
    for (size_t position : it->second) {
      const Record& record = modifiers[position];
      if (owner_id != 0 && record.ability_id && *record.ability_id != owner_id) continue;
      // The first candidate is kept while the rest are only counted, so the ambiguity can be
      // detected.
      if (candidates++ == 0) found = &record;
    }
    if (candidates == 1) return found;
    if (candidates == 0) {
      return util::unexpected(CalculationError::message("modifier " + id_text + " has no matching owner"));
    }
    return util::unexpected(
        CalculationError::message("ambiguous modifier ID " + id_text + "; an owner is required"));
  }
  // An engine ID whose name is absent, because it was given two names, falls through to the plain
  // unresolved error.
  if (auto it = engine_modifier_names.find(id); it != engine_modifier_names.end() && it->second) {
    return util::unexpected(CalculationError::message("modifier ID " + id_text + " (" + *it->second +
                                                      ") has no stat definition"));
  }
  return util::unexpected(CalculationError::message("unresolved modifier ID " + id_text));
}

const Record* StatCatalog::conditional_modifier(uint32_t ability_id) const {
  auto it = conditional_modifiers.find(ability_id);
  // This gives none when the ability has several effect modifiers (no position) or when the stored
  // position falls outside `modifiers`.
  if (it == conditional_modifiers.end() || !it->second || *it->second >= modifiers.size()) {
    return nullptr;
  }
  return &modifiers[*it->second];
}

}  // namespace vesk::hero_stats
