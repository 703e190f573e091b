// The cached frames of the post-match summary, one per table, in the order `summary` hands them out.
#pragma once

#include <array>
#include <string_view>

#include "python/pyref.h"

namespace vesk::python {

struct SummaryFrames {
  // The dict keys, in insertion order.
  static constexpr std::array<std::string_view, 6> kNames = {"snapshots", "last_hits", "objectives",
                                                             "damage",    "healing",   "gold_sources"};
  // Polars DataFrames, in the order of kNames.
  std::array<PyRef, kNames.size()> frames;
};

}  // namespace vesk::python
