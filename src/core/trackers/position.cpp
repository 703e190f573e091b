/*
 * Turns an entity's per-axis cell index and in-cell offset fields into one world coordinate
 * triple, reading each field through the optional keys the caller resolved.
 */
#include "core/trackers/position.h"

namespace vesk::position {

namespace {

using zentrel::entity::field_value::FieldValue;

// Integer kinds give their low 32 bits, read as signed.
int32_t cell_of(const FieldValue* v) {
  if (!v) return 0;
  if (const auto* x = v->get_if<int32_t>()) return *x;
  if (const auto* x = v->get_if<uint32_t>()) return static_cast<int32_t>(*x);
  // 64-bit values are cut to their low 32 bits first, so 4294967301 (2^32 + 5) gives cell 5.
  if (const auto* x = v->get_if<int64_t>()) return static_cast<int32_t>(static_cast<uint32_t>(*x));
  if (const auto* x = v->get_if<uint64_t>()) return static_cast<int32_t>(static_cast<uint32_t>(*x));
  return 0;
}

float offset_of(const FieldValue* v) {
  const auto* x = v ? v->get_if<float>() : nullptr;
  return x ? *x : 0.0f;
}

}  // namespace

std::array<float, 3> world_position(const Entity& entity, const AxisKeys& cells,
                                    const AxisKeys& offsets) {
  std::array<float, 3> out{};
  for (size_t axis = 0; axis < 3; ++axis) {
    const float cell = static_cast<float>(cell_of(entity.field_value(cells[axis])));
    // Cell 40 gives 40 * 512 - 16384 = 4096, and an offset of 12.5 then puts the axis at 4108.5.
    const float corner = cell * kCellSize + kWorldOrigin;
    out[axis] = offset_of(entity.field_value(offsets[axis])) + corner;
  }
  return out;
}

}  // namespace vesk::position
