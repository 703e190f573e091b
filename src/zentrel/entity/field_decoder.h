// Field decoders: how one value of an entity field is read from (or skipped in) the bit stream.
//
// A Decoder is chosen once per field definition when serializers are installed (see
// field_metadata.h) and is then shared read-only; decoding keeps no state of its own besides the
// session's FieldDecodeContext scratch buffer, and allocates only for string, binary-block and
// float-list values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zentrel/entity/field_value.h"
#include "zentrel/entity/quantized_float.h"
#include "zentrel/error.h"
#include "zentrel/io/bitreader.h"

namespace zentrel::entity::field_decoder {

using field_value::FieldValue;
using io::bitreader::BitReader;
using quantized_float::QuantizedFloat;

// Test hook: contexts made while it is on read every value and field path through the checked
// decoders only, the reference the unchecked fast paths are compared against.
void force_checked_decoding(bool on);
bool checked_decoding_forced();

// What every value read of one playback session gets.
struct FieldDecodeContext {
  static constexpr size_t kScratchCapacity = 512;

  std::vector<uint8_t> scratch;  // reused for strings
  DecodeLimits limits;           // decoded_field_bytes bounds strings and binary blocks
  float tick_interval = 1.0f / 30.0f;  // seconds per tick, for simulation times
  bool checked_only = checked_decoding_forced();  // no unchecked fast paths (see the test hook)

  static FieldDecodeContext with_limits(const DecodeLimits& limits, float tick_interval);
};

class Decoder {
 public:
  // The 26 kinds in their fixed order.
  enum class Kind : uint8_t {
    Bool,
    I64,
    U64,
    I64Fixed8,
    U64Fixed8,
    U64Fixed64,
    F32NoScale,
    F32SimulationTime,
    F32Coord,
    F32Normal,
    F32Quantized,       // payload: QuantizedFloat
    Ammo,
    String,
    Vector2,            // payload: component decoder
    Vector3,            // payload: component decoder
    Vector3Normal,
    Vector4,            // payload: component decoder
    FloatVecN,          // payload: count and element decoder
    BinaryBlock,
    Poly,
    QAnglePrecise,
    QAnglePreciseRaw,
    QAnglePitchYaw,     // payload: bit count
    QAngleBitCount,     // payload: bit count
    QAngleCoord,
    Default,
  };
  static constexpr size_t kKindCount = 26;

  Decoder() : Decoder(Kind::Default) {}
  // Any kind; payload kinds get neutral payloads (an F32NoScale component, count 0, 0 bits).
  explicit Decoder(Kind kind);
  static Decoder quantized(const QuantizedFloat& q);
  // kind is Vector2, Vector3 or Vector4.
  static Decoder vector(Kind kind, Decoder component);
  static Decoder float_vec(size_t count, Decoder element);
  static Decoder qangle_pitch_yaw(size_t bit_count);
  static Decoder qangle_bit_count(size_t bit_count);

  Decoder(const Decoder& other);
  Decoder& operator=(const Decoder& other);
  Decoder(Decoder&&) noexcept = default;
  Decoder& operator=(Decoder&&) noexcept = default;
  ~Decoder() = default;

  Kind kind() const { return kind_; }
  const QuantizedFloat& quantized_float() const { return quantized_; }
  // Component or element decoder of the vector kinds and FloatVecN, else null.
  const Decoder* inner() const { return inner_.get(); }
  // Element count of FloatVecN, bit count of the two bit-count angle kinds, else 0.
  size_t count() const { return count_; }

  // Reads one value. Fails only when bits run out (the bit reader's error) or with the limit
  // errors "decoded field string" / "decoded field binary block"; the reader is then left where
  // the failing read stopped.
  Result<FieldValue> decode(FieldDecodeContext& ctx, BitReader& reader) const;
  // The value of decode() when it is an F32, 0.0 for any other kind.
  Result<float> decode_f32(FieldDecodeContext& ctx, BitReader& reader) const;
  // The most bits one value can take, for the kinds decode_unchecked() reads; kAlwaysChecked for
  // the others (strings, binary blocks, float lists, and shapes no bound covers).
  static constexpr uint64_t kAlwaysChecked = ~uint64_t{0};
  uint64_t unchecked_bits() const { return unchecked_bits_; }
  // decode() for a caller that has checked reader.remaining() >= unchecked_bits(): the same
  // value from the same bits, written straight into `slot` (in place when it holds that type).
  void decode_unchecked(FieldDecodeContext& ctx, BitReader& reader, FieldValue& slot) const;

  // Consumes exactly the bits decode() would. Fixed-width steps that decoding takes in parts are
  // checked as one width (so a failure may name another width), and no length limit applies.
  Result<void> skip(BitReader& reader) const;

  // Diagnostic text: "Vector3(F32Coord)", "FloatVecN { count: 4, inner: F32NoScale }",
  // "QAngleBitCount { bit_count: 8 }", "F32Quantized(QuantizedFloat { ... })".
  std::string debug_string() const;

  bool operator==(const Decoder& other) const;

 private:
  // Sets the unchecked bound and angle divisor from the kind and payload; run by every factory.
  void plan();
  float decode_f32_unchecked(FieldDecodeContext& ctx, BitReader& reader) const;

  Kind kind_;
  size_t count_ = 0;
  QuantizedFloat quantized_{};
  std::unique_ptr<Decoder> inner_;
  uint64_t unchecked_bits_ = kAlwaysChecked;
  float angle_divisor_ = 1.0f;  // 2^count for the bit-count angle kinds
};

// The kind's name as written in the diagnostic text ("F32Quantized").
const char* kind_name(Decoder::Kind kind);

}  // namespace zentrel::entity::field_decoder
