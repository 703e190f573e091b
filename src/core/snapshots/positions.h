// The light player-position pass: at selected ticks, each player's hero id and map position,
// from a seek per tick for a few ticks and from the keyframe-segmented replay otherwise, with
// only player controllers and pawns kept by the decoder.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/datasets/schema.h"
#include "core/demo/parser.h"
#include "core/snapshots/keys.h"
#include "core/snapshots/segments.h"

namespace vesk::snapshots {

inline constexpr std::array kPositionSpecs = {
    datasets::ColumnSpec{"tick", datasets::Dtype::Int32},
    datasets::ColumnSpec{"hero_id", datasets::Dtype::Int64},
    datasets::ColumnSpec{"x", datasets::Dtype::Float32},
    datasets::ColumnSpec{"y", datasets::Dtype::Float32},
};

inline constexpr const char* kPositionSegmentPanicked = "position segment thread panicked";

class PositionColumns {
 public:
  // Appends a row per player of the state's current tick, in controller index order.
  void collect_tick(const ParserState& state, const PtKeys& keys);
  std::vector<datasets::Column> into_columns() &&;
  size_t rows() const { return tick_.size(); }

 private:
  datasets::Values<int32_t> tick_;
  datasets::Values<int64_t> hero_id_;
  datasets::Values<float> x_, y_;
};

// One collector per seek or per segment, in tick order. Repeated and unsorted ticks are allowed.
PassResult<std::vector<PositionColumns>> collect_positions(const demo::parser::Parser& parser,
                                                           std::span<const int32_t> ticks);

}  // namespace vesk::snapshots
