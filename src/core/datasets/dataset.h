// The datasets a demo offers: one kind per named table, whose value is also its cache slot. The
// names are written once here and serve the name lookup, the listing and the error texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::datasets {

enum class Dataset : uint8_t {
  abilities = 0,
  ability_upgrades = 1,
  ability_ticks = 2,
  chat = 3,
  mid_boss = 4,
  objectives = 5,
  player_ticks = 6,
  world_ticks = 7,
  kills = 8,
  damage = 9,
  flex_slots = 10,
  item_purchases = 11,
  troopers = 12,
  neutrals = 13,
  breakables = 14,
  sinners_sacrifice = 15,
  stat_modifier_events = 16,
  active_modifiers = 17,
  urn = 18,
  rift = 19,
  street_brawl_ticks = 20,
  street_brawl_rounds = 21,
};
inline constexpr size_t kDatasetCount = 22;

// The names in enumeration order.
inline constexpr std::array<std::string_view, kDatasetCount> kDatasetNames = {
    "abilities", "ability_upgrades", "ability_ticks", "chat", "mid_boss", "objectives",
    "player_ticks", "world_ticks", "kills", "damage", "flex_slots", "item_purchases", "troopers",
    "neutrals", "breakables", "sinners_sacrifice", "stat_modifier_events", "active_modifiers",
    "urn", "rift", "street_brawl_ticks", "street_brawl_rounds"};

constexpr size_t slot(Dataset kind) { return static_cast<size_t>(kind); }
constexpr std::string_view name(Dataset kind) { return kDatasetNames[slot(kind)]; }

// The two street-brawl kinds: the values whose bits, with bit 0 cleared, equal 20.
constexpr bool is_street_brawl(Dataset kind) { return (static_cast<uint8_t>(kind) & ~1u) == 20; }

// Built by the per-tick snapshot pass rather than the load pass.
constexpr bool is_snapshot_kind(Dataset kind) {
  return kind == Dataset::player_ticks || kind == Dataset::world_ticks || kind == Dataset::troopers;
}

// The kind of an exact (case-sensitive) name.
std::optional<Dataset> from_str(std::string_view text);

// "Unknown dataset: {:?}. Valid datasets: {:?}, street brawl: {:?}" for a name from_str refused.
std::string unknown_dataset_message(std::string_view text);

// The text of a string in double quotes with the escapes of a debug form.
std::string debug_quoted(std::string_view text);

}  // namespace vesk::datasets
