/*
 * Drives the decoder for CModifierTableEntry and its nested CMsgVector with byte streams built by
 * ProtoWriter and read back through wire::decode, which yields either the message or an error with
 * to_string. The field-number tables are pinned first. Payloads then cover every field kind, empty
 * input, unknown numbers in every wire type, repeated fields, and malformed bytes whose error text
 * names the failing field path. The last tests check that copies are independent and how
 * CMsgVector equality treats absent, NaN and signed-zero components.
 */
#include "proto/modifier_entry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "support/proto_checks.h"
#include "support/proto_writer.h"

namespace vesk_proto::proto {
namespace {

using namespace vesk_test;  // ProtoWriter and the shared message-reader checks


TEST(ModifierEntryFieldTables, NumbersAndNames) {
  expect_sound_table<CMsgVector>();
  expect_sound_table<CModifierTableEntry>();
  EXPECT_EQ(field_numbers<CMsgVector>(), range(1, 4));
  std::vector<uint32_t> entry = range(1, 16);
  // Blocks of four start at 20, 25, 30, 35 and 40, so 20-23, 25-28 and so on are listed. That
  // leaves 17-19, 24, 29, 34, 39 and 44 unassigned, which are the gaps GapNumbersAreSkipped
  // probes.
  for (uint32_t first : {20u, 25u, 30u, 35u, 40u}) {
    for (uint32_t n = first; n < first + 4; ++n) entry.push_back(n);
  }
  for (uint32_t n : range(45, 60)) entry.push_back(n);
  EXPECT_EQ(field_numbers<CModifierTableEntry>(), entry);
}

// Fields 1 to 4 carry x, y, z and w as 32-bit floats, in the same order the CMsgVector aggregate
// takes them.
ProtoWriter vector_xyzw(float x, float y, float z, float w) {
  return ProtoWriter().f32(1, x).f32(2, y).f32(3, z).f32(4, w);
}

TEST(CModifierTableEntry, DecodesEveryKindOfField) {
  ProtoWriter w;
  // One field of each kind is set, while siblings such as bool2, vec2 and float6 stay unwritten,
  // so the checks below also prove that unwritten fields remain absent.
  w.uint(1, 2)
      .sint_plain(2, -1)
      .uint(3, 77)
      .uint(4, 1234567)
      .uint(5, 3)
      .uint(6, 5)
      .f32(7, 10.5f)
      .f32(8, 2.0f)
      .uint(9, 100)
      .uint(10, 101)
      .uint(11, 9)
      .uint(12, 102)
      .uint(13, 4000000000u)
      .boolean(14, false)
      .f32(15, 8.25f)
      .uint(16, 6)
      .boolean(20, true)
      .boolean(23, true)
      .sint_plain(25, -5)
      .uint(28, 28)
      .f32(30, 1.5f)
      .f32(33, -3.0f)
      .uint(35, 0xFFFFFFFFFFFFFFFFull)
      .uint(38, 1ull << 40)
      .message(40, vector_xyzw(1, 2, 3, 4))
      .message(43, ProtoWriter().f32(3, 7.0f))
      .text(45, "first")
      .text(48, "fourth \xc3\xa9")
      .f32(49, 49.0f)
      .f32(60, 60.0f);
  auto decoded = wire::decode<CModifierTableEntry>(w.bytes());
  ASSERT_TRUE(decoded) << decoded.error().to_string();
  const CModifierTableEntry& e = *decoded;
  EXPECT_EQ(e.entry_type, 2);
  EXPECT_EQ(e.parent, -1);
  EXPECT_EQ(e.serial_number, 77u);
  EXPECT_EQ(e.modifier_subclass, 1234567u);
  EXPECT_EQ(e.stack_count, 3);
  EXPECT_EQ(e.max_stack_count, 5);
  EXPECT_EQ(e.last_applied_time, 10.5f);
  EXPECT_EQ(e.duration, 2.0f);
  EXPECT_EQ(e.caster, 100);
  EXPECT_EQ(e.ability, 101);
  EXPECT_EQ(e.aura_provider_serial_number, 9u);
  EXPECT_EQ(e.aura_provider_ehandle, 102);
  // 4000000000 exceeds INT32_MAX, so this shows ability_subclass holds the full unsigned 32-bit
  // value.
  EXPECT_EQ(e.ability_subclass, 4000000000u);
  EXPECT_EQ(e.in_aura_range, false);
  EXPECT_EQ(e.creation_time, 8.25f);
  EXPECT_EQ(e.attributes, 6);
  EXPECT_EQ(e.bool1, true);
  EXPECT_FALSE(e.bool2);
  EXPECT_EQ(e.bool4, true);
  EXPECT_EQ(e.int1, -5);
  EXPECT_EQ(e.int4, 28);
  EXPECT_EQ(e.float1, 1.5f);
  EXPECT_EQ(e.float4, -3.0f);
  EXPECT_EQ(e.uint1, 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(e.uint4, 1ull << 40);
  EXPECT_EQ(e.vec1, (CMsgVector{1, 2, 3, 4}));
  // Only field 3 was written inside vec4, so x, y and w stay absent rather than zero.
  EXPECT_EQ(e.vec4, (CMsgVector{std::nullopt, std::nullopt, 7.0f, std::nullopt}));
  EXPECT_FALSE(e.vec2);
  EXPECT_EQ(e.string1, "first");
  EXPECT_EQ(e.string4, "fourth \xc3\xa9");
  EXPECT_EQ(e.float5, 49.0f);
  EXPECT_EQ(e.float16, 60.0f);
  EXPECT_FALSE(e.float6);
}

TEST(CModifierTableEntry, EmptyInputHasEveryFieldAbsent) {
  // An empty buffer is a valid message: nothing is set, and the result equals a
  // default-constructed entry.
  auto decoded = wire::decode<CModifierTableEntry>({});
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, CModifierTableEntry{});
  EXPECT_FALSE(decoded->serial_number);
  EXPECT_FALSE(decoded->vec1);
}

// Each gap number and the first number past the table, in every wire type, is skipped.
TEST(CModifierTableEntry, GapNumbersAreSkipped) {
  // The two known fields are appended after the unknown ones. Matching the decode of base alone
  // therefore proves each skip consumed exactly its own field's bytes.
  const ProtoWriter base = ProtoWriter().uint(3, 42).f32(8, 1.0f);
  const auto expected = wire::decode<CModifierTableEntry>(base.bytes());
  ASSERT_TRUE(expected);
  // 61 is the first number past the table and 1000 lies far beyond it; the rest are the gaps
  // between field blocks.
  for (uint32_t number : {17u, 18u, 19u, 24u, 29u, 34u, 39u, 44u, 61u, 1000u}) {
    ProtoWriter w;
    // One unknown field per wire type: varint, 64-bit, length-delimited, a group holding a nested
    // field, and 32-bit.
    w.uint(number, 7)
        .fixed64(number, 1)
        .text(number, "x")
        .start_group(number)
        .uint(1, 1)
        .end_group(number)
        .fixed32(number, 2)
        .raw(base.bytes());
    auto decoded = wire::decode<CModifierTableEntry>(w.bytes());
    ASSERT_TRUE(decoded) << number << ": " << decoded.error().to_string();
    EXPECT_EQ(*decoded, *expected) << number;
  }
}

TEST(CModifierTableEntry, ValueForms) {
  ProtoWriter w;
  w.sint_plain(3, -1).uint(14, 2).sint_plain(26, INT32_MIN).uint(27, 0x1'0000'0005ull);
  auto decoded = wire::decode<CModifierTableEntry>(w.bytes());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->serial_number, 4294967295u);  // ten-byte -1, low 32 bits
  EXPECT_EQ(decoded->in_aura_range, true);         // any non-zero varint
  EXPECT_EQ(decoded->int2, INT32_MIN);
  EXPECT_EQ(decoded->int3, 5);  // bits above 32 dropped
}

TEST(CModifierTableEntry, LastScalarWinsAndVectorsMerge) {
  ProtoWriter w;
  // A later scalar or string replaces the earlier one. A second vec1 instead merges into the first
  // per component: x keeps 1.0, y becomes 20.0, z gains 30.0 and w stays absent.
  w.uint(3, 1)
      .message(40, ProtoWriter().f32(1, 1.0f).f32(2, 2.0f))
      .text(45, "a")
      .uint(3, 2)
      .message(40, ProtoWriter().f32(2, 20.0f).f32(3, 30.0f))
      .text(45, "b");
  auto decoded = wire::decode<CModifierTableEntry>(w.bytes());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->serial_number, 2u);
  EXPECT_EQ(decoded->string1, "b");
  EXPECT_EQ(decoded->vec1, (CMsgVector{1.0f, 20.0f, 30.0f, std::nullopt}));
}

TEST(CModifierTableEntry, VectorSkipsUnknownFields) {
  ProtoWriter vec;
  // Fields 5 and 6 and the empty group 7 are unknown inside the vector and lie between x and w, so
  // w is read only if they are skipped correctly.
  vec.f32(1, 1.0f).uint(5, 9).text(6, "zz").start_group(7).end_group(7).f32(4, 4.0f);
  auto decoded = wire::decode<CModifierTableEntry>(ProtoWriter().message(41, vec).bytes());
  ASSERT_TRUE(decoded) << decoded.error().to_string();
  EXPECT_EQ(decoded->vec2, (CMsgVector{1.0f, std::nullopt, std::nullopt, 4.0f}));
}

TEST(CModifierTableEntry, Errors) {
  // Nested faults name the inner field first, then the outer one. Raw bytes follow the standard
  // key form (field << 3 | wire type): 0x0d is field 1 as 32-bit and gets only two of its four
  // bytes, 0x05 is field 0, 0x0f asks for wire type 7, and 0x80 starts a varint that never ends. A
  // vec1 declared as 3 bytes but holding a 5-byte float field fails on its own limit. A declared
  // length of 5 with only 2 bytes left underflows the input instead.
  expect_errors<CModifierTableEntry>({
      {"duration as varint", ProtoWriter().uint(8, 1),
       "CModifierTableEntry.duration: invalid wire type: Varint (expected ThirtyTwoBit)"},
      {"serial as fixed32", ProtoWriter().fixed32(3, 1),
       "CModifierTableEntry.serial_number: invalid wire type: ThirtyTwoBit (expected Varint)"},
      {"vector as varint", ProtoWriter().uint(40, 1),
       "CModifierTableEntry.vec1: invalid wire type: Varint (expected LengthDelimited)"},
      {"string as varint", ProtoWriter().uint(46, 1),
       "CModifierTableEntry.string2: invalid wire type: Varint (expected LengthDelimited)"},
      {"vector component as varint", ProtoWriter().message(42, ProtoWriter().uint(2, 1)),
       "CMsgVector.y: CModifierTableEntry.vec3: invalid wire type: Varint (expected ThirtyTwoBit)"},
      {"vector component cut", ProtoWriter().message(40, ProtoWriter().raw({0x0d, 1, 2})),
       "CMsgVector.x: CModifierTableEntry.vec1: buffer underflow"},
      {"vector field crosses its end", ProtoWriter().key(40, 2).varint(3).raw({0x0d, 0, 0, 0, 0}),
       "CModifierTableEntry.vec1: delimited length exceeded"},
      {"vector field number 0", ProtoWriter().message(40, ProtoWriter().raw({0x05, 0, 0, 0, 0})),
       "CModifierTableEntry.vec1: invalid tag value: 0"},
      {"vector length past the input", ProtoWriter().key(40, 2).varint(5).raw({0x0d, 0}),
       "CModifierTableEntry.vec1: buffer underflow"},
      {"float cut", ProtoWriter().key(7, 5).raw({0, 0}),
       "CModifierTableEntry.last_applied_time: buffer underflow"},
      {"text not UTF-8", ProtoWriter().text(47, "\xff"),
       "CModifierTableEntry.string3: invalid string value: data is not UTF-8 encoded"},
      {"varint cut", ProtoWriter().key(3, 0).raw({0x80}),
       "CModifierTableEntry.serial_number: invalid varint"},
      {"tenth varint byte above 1",
       ProtoWriter().key(35, 0).raw({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02}),
       "CModifierTableEntry.uint1: invalid varint"},
      {"field number 0", ProtoWriter().raw({0x00}), "invalid tag value: 0"},
      {"wire type 7", ProtoWriter().raw({0x0f}), "invalid wire type value: 7"},
      {"key cut", ProtoWriter().raw({0x80}), "invalid varint"},
      {"skipped field cut", ProtoWriter().key(17, 2).varint(4).raw({1}), "buffer underflow"},
  });
}

TEST(CModifierTableEntry, CopyIsDeepAndEqual) {
  auto decoded = wire::decode<CModifierTableEntry>(
      ProtoWriter().uint(3, 5).text(45, "s").message(40, vector_xyzw(1, 2, 3, 4)).bytes());
  ASSERT_TRUE(decoded);
  CModifierTableEntry copy = *decoded;
  EXPECT_EQ(copy, *decoded);
  // Changing the copy's string and vector must leave the decoded original as it was, so the copy
  // holds its own string and vector.
  copy.string1->append("t");
  copy.vec1->x = 9.0f;
  EXPECT_EQ(decoded->string1, "s");
  EXPECT_EQ(decoded->vec1->x, 1.0f);
  EXPECT_NE(copy, *decoded);
}

struct VectorEqCase {
  const char* name;
  CMsgVector a;
  CMsgVector b;
  bool equal;
};

TEST(CMsgVector, Equality) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::optional<float> none;
  // A present NaN differs from itself, so NaN vectors that look equal compare unequal. 0.0 and
  // -0.0 compare equal as floats, and an absent component against a present 0 is unequal.
  const VectorEqCase cases[] = {
      {"all absent", {}, {}, true},
      {"same components", {1, 2, 3, 4}, {1, 2, 3, 4}, true},
      {"absent against present", {1, none, none, none}, {1, 0, none, none}, false},
      {"present against absent", {1, 2, 3, 4}, {1, 2, 3, none}, false},
      {"NaN x only", {nan, none, none, none}, {nan, none, none, none}, false},
      {"positive and negative zero", {0.0f, none, none, -0.0f}, {-0.0f, none, none, 0.0f}, true},
      {"differ in w", {1, 2, 3, 4}, {1, 2, 3, 5}, false},
  };
  for (const auto& c : cases) {
    // Both operand orders are checked, so equality must be symmetric.
    EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    EXPECT_EQ(c.b == c.a, c.equal) << c.name;
  }
}

TEST(CMsgVector, DecodesAlone) {
  // 1e30f is already a float value, so writing and reading it as 32 bits returns the same bits and
  // compares equal.
  auto decoded = wire::decode<CMsgVector>(vector_xyzw(1.5f, -2.5f, 0.0f, 1e30f).bytes());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, (CMsgVector{1.5f, -2.5f, 0.0f, 1e30f}));
}

}  // namespace
}  // namespace vesk_proto::proto
