/*
 * Tests Reader, which decodes one of a pawn's masks into DecodedStates. The mask index is 0 for
 * predicted enabled, 1 for enabled and 2 for disabled. Each set bit whose number is in the catalog
 * gives a name, and the names are sorted; the remaining set bits are kept as bit numbers. Reader
 * also exposes the controller field keys and caches one decoded value per distinct word list.
 */
#include "core/player_states/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/player_states/state_fixture.h"

namespace {

using namespace vesk_test::state_fixture;
using vesk::player_states::DecodedStates;
using vesk::player_states::Reader;
using vesk::player_states::StateCatalog;

// Builds a catalog from bit and name pairs; each name is held through a shared pointer.
StateCatalog catalog_of(std::vector<std::pair<uint32_t, std::string>> states) {
  StateCatalog catalog;
  for (auto& [bit, name] : states) catalog.states.emplace(bit, std::make_shared<const std::string>(name));
  return catalog;
}

std::vector<std::string> names_of(const DecodedStates& d) {
  std::vector<std::string> out;
  for (const auto& n : d.names) out.push_back(*n);
  return out;
}

// Bit n is bit n % 32 of word n / 32. For example, 14 sets bits 1, 2 and 3, giving A and B plus
// unknown 2, and word 2 with value 3 sets bits 64 and 65, which sort as AA, ZZ.
TEST(Reader, DecodesSetBitsIntoSortedNamesAndUnknownBits) {
  const auto catalog = catalog_of({{3, "B"}, {1, "A"}, {32, "HIGH"}, {64, "ZZ"}, {65, "AA"}});
  const auto pawn = pawn_with_masks(1, 3, 2);
  const auto serializers = container({pawn, state_controller()});
  Reader reader(serializers, catalog);
  struct Case {
    std::vector<uint32_t> words;
    std::vector<std::string> names;
    std::vector<uint32_t> unknown;
  };
  const Case cases[] = {
      {{14, 0, 0}, {"A", "B"}, {2}},
      {{0, 1, 0}, {"HIGH"}, {}},
      {{0, 0, 3}, {"AA", "ZZ"}, {}},
      {{0, 0x80000000u, 0x80000000u}, {}, {63, 95}},
      {{0, 0, 0}, {}, {}},
  };
  for (const auto& c : cases) {
    auto e = make_entity("CCitadelPlayerPawn", 3);
    set_words(e, *pawn, "m_bvEnabledStateMask", c.words);
    const auto decoded = reader.mask(1, &e);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(names_of(*decoded), c.names);
    EXPECT_EQ(decoded->unknown, c.unknown);
  }
}

TEST(Reader, EmptyCatalogLeavesEveryBitUnknown) {
  const StateCatalog empty;
  const auto pawn = pawn_with_masks(1, 1, 1);
  const auto serializers = container({pawn});
  Reader reader(serializers, empty);
  auto e = make_entity("CCitadelPlayerPawn", 3);
  set_words(e, *pawn, "m_bvDisabledStateMask", {0x5});
  const auto decoded = reader.mask(2, &e);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->names.empty());
  EXPECT_EQ(decoded->unknown, (std::vector<uint32_t>{0, 2}));
}

// No pawn, a mask missing from the class and words that were never set each give no value.
TEST(Reader, AbsentMasksGiveNone) {
  const auto catalog = catalog_of({{0, "A"}});
  const auto pawn = pawn_with_masks(1, 0, 1);  // no enabled mask
  const auto serializers = container({pawn});
  Reader reader(serializers, catalog);
  auto e = make_entity("CCitadelPlayerPawn", 3);
  set_words(e, *pawn, "m_bvEnabledPredictedStateMask", {1});
  EXPECT_TRUE(reader.mask(0, &e));
  EXPECT_FALSE(reader.mask(0, nullptr)) << "no pawn";
  EXPECT_FALSE(reader.mask(1, &e)) << "mask not in the class";
  EXPECT_FALSE(reader.mask(2, &e)) << "words not set";

  // With an empty serializer container, neither mask values nor controller keys resolve.
  const zentrel::entity::serializers::SerializerContainer none;
  Reader bare(none, catalog);
  EXPECT_FALSE(bare.mask(0, &e));
  EXPECT_FALSE(bare.steam_id_key);
  EXPECT_FALSE(bare.pawn_key);
}

// Equal word lists share one decoded object, even across entities and mask indexes. The predicted
// mask's different words {1, 3} add a second cache entry.
TEST(Reader, SharesOneValuePerDistinctWordList) {
  const auto catalog = catalog_of({{0, "A"}});
  const auto pawn = pawn_with_masks(2, 2, 2);
  const auto serializers = container({pawn, state_controller()});
  Reader reader(serializers, catalog);
  EXPECT_TRUE(reader.steam_id_key && reader.hero_id_key && reader.hero_pawn_key && reader.pawn_key);

  auto first = make_entity("CCitadelPlayerPawn", 3);
  auto second = make_entity("CCitadelPlayerPawn", 4);
  for (auto* e : {&first, &second}) {
    set_words(*e, *pawn, "m_bvEnabledStateMask", {1, 2});
    set_words(*e, *pawn, "m_bvDisabledStateMask", {1, 2});
    set_words(*e, *pawn, "m_bvEnabledPredictedStateMask", {1, 3});
  }
  const auto a = reader.mask(1, &first);
  const auto b = reader.mask(1, &second);
  const auto c = reader.mask(2, &first);
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a.get(), c.get()) << "the same words from another mask";
  EXPECT_EQ(reader.cached_masks(), 1u);
  EXPECT_NE(reader.mask(0, &first).get(), a.get());
  EXPECT_EQ(reader.cached_masks(), 2u);
}

}  // namespace
