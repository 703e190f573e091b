// Arbitrary bytes as the field paths and values of one entity update, read with one decoder of
// any kind. Input: byte 0 picks the decoder kind, byte 1 the component kind of the vector kinds,
// byte 2 the element count or bit count (as a signed byte widened, like a send table's), bytes
// 3-4 the quantized float's bit count and flags, bytes 5-12 its low and high values; the rest is
// the bit stream: the field paths, then one value per path. Every outcome must be a value, and a
// value that decodes must be skipped over exactly as many bits as decoding took (except where a
// 32-bit varint is read: reading stops after 5 groups, skipping after 10, as the engine does).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "zentrel/entity/field_decoder.h"
#include "zentrel/entity/field_path.h"

namespace {

using zentrel::entity::field_decoder::Decoder;
using zentrel::entity::field_decoder::FieldDecodeContext;
using Kind = Decoder::Kind;

constexpr size_t kHeader = 13;

// The float kinds a vector's components use.
constexpr std::array<Kind, 5> kComponentKinds = {Kind::F32NoScale, Kind::F32SimulationTime,
                                                 Kind::F32Coord, Kind::F32Normal, Kind::F32Quantized};

float float_at(const uint8_t* at) {
  float value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

Decoder decoder_of(const uint8_t* header) {
  const auto kind = static_cast<Kind>(header[0] % Decoder::kKindCount);
  const auto widened = static_cast<size_t>(static_cast<int64_t>(static_cast<int8_t>(header[2])));
  const auto quantized = zentrel::entity::quantized_float::QuantizedFloat::make(
      header[3] % 31 + 1, float_at(header + 5), float_at(header + 9), header[4] % 16);
  auto scalar = [&](Kind k) { return k == Kind::F32Quantized ? Decoder::quantized(quantized) : Decoder(k); };
  const Decoder component = scalar(kComponentKinds[header[1] % kComponentKinds.size()]);
  switch (kind) {
    case Kind::F32Quantized: return Decoder::quantized(quantized);
    case Kind::Vector2:
    case Kind::Vector3:
    case Kind::Vector4: return Decoder::vector(kind, component);
    case Kind::FloatVecN: return Decoder::float_vec(header[2] % 9, component);
    case Kind::QAnglePitchYaw: return Decoder::qangle_pitch_yaw(widened);
    case Kind::QAngleBitCount: return Decoder::qangle_bit_count(widened);
    default: return Decoder(kind);
  }
}

// Whether skipping a value of `decoder` may pass more bits than reading it.
bool reads_varint32(const Decoder& decoder) {
  const Decoder* inner = decoder.inner();
  return decoder.kind() == Kind::Ammo || decoder.kind() == Kind::F32SimulationTime ||
         (inner != nullptr && reads_varint32(*inner));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  const Decoder decoder = decoder_of(data);
  const bool widths_agree = !reads_varint32(decoder);
  const zentrel::DecodeLimits limits;
  FieldDecodeContext ctx = FieldDecodeContext::with_limits(limits, 1.0f / 64.0f);
  zentrel::io::bitreader::BitReader reader(std::span<const uint8_t>(data + kHeader, size - kHeader));
  std::vector<zentrel::entity::field_path::FieldPath> paths;
  if (!zentrel::entity::field_path::read_field_paths_with_limits(reader, paths, limits)) return 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    zentrel::io::bitreader::BitReader skipped = reader;
    auto value = decoder.decode(ctx, reader);
    if (!value) return 0;
    // decode and skip must agree on every value's width, or later fields are read misaligned.
    const bool skips = static_cast<bool>(decoder.skip(skipped));
    if (widths_agree && (!skips || skipped.position() != reader.position())) std::abort();
    (void)decoder.decode_f32(ctx, skipped);
  }
  return 0;
}
