/*
 * Folds GameOver and BannedHeroes messages into one GameFacts record. read_game_facts passes the
 * events through add in list order, so a later GameOver overwrites an earlier one and banned ids
 * build up across messages.
 */
#include "core/datasets/game_facts.h"

#include "proto/wire/message.h"

namespace vesk::datasets {

namespace proto = vesk_proto::proto;

void GameFacts::add(int32_t message_type, std::span<const uint8_t> payload, int32_t tick) {
  if (message_type == kGameOverType) {
    auto message = vesk_proto::wire::decode<proto::CCitadelUserMessageGameOver>(payload);
    // A GameOver without a winning team still records its tick, with team 0.
    if (message) game_over = GameOver{message->winning_team.value_or(0), tick};
  } else if (message_type == kBannedHeroesType) {
    auto message = vesk_proto::wire::decode<proto::CCitadelUserMsgBannedHeroes>(payload);
    if (message)
      banned_hero_ids.insert(banned_hero_ids.end(), message->banned_hero_ids.begin(),
                             message->banned_hero_ids.end());
  }
}

GameFacts read_game_facts(const std::vector<demo::command::GameEvent>& events) {
  GameFacts facts;
  for (const auto& event : events) facts.add(event.message_type, event.payload, event.tick);
  return facts;
}

}  // namespace vesk::datasets
