// The fixed id-to-name tables that the module offers as functions.
#pragma once

#include <cstdint>
#include <span>

#include "python/pyref.h"

namespace vesk::python {

struct NameRow {
  int64_t id;
  const char* name;
};

// Raw team numbers as the datasets carry them.
inline constexpr NameRow kTeamNames[] = {{1, "Spectator"}, {2, "Hidden King"}, {3, "Archmother"}};
// `m_pGameRules.m_eGameMode`.
inline constexpr NameRow kGameModeNames[] = {{1, "6v6"}, {4, "street_brawl"}};
// `CNPC_Boss_Tier3.m_ePhase`.
inline constexpr NameRow kPatronPhaseNames[] = {{0, "normal"}, {1, "final"}, {2, "transforming"}};
// The engine's `LifeState_t`.
inline constexpr NameRow kLifestateNames[] = {
    {0, "alive"}, {1, "dying"}, {2, "dead"}, {3, "respawnable"}, {4, "respawning"}};
// The engine's `HitGroup_t`.
inline constexpr NameRow kHitgroupNames[] = {
    {-1, "invalid"},
    {0, "generic"},
    {1, "head"},
    {2, "chest"},
    {3, "stomach"},
    {4, "left_arm"},
    {5, "right_arm"},
    {6, "left_leg"},
    {7, "right_leg"},
    {8, "neck"},
    {9, "unused"},
    {10, "gear"},
    {11, "special"},
    {12, "t2_boss_front_left_leg_weakpoint"},
    {13, "t2_boss_front_right_leg_weakpoint"},
    {14, "t2_boss_rear_left_leg_weakpoint"},
    {15, "t2_boss_rear_right_leg_weakpoint"},
    {16, "t2_boss_head_weakpoint"},
    {17, "t2_boss_back_weakpoint"},
    {18, "drone_boss_drone_weakpoint"},
    {19, "head_no_resist"},
};

// A new dict {id: name} of the rows; null with a Python error set on failure.
PyRef names_dict(std::span<const NameRow> rows);

// The module functions team_names, game_mode_names, patron_phase_names, hitgroup_names and
// lifestate_names, in that order.
extern PyMethodDef kNameFunctions[5];

}  // namespace vesk::python
