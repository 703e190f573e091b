/*
 * Turns mid-boss, rejuvenator and street-brawl scoring messages into rows of two datasets. The
 * load pass hands messages to add_mid_boss or add_street_brawl_scoring, which append to parallel
 * columns. The two frame methods then move those columns out in schema order.
 */
#include "core/datasets/match_datasets.h"

#include "proto/message_ids.h"
#include "proto/user_messages.h"
#include "proto/wire/message.h"

namespace vesk::datasets {

namespace {

namespace proto = vesk_proto::proto;
// MidBossSpawned is matched by its id alone; its payload is not decoded.
constexpr int32_t kMidBossSpawnedType =
    proto::user_message_id(proto::CitadelUserMessageIds::k_EUserMsg_MidBossSpawned);
// `entity_killed_class` of the mid boss.
constexpr int32_t kMidBossClass = 8;

}  // namespace

std::string_view rejuv_event(std::optional<int32_t> event_type) {
  // A missing event_type becomes -1 and falls to "unknown", as does any value other than 6, 7 or
  // 8.
  switch (event_type.value_or(-1)) {
    case 6: return "picked_up";
    case 7: return "used";
    case 8: return "expired";
    default: return "unknown";
  }
}

void MatchMessageRows::add_mid_boss(int32_t message_type, std::span<const uint8_t> payload,
                                    int32_t tick) {
  const auto add = [&](int32_t team, std::string_view event) {
    boss_tick.push(tick);
    boss_team.push(team);
    boss_event.push(event);
  };
  if (message_type == kMidBossSpawnedType) {
    // A spawn row has no team to report, so it is recorded with team 0.
    add(0, "spawned");
  } else if (message_type == proto::CCitadelUserMsgBossKilled::kId) {
    auto message = vesk_proto::wire::decode<proto::CCitadelUserMsgBossKilled>(payload);
    // A BossKilled message adds a row only for the mid-boss class, and an undecodable message adds
    // none.
    if (message && message->entity_killed_class == kMidBossClass)
      add(message->objective_team.value_or(0), "killed");
  } else if (message_type == proto::CCitadelUserMsgRejuvStatus::kId) {
    auto message = vesk_proto::wire::decode<proto::CCitadelUserMsgRejuvStatus>(payload);
    // Every decodable RejuvStatus message adds a row, with a missing team recorded as 0.
    if (message) add(message->user_team.value_or(0), rejuv_event(message->event_type));
  }
}

void MatchMessageRows::add_street_brawl_scoring(std::span<const uint8_t> payload, int32_t tick) {
  auto message = vesk_proto::wire::decode<proto::CCitadelUserMsgStreetBrawlScoring>(payload);
  if (!message) return;
  // Rounds are numbered from 1 by counting decoded scoring messages; a payload that fails to
  // decode neither adds a row nor advances the count.
  ++round_counter;
  round.push(round_counter);
  round_tick.push(tick);
  scoring_team.push(message->scoring_team.value_or(0));
  amber_score.push(message->amber_score.value_or(0));
  sapphire_score.push(message->sapphire_score.value_or(0));
}

std::vector<Column> MatchMessageRows::mid_boss_frame() && {
  return named_columns<kMidBossColumns>(std::move(boss_tick), std::move(boss_team),
                                        std::move(boss_event));
}

std::vector<Column> MatchMessageRows::street_brawl_rounds_frame() && {
  return named_columns<kStreetBrawlRoundsColumns>(std::move(round), std::move(round_tick),
                                                  std::move(scoring_team), std::move(amber_score),
                                                  std::move(sapphire_score));
}

}  // namespace vesk::datasets
