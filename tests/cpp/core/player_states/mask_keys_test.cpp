/*
 * Tests MaskKeys and StateEvidenceKeys. MaskKeys resolves a fixed array field of a serializer into
 * one field key per 32-bit word and reads those words from an entity's fields. StateEvidenceKeys
 * bundles the three pawn masks and ORs them word by word. Classes are built with the state
 * fixture's serializer helpers, and expected keys come from element_key, so each key is checked
 * against the fixture's own key computation.
 */
#include "core/player_states/mask_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/player_states/state_fixture.h"

namespace {

using namespace vesk_test::state_fixture;
using vesk::player_states::MaskKeys;
using vesk::player_states::StateEvidenceKeys;

// A class with one field "m_mask" holding `field`, nested `depth` structs deep.
std::shared_ptr<const Serializer> nested_class(SharedField field, size_t depth) {
  // The filler field comes first, so the mask sits at the second position of the innermost struct.
  auto inner = serializer("S0", {plain("m_filler"), std::move(field)});
  for (size_t d = 1; d < depth; ++d)
    inner = serializer("S" + std::to_string(d), {plain("m_s", inner)});
  return serializer("C", {plain("m_top"), plain("m_s", inner)});
}

// Builds the dotted path that matches nested_class at the same depth; depth 2 gives
// "m_s.m_s.m_mask".
std::string nested_name(size_t depth) {
  std::string name = "m_s.";
  for (size_t d = 1; d < depth; ++d) name += "m_s.";
  return name + "m_mask";
}

// Only fixed arrays of 1 to 256 words resolve. Zero or 257 words, a plain field and a growable
// vector all give no keys.
TEST(MaskKeys, ResolvesOnlyFixedArraysOfOneTo256Words) {
  struct Case {
    const char* name;
    SharedField field;
    std::optional<size_t> words;
  };
  // The DynamicArray special marks the field as growable rather than fixed-size, and that is the
  // case the test expects to be refused.
  const FieldMetadata vector_meta{Decoder(Decoder::Kind::U64),
                                  FieldSpecial{FieldSpecial::DynamicArray{Decoder(Decoder::Kind::U64)}}};
  const Case cases[] = {
      {"one word", word_array("m_mask", 1), 1},
      {"six words", word_array("m_mask", 6), 6},
      {"256 words", word_array("m_mask", 256), 256},
      {"0 words", word_array("m_mask", 0), std::nullopt},
      {"257 words", word_array("m_mask", 257), std::nullopt},
      {"plain field", plain("m_mask"), std::nullopt},
      {"growable vector",
       SerializerField::make("m_mask", "CUtlVector< uint32 >", vector_meta,
                             serializer("", {plain("")})),
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto s = nested_class(c.field, 1);
    // With depth 1 the mask is always reached as "m_s.m_mask".
    const auto keys = MaskKeys::resolve(*s, "m_s.m_mask");
    ASSERT_EQ(keys.has_value(), c.words.has_value()) << c.name;
    if (!keys) continue;
    ASSERT_EQ(keys->keys().size(), *c.words) << c.name;
    for (size_t i = 0; i < *c.words; ++i)
      EXPECT_EQ(keys->keys()[i], element_key(*s, "m_s.m_mask", i)) << c.name << " word " << i;
  }
  // A path that names no field gives no keys, even when the class does hold a valid mask.
  EXPECT_FALSE(MaskKeys::resolve(*nested_class(word_array("m_mask", 2), 1), "m_s.m_other"));
}

TEST(MaskKeys, NeedsRoomForTheWordIndex) {
  // depth d gives the array field a key of d + 1 components.
  const auto six = nested_class(word_array("m_mask", 3), 5);
  // The top byte of the key holds the component count minus one, so 5 here means six components.
  ASSERT_EQ(*six->resolve_field_key(nested_name(5)) >> 56, 5u) << "six components";
  const auto keys = MaskKeys::resolve(*six, nested_name(5));
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->keys()[2], element_key(*six, nested_name(5), 2));
  EXPECT_EQ(keys->keys()[2] >> 56, 6u) << "seven components";

  // At depth 6 the array key already has seven components and each element would need eight. The
  // array itself resolves, but MaskKeys refuses it.
  const auto seven = nested_class(word_array("m_mask", 3), 6);
  ASSERT_TRUE(seven->resolve_field_key(nested_name(6)));
  EXPECT_FALSE(MaskKeys::resolve(*seven, nested_name(6)));
}

// Three hundred plain fields put the mask at position 300, which is past 255. Its element keys
// must still equal the fixture's and stay distinct from one another.
TEST(MaskKeys, ArrayPastPosition255KeepsWideKeys) {
  std::vector<SharedField> fields;
  for (int i = 0; i < 300; ++i) fields.push_back(plain("m_f" + std::to_string(i)));
  fields.push_back(word_array("m_mask", 4));
  const auto s = serializer("C", {plain("m_top"), plain("m_s", serializer("S0", fields))});
  const auto keys = MaskKeys::resolve(*s, "m_s.m_mask");
  ASSERT_TRUE(keys);
  ASSERT_EQ(keys->keys().size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(keys->keys()[i], element_key(*s, "m_s.m_mask", i));
  EXPECT_NE(keys->keys()[0], keys->keys()[1]);
}

// A word is accepted from any integer kind whose value lies in 0 to 4294967295. Negative values,
// values above 32 bits, bool and float make the read fail.
TEST(MaskKeys, ReadsWordKinds) {
  const auto pawn = pawn_with_masks(0, 2, 0);
  const auto keys = MaskKeys::resolve(*pawn, "m_pModifierProp.m_bvEnabledStateMask");
  ASSERT_TRUE(keys);
  struct Case {
    const char* name;
    FieldValue word1;
    std::optional<uint32_t> expected;
  };
  const Case cases[] = {
      {"u32", FieldValue(uint32_t{0xFFFFFFFF}), 0xFFFFFFFFu},
      {"i32", FieldValue(int32_t{7}), 7u},
      {"i32 negative", FieldValue(int32_t{-1}), std::nullopt},
      {"i64", FieldValue(int64_t{4294967295}), 0xFFFFFFFFu},
      {"i64 negative", FieldValue(int64_t{-5}), std::nullopt},
      {"i64 above 32 bits", FieldValue(int64_t{4294967296}), std::nullopt},
      {"u64 largest word", FieldValue(uint64_t{4294967295}), 0xFFFFFFFFu},
      {"u64 above 32 bits", FieldValue(uint64_t{4294967296}), std::nullopt},
      {"bool", FieldValue(true), std::nullopt},
      {"float", FieldValue(1.0f), std::nullopt},
  };
  for (const auto& c : cases) {
    auto e = make_entity("CCitadelPlayerPawn", 3);
    set_word(e, *pawn, "m_bvEnabledStateMask", 0, FieldValue(uint32_t{9}));
    set_word(e, *pawn, "m_bvEnabledStateMask", 1, c.word1);
    // Prefilled with unrelated values to show that read replaces the contents instead of appending
    // to them.
    std::vector<uint32_t> words{123, 456, 789};
    const bool read = keys->read(e.fields, words);
    ASSERT_EQ(read, c.expected.has_value()) << c.name;
    if (read) {
      EXPECT_EQ(words, (std::vector<uint32_t>{9, *c.expected})) << c.name;
    } else {
      // On failure the vector keeps only the words read before the bad one; here that is word 0,
      // which is 9.
      EXPECT_EQ(words, std::vector<uint32_t>{9}) << c.name << ": the words read before the failure";
    }
  }

  // Word 0 is missing, so the read fails even though word 1 is set.
  auto missing = make_entity("CCitadelPlayerPawn", 3);
  set_word(missing, *pawn, "m_bvEnabledStateMask", 1, FieldValue(uint32_t{1}));
  std::vector<uint32_t> words;
  EXPECT_FALSE(keys->read(missing.fields, words)) << "word 0 absent";
}

// Masks of 2, 3 and 1 words are ORed index by index into a result as long as the longest mask:
// 0x1|0x2|0x4 = 0x7, 0x10|0x20 = 0x30, and 0x400 alone.
TEST(StateEvidenceKeys, OrsMasksOfUnequalLengths) {
  const auto pawn = pawn_with_masks(2, 3, 1);
  const auto keys = StateEvidenceKeys::resolve(*pawn);
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->enabled_predicted.keys().size(), 2u);
  EXPECT_EQ(keys->enabled.keys().size(), 3u);
  EXPECT_EQ(keys->disabled.keys().size(), 1u);

  auto e = make_entity("CCitadelPlayerPawn", 3);
  set_words(e, *pawn, "m_bvEnabledPredictedStateMask", {0x1, 0x10});
  set_words(e, *pawn, "m_bvEnabledStateMask", {0x2, 0x20, 0x400});
  set_words(e, *pawn, "m_bvDisabledStateMask", {0x4});
  EXPECT_EQ(keys->read(e.fields), (std::vector<uint32_t>{0x7, 0x30, 0x400}));

  // Any one mask that cannot be read leaves no evidence.
  for (const char* field : {"m_bvEnabledPredictedStateMask", "m_bvEnabledStateMask", "m_bvDisabledStateMask"}) {
    // Each round breaks a copy, so the other two masks stay readable and only the named mask
    // fails.
    auto broken = e;
    set_word(broken, *pawn, field, 0, FieldValue(int32_t{-1}));
    EXPECT_FALSE(keys->read(broken.fields)) << field;
  }
}

// Resolution fails when any one of the three masks is absent from the class.
TEST(StateEvidenceKeys, NeedsAllThreeMasks) {
  EXPECT_TRUE(StateEvidenceKeys::resolve(*pawn_with_masks(1, 1, 1)));
  EXPECT_FALSE(StateEvidenceKeys::resolve(*pawn_with_masks(0, 1, 1)));
  EXPECT_FALSE(StateEvidenceKeys::resolve(*pawn_with_masks(1, 0, 1)));
  EXPECT_FALSE(StateEvidenceKeys::resolve(*pawn_with_masks(1, 1, 0)));
}

}  // namespace
