// The enabling states of a state-bound modifier: its definition's "m_nEnabledStateMask", a text
// of state names joined by "|". The modifier is in force only while its carrier shows one of them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/json/value.h"

namespace vesk::hero_stats {

// The non-empty trimmed names, in order; none when the definition is no object or the member is
// missing or not a string (an empty list when the text names nothing).
std::optional<std::vector<std::string_view>> enabled_state_names(const json::Value& definition);

// Bit b of the evidence words: word b / 32, bit b % 32; none when the word is beyond the evidence.
inline std::optional<bool> evidence_bit(std::span<const uint32_t> evidence, uint32_t bit) {
  const size_t word = bit / 32;
  if (word >= evidence.size()) return std::nullopt;
  return (evidence[word] & (uint32_t{1} << (bit % 32))) != 0;
}

}  // namespace vesk::hero_stats
