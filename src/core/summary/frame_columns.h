// The hand-over of a summary table to the frame layer: each column moved into the column buffer of
// its kind (core/datasets/columns.h), in table order.
#pragma once

#include <vector>

#include "core/datasets/columns.h"
#include "core/summary/table.h"

namespace vesk::summary {

std::vector<vesk::datasets::Column> into_frame_columns(Table&& table);

}  // namespace vesk::summary
