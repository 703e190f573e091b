// The summary tables read straight from the post-match players and objectives: last hits per
// player, the objectives, and every player's gold by source at each stats snapshot.
#pragma once

#include <span>
#include <string>

#include "core/summary/roster.h"
#include "core/summary/table.h"
#include "proto/match_metadata.h"
#include "util/expected.h"

namespace vesk::summary {

using Objective = vesk_proto::proto::c_msg_match_meta_data_contents::Objective;

// One row per player, in message order: steam_id, hero_id, last_hits.
Table build_last_hits_table(std::span<const PostMatchPlayer> players, const Roster& roster);

// One row per objective, in message order; objective ids outside 0 to 15 and teams other than 0, 1 and 16
// read as 0.
Table build_objectives_table(std::span<const Objective> objectives);

// One row per gold-source entry of every stats snapshot of every player, sorted by snapshot
// time, Steam ID (nulls first), hero and source id.
vesk::util::Expected<Table, std::string> build_gold_sources_table(std::span<const PostMatchPlayer> players,
                                                                  const Roster& roster);

}  // namespace vesk::summary
