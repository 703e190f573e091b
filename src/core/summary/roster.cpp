/*
 * Resolves post-match players to Steam IDs by matching the message's 32-bit account ids against
 * the low 32 bits of known Steam IDs. It also indexes heroes and Steam IDs by player slot.
 */
#include "core/summary/roster.h"

namespace vesk::summary {

Roster build_roster(std::span<const std::optional<uint64_t>> steam_ids) {
  Roster roster;
  for (const std::optional<uint64_t>& steam_id : steam_ids) {
    if (!steam_id) continue;
    // Example: Steam ID 0x0000000500000007 is keyed under account 7.
    const auto account_id = static_cast<uint32_t>(*steam_id);
    if (account_id == 0) continue;
    roster.insert_or_assign(account_id, *steam_id);
  }
  return roster;
}

std::optional<uint64_t> steam_id_of(const PostMatchPlayer& player, const Roster& roster) {
  if (!player.account_id) return std::nullopt;
  auto it = roster.find(*player.account_id);
  if (it == roster.end()) return std::nullopt;
  return it->second;
}

SlotMaps slot_maps(std::span<const PostMatchPlayer> players, const Roster& roster) {
  SlotMaps maps;
  for (const PostMatchPlayer& player : players) {
    if (!player.player_slot) continue;
    // A slot whose player has no hero maps to hero 0, and a player without a roster entry still
    // gets its hero.
    maps.hero_by_slot.insert_or_assign(*player.player_slot, player.hero_id.value_or(0));
    if (std::optional<uint64_t> steam_id = steam_id_of(player, roster)) {
      maps.steam_id_by_slot.insert_or_assign(*player.player_slot, *steam_id);
    }
  }
  return maps;
}

}  // namespace vesk::summary
