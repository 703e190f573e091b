/*
 * Tests three trackers against entities built with the test fixture. world_position turns a pawn's
 * three cell fields and three offset fields into world coordinates. hero_id_for_player_slot reads
 * a hero id from the controller entity of a player slot. resolve_pawn_hero_id_key picks the pawn's
 * hero-id field from a serializer's layout. Keys come from the fixture's serializers and fields
 * are written straight into an entity by key, so each case controls exactly which values exist and
 * of which kind.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/trackers/heroes.h"
#include "core/trackers/position.h"
#include "core/trackers/entity_fixture.h"

namespace {

using vesk::heroes::hero_id_for_player_slot;
using vesk::heroes::resolve_pawn_hero_id_key;
using vesk::position::AxisKeys;
using vesk::position::kCellFields;
using vesk::position::kOffsetFields;
using vesk::position::world_position;
using zentrel::entity::field_value::FieldValue;
using namespace vesk_test::game_fixture;

// Resolves the three names against the fixture's pawn serializer; a name that does not resolve
// leaves that axis key empty, which the callers assert against.
AxisKeys keys_of(const std::array<const char*, 3>& names) {
  const auto pawn = pawn_serializer();
  AxisKeys keys;
  for (size_t i = 0; i < 3; ++i) keys[i] = pawn->resolve_field_key(names[i]);
  return keys;
}

TEST(WorldPosition, CellsAndOffsets) {
  const AxisKeys cells = keys_of(kCellFields);
  const AxisKeys offsets = keys_of(kOffsetFields);
  for (const auto& k : cells) ASSERT_TRUE(k);
  for (const auto& k : offsets) ASSERT_TRUE(k);

  struct Case {
    const char* name;
    std::array<std::optional<FieldValue>, 3> cell;
    std::array<std::optional<FieldValue>, 3> offset;
    std::array<float, 3> expected;
  };
  const auto u = [](uint32_t v) { return std::optional<FieldValue>(FieldValue(v)); };
  const auto f = [](float v) { return std::optional<FieldValue>(FieldValue(v)); };
  // Every expected value follows cell × 512 − 16384 + offset per axis: 128 × 512 − 16384 + 16.5 =
  // 49168.5, and 29 × 512 − 16384 − 12.5 = −1548.5. A missing cell counts as 0, giving −16384 +
  // offset. 4294967295 read as signed is −1, so −512 − 16384 = −16896. The U64 0x1'0000'0040 keeps
  // its low 32 bits, 64, which gives 16384.
  const Case cases[] = {
      {"cells and offsets", {u(128), u(130), u(64)}, {f(16.5f), f(-8.0f), f(0.25f)},
       {49168.5f, 50168.0f, 16384.25f}},
      {"a pawn on the map", {u(33), u(29), u(32)}, {f(100.0f), f(-12.5f), f(480.0f)},
       {612.0f, -1548.5f, 480.0f}},
      {"no cells", {}, {f(1.0f), f(2.0f), f(3.0f)}, {-16383.0f, -16382.0f, -16381.0f}},
      {"nothing", {}, {}, {-16384.0f, -16384.0f, -16384.0f}},
      {"an integer offset counts as 0",
       {u(64), u(64), u(64)},
       {FieldValue(int32_t{5}), FieldValue(uint32_t{5}), f(5.0f)},
       {16384.0f, 16384.0f, 16389.0f}},
      {"cells of every integer kind, read as signed 32 bits",
       {u(4294967295u), FieldValue(int32_t{-2}), FieldValue(uint64_t{0x1'0000'0040})},
       {},
       {-16896.0f, -17408.0f, 16384.0f}},
      {"I64 cells keep their low 32 bits and other kinds count as 0",
       {FieldValue(int64_t{64}), FieldValue(64.0f), FieldValue(true)},
       {},
       {16384.0f, -16384.0f, -16384.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh entity per case, so fields set by one case never carry into the next; only axes
    // whose optional is set get a field.
    auto e = make_entity("CCitadelPlayerPawn", 5);
    for (size_t i = 0; i < 3; ++i) {
      if (c.cell[i]) e.fields[*cells[i]] = *c.cell[i];
      if (c.offset[i]) e.fields[*offsets[i]] = *c.offset[i];
    }
    EXPECT_EQ(world_position(e, cells, offsets), c.expected);
  }
}

TEST(WorldPosition, AbsentKeysReadNothing) {
  auto e = make_entity("CCitadelPlayerPawn", 5);
  const AxisKeys cells = keys_of(kCellFields);
  e.fields[*cells[0]] = FieldValue(uint32_t{128});
  // With empty key arrays nothing is read even though cell x is set, so every axis is the bare
  // −16384; with the cell keys alone x becomes 128 × 512 − 16384 = 49152.
  EXPECT_EQ(world_position(e, AxisKeys{}, AxisKeys{}), (std::array<float, 3>{-16384.0f, -16384.0f, -16384.0f}));
  EXPECT_EQ(world_position(e, cells, AxisKeys{}), (std::array<float, 3>{49152.0f, -16384.0f, -16384.0f}));
}

TEST(HeroForPlayerSlot, Lookup) {
  const auto hero_key = controller_serializer()->resolve_field_key("m_nHeroID");
  ASSERT_TRUE(hero_key);
  const auto name_key = controller_serializer()->resolve_field_key("m_iszPlayerName");

  // Ten slots: controllers at 1 to 5 with hero ids of several kinds, a pawn at 6, a controller
  // without fields at 7, a controller without a hero id at 8, and a controller at 9.
  std::vector<std::optional<Entity>> slots(10);
  // Hero id kinds for controllers 1 to 5 in order, which the cases below reach as slots 0 to 4.
  const FieldValue heroes[] = {FieldValue(uint32_t{7}), FieldValue(int32_t{-1}), FieldValue(uint32_t{4294967295u}),
                               FieldValue(int64_t{-3}), FieldValue(uint64_t{1} << 40)};
  for (uint32_t i = 0; i < 5; ++i) {
    slots[i + 1] = make_entity("CCitadelPlayerController", i + 1);
    slots[i + 1]->fields[*hero_key] = heroes[i];
  }
  slots[6] = make_entity("CCitadelPlayerPawn", 6);
  slots[6]->fields[*hero_key] = FieldValue(uint32_t{12});
  slots[7] = make_entity("CCitadelPlayerController", 7);
  slots[8] = make_entity("CCitadelPlayerController", 8);
  // Gives controller 8 a field other than the hero id, so it differs from controller 7, which has
  // no fields at all.
  slots[8]->fields[*name_key] = FieldValue(uint32_t{1});
  slots[9] = make_entity("CCitadelPlayerController", 9);
  slots[9]->fields[*hero_key] = FieldValue(3.0f);
  // Entity 9 is inactive and holds a float; after the table the float is replaced by an I32,
  // showing that the 0 in its case comes from the kind and not from inactivity.
  slots[9]->active = false;

  struct Case {
    const char* name;
    std::optional<int32_t> slot;
    std::optional<uint64_t> key;
    int64_t expected;
  };
  // A slot reads entity slot + 1, so slot 5 lands on the pawn at 6 and slot 9 on index 10, one
  // past the ten entries.
  const Case cases[] = {
      {"slot 0 reads entity 1", 0, hero_key, 7},
      {"I32 is sign-extended", 1, hero_key, -1},
      {"U32 is zero-extended", 2, hero_key, 4294967295},
      {"I64", 3, hero_key, -3},
      {"U64", 4, hero_key, int64_t{1} << 40},
      {"a pawn is no controller", 5, hero_key, 0},
      {"a controller without fields", 6, hero_key, 0},
      {"a controller without the field", 7, hero_key, 0},
      {"a float hero id", 8, hero_key, 0},
      {"slot 9 needs entity 10", 9, hero_key, 0},
      {"negative slot", -1, hero_key, 0},
      {"largest slot", std::numeric_limits<int32_t>::max(), hero_key, 0},
      {"no slot", std::nullopt, hero_key, 0},
      {"no key", 0, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hero_id_for_player_slot(slots, c.slot, c.key), c.expected);
  }

  slots[9]->fields[*hero_key] = FieldValue(int32_t{15});
  EXPECT_EQ(hero_id_for_player_slot(slots, 8, hero_key), 15) << "an inactive controller counts";
  // Emptying entity 5 makes slot 4, which read the U64 value before, return 0.
  slots[5].reset();
  EXPECT_EQ(hero_id_for_player_slot(slots, 4, hero_key), 0) << "an empty slot";
}

// The pawn's hero id lives in the spawned-hero struct in newer builds and directly on the hero
// component in older ones; the newer name wins where both resolve.
TEST(PawnHeroIdKey, NewerNameThenOlder) {
  const auto spawned = serializer("CCitadelSpawnedHero", {plain("m_bSpawned"), plain("m_nHeroID")});
  // Builds a pawn serializer whose hero component holds the given fields, so only the hero-id
  // layout varies between the four cases below.
  const auto component = [&](std::vector<SharedField> fields) {
    return serializer("CCitadelPlayerPawn",
                      {plain("m_iHealth"), plain("m_CCitadelHeroComponent", serializer("CCitadelHeroComponent", std::move(fields)))});
  };
  const auto newer = component({plain("m_flSpawnTime"), plain("m_spawnedHero", spawned)});
  const auto older = component({plain("m_flSpawnTime"), plain("m_nHeroID")});
  const auto both = component({plain("m_nHeroID"), plain("m_spawnedHero", spawned)});
  const auto neither = component({plain("m_flSpawnTime")});

  EXPECT_EQ(resolve_pawn_hero_id_key(*newer), newer->resolve_field_key("m_CCitadelHeroComponent.m_spawnedHero.m_nHeroID"));
  EXPECT_TRUE(resolve_pawn_hero_id_key(*newer));
  EXPECT_EQ(resolve_pawn_hero_id_key(*older), older->resolve_field_key("m_CCitadelHeroComponent.m_nHeroID"));
  EXPECT_TRUE(resolve_pawn_hero_id_key(*older));
  EXPECT_EQ(resolve_pawn_hero_id_key(*both), both->resolve_field_key("m_CCitadelHeroComponent.m_spawnedHero.m_nHeroID"));
  // In the both layout the result must differ from the older direct key, showing the nested path
  // is preferred.
  EXPECT_NE(resolve_pawn_hero_id_key(*both), both->resolve_field_key("m_CCitadelHeroComponent.m_nHeroID"));
  EXPECT_EQ(resolve_pawn_hero_id_key(*neither), std::nullopt);
}

}  // namespace
