// The chat, flex_slots and item_purchases datasets: rows of the ChatMsg, FlexSlotUnlocked and
// AbilitiesChanged messages of a load pass. Players are named by player slot; their heroes and
// Steam IDs come from the controller of that slot at the end of the message's tick.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/datasets/columns.h"
#include "core/datasets/schema.h"
#include "zentrel/entity/field_path.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::datasets {

inline constexpr std::array kFlexSlotsColumns = {
    ColumnSpec{"tick", Dtype::Int32},
    ColumnSpec{"team_num", Dtype::Int32},
};

inline constexpr std::array kItemPurchasesColumns = {
    ColumnSpec{"tick", Dtype::Int32},
    ColumnSpec{"steam_id", Dtype::UInt64, true},
    ColumnSpec{"hero_id", Dtype::Int64},
    ColumnSpec{"ability_id", Dtype::UInt32},
    ColumnSpec{"change", Dtype::String},
};

inline constexpr std::array kChatColumns = {
    ColumnSpec{"tick", Dtype::Int32},
    ColumnSpec{"hero_id", Dtype::Int64},
    ColumnSpec{"text", Dtype::String},
    ColumnSpec{"chat_type", Dtype::String},
};

// The game version in a game directory: the last piece (split at "/" and "\") made of
// "citadel_v" and an unsigned 32-bit decimal (an optional "+", then digits only).
std::optional<uint32_t> game_version(std::optional<std::string_view> game_directory);

// The text of an AbilitiesChanged change code.
std::string_view change_text(std::optional<int32_t> change, std::optional<uint32_t> version);

struct ControllerKeys {
  std::optional<zentrel::entity::field_path::FieldKey> hero_id;
  std::optional<zentrel::entity::field_path::FieldKey> steam_id;
};

struct PlayerMessageRows {
  Values<int32_t> flex_tick, flex_team;
  Values<int32_t> item_tick;
  Values<uint64_t> item_steam_id;
  Values<int64_t> item_hero_id;
  Values<uint32_t> item_ability_id;
  Strings item_change;
  Values<int32_t> chat_tick;
  Values<int64_t> chat_hero_id;
  Strings chat_text, chat_type;

  void add_flex_slot(std::span<const uint8_t> payload, int32_t tick);
  void add_chat(std::span<const uint8_t> payload, int32_t tick,
                const zentrel::playback::ParserState& state, const ControllerKeys& keys);
  void add_item_change(std::span<const uint8_t> payload, int32_t tick,
                       const zentrel::playback::ParserState& state, const ControllerKeys& keys,
                       std::optional<std::string_view> game_directory);

  std::vector<Column> flex_slots_frame() &&;
  std::vector<Column> item_purchases_frame() &&;
  std::vector<Column> chat_frame() &&;
};

}  // namespace vesk::datasets
