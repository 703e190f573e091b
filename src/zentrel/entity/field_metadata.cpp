/*
 * Turns one send-table field definition into its decoder and, for containers, its FieldSpecial.
 * get_field_metadata takes the trimmed type text apart one form at a time with a TypeTextSplitter.
 * A pointer ends the walk. An array or a growable vector ends it with a FieldSpecial whose element
 * decoder comes from decoder_of. Any other generic form goes on with its base, and a plain name
 * goes to named_type. FieldDef carries what stays fixed during the walk, and every float kind ends
 * in build_f32_decoder.
 */
#include "zentrel/entity/field_metadata.h"

#include <algorithm>
#include <initializer_list>

#include "zentrel/entity/field_type.h"

namespace zentrel::entity::field_decoder {

namespace {

using serializers::TypeTextSplitter;
using serializers::TypeForm;
using Kind = Decoder::Kind;

// What stays the same while the steps walk into a type text.
struct FieldDef {
  // Held by reference, like the string views below, so a FieldDef must not outlive the
  // get_field_metadata call that builds it.
  const FieldDecoderConfig& config;
  std::string_view name;
  std::optional<int32_t> bit_count;
  std::optional<float> low_value;
  std::optional<float> high_value;
  std::optional<int32_t> encode_flags;
  std::optional<std::string_view> encoder;

  bool encoder_is(std::string_view e) const { return encoder && *encoder == e; }
  bool is_ammo() const { return config.ammo_field && *config.ammo_field == name; }
  // Builds a new decoder on each call; the vector, quaternion and transform types use it as their
  // per-component decoder.
  Decoder float_decoder() const {
    return build_f32_decoder(name, bit_count, low_value, high_value, encode_flags, encoder);
  }
};

bool one_of(std::string_view t, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), t) != names.end();
}
bool listed(std::string_view t, const std::vector<std::string>& names) {
  return std::find(names.begin(), names.end(), t) != names.end();
}
// Only these three generic bases make a growable vector; any other generic form decodes as its
// base.
bool is_vector_base(std::string_view base) {
  return one_of(base, {"CUtlVector", "CUtlVectorEmbeddedNetworkVar", "CNetworkUtlVectorBase"});
}

FieldMetadata plain(Decoder d) { return FieldMetadata{std::move(d), std::nullopt}; }
FieldMetadata with(Decoder d, FieldSpecial::Variant special) {
  return FieldMetadata{std::move(d), FieldSpecial{std::move(special)}};
}

// The precise encoder wins over everything else. The pitch-yaw encoder counts only when the config
// enables it and otherwise falls through to the bit-count case. A set, nonzero bit count picks the
// per-component width; with none or zero the angle reads as coordinates.
Decoder angle_decoder(const FieldDef& f) {
  // A negative bit count widens like the engine's unsigned word (and then can never be read).
  const size_t n = f.bit_count ? static_cast<size_t>(static_cast<int64_t>(*f.bit_count)) : 0;
  if (f.encoder_is("qangle_precise"))
    return Decoder(f.config.raw_precise_angles ? Kind::QAnglePreciseRaw : Kind::QAnglePrecise);
  if (f.encoder_is("qangle_pitch_yaw") && f.config.pitch_yaw_angles) return Decoder::qangle_pitch_yaw(n);
  return n != 0 ? Decoder::qangle_bit_count(n) : Decoder(Kind::QAngleCoord);
}

// Named types and the fallbacks, for a type text that is no pointer, array or generic form.
FieldMetadata named_type(const FieldDef& f, std::string_view t) {
  // Checked before every built-in name, so a type listed in the config as a pointer overrides even
  // bool or Vector.
  if (listed(t, f.config.pointer_types)) return with(Decoder(Kind::Bool), FieldSpecial::Pointer{});
  // The fixed8 encoder overrides the type name: the four signed integer names read signed, and
  // every other type, floats included, reads unsigned.
  if (f.encoder_is("fixed8"))
    return plain(Decoder(one_of(t, {"int8", "int16", "int32", "int64"}) ? Kind::I64Fixed8 : Kind::U64Fixed8));
  if (t == "bool") return plain(Decoder(Kind::Bool));
  if (one_of(t, {"int8", "int16", "int32", "int64"})) return plain(Decoder(Kind::I64));
  if (t == "char") return plain(Decoder(f.config.char_as_integer ? Kind::U64 : Kind::String));
  // These go through build_f32_decoder, so a field named m_flSimulationTime or m_flAnimTime reads
  // as simulation time whatever its encoder.
  if (one_of(t, {"float32", "GameTime_t", "CNetworkedQuantizedFloat"})) return plain(f.float_decoder());
  if (one_of(t, {"Vector", "VectorWS"})) {
    // The normal encoder replaces the per-component float decoder for the whole vector.
    if (f.encoder_is("normal")) return plain(Decoder(Kind::Vector3Normal));
    return plain(Decoder::vector(Kind::Vector3, f.float_decoder()));
  }
  if (t == "Vector2D") return plain(Decoder::vector(Kind::Vector2, f.float_decoder()));
  if (t == "Vector4D") return plain(Decoder::vector(Kind::Vector4, f.float_decoder()));
  if (t == "Quaternion") return plain(Decoder::float_vec(4, f.float_decoder()));
  if (t == "CTransform") return plain(Decoder::float_vec(6, f.float_decoder()));
  if (t == "QAngle") return plain(angle_decoder(f));
  if (one_of(t, {"CUtlString", "CUtlSymbolLarge", "CGlobalSymbol"})) return plain(Decoder(Kind::String));
  if (t == "CUtlBinaryBlock") return plain(Decoder(Kind::BinaryBlock));
  // Component types are nested serializers that may be absent, so they read their presence as a
  // bool, like a pointer.
  if (one_of(t, {"CBodyComponent", "CLightComponent", "CRenderComponent", "CPhysicsComponent",
                 "CBodyComponentPoint", "CBodyComponentBaseAnimating", "C_BodyComponentBaseAnimating",
                 "CBodyComponentBaseModelEntity", "CBodyComponentSkeletonInstance",
                 "CBodyComponentBaseAnimatingOverlay", "C_BodyComponentBaseAnimatingOverlay"}))
    return with(Decoder(Kind::Bool), FieldSpecial::Pointer{});
  if (listed(t, f.config.serializer_vector_types))
    return with(Decoder(Kind::U64), FieldSpecial::DynamicSerializerArray{});
  // The fallback for every unknown name, which is why choosing metadata never fails.
  return plain(Decoder(f.encoder_is("fixed64") ? Kind::U64Fixed64 : Kind::U64));
}

// The decoder alone of a (trimmed) type text. A vector's decoder reads its length whatever its
// elements are, so this never descends into generic arguments: deep nesting costs no stack.
Decoder decoder_of(const FieldDef& f, TypeTextSplitter& splitter, std::string_view t) {
  // Unlike get_field_metadata, pointers and arrays here give only a decoder: any FieldSpecial that
  // named_type would add is dropped. For example, "uint8[4]" as a vector element loops once to
  // "uint8" and reads U64.
  for (;;) {
    // Depends only on the field name, so it is settled on the first pass; an ammo field reads as
    // Ammo whatever its type text.
    if (f.is_ammo()) return Decoder(Kind::Ammo);
    const TypeForm form = splitter.split(t);
    switch (form.kind) {
      case TypeForm::Kind::Pointer:
        return Decoder(Kind::Bool);
      case TypeForm::Kind::Array:
        if (form.base == "char") return Decoder(Kind::String);
        t = form.base;
        break;
      case TypeForm::Kind::Generic:
        if (is_vector_base(form.base)) return Decoder(Kind::U64);
        t = form.base;
        break;
      case TypeForm::Kind::Plain:
        return named_type(f, t).decoder;
    }
  }
}

bool is_simulation_time_name(std::string_view var_name) {
  return var_name == "m_flSimulationTime" || var_name == "m_flAnimTime";
}

}  // namespace

// Ammo is tested first, as in get_field_metadata, so a config naming a simulation-time field as
// ammo gets Ammo.
NameRole name_role(const FieldDecoderConfig& config, std::string_view var_name) {
  if (config.ammo_field && *config.ammo_field == var_name) return NameRole::Ammo;
  return is_simulation_time_name(var_name) ? NameRole::SimulationTime : NameRole::Other;
}

Decoder build_f32_decoder(std::string_view var_name, std::optional<int32_t> bit_count,
                          std::optional<float> low_value, std::optional<float> high_value,
                          std::optional<int32_t> encode_flags,
                          std::optional<std::string_view> var_encoder) {
  // The name test comes first, so these two names read as simulation time even with a coord
  // encoder or a bit count.
  if (is_simulation_time_name(var_name)) return Decoder(Kind::F32SimulationTime);
  if (var_encoder && *var_encoder == "coord") return Decoder(Kind::F32Coord);
  if (var_encoder && *var_encoder == "normal") return Decoder(Kind::F32Normal);
  // Bit counts 1 to 31 quantize with the given range and flags. An absent count, 0, 32, a negative
  // count or 33 and more all read the unscaled 32-bit float.
  if (bit_count && *bit_count != 0 && *bit_count != 32) {
    if (*bit_count >= 1 && *bit_count <= 31) {
      return Decoder::quantized(
          QuantizedFloat::make(*bit_count, low_value, high_value, encode_flags));
    }
    return Decoder(Kind::F32NoScale);
  }
  return Decoder(Kind::F32NoScale);
}

FieldMetadata get_field_metadata(const FieldDecoderConfig& config, std::string_view var_type,
                                 std::string_view var_name, std::optional<int32_t> bit_count,
                                 std::optional<float> low_value, std::optional<float> high_value,
                                 std::optional<int32_t> encode_flags,
                                 std::optional<std::string_view> var_encoder,
                                 bool has_field_serializer) {
  const FieldDef f{config, var_name, bit_count, low_value, high_value, encode_flags, var_encoder};
  std::string_view t = serializers::trim_type_text(var_type);
  TypeTextSplitter splitter(t);
  for (;;) {
    if (f.is_ammo()) return plain(Decoder(Kind::Ammo));
    const TypeForm form = splitter.split(t);
    switch (form.kind) {
      case TypeForm::Kind::Pointer:
        return with(Decoder(Kind::Bool), FieldSpecial::Pointer{});
      case TypeForm::Kind::Array: {
        if (form.base == "char") return plain(Decoder(Kind::String));
        size_t length = 64;  // the engine's default when the size is unknown
        // A numeric size wins. Otherwise the first config constant with exactly that name is used:
        // a pair (N, 10) makes an array sized by N hold 10. An unknown name keeps 64.
        if (auto n = serializers::parse_count(form.inner)) {
          length = static_cast<size_t>(*n);
        } else {
          for (const auto& [constant, count] : config.array_length_constants) {
            if (constant == form.inner) {
              length = count;
              break;
            }
          }
        }
        // The elements take the decoder of the base, so "uint8[32]" gives a FixedArray of 32 whose
        // decoder is U64.
        return with(decoder_of(f, splitter, form.base), FieldSpecial::FixedArray{length});
      }
      case TypeForm::Kind::Generic:
        if (is_vector_base(form.base)) {
          // A vector that names a nested serializer gets no element decoder; its elements are
          // nested serializer instances.
          if (has_field_serializer)
            return with(Decoder(Kind::U64), FieldSpecial::DynamicSerializerArray{});
          // For example, "CUtlVector< CHandle< CBaseEntity > >" gives a U64 length decoder and an
          // element decoder that drops CHandle's argument and reads U64.
          return with(Decoder(Kind::U64), FieldSpecial::DynamicArray{decoder_of(f, splitter, form.inner)});
        }
        t = form.base;  // CHandle< CBaseEntity > decodes like CHandle
        break;
      case TypeForm::Kind::Plain:
        return named_type(f, t);
    }
  }
}

}  // namespace zentrel::entity::field_decoder
