/*
 * Tests Entity's update decoding and typed getters against a serializer with an int, a bool and a
 * string field. An update is a list of field paths followed by each listed field's value.
 * apply_update reads it with a shared FieldDecodeContext and path buffer and stores each value
 * under its field's key. A later update replaces only the keys it carries, and skip_update
 * consumes the same bits without storing anything.
 */
#include "zentrel/entity/entity.h"

#include <gtest/gtest.h>

#include "zentrel/entity/update_writer.h"

namespace {

using namespace zentrel::entity::entities;
using vesk_test::BitWriter;
using zentrel::DecodeLimits;
using zentrel::entity::field_decoder::Decoder;
using zentrel::entity::field_value::QAngle;
using zentrel::entity::field_value::Vector3;
using zentrel::entity::serializers::SerializerField;
using Kind = Decoder::Kind;

Serializer test_serializer() {
  // Keys 0, 1 and 2 follow this order: m_a, m_b, m_s.
  return Serializer("E", {SerializerField::make("m_a", "int32", {Decoder(Kind::I64), std::nullopt}),
                          SerializerField::make("m_b", "bool", {Decoder(Kind::Bool), std::nullopt}),
                          SerializerField::make("m_s", "CUtlString", {Decoder(Kind::String), std::nullopt})});
}

struct Fixture {
  Serializer serializer = test_serializer();
  FieldDecodeContext ctx = FieldDecodeContext::with_limits(DecodeLimits{}, 1.0f / 64.0f);
  std::vector<FieldPath> paths;
  Entity e = Entity::make(zentrel::entity::class_info::make_shared_text("E"), {3, 77}, 1, 3);

  // Reports where the reader stopped, so a test can check that exactly the written bits were
  // consumed.
  zentrel::Result<void> apply(const BitWriter& w, uint64_t* position = nullptr) {
    BitReader r(w.data());
    auto result = e.apply_update(r, serializer, ctx, paths);
    if (position) *position = r.position();
    return result;
  }
};

const FieldKey k0 = 0, k1 = 1, k2 = 2;

TEST(Entities, ApplyUpdate) {
  Fixture f;
  BitWriter only_finish;
  // With zero paths the update holds only the end of the path list and stores nothing.
  vesk_test::first_paths(only_finish, 0);
  ASSERT_TRUE(f.apply(only_finish).has_value());
  EXPECT_TRUE(f.e.fields.empty());

  BitWriter w;
  // Values follow the paths in field order: zigzag -2 for m_a, one bit for m_b and a
  // zero-terminated "hi" for m_s.
  vesk_test::first_paths(w, 3).zigzag32(-2).bit(1).bytes("hi").byte(0);
  uint64_t end = 0;
  ASSERT_TRUE(f.apply(w, &end).has_value());
  EXPECT_EQ(end, w.size_bits());
  EXPECT_EQ(f.e.get_i64(k0), -2);
  EXPECT_TRUE(f.e.get_bool(k1));
  ASSERT_NE(f.e.field_value(k2), nullptr);
  EXPECT_EQ(f.e.field_value(k2)->get_if<zentrel::entity::field_value::Bytes>()->size(), 2u);

  BitWriter again;
  // Only the first path is sent, so m_a is replaced and m_b keeps its earlier value.
  vesk_test::first_paths(again, 1).zigzag32(9);
  ASSERT_TRUE(f.apply(again).has_value());
  EXPECT_EQ(f.e.get_i64(k0), 9);  // replaced
  EXPECT_TRUE(f.e.get_bool(k1));  // kept
}

TEST(Entities, FailedValueNamesThePathAndKeepsEarlierValues) {
  Fixture f;
  BitWriter w;
  vesk_test::first_paths(w, 3).zigzag32(4).bit(0).bytes("ab");  // the string is cut
  const auto r = f.apply(w);
  ASSERT_FALSE(r.has_value());
  // The string read stops before a group that the data no longer holds.
  const uint64_t pos = w.size_bits();
  // left is the padding that rounds the written bits up to whole bytes, always fewer than the 8
  // bits the next string byte needs.
  const std::string left = std::to_string(w.data().size() * 8 - pos);
  EXPECT_EQ(r.error().to_string(),
            "parse error: field #2 key=0x2 (type: CUtlString, decoder: String, pos: " + std::to_string(pos) +
                ", remaining: " + left + "): unexpected end of data: needed 8 bits, have " + left);
  // Values decoded before the failure stay applied.
  EXPECT_EQ(f.e.get_i64(k0), 4);
  EXPECT_EQ(f.e.fields.size(), 2u);
}

TEST(Entities, PathOutsideTheSerializerFails) {
  Fixture f;
  BitWriter w;
  // Four paths for a three-field serializer; the fourth path is out of range.
  vesk_test::first_paths(w, 4).zigzag32(1).bit(1).byte(0);
  const auto r = f.apply(w);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "parse error: field path out of range for serializer 'E' (3 fields)");
}

TEST(Entities, SkipUpdateEndsWhereApplyEnds) {
  Fixture f;
  BitWriter w;
  // Three extra bits follow the update, so matching positions show that skipping stops at the
  // update's end and not at the data's end.
  vesk_test::first_paths(w, 3).zigzag32(-300).bit(1).bytes("skip me").byte(0).bits(5, 3);
  BitReader r(w.data());
  ASSERT_TRUE(Entity::skip_update(r, f.serializer, f.ctx, f.paths).has_value());
  uint64_t applied_end = 0;
  ASSERT_TRUE(f.apply(w, &applied_end).has_value());
  EXPECT_EQ(r.position(), applied_end);
}

TEST(Entities, GetterConversions) {
  using F = zentrel::entity::field_value::FieldValue;
  using U64 = std::optional<uint64_t>;
  using Handle = std::optional<uint32_t>;
  struct Row {
    const char* name;
    F value;
    bool b;
    int64_t i64;
    uint32_t u32;
    U64 u64;
    float f32;
    Handle handle;
    std::array<float, 3> qangle;
  };
  const std::array<float, 3> zero{0, 0, 0};
  // get_u32 and get_handle keep the low 32 bits, so 4294967301 gives 5. get_u64 widens -1 to 2^64
  // - 1, and get_i64 reads the U64 top bit as INT64_MIN + 3. get_u64 and get_handle give nullopt
  // for non-integers, and the other getters give 0 or zeros for values of any other kind.
  const Row rows[] = {
      {"Bool true", F(true), true, 0, 0, std::nullopt, 0, std::nullopt, zero},
      {"I32 -1", F(int32_t{-1}), false, -1, 0xFFFFFFFFu, 18446744073709551615ull, 0, 0xFFFFFFFFu, zero},
      {"I32 1", F(int32_t{1}), false, 1, 1, 1, 0, 1, zero},
      {"I64 4294967301", F(int64_t{4294967301}), false, 4294967301, 5, 4294967301ull, 0, 5, zero},
      {"I64 -2", F(int64_t{-2}), false, -2, 0xFFFFFFFEu, 0xFFFFFFFFFFFFFFFEull, 0, 0xFFFFFFFEu, zero},
      {"U32 max", F(uint32_t{0xFFFFFFFF}), false, 4294967295, 0xFFFFFFFFu, 4294967295ull, 0, 0xFFFFFFFFu, zero},
      {"U64 top bit", F(uint64_t{0x8000000000000003}), false, INT64_MIN + 3, 3, 0x8000000000000003ull, 0, 3, zero},
      {"F32", F(1.5f), false, 0, 0, std::nullopt, 1.5f, std::nullopt, zero},
      {"Vector3", F(Vector3{1, 2, 3}), false, 0, 0, std::nullopt, 0, std::nullopt, zero},
      {"QAngle", F(QAngle{10, 20, 30}), false, 0, 0, std::nullopt, 0, std::nullopt, {10, 20, 30}},
      {"Bytes", F(zentrel::entity::field_value::Bytes(2)), false, 0, 0, std::nullopt, 0, std::nullopt, zero},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Entity e = Entity::make(zentrel::entity::class_info::make_shared_text("E"), {}, 0);
    e.fields.emplace(7, row.value);
    e.fields.emplace(0, F(int32_t{42}));
    EXPECT_EQ(e.get_bool(7), row.b);
    EXPECT_EQ(e.get_i64(7), row.i64);
    EXPECT_EQ(e.get_u32(7), row.u32);
    EXPECT_EQ(e.get_u64(7), row.u64);
    EXPECT_EQ(e.get_f32(7), row.f32);
    EXPECT_EQ(e.get_handle(7), row.handle);
    EXPECT_EQ(e.get_qangle(7), row.qangle);
    EXPECT_EQ(*e.field_value(7), row.value);
    // An absent key answers the default without looking up key 0; a missing key likewise.
    for (const std::optional<FieldKey> k : {std::optional<FieldKey>(), std::optional<FieldKey>(99)}) {
      EXPECT_FALSE(e.get_bool(k));
      EXPECT_EQ(e.get_i64(k), 0);
      EXPECT_EQ(e.get_u32(k), 0u);
      EXPECT_EQ(e.get_u64(k), std::nullopt);
      EXPECT_EQ(e.get_f32(k), 0.0f);
      EXPECT_EQ(e.get_handle(k), std::nullopt);
      EXPECT_EQ(e.get_qangle(k), zero);
      EXPECT_EQ(e.field_value(k), nullptr);
    }
  }
}

TEST(Entities, GetByName) {
  Fixture f;
  f.e.fields.emplace(1, zentrel::entity::field_value::FieldValue(true));
  // m_b resolves to key 1, which holds a value.
  ASSERT_NE(f.e.get_by_name("m_b", f.serializer), nullptr);
  EXPECT_EQ(f.e.get_by_name("m_a", f.serializer), nullptr);        // resolves, no value
  EXPECT_EQ(f.e.get_by_name("m_missing", f.serializer), nullptr);  // does not resolve
}

}  // namespace
