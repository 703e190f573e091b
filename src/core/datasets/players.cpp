/*
 * Reads the players table in one pass over the entity slots of the current state. The keys are
 * resolved once on the controller serializer. Each controller slot holding a nonzero U64 Steam ID
 * then adds one row with its name, hero, team, starting lane and rank.
 */
#include "core/datasets/players.h"

#include <optional>
#include <string_view>

#include "zentrel/entity/string_tables.h"

namespace vesk::datasets {

namespace {

using zentrel::entity::field_path::FieldKey;

// Field keys on the controller class; the hero id and rank are nested paths under
// m_PlayerDataGlobal.
struct PlayerKeys {
  std::optional<FieldKey> name;
  std::optional<FieldKey> steam_id;
  std::optional<FieldKey> hero_id;
  std::optional<FieldKey> team_num;
  std::optional<FieldKey> start_lane;
  std::optional<FieldKey> rank;
};

constexpr std::string_view kController = "CCitadelPlayerController";

// Every key stays unresolved without the class serializer, so no controller yields a row.
PlayerKeys resolve_keys(const zentrel::playback::ParserState& state) {
  const auto* serializer = state.serializers.find(kController);
  // With no serializer every key stays empty, so no Steam ID can be read and no row is added.
  if (serializer == nullptr) return {};
  return {serializer->resolve_field_key("m_iszPlayerName"),
          serializer->resolve_field_key("m_steamID"),
          serializer->resolve_field_key("m_PlayerDataGlobal.m_nHeroID"),
          serializer->resolve_field_key("m_iTeamNum"),
          serializer->resolve_field_key("m_nOriginalLaneAssignment"),
          serializer->resolve_field_key("m_PlayerDataGlobal.m_unPackedRank")};
}

}  // namespace

std::vector<Column> PlayerRows::into_columns() && {
  return named_columns<kPlayersColumns>(std::move(player_name), std::move(steam_id),
                                        std::move(hero_id), std::move(team_num),
                                        std::move(start_lane), std::move(rank));
}

PlayerRows read_players(const zentrel::playback::ParserState& state) {
  const PlayerKeys keys = resolve_keys(state);
  PlayerRows rows;
  for (const auto& slot : state.entities.slots()) {
    // Empty slots, entities without a class name and entities of any other class are skipped; the
    // class name must match exactly.
    if (!slot || !slot->class_name || *slot->class_name != kController) continue;
    const auto& controller = *slot;
    const auto* steam_id = controller.field_value(keys.steam_id);
    const uint64_t* id = steam_id == nullptr ? nullptr : steam_id->get_if<uint64_t>();
    // The Steam ID check comes before any push, so a controller without one adds to no column and
    // all columns keep equal length.
    if (id == nullptr || *id == 0) continue;

    const auto* name = controller.field_value(keys.name);
    const auto* bytes = name == nullptr ? nullptr : name->get_if<zentrel::entity::field_value::Bytes>();
    // A missing name, or a name stored as something other than bytes, gives an empty string. Bytes
    // go through utf8_lossy, so invalid UTF-8 still yields a row.
    rows.player_name.push(bytes == nullptr ? std::string()
                                           : zentrel::entity::string_tables::utf8_lossy(bytes->view()));
    rows.steam_id.push(*id);
    rows.hero_id.push(controller.get_i64(keys.hero_id));
    rows.team_num.push(controller.get_i64(keys.team_num));
    rows.start_lane.push(controller.get_i64(keys.start_lane));
    rows.rank.push(controller.get_i64(keys.rank));
  }
  return rows;
}

}  // namespace vesk::datasets
