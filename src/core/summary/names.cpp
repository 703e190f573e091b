/*
 * Maps message codes to display names and decides whether a damage-source name is a category.
 * Category detection decodes the first UTF-8 character by hand and tests it against the uppercase
 * ranges. It uses a binary search, which needs those ranges ordered by first code point and not
 * overlapping.
 */
#include "core/summary/names.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace vesk::summary {

namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

constexpr CodePointRange kUppercaseRanges[] = {
#include "core/summary/uppercase_ranges.inc"
};

constexpr std::array<std::string_view, 6> kStatTypes = {"damage",    "healing", "heal_prevented",
                                                        "mitigated", "lethal",  "regen"};

// `ECitadelGoldSource` names by id, from 1.
constexpr std::array<std::string_view, 13> kGoldSources = {
    "k_ePlayers",    "k_eLaneCreeps",         "k_eNeutrals",
    "k_eBosses",     "k_eTreasure",           "k_eAssists",
    "k_eDenies",     "k_eTeamBonus",          "k_eAbilityAssassinate",
    "k_eItemTrophyCollector", "k_eItemCultistSacrifice", "k_eBreakable",
    "k_eItemGooseEgg"};

// The first code point of UTF-8 `text`, or none when it is empty or does not start with a whole
// character.
std::optional<char32_t> first_code_point(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<uint8_t>(text[0]);
  if (lead < 0x80) return lead;
  size_t extra = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07;
  } else {
    return std::nullopt;
  }
  // The lead byte and all its continuation bytes must be present. Example: "É" is 0xC3 0x89; 0xC3
  // gives extra 1 and cp 0x03, then (0x03 << 6) | 0x09 = 0xC9.
  if (text.size() <= extra) return std::nullopt;
  for (size_t i = 1; i <= extra; ++i) {
    const auto next = static_cast<uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (next & 0x3F);
  }
  return cp;
}

}  // namespace

std::string stat_type_name(int32_t code) {
  // Negative codes are rejected before the cast, so they cannot wrap into a valid index.
  if (code >= 0 && static_cast<size_t>(code) < kStatTypes.size()) return std::string(kStatTypes[code]);
  return "unknown_" + std::to_string(code);
}

std::string gold_source_name(int32_t id) {
  // Ids count from 1, so id 1 reads entry 0 and id 0 is unknown.
  if (id >= 1 && static_cast<size_t>(id) <= kGoldSources.size()) return std::string(kGoldSources[id - 1]);
  return "unknown_" + std::to_string(id);
}

bool is_uppercase(char32_t code_point) {
  // Below 0xC0, only A to Z count, and the range table is not searched.
  if (code_point < 0xC0) return code_point >= U'A' && code_point <= U'Z';
  // upper_bound finds the first range starting after the code point. Only the range before it can
  // hold the point, and it does so when the point is not past that range's end.
  auto it = std::upper_bound(std::begin(kUppercaseRanges), std::end(kUppercaseRanges), code_point,
                             [](char32_t cp, const CodePointRange& range) { return cp < range.first; });
  return it != std::begin(kUppercaseRanges) && code_point <= std::prev(it)->last;
}

bool is_category_name(std::string_view name) {
  const std::optional<char32_t> first = first_code_point(name);
  return first && is_uppercase(*first) && name.find('_') == std::string_view::npos;
}

}  // namespace vesk::summary
