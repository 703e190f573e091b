// The unchecked twin of Decoder::decode: with the value's widest form known to fit in the bits
// left, every read skips its bounds check and the value goes straight into the entity's slot, with
// no result objects in between. Each case reads exactly the bits decode() reads, in the same
// order and with the same arithmetic; the caller falls back to decode() whenever the bound does
// not fit, so every failure is still reported by the checked path. Defined here so that the
// entity update loop inlines it.
#pragma once

#include <bit>
#include <cmath>

#include "zentrel/entity/field_decoder.h"

namespace zentrel::entity::field_decoder {

namespace unchecked {

// The precise angles' fixed width and its 2^20.
inline constexpr uint64_t kPreciseAngleBits = 20;
inline constexpr float kPreciseAngleDivisor = 1048576.0f;

// float(v) * 360 / 2^n as read_bitangle computes it, with 2^n already made.
inline float angle(uint64_t v, float divisor) { return static_cast<float>(v) * 360.0f / divisor; }

// The angles sent as three flag bits and one component per set flag, each read by `component`.
template <class Component>
[[gnu::always_inline]] inline field_value::QAngle flagged_angle(BitReader& r, Component component) {
  const uint64_t flags = r.read_bits_unchecked(3);
  float out[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 3; ++i)
    if ((flags >> i) & 1) out[i] = component(r);
  return {out[0], out[1], out[2]};
}

// The angles sent as `Components` components of n bits each, in the order pitch, yaw, roll (the
// others stay 0).
template <int Components>
[[gnu::always_inline]] inline field_value::QAngle bit_angles(BitReader& r, uint32_t n, float divisor) {
  static_assert(Components == 2 || Components == 3);
  field_value::QAngle a;
  a.pitch = angle(r.read_bits_unchecked(n), divisor);
  a.yaw = angle(r.read_bits_unchecked(n), divisor);
  if constexpr (Components == 3) a.roll = angle(r.read_bits_unchecked(n), divisor);
  return a;
}

}  // namespace unchecked

[[gnu::always_inline]] inline float Decoder::decode_f32_unchecked(FieldDecodeContext& ctx, BitReader& r) const {
  switch (kind_) {
    case Kind::F32NoScale: return std::bit_cast<float>(static_cast<uint32_t>(r.read_bits_unchecked(32)));
    case Kind::F32Quantized: return quantized_.read_unchecked(r);
    case Kind::F32Coord: return r.read_bitcoord_unchecked();
    case Kind::F32Normal: return r.read_bitnormal_unchecked();
    case Kind::F32SimulationTime: return ctx.tick_interval * static_cast<float>(r.read_uvarint32_unchecked());
    // plan() bounds a vector only when its components are of the float kinds above.
    default: __builtin_unreachable();
  }
}

[[gnu::always_inline]] inline void Decoder::decode_unchecked(FieldDecodeContext& ctx, BitReader& r, FieldValue& slot) const {
  using field_value::QAngle;
  using field_value::Vector2;
  using field_value::Vector3;
  using field_value::Vector4;
  switch (kind_) {
    case Kind::Bool: slot.set(r.read_bit_unchecked()); return;
    case Kind::I64: {
      const uint64_t u = r.read_uvarint64_unchecked();
      slot.set(static_cast<int64_t>((u >> 1) ^ (0 - (u & 1))));
      return;
    }
    case Kind::U64:
    case Kind::Default: slot.set(r.read_uvarint64_unchecked()); return;
    case Kind::I64Fixed8:
      slot.set(static_cast<int64_t>(static_cast<int8_t>(r.read_bits_unchecked(8))));
      return;
    case Kind::U64Fixed8: slot.set(r.read_bits_unchecked(8)); return;
    case Kind::U64Fixed64: slot.set(r.read_bits_unchecked(64)); return;
    // The float kinds each have their own case rather than a second switch on the same kind.
    case Kind::F32NoScale: slot.set(std::bit_cast<float>(static_cast<uint32_t>(r.read_bits_unchecked(32)))); return;
    case Kind::F32SimulationTime: slot.set(ctx.tick_interval * static_cast<float>(r.read_uvarint32_unchecked())); return;
    case Kind::F32Coord: slot.set(r.read_bitcoord_unchecked()); return;
    case Kind::F32Normal: slot.set(r.read_bitnormal_unchecked()); return;
    case Kind::F32Quantized: slot.set(quantized_.read_unchecked(r)); return;
    case Kind::Ammo: {
      const uint32_t v = r.read_uvarint32_unchecked();
      slot.set(static_cast<int32_t>(v == 0 ? 0 : v - 1));
      return;
    }
    case Kind::Vector2: {
      Vector2 v;
      v.x = inner_->decode_f32_unchecked(ctx, r);
      v.y = inner_->decode_f32_unchecked(ctx, r);
      slot.set(v);
      return;
    }
    case Kind::Vector3: {
      Vector3 v;
      v.x = inner_->decode_f32_unchecked(ctx, r);
      v.y = inner_->decode_f32_unchecked(ctx, r);
      v.z = inner_->decode_f32_unchecked(ctx, r);
      slot.set(v);
      return;
    }
    case Kind::Vector4: {
      Vector4 v;
      v.x = inner_->decode_f32_unchecked(ctx, r);
      v.y = inner_->decode_f32_unchecked(ctx, r);
      v.z = inner_->decode_f32_unchecked(ctx, r);
      v.w = inner_->decode_f32_unchecked(ctx, r);
      slot.set(v);
      return;
    }
    case Kind::Vector3Normal: {
      const bool has_x = r.read_bit_unchecked();
      const bool has_y = r.read_bit_unchecked();
      const float x = has_x ? r.read_bitnormal_unchecked() : 0.0f;
      const float y = has_y ? r.read_bitnormal_unchecked() : 0.0f;
      const bool negative_z = r.read_bit_unchecked();
      const float zz = (1.0f - x * x) - y * y;
      float z = zz > 0.0f ? std::sqrt(zz) : 0.0f;
      if (negative_z) z = -z;
      slot.set(Vector3{x, y, z});
      return;
    }
    case Kind::Poly: {
      const bool present = r.read_bit_unchecked();
      (void)r.read_ubitvar_unchecked();  // the type index, not kept
      slot.set(present);
      return;
    }
    // Each angle kind has its own case, so nothing after the dispatch needs the kind again.
    case Kind::QAnglePrecise:
      slot.set(unchecked::flagged_angle(r, [](BitReader& br) {
        return unchecked::angle(br.read_bits_unchecked(unchecked::kPreciseAngleBits), unchecked::kPreciseAngleDivisor) -
               180.0f;
      }));
      return;
    case Kind::QAnglePreciseRaw:
      slot.set(unchecked::flagged_angle(r, [](BitReader& br) {
        return unchecked::angle(br.read_bits_unchecked(unchecked::kPreciseAngleBits), unchecked::kPreciseAngleDivisor);
      }));
      return;
    case Kind::QAngleCoord:
      slot.set(unchecked::flagged_angle(r, [](BitReader& br) { return br.read_bitcoord_unchecked(); }));
      return;
    case Kind::QAnglePitchYaw:
      slot.set(unchecked::bit_angles<2>(r, static_cast<uint32_t>(count_), angle_divisor_));
      return;
    case Kind::QAngleBitCount:
      slot.set(unchecked::bit_angles<3>(r, static_cast<uint32_t>(count_), angle_divisor_));
      return;
    // Strings, binary blocks and float lists are always decoded checked, and so is any kind
    // plan() gives no bound (unchecked_bits() is then kAlwaysChecked): no caller gets here with
    // them, and the dispatch needs no range test.
    case Kind::String:
    case Kind::FloatVecN:
    case Kind::BinaryBlock:
    default: __builtin_unreachable();
  }
}

}  // namespace zentrel::entity::field_decoder
