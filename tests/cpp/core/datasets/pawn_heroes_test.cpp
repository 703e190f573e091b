#include "core/datasets/pawn_heroes.h"

#include <gtest/gtest.h>

#include "core/trackers/entity_fixture.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::datasets {
namespace {

using namespace vesk_test::game_fixture;
using zentrel::playback::ParserState;

std::shared_ptr<const Serializer> hero_pawn() {
  const auto spawned = serializer("CCitadelSpawnedHero", {plain("m_nHeroID")});
  const auto component = serializer("CCitadelHeroComponent", {plain("m_spawnedHero", spawned)});
  return serializer("CCitadelPlayerPawn", {plain("m_iHealth"), plain("m_CCitadelHeroComponent", component)});
}

Entity with_hero(const std::string& class_name, uint32_t index, FieldKey key, FieldValue hero) {
  Entity e = make_entity(class_name, index);
  e.fields[key] = std::move(hero);
  return e;
}

TEST(PawnHeroes, FirstWalkThenTouchedPawnsAndNoRemoval) {
  const auto key = resolve_pawn_hero_key(*hero_pawn());
  ASSERT_TRUE(key);
  ParserState state;
  state.entities.put_entity(3, with_hero("CCitadelPlayerPawn", 3, *key, FieldValue(uint64_t{6})));
  state.entities.put_entity(4, with_hero("CCitadelPlayerPawn", 4, *key, FieldValue(uint64_t{0})));
  state.entities.put_entity(5, with_hero("CCitadelPlayerController", 5, *key, FieldValue(uint64_t{9})));
  state.entities.put_entity(6, with_hero("CCitadelPlayerPawn", 6, *key, FieldValue(int32_t{-2})));
  state.entities.put_entity(7, with_hero("CCitadelPlayerPawn", 7, *key, FieldValue(1.0f)));
  state.clear_tick_changes();

  PawnHeroes heroes;
  heroes.update(state, key);  // the first call walks every slot, touched or not
  EXPECT_EQ(heroes.find(3), 6);
  EXPECT_FALSE(heroes.find(4));  // hero 0 gives no entry
  EXPECT_FALSE(heroes.find(5));  // not a pawn
  EXPECT_EQ(heroes.find(6), -2);  // signed 32-bit values are sign-extended
  EXPECT_FALSE(heroes.find(7));  // not an integer
  EXPECT_EQ(heroes.hero_or_zero(-1), 0);

  state.entities.put_entity(4, with_hero("CCitadelPlayerPawn", 4, *key, FieldValue(uint64_t{7})));
  state.entities.delete_entity(3);
  heroes.update(state, key);
  EXPECT_EQ(heroes.find(4), 7);  // seen once touched with a hero
  EXPECT_EQ(heroes.find(3), 6);  // entries stay after the pawn is gone
  state.clear_tick_changes();

  state.entities.put_entity(3, with_hero("CCitadelPlayerPawn", 3, *key, FieldValue(uint64_t{33})));
  heroes.update(state, std::nullopt);  // without the key nothing is read
  EXPECT_EQ(heroes.find(3), 6);
  heroes.update(state, key);
  EXPECT_EQ(heroes.find(3), 33);  // a new pawn at the index replaces the entry
}

}  // namespace
}  // namespace vesk::datasets
