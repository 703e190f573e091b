/*
 * Decodes the post-match summary from a parsed demo and builds its six tables. decode_summary asks
 * the parser for events of the post-match type only. decode_match_info takes the first such event
 * and decodes two nested messages: the details, then the match metadata carried as bytes inside
 * them. build_summary turns the match info into tables. Each failure stops the chain and carries
 * its text forward inside a SummaryError.
 */
#include "core/summary/summary.h"

#include "core/summary/damage.h"
#include "core/summary/player_tables.h"
#include "core/summary/snapshots.h"
#include "proto/wire/message.h"

namespace vesk::summary {

namespace {

// Wraps a text as the unexpected value, which the returns below convert to their string error.
auto fail(std::string text) { return vesk::util::unexpected(std::move(text)); }

}  // namespace

std::string build_failure(std::string_view reason) {
  return "failed to build summary: " + std::string(reason);
}

vesk::util::Expected<MatchInfo, std::string> decode_match_info(
    std::span<const vesk::demo::parser::GameEvent> events) {
  const vesk::demo::parser::GameEvent* event = nullptr;
  // Only the first event of the post-match type is used, and later ones are ignored.
  for (const auto& candidate : events) {
    if (candidate.message_type == kPostMatchDetailsType) {
      event = &candidate;
      break;
    }
  }
  if (event == nullptr) return fail("no PostMatchDetails event found in demo");

  if (event->payload.empty()) return fail("PostMatchDetails has no match_details bytes");
  auto details = vesk_proto::wire::decode<vesk_proto::proto::CCitadelUserMsgPostMatchDetails>(event->payload);
  // The decode error is turned into text and appended to the message.
  if (!details) return fail("failed to decode PostMatchDetails: " + details.error().to_string());
  if (!details->match_details) return fail("PostMatchDetails has no match_details bytes");

  const auto& bytes = *details->match_details;
  if (bytes.empty()) return fail("match metadata has no match_info");
  auto metadata = vesk_proto::wire::decode<vesk_proto::proto::CMsgMatchMetaDataContents>(bytes);
  if (!metadata) return fail("failed to decode match metadata: " + metadata.error().to_string());
  if (!metadata->match_info) return fail("match metadata has no match_info");
  return std::move(*metadata->match_info);
}

vesk::util::Expected<SummaryTables, std::string> build_summary(const MatchInfo& match, const Roster& roster) {
  // Slot maps are built once and are used only by the damage table.
  const SlotMaps slots = slot_maps(match.players, roster);
  SummaryTables tables;
  auto damage = build_damage_table(match.damage_matrix, slots);
  if (!damage) return fail(build_failure(damage.error()));
  tables.damage = std::move(*damage);
  // The healing table reads the damage table already stored in tables, so it must be built after
  // it.
  auto healing = build_healing_table(tables.damage);
  if (!healing) return fail(build_failure(healing.error()));
  tables.healing = std::move(*healing);
  // These three builders cannot fail.
  tables.snapshots = build_snapshots_table(match.players, roster);
  tables.last_hits = build_last_hits_table(match.players, roster);
  tables.objectives = build_objectives_table(match.objectives);
  auto gold_sources = build_gold_sources_table(match.players, roster);
  if (!gold_sources) return fail(build_failure(gold_sources.error()));
  tables.gold_sources = std::move(*gold_sources);
  return tables;
}

vesk::util::Expected<SummaryTables, SummaryError> decode_summary(const vesk::demo::parser::Parser& parser,
                                                                 const Roster& roster) {
  const vesk::demo::parser::EventTypes types = {kPostMatchDetailsType};
  auto events = parser.events_filtered(types);
  if (!events) return vesk::util::unexpected(SummaryError(std::move(events).error()));
  auto match = decode_match_info(*events);
  if (!match) return vesk::util::unexpected(SummaryError(std::move(match).error()));
  auto tables = build_summary(*match, roster);
  if (!tables) return vesk::util::unexpected(SummaryError(std::move(tables).error()));
  return std::move(*tables);
}

}  // namespace vesk::summary
