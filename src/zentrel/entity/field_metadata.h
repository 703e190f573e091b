// Choosing a field's decoder: from the type text, field name, encoder and quantizer numbers of a
// send-table field definition to its Decoder and, for containers, its FieldSpecial. Done once per
// field definition when serializers are installed; never fails (unknown types read as U64).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zentrel/entity/field_decoder.h"

namespace zentrel::entity::field_decoder {

// Per-game settings; the game adapter passes one fixed value to every serializer install.
struct FieldDecoderConfig {
  std::optional<std::string> ammo_field;  // fields of this name use the Ammo decoder
  std::vector<std::pair<std::string, size_t>> array_length_constants;  // fixed arrays sized by name
  std::vector<std::string> pointer_types;            // further pointers to nested serializers
  std::vector<std::string> serializer_vector_types;  // vectors of nested serializer instances
  bool char_as_integer = false;     // "char" reads as U64 rather than String
  bool pitch_yaw_angles = false;    // honour the "qangle_pitch_yaw" encoder
  bool raw_precise_angles = false;  // "qangle_precise" without the -180 offset
};

// What kind of container a field is; serializer installation turns it into nested serializers.
struct FieldSpecial {
  struct DynamicArray {  // growable vector; the field's own decoder reads its length
    Decoder element;
    bool operator==(const DynamicArray&) const = default;
  };
  struct FixedArray {
    size_t length = 0;
    bool operator==(const FixedArray&) const = default;
  };
  struct DynamicSerializerArray {  // growable vector of nested serializer instances
    bool operator==(const DynamicSerializerArray&) const = default;
  };
  struct Pointer {  // optional nested serializer; the field reads its presence as a bool
    bool operator==(const Pointer&) const = default;
  };
  using Variant = std::variant<DynamicArray, FixedArray, DynamicSerializerArray, Pointer>;

  Variant value;

  template <class V>
  bool is() const {
    return std::holds_alternative<V>(value);
  }
  template <class V>
  const V* get_if() const {
    return std::get_if<V>(&value);
  }
  bool operator==(const FieldSpecial&) const = default;
};

struct FieldMetadata {
  Decoder decoder;  // for a growable vector: the decoder of its length
  std::optional<FieldSpecial> special;
  bool operator==(const FieldMetadata&) const = default;
};

// The decoder and container kind of one field definition. `has_field_serializer` tells whether
// the definition names a nested serializer.
FieldMetadata get_field_metadata(const FieldDecoderConfig& config, std::string_view var_type,
                                 std::string_view var_name, std::optional<int32_t> bit_count,
                                 std::optional<float> low_value, std::optional<float> high_value,
                                 std::optional<int32_t> encode_flags,
                                 std::optional<std::string_view> var_encoder,
                                 bool has_field_serializer);

// What get_field_metadata makes of a field name: the name matters only as the ammo field or as
// one of the simulation-time names, so two definitions equal in everything but names of the same
// role get equal metadata (serializer installs share the result between such definitions).
enum class NameRole : uint8_t { Other, Ammo, SimulationTime };
NameRole name_role(const FieldDecoderConfig& config, std::string_view var_name);

// One of the five float decoders: simulation time, coord, normal, quantized, or no scale.
Decoder build_f32_decoder(std::string_view var_name, std::optional<int32_t> bit_count,
                          std::optional<float> low_value, std::optional<float> high_value,
                          std::optional<int32_t> encode_flags,
                          std::optional<std::string_view> var_encoder);

}  // namespace zentrel::entity::field_decoder
