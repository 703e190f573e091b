// The snapshots table of the post-match summary: one row of 53 columns per timed stats entry of a
// post-match player, ordered by time and, within a time, by player and list order.
#pragma once

#include <span>

#include "core/summary/roster.h"
#include "core/summary/table.h"

namespace vesk::summary {

Table build_snapshots_table(std::span<const PostMatchPlayer> players, const Roster& roster);

}  // namespace vesk::summary
