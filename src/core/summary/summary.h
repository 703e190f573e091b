// The post-match summary: the one post-match message that the game server records into the demo
// (user message 316, `CCitadelUserMsgPostMatchDetails`, carrying the match metadata as bytes),
// found by the light event scan, decoded, and turned into the six summary tables.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/demo/parser.h"
#include "core/error.h"
#include "core/summary/roster.h"
#include "core/summary/table.h"
#include "proto/match_metadata.h"
#include "util/expected.h"

namespace vesk::summary {

using MatchInfo = vesk_proto::proto::c_msg_match_meta_data_contents::MatchInfo;

// `k_EUserMsg_PostMatchDetails`.
inline constexpr int32_t kPostMatchDetailsType = 316;

// The six tables, in the order the summary hands them out.
struct SummaryTables {
  Table snapshots;
  Table last_hits;
  Table objectives;
  Table damage;
  Table healing;
  Table gold_sources;
};

// Why no summary could be made: the light event scan failed (a core error), or the message is
// missing, does not decode or cannot be turned into tables (the text to report).
using SummaryError = std::variant<vesk::error::Error, std::string>;

// "failed to build summary: {reason}".
std::string build_failure(std::string_view reason);

// The match record of the first post-match message among `events` (later ones are ignored), or
// the text telling why there is none.
vesk::util::Expected<MatchInfo, std::string> decode_match_info(std::span<const vesk::demo::parser::GameEvent> events);

// The six tables of a decoded match record; a failure is reported as build_failure(reason).
vesk::util::Expected<SummaryTables, std::string> build_summary(const MatchInfo& match, const Roster& roster);

// Scans the demo for the post-match message and builds the tables. Touches no Python object.
vesk::util::Expected<SummaryTables, SummaryError> decode_summary(const vesk::demo::parser::Parser& parser,
                                                                 const Roster& roster);

}  // namespace vesk::summary
