/*
 * Reads and skips single entity field values, choosing the read by the decoder's kind. decode()
 * turns the kind into one sequence of BitReader reads. decode_f32() gives the float kinds their
 * raw float reads, and the vector and float-list kinds call it on their inner decoder once per
 * component. skip() consumes the same bits without building values. Each factory fills in the
 * payload (quantization, inner decoder, count) and then runs plan() again, because the unchecked
 * bound and the angle divisor are worked out from that payload. String reads reuse the context's
 * scratch buffer, and a process-wide flag sets whether newly made contexts decode with checked
 * reads only.
 */
#include "zentrel/entity/field_decoder.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

namespace zentrel::entity::field_decoder {

namespace {

using field_value::Bytes;
using field_value::F32Vec;
using field_value::QAngle;
using field_value::Vector2;
using field_value::Vector3;
using field_value::Vector4;
using vesk::util::unexpected;
using Kind = Decoder::Kind;

// Indexed by the numeric value of Kind in kind_name(), so the order here must follow the enum
// declaration entry for entry.
constexpr const char* kKindNames[Decoder::kKindCount] = {
    "Bool",           "I64",           "U64",          "I64Fixed8",     "U64Fixed8",
    "U64Fixed64",     "F32NoScale",    "F32SimulationTime", "F32Coord", "F32Normal",
    "F32Quantized",   "Ammo",          "String",       "Vector2",       "Vector3",
    "Vector3Normal",  "Vector4",       "FloatVecN",    "BinaryBlock",   "Poly",
    "QAnglePrecise",  "QAnglePreciseRaw", "QAnglePitchYaw", "QAngleBitCount", "QAngleCoord",
    "Default",
};

// The kinds that own a component decoder; the Decoder(Kind) constructor gives only these an inner
// F32NoScale decoder.
bool has_inner(Kind kind) {
  return kind == Kind::Vector2 || kind == Kind::Vector3 || kind == Kind::Vector4 ||
         kind == Kind::FloatVecN;
}

// Clamps to the uint64 maximum on overflow, so a total bit count that is too large becomes a skip
// that fails on end of stream rather than a small wrapped count.
uint64_t saturating_mul(uint64_t a, uint64_t b) {
  uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<uint64_t>::max() : product;
}

// Zigzag decoding maps the unsigned varint back to a signed value: 0→0, 1→-1, 2→1, 3→-2 (for 3,
// (3>>1)=1 XOR all-ones gives -2).
int64_t zigzag64(uint64_t u) { return static_cast<int64_t>((u >> 1) ^ (0 - (u & 1))); }

// Three flag bits, then for each set flag one component read by `read`; absent components 0.
template <class Read>
Result<QAngle> read_flagged_angle(BitReader& r, Read read) {
  // All three presence flags come before any component, so the flags are collected first and the
  // values are read in a second pass.
  bool present[3];
  for (bool& p : present) {
    VESK_TRY_ASSIGN(p, r.read_bit());
  }
  float out[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    if (present[i]) {
      VESK_TRY_ASSIGN(out[i], read(r));
    }
  }
  return QAngle{out[0], out[1], out[2]};
}

// Only x and y travel in the stream; z is rebuilt from unit length and then given the sign from
// the flag.
Result<Vector3> read_vector3_normal(BitReader& r) {
  VESK_TRY_ASSIGN(const bool has_x, r.read_bit());
  VESK_TRY_ASSIGN(const bool has_y, r.read_bit());
  float x = 0.0f, y = 0.0f;
  if (has_x) {
    VESK_TRY_ASSIGN(x, r.read_bitnormal());
  }
  if (has_y) {
    VESK_TRY_ASSIGN(y, r.read_bitnormal());
  }
  VESK_TRY_ASSIGN(const bool negative_z, r.read_bit());
  // For example, x=0.6 and y=0 give zz=0.64 and z=0.8, or -0.8 when the sign bit is set.
  const float zz = (1.0f - x * x) - y * y;
  // Rounding can push zz slightly below zero for near-unit x,y, and the sqrt is clamped to 0 so no
  // NaN results.
  float z = zz > 0.0f ? std::sqrt(zz) : 0.0f;
  if (negative_z) z = -z;
  return Vector3{x, y, z};
}

// Reads bytes up to and including the zero terminator, with no length limit, so it moves the
// reader exactly as far as read_string does.
Result<void> skip_string(BitReader& r) {
  for (;;) {
    VESK_TRY_ASSIGN(const uint64_t byte, r.read_bits(8));
    if (byte == 0) return {};
  }
}

// Collects bytes into the context's shared scratch buffer, which is cleared first; the zero
// terminator ends the string and is not stored.
Result<FieldValue> read_string(FieldDecodeContext& ctx, BitReader& r) {
  ctx.scratch.clear();
  const uint64_t limit = ctx.limits.decoded_field_bytes;
  for (;;) {
    VESK_TRY_ASSIGN(const uint64_t byte, r.read_bits(8));
    if (byte == 0) break;
    // A string of exactly `limit` bytes passes; the error comes only when one more non-zero byte
    // arrives.
    if (ctx.scratch.size() >= limit) {
      // Reports limit+1 as the size reached, except when that would overflow at the maximum limit.
      const uint64_t actual = limit == std::numeric_limits<uint64_t>::max() ? limit : limit + 1;
      return unexpected(error::Error::limit(limit, actual, "decoded field string"));
    }
    ctx.scratch.push_back(static_cast<uint8_t>(byte));
  }
  return FieldValue(Bytes(std::span<const uint8_t>(ctx.scratch)));
}

// Length-prefixed bytes: a 32-bit varint length, then that many whole bytes, checked against
// decoded_field_bytes.
Result<FieldValue> read_binary_block(FieldDecodeContext& ctx, BitReader& r) {
  VESK_TRY_ASSIGN(const uint32_t length, r.read_uvarint32());
  VESK_TRY(DecodeLimits::check(ctx.limits.decoded_field_bytes, length, "decoded field binary block"));
  // Checked before the buffer exists, so a cut stream never allocates its claimed length.
  if (r.remaining() / 8 < length) return unexpected(error::Error::eof(uint64_t{length} * 8, r.remaining()));
  Bytes bytes(length);
  VESK_TRY(r.read_bytes(bytes.span()));
  return FieldValue(std::move(bytes));
}

}  // namespace

namespace {
// Relaxed ordering is enough because each FieldDecodeContext reads the flag once, when it is built
// (the checked_only initializer); contexts made earlier keep their setting.
std::atomic<bool> g_checked_decoding_forced{false};
}  // namespace

void force_checked_decoding(bool on) { g_checked_decoding_forced.store(on, std::memory_order_relaxed); }
bool checked_decoding_forced() { return g_checked_decoding_forced.load(std::memory_order_relaxed); }

const char* kind_name(Decoder::Kind kind) { return kKindNames[static_cast<size_t>(kind)]; }

// Reserving the scratch buffer up front lets strings up to kScratchCapacity bytes be read without
// growing it.
FieldDecodeContext FieldDecodeContext::with_limits(const DecodeLimits& limits, float tick_interval) {
  FieldDecodeContext ctx;
  ctx.scratch.reserve(kScratchCapacity);
  ctx.limits = limits;
  ctx.tick_interval = tick_interval;
  return ctx;
}

Decoder::Decoder(Kind kind) : kind_(kind) {
  // Gives the vector kinds and FloatVecN a neutral component so inner_ is never null for them.
  if (has_inner(kind)) inner_ = std::make_unique<Decoder>(Kind::F32NoScale);
  plan();
}

// plan() runs again after the payload is set, because the bound depends on the QuantizedFloat's
// bit count.
Decoder Decoder::quantized(const QuantizedFloat& q) {
  Decoder d(Kind::F32Quantized);
  d.quantized_ = q;
  d.plan();
  return d;
}

Decoder Decoder::vector(Kind kind, Decoder component) {
  Decoder d(kind);
  // Replaces the default component, and plan() then recomputes the vector's bound from the new
  // component's kind and bits.
  d.inner_ = std::make_unique<Decoder>(std::move(component));
  d.plan();
  return d;
}

Decoder Decoder::float_vec(size_t count, Decoder element) {
  // FloatVecN also has an inner decoder; the count set afterwards needs another plan() call.
  Decoder d = vector(Kind::FloatVecN, std::move(element));
  d.count_ = count;
  d.plan();
  return d;
}

// The bit count sets both the bound (2×count) and the angle divisor, so plan() must follow the
// assignment.
Decoder Decoder::qangle_pitch_yaw(size_t bit_count) {
  Decoder d(Kind::QAnglePitchYaw);
  d.count_ = bit_count;
  d.plan();
  return d;
}

Decoder Decoder::qangle_bit_count(size_t bit_count) {
  Decoder d(Kind::QAngleBitCount);
  d.count_ = bit_count;
  d.plan();
  return d;
}

// Deep-copies the inner decoder so copies never share components; the planned fields are copied
// rather than worked out again.
Decoder::Decoder(const Decoder& other)
    : kind_(other.kind_),
      count_(other.count_),
      quantized_(other.quantized_),
      inner_(other.inner_ ? std::make_unique<Decoder>(*other.inner_) : nullptr),
      unchecked_bits_(other.unchecked_bits_),
      angle_divisor_(other.angle_divisor_) {}

Decoder& Decoder::operator=(const Decoder& other) {
  // Builds a full copy and move-assigns it, so a throwing inner copy leaves *this unchanged.
  if (this != &other) *this = Decoder(other);
  return *this;
}

// The planned fields are not compared, because plan() works them out from the compared kind and
// payload.
bool Decoder::operator==(const Decoder& other) const {
  if (kind_ != other.kind_ || count_ != other.count_ || !(quantized_ == other.quantized_)) return false;
  // Equal only when both lack an inner decoder; otherwise the components are compared recursively.
  if (!inner_ || !other.inner_) return !inner_ && !other.inner_;
  return *inner_ == *other.inner_;
}

std::string Decoder::debug_string() const {
  const std::string name = kind_name(kind_);
  switch (kind_) {
    case Kind::F32Quantized:
      return name + "(" + quantized_.debug_string() + ")";
    case Kind::Vector2:
    case Kind::Vector3:
    case Kind::Vector4:
      return name + "(" + inner_->debug_string() + ")";
    case Kind::FloatVecN:
      return name + " { count: " + std::to_string(count_) + ", inner: " + inner_->debug_string() + " }";
    case Kind::QAnglePitchYaw:
    case Kind::QAngleBitCount:
      return name + " { bit_count: " + std::to_string(count_) + " }";
    default:
      return name;
  }
}

// The float kinds are read directly here without wrapping a FieldValue; any other kind goes
// through decode() and gives 0.0 unless the value holds a float.
Result<float> Decoder::decode_f32(FieldDecodeContext& ctx, BitReader& r) const {
  switch (kind_) {
    case Kind::F32NoScale: {
      VESK_TRY_ASSIGN(const uint64_t bits, r.read_bits(32));
      // Reinterprets the 32 raw bits as an IEEE float with no scaling.
      return std::bit_cast<float>(static_cast<uint32_t>(bits));
    }
    case Kind::F32Quantized:
      return quantized_.read(r);
    case Kind::F32Coord:
      return r.read_bitcoord();
    case Kind::F32Normal:
      return r.read_bitnormal();
    case Kind::F32SimulationTime: {
      VESK_TRY_ASSIGN(const uint32_t ticks, r.read_uvarint32());
      // Simulation time arrives as a tick count: 90 ticks at the default 1/30 s interval give 3.0
      // seconds.
      return ctx.tick_interval * static_cast<float>(ticks);
    }
    default: {
      VESK_TRY_ASSIGN(const FieldValue value, decode(ctx, r));
      const float* f = value.get_if<float>();
      return f ? *f : 0.0f;
    }
  }
}

Result<FieldValue> Decoder::decode(FieldDecodeContext& ctx, BitReader& r) const {
  switch (kind_) {
    case Kind::Bool: {
      VESK_TRY_ASSIGN(const bool b, r.read_bit());
      return FieldValue(b);
    }
    case Kind::I64: {
      VESK_TRY_ASSIGN(const uint64_t u, r.read_uvarint64());
      return FieldValue(zigzag64(u));
    }
    case Kind::U64:
    case Kind::Default: {
      VESK_TRY_ASSIGN(const uint64_t u, r.read_uvarint64());
      return FieldValue(u);
    }
    case Kind::I64Fixed8: {
      VESK_TRY_ASSIGN(const uint64_t byte, r.read_bits(8));
      // The byte is sign-extended through int8, so 0xFF gives -1 and 200 gives -56.
      return FieldValue(static_cast<int64_t>(static_cast<int8_t>(byte)));
    }
    case Kind::U64Fixed8: {
      VESK_TRY_ASSIGN(const uint64_t byte, r.read_bits(8));
      return FieldValue(byte);
    }
    case Kind::U64Fixed64: {
      VESK_TRY_ASSIGN(const uint64_t u, r.read_bits(64));
      return FieldValue(u);
    }
    case Kind::F32NoScale:
    case Kind::F32SimulationTime:
    case Kind::F32Coord:
    case Kind::F32Normal:
    case Kind::F32Quantized: {
      VESK_TRY_ASSIGN(const float f, decode_f32(ctx, r));
      return FieldValue(f);
    }
    case Kind::Ammo: {
      VESK_TRY_ASSIGN(const uint32_t v, r.read_uvarint32());
      // The stream stores the value plus one: 1 gives 0 and 5 gives 4, and 0 is kept as 0 rather
      // than becoming -1.
      return FieldValue(static_cast<int32_t>(v == 0 ? 0 : v - 1));
    }
    case Kind::String:
      return read_string(ctx, r);
    case Kind::Vector2: {
      Vector2 v;
      VESK_TRY_ASSIGN(v.x, inner_->decode_f32(ctx, r));
      VESK_TRY_ASSIGN(v.y, inner_->decode_f32(ctx, r));
      return FieldValue(v);
    }
    case Kind::Vector3: {
      Vector3 v;
      VESK_TRY_ASSIGN(v.x, inner_->decode_f32(ctx, r));
      VESK_TRY_ASSIGN(v.y, inner_->decode_f32(ctx, r));
      VESK_TRY_ASSIGN(v.z, inner_->decode_f32(ctx, r));
      return FieldValue(v);
    }
    case Kind::Vector4: {
      Vector4 v;
      VESK_TRY_ASSIGN(v.x, inner_->decode_f32(ctx, r));
      VESK_TRY_ASSIGN(v.y, inner_->decode_f32(ctx, r));
      VESK_TRY_ASSIGN(v.z, inner_->decode_f32(ctx, r));
      VESK_TRY_ASSIGN(v.w, inner_->decode_f32(ctx, r));
      return FieldValue(v);
    }
    case Kind::Vector3Normal: {
      VESK_TRY_ASSIGN(const Vector3 v, read_vector3_normal(r));
      return FieldValue(v);
    }
    case Kind::FloatVecN: {
      // The list has count_ elements, each read with the inner decoder; a count of 0 gives an
      // empty list and reads nothing.
      F32Vec values(count_);
      for (size_t i = 0; i < count_; ++i) {
        VESK_TRY_ASSIGN(values[i], inner_->decode_f32(ctx, r));
      }
      return FieldValue(std::move(values));
    }
    case Kind::BinaryBlock:
      return read_binary_block(ctx, r);
    case Kind::Poly: {
      // The polymorphic type index that follows is not kept, but must be consumed.
      VESK_TRY_ASSIGN(const bool present, r.read_bit());
      VESK_TRY(r.read_ubitvar());
      return FieldValue(present);
    }
    case Kind::QAnglePrecise: {
      // Shifts the 20-bit angle down by 180 degrees, so a read of 270 gives 90; QAnglePreciseRaw
      // keeps the unshifted value.
      VESK_TRY_ASSIGN(const QAngle a, read_flagged_angle(r, [](BitReader& br) -> Result<float> {
                        VESK_TRY_ASSIGN(const float deg, br.read_bitangle(20));
                        return deg - 180.0f;
                      }));
      return FieldValue(a);
    }
    case Kind::QAnglePreciseRaw: {
      VESK_TRY_ASSIGN(const QAngle a,
                      read_flagged_angle(r, [](BitReader& br) { return br.read_bitangle(20); }));
      return FieldValue(a);
    }
    // Pitch and yaw only; roll stays at its default.
    case Kind::QAnglePitchYaw: {
      QAngle a;
      VESK_TRY_ASSIGN(a.pitch, r.read_bitangle(count_));
      VESK_TRY_ASSIGN(a.yaw, r.read_bitangle(count_));
      return FieldValue(a);
    }
    case Kind::QAngleBitCount: {
      QAngle a;
      VESK_TRY_ASSIGN(a.pitch, r.read_bitangle(count_));
      VESK_TRY_ASSIGN(a.yaw, r.read_bitangle(count_));
      VESK_TRY_ASSIGN(a.roll, r.read_bitangle(count_));
      return FieldValue(a);
    }
    case Kind::QAngleCoord: {
      VESK_TRY_ASSIGN(const QAngle a,
                      read_flagged_angle(r, [](BitReader& br) { return br.read_bitcoord(); }));
      return FieldValue(a);
    }
  }
  return FieldValue();  // not reached: every kind is handled above
}

// Each case must move the reader by exactly as many bits as the matching decode() case, or every
// later field in the record would be misread.
Result<void> Decoder::skip(BitReader& r) const {
  switch (kind_) {
    case Kind::Bool:
      return r.skip_bits(1);
    case Kind::I64:
    case Kind::U64:
    case Kind::Default:
    case Kind::Ammo:
    case Kind::F32SimulationTime:
      // Every varint-encoded kind, F32SimulationTime and Ammo included, is skipped as a bare
      // varint.
      return r.skip_varint();
    case Kind::I64Fixed8:
    case Kind::U64Fixed8:
      return r.skip_bits(8);
    case Kind::U64Fixed64:
      return r.skip_bits(64);
    case Kind::F32NoScale:
      return r.skip_bits(32);
    case Kind::F32Coord:
      return r.skip_bitcoord();
    case Kind::F32Normal:
      // 12 bits, the same width plan() uses as the bound for a normal.
      return r.skip_bits(12);
    case Kind::F32Quantized:
      return quantized_.skip(r);
    case Kind::String:
      return skip_string(r);
    case Kind::Vector2:
    case Kind::Vector3:
    case Kind::Vector4:
    case Kind::FloatVecN: {
      // For the vector kinds, the component count comes from the kind; for FloatVecN it comes from
      // count_.
      const size_t n = kind_ == Kind::Vector2   ? 2
                       : kind_ == Kind::Vector3 ? 3
                       : kind_ == Kind::Vector4 ? 4
                                                : count_;
      for (size_t i = 0; i < n; ++i) VESK_TRY(inner_->skip(r));
      return {};
    }
    case Kind::Vector3Normal: {
      VESK_TRY_ASSIGN(const bool has_x, r.read_bit());
      VESK_TRY_ASSIGN(const bool has_y, r.read_bit());
      if (has_x) VESK_TRY(r.skip_bits(12));
      if (has_y) VESK_TRY(r.skip_bits(12));
      // The trailing bit is the sign of z.
      return r.skip_bits(1);
    }
    case Kind::BinaryBlock: {
      VESK_TRY_ASSIGN(const uint32_t length, r.read_uvarint32());
      // Widened to 64 bits before multiplying, so a length near the 32-bit maximum cannot wrap;
      // nothing is allocated.
      return r.skip_bits(uint64_t{length} * 8);
    }
    case Kind::Poly: {
      VESK_TRY(r.skip_bits(1));
      VESK_TRY(r.read_ubitvar());
      return {};
    }
    case Kind::QAnglePrecise:
    case Kind::QAnglePreciseRaw:
    case Kind::QAngleCoord: {
      bool present[3];
      for (bool& p : present) {
        VESK_TRY_ASSIGN(p, r.read_bit());
      }
      for (bool p : present) {
        if (!p) continue;
        if (kind_ == Kind::QAngleCoord) {
          VESK_TRY(r.skip_bitcoord());
        } else {
          // The two precise kinds both read 20-bit angles, so the 180-degree shift makes no
          // difference when skipping.
          VESK_TRY(r.skip_bits(20));
        }
      }
      return {};
    }
    case Kind::QAnglePitchYaw:
    case Kind::QAngleBitCount:
      // An angle wider than 64 bits can never be read, however many bits are left.
      if (count_ > 64) return unexpected(error::Error::eof(count_, r.remaining()));
      // For example, qangle_bit_count(8) skips 8×3 = 24 bits in one step.
      return r.skip_bits(saturating_mul(count_, kind_ == Kind::QAnglePitchYaw ? 2 : 3));
  }
  return {};
}

}  // namespace zentrel::entity::field_decoder
