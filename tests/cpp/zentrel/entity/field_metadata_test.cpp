/*
 * Tests how field type text becomes a decoder. parse_type turns text into a FieldType tree: a base
 * name, a pointer flag, a numeric count or a count_name, and one nested generic argument.
 * get_field_metadata takes a config, the type text, the field name, an optional bit count, an
 * optional encoder and a nested flag, and returns a decoder plus an optional special form:
 * pointer, fixed array, dynamic array or dynamic serializer array. The helpers named and generic
 * build the expected trees, special_text renders the special form for string comparison, and
 * game_config supplies the settings most rows run under.
 */
#include "zentrel/entity/field_metadata.h"

#include <gtest/gtest.h>

#include <string>

#include "zentrel/entity/field_type.h"

namespace zentrel::entity::field_decoder {
namespace {

using serializers::FieldType;
using serializers::parse_type;

// The settings the game adapter passes for Deadlock.
FieldDecoderConfig game_config() {
  // Each setting here shows up in the TypeTextToDecoder rows; ConfigSwitches runs the same kinds
  // of rows under a default config to show what each setting turns on.
  FieldDecoderConfig c;
  // Listed names resolve bracket text to a length, so "uint8[MAX_ABILITY_DRAFT_ABILITIES]" gives
  // FixedArray(48); unlisted names such as SOME_UNKNOWN fall back to FixedArray(64) in the table.
  c.array_length_constants = {{"MAX_ABILITY_DRAFT_ABILITIES", 48}, {"DOTA_ABILITY_DRAFT_HEROES_PER_GAME", 10}};
  // Listing this type makes it a Bool decoder with the Pointer special form; under the default
  // config ConfigSwitches expects U64.
  c.pointer_types = {"CBodyComponentDCGBaseAnimating"};
  // Type names listed here give DynamicSerializerArray even without the nested flag, as the
  // m_SpeechBubbles row shows.
  c.serializer_vector_types = {"m_SpeechBubbles", "DOTA_CombatLogQueryProgress"};
  // With these flags, char decodes as U64 instead of String, qangle_pitch_yaw gives QAnglePitchYaw
  // instead of QAngleBitCount, and qangle_precise gives QAnglePreciseRaw instead of QAnglePrecise.
  c.char_as_integer = c.pitch_yaw_angles = c.raw_precise_angles = true;
  return c;
}

// No special form gives an empty string, and any form that is not one of the three array kinds
// prints as Pointer.
std::string special_text(const std::optional<FieldSpecial>& s) {
  if (!s) return "";
  // The text carries the element decoder, for example DynamicArray(F32Coord) for a float32 vector
  // with the coord encoder.
  if (auto d = s->get_if<FieldSpecial::DynamicArray>()) return "DynamicArray(" + d->element.debug_string() + ")";
  if (auto f = s->get_if<FieldSpecial::FixedArray>()) return "FixedArray(" + std::to_string(f->length) + ")";
  if (s->is<FieldSpecial::DynamicSerializerArray>()) return "DynamicSerializerArray";
  return "Pointer";
}

// Only the base name is set and every other member keeps its default, which is what plain text
// such as "int32" parses to.
FieldType named(std::string base) {
  FieldType t;
  t.base = std::move(base);
  return t;
}
// Nesting calls mirrors nested angle brackets, one generic argument per level.
FieldType generic(std::string base, FieldType arg) {
  FieldType t = named(std::move(base));
  t.generic = std::make_unique<FieldType>(std::move(arg));
  return t;
}

TEST(ParseType, Forms) {
  struct Case {
    const char* text;
    FieldType expected;
  };
  // Outer whitespace is trimmed and a trailing * sets the pointer flag, while the inner spaces
  // stay part of the base.
  FieldType pointer = named("CHandle< CBaseEntity >");
  pointer.pointer = true;
  FieldType ten = named("int32");
  ten.count = 10;
  // A leading plus and spaces inside the brackets still give the numeric count 7.
  FieldType plus = named("x");
  plus.count = 7;
  FieldType by_name = named("uint8");
  by_name.count_name = "MAX_ABILITY_DRAFT_ABILITIES";
  // Text that is not an unsigned number stays as count_name instead of count: empty brackets, a
  // lone "+", "-5", and one past the 64-bit unsigned maximum.
  FieldType empty_count = named("float32");
  empty_count.count_name = "";
  FieldType lone_plus = named("x");
  lone_plus.count_name = "+";
  FieldType overflow = named("x");
  overflow.count_name = "18446744073709551616";
  // The largest uint64 value still fits as a numeric count.
  FieldType max = named("x");
  max.count = 18446744073709551615ull;
  FieldType negative = named("x");
  negative.count_name = "-5";
  // The last rows show that text after the closing bracket is dropped, that ">A<" is not a
  // well-formed generic and stays whole as the base, that non-breaking and ideographic spaces trim
  // like ASCII ones, and that empty text gives an empty base.
  const Case cases[] = {
      {"int32", named("int32")},
      {"  CHandle< CBaseEntity >* ", pointer},
      {"int32[10]", ten},
      {"x[ +7 ]", plus},
      {"uint8[MAX_ABILITY_DRAFT_ABILITIES]", by_name},
      {"float32[]", empty_count},
      {"x[+]", lone_plus},
      {"x[-5]", negative},
      {"x[18446744073709551616]", overflow},
      {"x[18446744073709551615]", max},
      {"CUtlVector< CHandle< CBaseEntity > >", generic("CUtlVector", generic("CHandle", named("CBaseEntity")))},
      {"A< B >trailing", generic("A", named("B"))},
      {">A<", named(">A<")},
      {"\u00A0int32\u3000\t", named("int32")},
      {"", named("")},
  };
  for (const auto& c : cases) EXPECT_TRUE(parse_type(c.text) == c.expected) << c.text;
}

// A million levels of "A<" must parse, copy, compare and map to metadata without recursing deep
// enough to exhaust the stack.
TEST(ParseType, DeepNestingCostsNoStack) {
  constexpr size_t kDepth = 1'000'000;
  std::string text;
  for (size_t i = 0; i < kDepth; ++i) text += "A<";
  text += "B";
  text.append(kDepth, '>');
  FieldType t = parse_type(text);
  FieldType copy = t;
  EXPECT_TRUE(copy == t);
  size_t depth = 0;
  // The loop follows generic links and counts each one; B, the innermost type, has none, so the
  // count equals kDepth.
  for (const FieldType* p = &copy; p->generic; p = p->generic.get()) ++depth;
  EXPECT_EQ(depth, kDepth);
  // The deeply nested outer type is not a known name and falls to the U64 decoder.
  EXPECT_EQ(get_field_metadata(game_config(), text, "m_x", {}, {}, {}, {}, {}, false).decoder,
            Decoder(Decoder::Kind::U64));
  // A million nested CUtlVector levels still give one DynamicArray with a U64 element, matching
  // the row "CUtlVector< CNetworkUtlVectorBase< int32 > >".
  std::string vectors;
  for (size_t i = 0; i < kDepth; ++i) vectors += "CUtlVector<";
  vectors += "int32";
  vectors.append(kDepth, '>');
  EXPECT_EQ(special_text(get_field_metadata(game_config(), vectors, "m_x", {}, {}, {}, {}, {}, false).special),
            "DynamicArray(U64)");
}

// Each row gives the type text, field name, bit count, encoder and nested flag, then the expected
// decoder debug string and special text.
TEST(FieldMetadata, TypeTextToDecoder) {
  struct Case {
    const char* type;
    const char* name;
    std::optional<int32_t> bits;
    std::optional<std::string_view> encoder;
    bool nested;
    const char* decoder;
    const char* special;
  };
  const std::optional<int32_t> none;
  const std::optional<std::string_view> plain;
  // Rows worth noting: the nested flag turns a vector into DynamicSerializerArray; QAngle with no
  // bit count or a zero bit count gives QAngleCoord; an unknown encoder is ignored when bits are
  // given; m_flSimulationTime and m_flAnimTime get F32SimulationTime whatever their bits or
  // encoder; float32 with 32, 33, negative or zero bits gives F32NoScale.
  const Case cases[] = {
      {"CHandle< CBaseEntity >", "m_h", none, plain, false, "U64", ""},
      {"CHandle< CBaseEntity >*", "m_h", none, plain, false, "Bool", "Pointer"},
      {"CNetworkUtlVectorBase< CHandle< CBaseEntity > >", "m_v", none, plain, false, "U64", "DynamicArray(U64)"},
      {"CNetworkUtlVectorBase< CHandle< CBaseEntity > >", "m_v", none, plain, true, "U64", "DynamicSerializerArray"},
      {"CUtlVector< CNetworkUtlVectorBase< int32 > >", "m_v", none, plain, false, "U64", "DynamicArray(U64)"},
      {"CUtlVectorEmbeddedNetworkVar< float32 >", "m_v", none, "coord", false, "U64", "DynamicArray(F32Coord)"},
      {"int32[10]", "m_a", none, plain, false, "I64", "FixedArray(10)"},
      {"uint8[MAX_ABILITY_DRAFT_ABILITIES]", "m_a", none, plain, false, "U64", "FixedArray(48)"},
      {"uint8[DOTA_ABILITY_DRAFT_HEROES_PER_GAME]", "m_a", none, plain, false, "U64", "FixedArray(10)"},
      {"float32[SOME_UNKNOWN]", "m_a", none, plain, false, "F32NoScale", "FixedArray(64)"},
      {"float32[]", "m_a", none, plain, false, "F32NoScale", "FixedArray(64)"},
      {"CHandle< X >*[4]", "m_a", none, plain, false, "Bool", "FixedArray(4)"},
      {"char[128]", "m_s", none, plain, false, "String", ""},
      {"bool", "m_b", none, "fixed8", false, "U64Fixed8", ""},
      {"int16", "m_b", none, "fixed8", false, "I64Fixed8", ""},
      {"uint64", "m_u", none, "fixed64", false, "U64Fixed64", ""},
      {"int64", "m_i", none, "fixed64", false, "I64", ""},
      {"Vector", "m_v", none, "normal", false, "Vector3Normal", ""},
      {"Vector", "m_v", none, "coord", false, "Vector3(F32Coord)", ""},
      {"VectorWS", "m_v", none, plain, false, "Vector3(F32NoScale)", ""},
      {"Vector2D", "m_v", none, plain, false, "Vector2(F32NoScale)", ""},
      {"Vector4D", "m_v", none, "normal", false, "Vector4(F32Normal)", ""},
      {"Quaternion", "m_q", none, plain, false, "FloatVecN { count: 4, inner: F32NoScale }", ""},
      {"CTransform", "m_t", none, plain, false, "FloatVecN { count: 6, inner: F32NoScale }", ""},
      {"QAngle", "m_a", 0, plain, false, "QAngleCoord", ""},
      {"QAngle", "m_a", none, plain, false, "QAngleCoord", ""},
      {"QAngle", "m_a", 8, plain, false, "QAngleBitCount { bit_count: 8 }", ""},
      {"QAngle", "m_a", 8, "unknown", false, "QAngleBitCount { bit_count: 8 }", ""},
      {"QAngle", "m_a", none, "qangle_precise", false, "QAnglePreciseRaw", ""},
      {"QAngle", "m_a", 10, "qangle_pitch_yaw", false, "QAnglePitchYaw { bit_count: 10 }", ""},
      {"float32", "m_flSimulationTime", 10, "coord", false, "F32SimulationTime", ""},
      {"float32", "m_flAnimTime", none, plain, false, "F32SimulationTime", ""},
      {"float32", "m_f", 10, "coord", false, "F32Coord", ""},
      {"float32", "m_f", 32, plain, false, "F32NoScale", ""},
      {"float32", "m_f", 33, plain, false, "F32NoScale", ""},
      {"float32", "m_f", -3, plain, false, "F32NoScale", ""},
      {"float32", "m_f", 0, plain, false, "F32NoScale", ""},
      {"CNetworkedQuantizedFloat", "m_f", 8, plain, false,
       "F32Quantized(QuantizedFloat { bit_count: 8, encode_flags: 0, low_value: 0.0, high_value: 0.0, "
       "high_low_mul: 255.0, decode_mul: 0.003921569 })",
       ""},
      {"GameTime_t", "m_t", none, plain, false, "F32NoScale", ""},
      {"char", "m_c", none, plain, false, "U64", ""},
      {"CUtlString", "m_s", none, plain, false, "String", ""},
      {"CUtlSymbolLarge", "m_s", none, plain, false, "String", ""},
      {"CGlobalSymbol", "m_s", none, plain, false, "String", ""},
      {"CUtlBinaryBlock", "m_b", none, plain, false, "BinaryBlock", ""},
      {"CBodyComponent", "m_c", none, plain, false, "Bool", "Pointer"},
      {"C_BodyComponentBaseAnimatingOverlay", "m_c", none, plain, false, "Bool", "Pointer"},
      {"CBodyComponentDCGBaseAnimating", "m_c", none, plain, false, "Bool", "Pointer"},
      {"m_SpeechBubbles", "m_c", none, plain, false, "U64", "DynamicSerializerArray"},
      {"uint32", "m_u", none, plain, false, "U64", ""},
      {"Color", "m_u", none, plain, false, "U64", ""},
      {"  int32\t", "m_i", none, plain, false, "I64", ""},
      {"int32[+5]", "m_a", none, plain, false, "I64", "FixedArray(5)"},
      {"int32[-5]", "m_a", none, plain, false, "I64", "FixedArray(64)"},
      {"Foo>X<", "m_u", none, plain, false, "U64", ""},
      {"Bool", "m_u", none, plain, false, "U64", ""},
  };
  const FieldDecoderConfig config = game_config();
  for (const auto& c : cases) {
    // The three empty arguments are left empty in every row, so only the bit count, encoder and
    // nested flag vary.
    const FieldMetadata m = get_field_metadata(config, c.type, c.name, c.bits, {}, {}, {}, c.encoder, c.nested);
    EXPECT_EQ(m.decoder.debug_string(), c.decoder) << c.type << " " << c.name;
    EXPECT_EQ(special_text(m.special), c.special) << c.type << " " << c.name;
  }
}

// The default config has every game_config switch off, and only ammo_field is set; the ammo field
// name outranks the type text, even for a pointer type.
TEST(FieldMetadata, ConfigSwitches) {
  FieldDecoderConfig off;
  off.ammo_field = "m_iClip";
  struct Case {
    const char* type;
    const char* name;
    std::optional<int32_t> bits;
    std::optional<std::string_view> encoder;
    const char* decoder;
  };
  const Case cases[] = {
      {"char", "m_c", {}, {}, "String"},
      {"QAngle", "m_a", {}, "qangle_precise", "QAnglePrecise"},
      {"QAngle", "m_a", 10, "qangle_pitch_yaw", "QAngleBitCount { bit_count: 10 }"},
      {"CBodyComponentDCGBaseAnimating", "m_c", {}, {}, "U64"},
      {"uint32", "m_iClip", {}, {}, "Ammo"},
      {"CHandle< X >*", "m_iClip", {}, {}, "Ammo"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(get_field_metadata(off, c.type, c.name, c.bits, {}, {}, {}, c.encoder, false).decoder.debug_string(),
              c.decoder)
        << c.type;
  }
}

// The bit count, range and flags reach QuantizedFloat::make unchanged; 31 bits still gives a
// quantized decoder, while the "normal" encoder gives F32Normal even when a range is given.
TEST(BuildF32Decoder, QuantizedParametersPassThrough) {
  const Decoder d = build_f32_decoder("m_flCycle", 12, -1.0f, 1.0f, 0, std::nullopt);
  ASSERT_EQ(d.kind(), Decoder::Kind::F32Quantized);
  EXPECT_EQ(d.quantized_float(), QuantizedFloat::make(12, -1.0f, 1.0f, 0));
  EXPECT_EQ(build_f32_decoder("m_f", 31, 0.0f, 1.0f, 0, std::nullopt).kind(), Decoder::Kind::F32Quantized);
  EXPECT_EQ(build_f32_decoder("m_f", 12, 0.0f, 1.0f, 0, "normal").kind(), Decoder::Kind::F32Normal);
}

}  // namespace
}  // namespace zentrel::entity::field_decoder
