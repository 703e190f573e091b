// Who the post-match players are: the roster that turns the message's account ids into Steam IDs,
// and the maps from player slot to hero and to Steam ID that the damage matrix is read through.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "absl/container/flat_hash_map.h"
#include "proto/match_metadata.h"

namespace vesk::summary {

using PostMatchPlayer = vesk_proto::proto::c_msg_match_meta_data_contents::Players;

// Account id (the low 32 bits of a Steam ID) to Steam ID.
using Roster = absl::flat_hash_map<uint32_t, uint64_t>;

// The roster of the Steam IDs of the players table, in row order: nulls and ids whose low 32 bits
// are 0 are skipped, and a later id with the same account id replaces the earlier one.
Roster build_roster(std::span<const std::optional<uint64_t>> steam_ids);

// A post-match player's Steam ID: the roster's entry for its account id; none without one.
std::optional<uint64_t> steam_id_of(const PostMatchPlayer& player, const Roster& roster);

struct SlotMaps {
  absl::flat_hash_map<uint32_t, uint32_t> hero_by_slot;
  absl::flat_hash_map<uint32_t, uint64_t> steam_id_by_slot;
};

// Per slot, in message order (a later player with the same slot replaces the earlier one): the
// hero (0 when the player has none) of every player with a slot, and the Steam ID of every player
// with a slot and an account id found in the roster.
SlotMaps slot_maps(std::span<const PostMatchPlayer> players, const Roster& roster);

}  // namespace vesk::summary
