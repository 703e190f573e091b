// Identifiers read inline from an entity's fields (hero ids, ability ids, handles): any of the
// four integer kinds counts, signed 32-bit values sign-extended and unsigned ones zero-extended;
// another kind, a missing field or a missing key reads as absent.
#pragma once

#include <cstdint>
#include <optional>

#include "zentrel/entity/entity.h"

namespace vesk::trackers {

using zentrel::entity::entities::Entity;
using zentrel::entity::field_path::FieldKey;

inline std::optional<int64_t> read_id64(const Entity& entity, std::optional<FieldKey> key) {
  const auto* value = entity.field_value(key);
  if (value == nullptr) return std::nullopt;
  if (const auto* v = value->get_if<int32_t>()) return int64_t{*v};
  if (const auto* v = value->get_if<uint32_t>()) return int64_t{*v};
  if (const auto* v = value->get_if<int64_t>()) return *v;
  if (const auto* v = value->get_if<uint64_t>()) return static_cast<int64_t>(*v);
  return std::nullopt;
}

// The same cut to the low 32 bits, for 32-bit ids and handles.
inline std::optional<uint32_t> read_id32(const Entity& entity, std::optional<FieldKey> key) {
  const auto id = read_id64(entity, key);
  if (!id) return std::nullopt;
  return static_cast<uint32_t>(static_cast<uint64_t>(*id));
}

// The entity index an entity handle names: its low 14 bits.
constexpr int32_t handle_index(uint32_t handle) { return static_cast<int32_t>(handle & 0x3FFFu); }

// An ability's `m_eAbilitySlot`: the game stores it unsigned and zigzag-coded, so unsigned values
// are decoded ((v >> 1) XOR -(v AND 1)) and signed ones taken as stored; other kinds are absent.
inline std::optional<int64_t> read_ability_slot(const Entity& entity, std::optional<FieldKey> key) {
  const auto* value = entity.field_value(key);
  if (value == nullptr) return std::nullopt;
  const auto zigzag = [](uint64_t v) { return static_cast<int64_t>((v >> 1) ^ (0 - (v & 1))); };
  if (const auto* v = value->get_if<int32_t>()) return int64_t{*v};
  if (const auto* v = value->get_if<int64_t>()) return *v;
  if (const auto* v = value->get_if<uint32_t>()) return zigzag(*v);
  if (const auto* v = value->get_if<uint64_t>()) return zigzag(*v);
  return std::nullopt;
}

}  // namespace vesk::trackers
