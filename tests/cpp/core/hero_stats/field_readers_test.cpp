/*
 * Checks the readers that turn a replay entity's raw field values into numbers, required values,
 * IDs, vector counts, hero IDs, Steam IDs and a hero pawn pointer, and the StateEvidenceKeys that
 * OR a pawn's three state masks word by word. Each test builds a World holding a controller,
 * writes values through World::set or straight into the entity's field map, and checks each reader
 * against a table of cases. The readers share one error vocabulary: "missing replay field",
 * "invalid ID in" and "invalid vector length for", each followed by the field name.
 */
#include "core/hero_stats/field_readers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/hero_stats/player_world.h"
#include "core/player_states/mask_keys.h"

namespace {

using namespace vesk::hero_stats::inputs;
using namespace vesk_test::stats;
using vesk::player_states::StateEvidenceKeys;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kInfF = std::numeric_limits<float>::infinity();

// Collapses any result into its error text, or "" on success, so one string column in a case table
// can state both outcomes.
std::string error_of(const auto& result) { return result ? "" : result.error().to_string(); }

// field accepts all four integer widths and float and widens them to double; a bool or a Vector2
// value reads as nullopt rather than failing.
TEST(FieldReaders, NumbersOfEveryIntegerKindAndFloats) {
  World w;
  w.put("CCitadelPlayerController", 1);
  struct Case {
    FieldValue value;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {FieldValue(int32_t{-7}), -7.0},
      {FieldValue(int64_t{-8000000000}), -8000000000.0},
      {FieldValue(uint32_t{4294967295u}), 4294967295.0},
      {FieldValue(uint64_t{18446744073709551615ull}), 18446744073709551615.0},
      {FieldValue(2.5f), 2.5},
      {FieldValue(true), std::nullopt},
      {FieldValue(zentrel::entity::field_value::Vector2{1, 2}), std::nullopt},
  };
  // The key is resolved once through the class serializer, so the loop below can overwrite the raw
  // value without going through World::set.
  const auto key = w.state.serializers.find("CCitadelPlayerController")->resolve_field_key("m_nTickBase");
  for (const auto& c : cases) {
    // at() hands out a const Entity, so the cast is what allows the value to be replaced in place
    // between cases.
    const_cast<Entity&>(w.at(1)).fields[*key] = c.value;
    EXPECT_EQ(field(w.state, w.at(1), "m_nTickBase"), c.expected);
  }
  // Unknown names and missing values count as missing.
  EXPECT_FALSE(field(w.state, w.at(1), "m_nNoSuchField"));
  // m_steamID is a known field of the class that simply has no value yet.
  EXPECT_FALSE(field(w.state, w.at(1), "m_steamID"));
  // An entity of a class without a serializer.
  w.put("CUnknownClass", 2);
  // Without a serializer no name can be resolved, so even a field the controller class knows reads
  // as missing.
  EXPECT_FALSE(field(w.state, w.at(2), "m_nTickBase"));
}

TEST(FieldReaders, RequiredIdAndCountCheckTheirRanges) {
  World w;
  w.put("CCitadelPlayerController", 1);
  const std::string kName = "m_nTickBase";
  const std::string kLength = "m_PlayerDataGlobal.m_vecStatViewerModifierValues";
  struct Case {
    FieldValue value;
    std::string required_error, id_error, count_error;
  };
  const std::string missing = "missing replay field ";
  // The rows fix the ranges. required accepts any finite number. id rejects fractions, negatives
  // and values from 2^32 up: 4294967295 passes, int64 4294967296 fails. count also caps the length
  // at 65536, so 65537 and 4294967295 fail. -0.0f is taken as zero by all three. Infinity and NaN
  // are reported as missing, not as invalid.
  const Case cases[] = {
      {FieldValue(uint32_t{0}), "", "", ""},
      {FieldValue(uint32_t{65536}), "", "", ""},
      {FieldValue(uint32_t{65537}), "", "", "invalid vector length for " + kLength},
      {FieldValue(2.5f), "", "invalid ID in " + kName, "invalid vector length for " + kLength},
      {FieldValue(int32_t{-1}), "", "invalid ID in " + kName, "invalid vector length for " + kLength},
      {FieldValue(-0.0f), "", "", ""},
      {FieldValue(uint32_t{4294967295u}), "", "", "invalid vector length for " + kLength},
      {FieldValue(int64_t{4294967296}), "", "invalid ID in " + kName, "invalid vector length for " + kLength},
      {FieldValue(kInfF), missing + kName, missing + kName, missing + kLength},
      {FieldValue(std::numeric_limits<float>::quiet_NaN()), missing + kName, missing + kName, missing + kLength},
  };
  for (const auto& c : cases) {
    // The same value goes into both fields so that one row drives all three readers.
    w.set(1, kName, c.value);
    w.set(1, kLength, c.value);
    EXPECT_EQ(error_of(required(w.state, w.at(1), kName)), c.required_error);
    EXPECT_EQ(error_of(id(w.state, w.at(1), kName)), c.id_error);
    EXPECT_EQ(error_of(count(w.state, w.at(1))), c.count_error);
  }
  // An unset field gives the same missing error from required as a non-finite one.
  EXPECT_EQ(error_of(required(w.state, w.at(1), "m_hPawn")), "missing replay field m_hPawn");
  // `field` does not test finiteness.
  w.set(1, kName, kInfF);
  EXPECT_EQ(field(w.state, w.at(1), kName), std::numeric_limits<double>::infinity());
}

// hero_id truncates toward zero and clamps to the int64 limits instead of overflowing.
TEST(FieldReaders, HeroIdSaturatesInsteadOfOverflowing) {
  World w;
  w.put("CCitadelPlayerController", 1);
  const std::string kHero = "m_PlayerDataGlobal.m_nHeroID";
  struct Case {
    FieldValue value;
    int64_t expected;
  };
  // 6.9f gives 6 and -6.9f gives -6. ±1e30f and uint64 max lie outside int64, so they pin to max
  // or min.
  const Case cases[] = {
      {FieldValue(int32_t{17}), 17},
      {FieldValue(6.9f), 6},
      {FieldValue(-6.9f), -6},
      {FieldValue(1e30f), std::numeric_limits<int64_t>::max()},
      {FieldValue(-1e30f), std::numeric_limits<int64_t>::min()},
      {FieldValue(uint64_t{18446744073709551615ull}), std::numeric_limits<int64_t>::max()},
  };
  for (const auto& c : cases) {
    w.set(1, kHero, c.value);
    const auto hero = hero_id(w.state, w.at(1));
    ASSERT_TRUE(hero);
    EXPECT_EQ(*hero, c.expected);
  }
  // NaN cannot be clamped, so it is reported as the missing field instead.
  w.set(1, kHero, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(error_of(hero_id(w.state, w.at(1))), "missing replay field " + kHero);
  (void)kNaN;
}

// Only a uint64 value counts, and zero is treated as no Steam ID. The same number 5 stored as
// int64 or as uint32 is rejected.
TEST(FieldReaders, SteamIdOnlyFromNonZeroUnsigned64) {
  World w;
  w.put("CCitadelPlayerController", 1);
  EXPECT_FALSE(steam_id(w.state, w.at(1)));
  w.set(1, "m_steamID", uint64_t{0});
  EXPECT_FALSE(steam_id(w.state, w.at(1)));
  w.set(1, "m_steamID", int64_t{5});
  EXPECT_FALSE(steam_id(w.state, w.at(1)));
  w.set(1, "m_steamID", uint32_t{5});
  EXPECT_FALSE(steam_id(w.state, w.at(1)));
  w.set(1, "m_steamID", uint64_t{76561198000000001});
  EXPECT_EQ(steam_id(w.state, w.at(1)), 76561198000000001u);
}

// m_hHeroPawn is tried first. When it names no live entity or is not an integer, m_hPawn is used
// instead, whatever that entity's class.
TEST(FieldReaders, HeroPawnFallsBackToThePawnHandle) {
  World w;
  w.put("CCitadelPlayerController", 1);
  w.put("CCitadelPlayerPawn", 20);
  w.put("CNPC_Trooper", 21);
  EXPECT_EQ(hero_pawn(w.state, w.at(1)), nullptr);
  w.set(1, "m_hHeroPawn", handle(30));  // an empty slot
  w.set(1, "m_hPawn", handle(21));      // the class is not tested
  EXPECT_EQ(hero_pawn(w.state, w.at(1)), &w.at(21));
  w.set(1, "m_hHeroPawn", uint64_t{(uint64_t{7} << 32) | handle(20)});  // low 32 bits of a 64-bit value
  EXPECT_EQ(hero_pawn(w.state, w.at(1)), &w.at(20));
  w.set(1, "m_hHeroPawn", 20.0f);  // not an integer: missing
  EXPECT_EQ(hero_pawn(w.state, w.at(1)), &w.at(21));
  // A signed 32-bit value holding the bits of handle(20, 0x3FFFF) still resolves to entity 20.
  w.set(1, "m_hHeroPawn", int32_t{static_cast<int32_t>(handle(20, 0x3FFFF))});
  EXPECT_EQ(hero_pawn(w.state, w.at(1)), &w.at(20));
}

// read ORs the enabled, disabled and enabled-predicted masks per word and yields nothing if any
// word is unreadable.
TEST(StateEvidence, OrOfTheThreeMasksAndUnreadableWords) {
  World w;
  w.put("CCitadelPlayerPawn", 20);
  const auto keys = StateEvidenceKeys::resolve(*w.state.serializers.find("CCitadelPlayerPawn"));
  ASSERT_TRUE(keys);
  EXPECT_FALSE(keys->read(w.at(20).fields));  // no words yet
  w.set_masks(20, {0x1, 0x2});
  w.set_word(20, "m_bvDisabledStateMask", 0, 0x4);
  w.set_word(20, "m_bvEnabledPredictedStateMask", 1, 0x8);
  // Word 0 is 0x1 | 0x4 = 0x5 and word 1 is 0x2 | 0x8 = 0xA.
  EXPECT_EQ(keys->read(w.at(20).fields), (std::vector<uint32_t>{0x5, 0xA}));
  struct Case {
    FieldValue word;
    bool readable;
  };
  // A word must be an integer from 0 to 2^32-1. -1, 2^32 and any float, even 1.0f, make the whole
  // read fail.
  const Case cases[] = {{FieldValue(int32_t{-1}), false},
                        {FieldValue(uint64_t{4294967296}), false},
                        {FieldValue(uint64_t{4294967295}), true},
                        {FieldValue(int64_t{3}), true},
                        {FieldValue(1.0f), false}};
  for (const auto& c : cases) {
    auto& e = const_cast<Entity&>(w.at(20));
    // The second word of the enabled mask is the one replaced in each case.
    const auto key = keys->enabled.keys()[1];
    e.fields[key] = c.word;
    EXPECT_EQ(keys->read(w.at(20).fields).has_value(), c.readable);
  }
}

// resolve walks m_pModifierProp and accepts the three masks only as fixed arrays of 1 to 256
// words.
TEST(StateEvidence, MasksMustBeFixedArraysOfOneTo256Words) {
  using namespace vesk_test::stats::schema;
  for (const size_t words : {size_t{0}, size_t{1}, size_t{256}, size_t{257}}) {
    const auto prop = make("P", {fixed("m_bvEnabledPredictedStateMask", words), fixed("m_bvEnabledStateMask", words),
                                 fixed("m_bvDisabledStateMask", words)});
    const auto pawn = make("CCitadelPlayerPawn", {plain("m_pModifierProp", prop)});
    const auto keys = StateEvidenceKeys::resolve(*pawn);
    // 0 and 257 words are rejected, and 1 and 256 are accepted. The word count is streamed so a
    // failing row names itself.
    EXPECT_EQ(keys.has_value(), words >= 1 && words <= 256) << words;
    if (keys) {
      EXPECT_EQ(keys->enabled_predicted.keys().size(), words);
    }
  }
  // One mask declared as a plain field instead of a fixed array makes resolution fail even though
  // the other two are valid.
  const auto prop = make("P", {plain("m_bvEnabledPredictedStateMask"), fixed("m_bvEnabledStateMask", 2),
                               fixed("m_bvDisabledStateMask", 2)});
  EXPECT_FALSE(StateEvidenceKeys::resolve(*make("CCitadelPlayerPawn", {plain("m_pModifierProp", prop)})));
}

}  // namespace
