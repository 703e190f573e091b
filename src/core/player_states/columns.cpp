/*
 * Adds each player-state row to typed column builders and then moves them out as named columns.
 * Each mask owns a pair of list columns that receive an entry, or a null, together, so they stay
 * row-aligned with tick, Steam ID and hero id.
 */
#include "core/player_states/columns.h"

#include <string_view>
#include <utility>

namespace vesk::player_states {

void StateColumns::append(const SharedStates& states) {
  if (!states) {
    names_.push_null();
    unknown_.push_null();
    return;
  }
  // Each name goes into the shared values, and close_row then ends them as one list entry for this
  // row.
  for (const auto& name : states->names) names_.values().push(std::string_view(*name));
  names_.close_row();
  unknown_.push(states->unknown);
}

void StateColumns::into_columns(std::vector<datasets::Column>& out) && {
  out.emplace_back(names_column_, std::move(names_));
  out.emplace_back(unknown_column_, std::move(unknown_));
}

void PlayerStateColumns::append(const PlayerStateRow& row) {
  tick_.push(row.tick);
  steam_id_.push(row.steam_id);
  hero_id_.push(row.hero_id);
  // Mask i of the row goes to the i-th column pair, in the order states, enabled_states,
  // disabled_states.
  for (size_t i = 0; i < masks_.size(); ++i) masks_[i].append(row.masks[i]);
}

std::vector<datasets::Column> PlayerStateColumns::into_columns() && {
  std::vector<datasets::Column> columns;
  columns.emplace_back("tick", std::move(tick_));
  columns.emplace_back("steam_id", std::move(steam_id_));
  columns.emplace_back("hero_id", std::move(hero_id_));
  for (StateColumns& mask : masks_) std::move(mask).into_columns(columns);
  return columns;
}

}  // namespace vesk::player_states
