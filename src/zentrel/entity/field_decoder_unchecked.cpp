// The unchecked twin of Decoder::decode: with the value's widest form known to fit in the bits
// left, every read skips its bounds check and the value goes straight into the entity's slot, with
// no result objects in between. Each case reads exactly the bits decode() reads, in the same
// order and with the same arithmetic; the caller falls back to decode() whenever the bound does
// not fit, so every failure is still reported by the checked path.
#include <bit>
#include <cmath>

#include "zentrel/entity/field_decoder.h"

namespace zentrel::entity::field_decoder {

namespace {

using field_value::QAngle;
using field_value::Vector2;
using field_value::Vector3;
using field_value::Vector4;
using Kind = Decoder::Kind;

constexpr uint64_t kNone = Decoder::kAlwaysChecked;
// Widest forms of the variable-length reads.
constexpr uint64_t kVarint32Bits = 40;
constexpr uint64_t kVarint64Bits = 80;
constexpr uint64_t kUbitvarBits = 34;
constexpr uint64_t kCoordBits = 22;
constexpr uint64_t kNormalBits = 12;
constexpr uint64_t kPreciseAngleBits = 20;
constexpr float kPreciseAngleDivisor = 1048576.0f;  // 2^20

// The float kinds a vector component can be read as without a whole value in between.
bool is_f32_kind(Kind k) {
  return k == Kind::F32NoScale || k == Kind::F32SimulationTime || k == Kind::F32Coord ||
         k == Kind::F32Normal || k == Kind::F32Quantized;
}

uint64_t times(uint64_t n, uint64_t bits) { return bits == kNone ? kNone : n * bits; }

// float(v) * 360 / 2^n as read_bitangle computes it, with 2^n already made.
float angle(uint64_t v, float divisor) { return static_cast<float>(v) * 360.0f / divisor; }

}  // namespace

void Decoder::plan() {
  angle_divisor_ = 1.0f;
  switch (kind_) {
    case Kind::Bool: unchecked_bits_ = 1; return;
    case Kind::I64:
    case Kind::U64:
    case Kind::Default: unchecked_bits_ = kVarint64Bits; return;
    case Kind::I64Fixed8:
    case Kind::U64Fixed8: unchecked_bits_ = 8; return;
    case Kind::U64Fixed64: unchecked_bits_ = 64; return;
    case Kind::F32NoScale: unchecked_bits_ = 32; return;
    case Kind::F32SimulationTime:
    case Kind::Ammo: unchecked_bits_ = kVarint32Bits; return;
    case Kind::F32Coord: unchecked_bits_ = kCoordBits; return;
    case Kind::F32Normal: unchecked_bits_ = kNormalBits; return;
    case Kind::F32Quantized:
      unchecked_bits_ = quantized_.bit_count >= 0 && quantized_.bit_count <= 64 ? quantized_.max_bits() : kNone;
      return;
    case Kind::Vector2:
    case Kind::Vector3:
    case Kind::Vector4: {
      const uint64_t n = kind_ == Kind::Vector2 ? 2 : kind_ == Kind::Vector3 ? 3 : 4;
      unchecked_bits_ = inner_ && is_f32_kind(inner_->kind_) ? times(n, inner_->unchecked_bits_) : kNone;
      return;
    }
    case Kind::Vector3Normal: unchecked_bits_ = 2 + 2 * kNormalBits + 1; return;
    case Kind::Poly: unchecked_bits_ = 1 + kUbitvarBits; return;
    case Kind::QAnglePrecise:
    case Kind::QAnglePreciseRaw: unchecked_bits_ = 3 + 3 * kPreciseAngleBits; return;
    case Kind::QAngleCoord: unchecked_bits_ = 3 + 3 * kCoordBits; return;
    case Kind::QAnglePitchYaw:
    case Kind::QAngleBitCount:
      if (count_ > 64) {
        unchecked_bits_ = kNone;
        return;
      }
      unchecked_bits_ = count_ * (kind_ == Kind::QAnglePitchYaw ? 2 : 3);
      angle_divisor_ = std::ldexp(1.0f, static_cast<int>(count_));
      return;
    case Kind::String:
    case Kind::FloatVecN:
    case Kind::BinaryBlock: unchecked_bits_ = kNone; return;
  }
  unchecked_bits_ = kNone;
}

[[gnu::always_inline]] inline float Decoder::decode_f32_unchecked(FieldDecodeContext& ctx, BitReader& r) const {
  switch (kind_) {
    case Kind::F32NoScale: return std::bit_cast<float>(static_cast<uint32_t>(r.read_bits_unchecked(32)));
    case Kind::F32Quantized: return quantized_.read_unchecked(r);
    case Kind::F32Coord: return r.read_bitcoord_unchecked();
    case Kind::F32Normal: return r.read_bitnormal_unchecked();
    case Kind::F32SimulationTime: return ctx.tick_interval * static_cast<float>(r.read_uvarint32_unchecked());
    default: return 0.0f;  // not reached: plan() bounds only the float kinds
  }
}

void Decoder::decode_unchecked(FieldDecodeContext& ctx, BitReader& r, FieldValue& slot) const {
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
    case Kind::F32NoScale:
    case Kind::F32SimulationTime:
    case Kind::F32Coord:
    case Kind::F32Normal:
    case Kind::F32Quantized: slot.set(decode_f32_unchecked(ctx, r)); return;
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
    case Kind::QAnglePrecise:
    case Kind::QAnglePreciseRaw:
    case Kind::QAngleCoord: {
      const uint64_t flags = r.read_bits_unchecked(3);
      float out[3] = {0.0f, 0.0f, 0.0f};
      for (int i = 0; i < 3; ++i) {
        if (!((flags >> i) & 1)) continue;
        if (kind_ == Kind::QAngleCoord) {
          out[i] = r.read_bitcoord_unchecked();
        } else {
          out[i] = angle(r.read_bits_unchecked(kPreciseAngleBits), kPreciseAngleDivisor);
          if (kind_ == Kind::QAnglePrecise) out[i] = out[i] - 180.0f;
        }
      }
      slot.set(QAngle{out[0], out[1], out[2]});
      return;
    }
    case Kind::QAnglePitchYaw:
    case Kind::QAngleBitCount: {
      const auto n = static_cast<uint32_t>(count_);
      QAngle a;
      a.pitch = angle(r.read_bits_unchecked(n), angle_divisor_);
      a.yaw = angle(r.read_bits_unchecked(n), angle_divisor_);
      if (kind_ == Kind::QAngleBitCount) a.roll = angle(r.read_bits_unchecked(n), angle_divisor_);
      slot.set(a);
      return;
    }
    case Kind::String:
    case Kind::FloatVecN:
    case Kind::BinaryBlock: return;  // not reached: always decoded checked
  }
}

}  // namespace zentrel::entity::field_decoder
