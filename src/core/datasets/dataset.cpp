/*
 * Maps dataset names to kinds and builds the error text for an unknown name. Both read
 * kDatasetNames, whose index equals the kind's value, so the lookup can cast the found index
 * straight to Dataset.
 */
#include "core/datasets/dataset.h"

#include "core/json/text.h"

namespace vesk::datasets {

std::optional<Dataset> from_str(std::string_view text) {
  for (size_t i = 0; i < kDatasetCount; ++i) {
    // The first exact, case-sensitive match wins.
    if (kDatasetNames[i] == text) return static_cast<Dataset>(i);
  }
  return std::nullopt;
}

std::string debug_quoted(std::string_view text) { return vesk::json::quoted(text); }

namespace {

std::string quoted_list(size_t first, size_t last) {
  std::string out = "[";
  for (size_t i = first; i < last; ++i) {
    if (i != first) out += ", ";
    out += debug_quoted(kDatasetNames[i]);
  }
  return out + "]";
}

}  // namespace

std::string unknown_dataset_message(std::string_view text) {
  // Indices 0 to 19 are listed as the regular datasets, and 20 up to kDatasetCount as street
  // brawl, matching the two street-brawl values.
  return "Unknown dataset: " + debug_quoted(text) + ". Valid datasets: " + quoted_list(0, 20) +
         ", street brawl: " + quoted_list(20, kDatasetCount);
}

}  // namespace vesk::datasets
