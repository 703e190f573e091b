// World position of an entity. The engine networks an origin per axis as a coarse cell index and
// a float offset inside the cell; the cell grid is 512 units wide and starts at -16,384, so that
// the map is centred on the world origin.
#pragma once

#include <array>
#include <optional>

#include "zentrel/entity/entity.h"
#include "zentrel/entity/field_path.h"

namespace vesk::position {

using zentrel::entity::entities::Entity;
using zentrel::entity::field_path::FieldKey;

inline constexpr float kCellSize = 512.0f;
inline constexpr float kWorldOrigin = -16384.0f;

// The origin field names the callers resolve the keys from, in the order x, y, z.
inline constexpr std::array<const char*, 3> kCellFields = {
    "CBodyComponent.m_skeletonInstance.m_vecOrigin.m_cellX",
    "CBodyComponent.m_skeletonInstance.m_vecOrigin.m_cellY",
    "CBodyComponent.m_skeletonInstance.m_vecOrigin.m_cellZ"};
inline constexpr std::array<const char*, 3> kOffsetFields = {
    "CBodyComponent.m_skeletonInstance.m_vecOrigin.m_vecX",
    "CBodyComponent.m_skeletonInstance.m_vecOrigin.m_vecY",
    "CBodyComponent.m_skeletonInstance.m_vecOrigin.m_vecZ"};

using AxisKeys = std::array<std::optional<FieldKey>, 3>;

// The coordinates x, y, z: offset + (cell * 512 - 16,384) per axis in float arithmetic. A missing
// or non-integer cell counts as 0 and a missing or non-F32 offset as 0.0, so a missing cell puts
// the axis at -16,384 plus the offset.
std::array<float, 3> world_position(const Entity& entity, const AxisKeys& cells,
                                    const AxisKeys& offsets);

}  // namespace vesk::position
