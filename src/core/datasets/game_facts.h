// The game-over facts of a match: the GameOver record and the banned heroes, read from the
// GameOver and BannedHeroes messages by the light event scan and by every load pass that carries
// them, with one rule for both.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/demo/command.h"
#include "proto/user_messages.h"

namespace vesk::datasets {

// The winning team (0 when the message does not say) and the tick of the command that carried it.
struct GameOver {
  int32_t winning_team = 0;
  int32_t tick = 0;

  bool operator==(const GameOver&) const = default;
};

struct GameFacts {
  std::optional<GameOver> game_over;
  std::vector<uint32_t> banned_hero_ids;

  // The message types read here.
  static constexpr int32_t kGameOverType = vesk_proto::proto::CCitadelUserMessageGameOver::kId;
  static constexpr int32_t kBannedHeroesType = vesk_proto::proto::CCitadelUserMsgBannedHeroes::kId;

  // Takes one message in stream order: a decodable GameOver replaces an earlier one (the last
  // wins), banned ids are appended in message order; messages that do not decode and other types
  // change nothing.
  void add(int32_t message_type, std::span<const uint8_t> payload, int32_t tick);
};

// The facts of a list of events, in order.
GameFacts read_game_facts(const std::vector<demo::command::GameEvent>& events);

}  // namespace vesk::datasets
