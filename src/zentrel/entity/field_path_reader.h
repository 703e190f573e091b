// The field-path reader for the update loop: the same paths, errors and reader position as
// read_field_paths_with_limits, over a list that is written over rather than emptied.
#pragma once

#include <cstddef>
#include <vector>

#include "zentrel/entity/field_path.h"

namespace zentrel::entity::field_path {

// Reads the paths of one update into paths[0, count) and returns count. The list's size only
// grows (its elements from count on are left over from earlier updates), so that no path pays for
// size bookkeeping; callers that loop over updates keep one list. On failure the list's contents
// must not be used.
Result<size_t> read_field_paths_into(BitReader& reader, std::vector<FieldPath>& paths,
                                     const DecodeLimits& limits);

}  // namespace zentrel::entity::field_path
