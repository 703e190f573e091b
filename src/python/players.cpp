#include "python/players.h"

#include <optional>
#include <string_view>

#include "python/to_py_err.h"
#include "zentrel/entity/string_tables.h"

namespace vesk::python {

namespace {

using zentrel::entity::field_path::FieldKey;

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
  std::vector<Column> columns;
  columns.emplace_back("player_name", std::move(player_name));
  columns.emplace_back("steam_id", std::move(steam_id));
  columns.emplace_back("hero_id", std::move(hero_id));
  columns.emplace_back("team_num", std::move(team_num));
  columns.emplace_back("start_lane", std::move(start_lane));
  columns.emplace_back("rank", std::move(rank));
  return columns;
}

PlayerRows read_players(const zentrel::playback::ParserState& state) {
  const PlayerKeys keys = resolve_keys(state);
  PlayerRows rows;
  for (const auto& slot : state.entities.slots()) {
    if (!slot || !slot->class_name || *slot->class_name != kController) continue;
    const auto& controller = *slot;
    const auto* steam_id = controller.field_value(keys.steam_id);
    const uint64_t* id = steam_id == nullptr ? nullptr : steam_id->get_if<uint64_t>();
    if (id == nullptr || *id == 0) continue;

    const auto* name = controller.field_value(keys.name);
    const auto* bytes = name == nullptr ? nullptr : name->get_if<zentrel::entity::field_value::Bytes>();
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

vesk::util::Expected<PlayerRows, PyErrSpec> collect_players_at(
    const vesk::demo::parser::Parser& parser, int32_t tick) {
  auto state = parser.parse_to_tick(tick);
  if (!state) return vesk::util::unexpected(to_py_err(state.error()));
  return read_players(*state);
}

}  // namespace vesk::python
