// The bit bounds of the unchecked decoders (field_decoder_unchecked.h), set once per decoder.
#include <cmath>

#include "zentrel/entity/field_decoder_unchecked.h"

namespace zentrel::entity::field_decoder {

namespace {

using Kind = Decoder::Kind;

// Marks a kind as having no bound, so decode_unchecked() is not used for it.
constexpr uint64_t kNone = Decoder::kAlwaysChecked;
// Widest forms of the variable-length reads.
constexpr uint64_t kVarint32Bits = 40;
constexpr uint64_t kVarint64Bits = 80;
constexpr uint64_t kUbitvarBits = 34;
constexpr uint64_t kCoordBits = 22;
constexpr uint64_t kNormalBits = 12;
// Shared with the unchecked decoders so the bound and the read agree on the precise angle width.
constexpr uint64_t kPreciseAngleBits = unchecked::kPreciseAngleBits;

// The float kinds a vector component can be read as without a whole value in between.
bool is_f32_kind(Kind k) {
  // A vector's bound is its components' bounds added up, which holds only when each component is
  // one direct float read.
  return k == Kind::F32NoScale || k == Kind::F32SimulationTime || k == Kind::F32Coord ||
         k == Kind::F32Normal || k == Kind::F32Quantized;
}

// An unbounded component makes the whole vector unbounded; otherwise Vector3 of F32Coord gives
// 3×22 = 66 bits.
uint64_t times(uint64_t n, uint64_t bits) { return bits == kNone ? kNone : n * bits; }

}  // namespace

void Decoder::plan() {
  // Reset first, so only the bit-count angle kinds end up with a divisor other than 1.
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
      // A bit count outside 0..64 has no usable bound, so such values are always read checked.
      unchecked_bits_ = quantized_.bit_count >= 0 && quantized_.bit_count <= 64 ? quantized_.max_bits() : kNone;
      return;
    case Kind::Vector2:
    case Kind::Vector3:
    case Kind::Vector4: {
      const uint64_t n = kind_ == Kind::Vector2 ? 2 : kind_ == Kind::Vector3 ? 3 : 4;
      unchecked_bits_ = inner_ && is_f32_kind(inner_->kind_) ? times(n, inner_->unchecked_bits_) : kNone;
      return;
    }
    // Two presence flags, two 12-bit normals and the z sign bit: 27 bits.
    case Kind::Vector3Normal: unchecked_bits_ = 2 + 2 * kNormalBits + 1; return;
    case Kind::Poly: unchecked_bits_ = 1 + kUbitvarBits; return;
    case Kind::QAnglePrecise:
    // Three presence flags plus three precise angles, the widest case with every flag set.
    case Kind::QAnglePreciseRaw: unchecked_bits_ = 3 + 3 * kPreciseAngleBits; return;
    case Kind::QAngleCoord: unchecked_bits_ = 3 + 3 * kCoordBits; return;
    case Kind::QAnglePitchYaw:
    case Kind::QAngleBitCount:
      // The same cut as skip(): no angle wider than 64 bits is read unchecked.
      if (count_ > 64) {
        unchecked_bits_ = kNone;
        return;
      }
      unchecked_bits_ = count_ * (kind_ == Kind::QAnglePitchYaw ? 2 : 3);
      // 2^count, for example 256 for an 8-bit angle.
      angle_divisor_ = std::ldexp(1.0f, static_cast<int>(count_));
      return;
    case Kind::String:
    case Kind::FloatVecN:
    case Kind::BinaryBlock: unchecked_bits_ = kNone; return;
  }
  // Reached only for a value outside the declared kinds.
  unchecked_bits_ = kNone;
}

}  // namespace zentrel::entity::field_decoder
