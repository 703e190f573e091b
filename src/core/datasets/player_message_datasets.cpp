/*
 * Decodes three kinds of user message from raw payloads and appends one row per decoded message. A
 * payload that fails to decode adds nothing, so the columns of each dataset stay equal in length.
 * Hero ids and Steam IDs are read from the entity state handed in with each call, through
 * controller keys the caller resolved. The game version is needed only to name change code 4, and
 * is parsed from the path pieces of the game directory. The frame methods move their columns out.
 */
#include "core/datasets/player_message_datasets.h"

#include <limits>

#include "core/datasets/pawn_heroes.h"
#include "core/trackers/heroes.h"
#include "proto/user_messages.h"
#include "proto/wire/message.h"

namespace vesk::datasets {

namespace {

namespace proto = vesk_proto::proto;
using zentrel::entity::entities::Entity;

constexpr std::string_view kVersionPrefix = "citadel_v";

std::optional<uint32_t> parse_u32(std::string_view text) {
  // Accepts at most one leading '+' before the digits; "+" alone becomes empty and fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // The bound is checked after each digit, before uint64 could wrap: "4294967295" passes, while
    // "4294967296" fails on its last digit.
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// The Steam ID of the controller of a player slot: a nonzero U64 value only.
std::optional<uint64_t> slot_steam_id(const zentrel::playback::ParserState& state,
                                      std::optional<int32_t> player_slot,
                                      std::optional<FieldKey> steam_key) {
  if (!player_slot || *player_slot < 0 || *player_slot == std::numeric_limits<int32_t>::max())
    return std::nullopt;
  // The controller of a slot sits at entity index slot + 1, so slot 3 reads index 4; the sum is
  // formed in int64.
  const Entity* controller = usable_entity(state, int64_t{*player_slot} + 1);
  if (controller == nullptr || !is_class(*controller, kPlayerController) || !steam_key)
    return std::nullopt;
  const auto* value = controller->field_value(steam_key);
  // Only a stored U64 value counts; another value type, or a zero value, yields no Steam ID.
  const uint64_t* id = value == nullptr ? nullptr : value->get_if<uint64_t>();
  if (id == nullptr || *id == 0) return std::nullopt;
  return *id;
}

}  // namespace

std::optional<uint32_t> game_version(std::optional<std::string_view> game_directory) {
  if (!game_directory) return std::nullopt;
  std::string_view rest = *game_directory;
  // Pieces from the last to the first.
  for (;;) {
    // Splits at either separator. For "a/citadel_v5/citadel_vx" it first tries "citadel_vx", which
    // fails on the non-digit, then "citadel_v5", which gives 5.
    const size_t cut = rest.find_last_of("/\\");
    const std::string_view piece = cut == std::string_view::npos ? rest : rest.substr(cut + 1);
    if (piece.size() >= kVersionPrefix.size() && piece.starts_with(kVersionPrefix)) {
      if (const auto version = parse_u32(piece.substr(kVersionPrefix.size()))) return version;
    }
    // With no separator left, the piece just tried was the first one, so the search ends.
    if (cut == std::string_view::npos) return std::nullopt;
    rest = rest.substr(0, cut);
  }
}

std::string_view change_text(std::optional<int32_t> change, std::optional<uint32_t> version) {
  if (!change) return "unknown";
  switch (*change) {
    case 0: return "purchased";
    case 1: return "upgraded";
    case 2: return "sold";
    case 3: return "swapped";
    case 4:
      if (!version) return "unknown";
      // Code 4 depends on the version: below 6711 it reads as a failure, from 6711 on as a
      // level-up, and with no version it stays unknown.
      return *version < 6711 ? "failure" : "leveled_up";
    case 5: return "failure";
    default: return "unknown";
  }
}

void PlayerMessageRows::add_flex_slot(std::span<const uint8_t> payload, int32_t tick) {
  auto message = vesk_proto::wire::decode<proto::CCitadelUserMsgFlexSlotUnlocked>(payload);
  if (!message) return;
  flex_tick.push(tick);
  // A message without a team number records team 0.
  flex_team.push(message->team_number.value_or(0));
}

void PlayerMessageRows::add_chat(std::span<const uint8_t> payload, int32_t tick,
                                 const zentrel::playback::ParserState& state,
                                 const ControllerKeys& keys) {
  auto message = vesk_proto::wire::decode<proto::CCitadelUserMsgChatMsg>(payload);
  if (!message) return;
  chat_tick.push(tick);
  chat_hero_id.push(
      heroes::hero_id_for_player_slot(state.entities.slots(), message->player_slot, keys.hero_id));
  // A missing text becomes an empty string, and a missing all_chat flag counts as team chat.
  chat_text.push(message->text ? std::string_view(*message->text) : "");
  chat_type.push(message->all_chat.value_or(false) ? "all" : "team");
}

void PlayerMessageRows::add_item_change(std::span<const uint8_t> payload, int32_t tick,
                                        const zentrel::playback::ParserState& state,
                                        const ControllerKeys& keys,
                                        std::optional<std::string_view> game_directory) {
  auto message = vesk_proto::wire::decode<proto::CCitadelUserMsgAbilitiesChanged>(payload);
  if (!message) return;
  const auto slot = message->purchaser_player_slot;
  item_tick.push(tick);
  item_hero_id.push(heroes::hero_id_for_player_slot(state.entities.slots(), slot, keys.hero_id));
  item_steam_id.push(slot_steam_id(state, slot, keys.steam_id));
  // A missing ability id records 0.
  item_ability_id.push(static_cast<uint32_t>(message->ability_id.value_or(0)));
  // The version is only looked for where the code needs it.
  const std::optional<uint32_t> version =
      message->change == 4 ? game_version(game_directory) : std::nullopt;
  item_change.push(change_text(message->change, version));
}

std::vector<Column> PlayerMessageRows::flex_slots_frame() && {
  return named_columns<kFlexSlotsColumns>(std::move(flex_tick), std::move(flex_team));
}

// Columns are moved out, so each frame method is called once, after the last row is added.
std::vector<Column> PlayerMessageRows::item_purchases_frame() && {
  return named_columns<kItemPurchasesColumns>(std::move(item_tick), std::move(item_steam_id),
                                              std::move(item_hero_id), std::move(item_ability_id),
                                              std::move(item_change));
}

std::vector<Column> PlayerMessageRows::chat_frame() && {
  return named_columns<kChatColumns>(std::move(chat_tick), std::move(chat_hero_id),
                                     std::move(chat_text), std::move(chat_type));
}

}  // namespace vesk::datasets
