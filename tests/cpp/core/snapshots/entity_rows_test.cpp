/*
 * Tests the per-tick row readers of the snapshot pass against a built parser state.
 * SnapshotKeys::resolve looks up field keys per class once. for_each_player pairs each controller
 * with the pawn its handle names. The readers then pull the steam id, max health, weapon ammo,
 * world flags and trooper rows from those keys. The last test checks that a SegSnap given the
 * barrier timeline while collecting produces the same barrier column as one filled from the
 * timeline afterwards.
 */
#include "core/snapshots/entity_rows.h"
#include "core/trackers/position.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/snapshots/seg_snap.h"
#include "core/snapshots/snapshot_fixture.h"

namespace vesk::snapshots {
namespace {

using namespace vesk_test::snapshot_fixture;
using zentrel::entity::field_value::QAngle;

// Names of every declared player field that lives on the given entity kind, in declaration order.
std::vector<std::string> all_fields(PlayerEntity entity) {
  std::vector<std::string> out;
  for (const auto& f : kPlayerFields)
    if (f.entity == entity) out.emplace_back(f.name);
  return out;
}

// A state declaring every player and trooper field, the two game-rules fields and three weapon
// classes. The third weapon class lacks m_flAmmoFrac.
ParserState full_state() {
  StateBuilder b;
  b.add_class("CCitadelPlayerController", all_fields(PlayerEntity::Controller))
      .add_class("CCitadelPlayerPawn", all_fields(PlayerEntity::Pawn))
      .add_class("CCitadelGameRulesProxy", {"m_pGameRules.m_bGamePaused", "m_pGameRules.m_tNextMidBossSpawnTime"})
      .add_class("CNPC_Trooper", {kTrooperFields.begin(), kTrooperFields.end()})
      .add_class("CCitadel_Weapon_A", {"m_hOwnerEntity", "m_eAbilitySlot", "m_flAmmoFrac"})
      .add_class("CCitadel_Weapon_B", {"m_hOwnerEntity", "m_eAbilitySlot", "m_flAmmoFrac"})
      .add_class("CCitadel_Weapon_NoAmmo", {"m_hOwnerEntity", "m_eAbilitySlot"});
  return b.build();
}

// Every player and trooper key must resolve. The ammo keys cover only the two weapon classes that
// declare m_flAmmoFrac.
TEST(SnapshotKeys, ResolveEveryDeclaredField) {
  const ParserState state = full_state();
  const auto keys = SnapshotKeys::resolve(state, {true, false, false});
  for (size_t i = 0; i < kPtKeyCount; ++i) EXPECT_TRUE(keys.player.keys[i]) << kPlayerFields[i].name;
  for (size_t i = 0; i < kTkKeyCount; ++i) EXPECT_TRUE(keys.trooper.keys[i]) << kTrooperFields[i];
  EXPECT_TRUE(keys.game_rules.paused && keys.game_rules.next_midboss);
  std::set<std::string> weapons;
  for (const auto& [name, _] : keys.ammo) weapons.insert(name);
  EXPECT_EQ(weapons, (std::set<std::string>{"CCitadel_Weapon_A", "CCitadel_Weapon_B"}));

  // The declared list itself: 52 fields, no name repeated within a class.
  std::set<std::pair<PlayerEntity, std::string_view>> seen;
  for (const auto& f : kPlayerFields) EXPECT_TRUE(seen.insert({f.entity, f.name}).second) << f.name;
}

// With no controller class the controller-only keys stay empty. The pawn's hero id still resolves
// through the m_CCitadelHeroComponent path.
TEST(SnapshotKeys, MissingClassesLeaveKeysAbsent) {
  StateBuilder b;
  b.add_class("CNPC_TrooperBoss", {"m_iMaxHealth", "m_iHealth"})
      .add_class("CCitadelPlayerPawn", {"m_CCitadelHeroComponent.m_nHeroID", "m_iHealth"});
  const ParserState state = b.build();
  const auto keys = SnapshotKeys::resolve(state, {false, true, false});
  EXPECT_TRUE(keys.ammo.empty());
  EXPECT_FALSE(keys.player[PtKey::Pawn]);
  EXPECT_FALSE(keys.player[PtKey::SteamId]);
  EXPECT_TRUE(keys.player[PtKey::HeroId]);  // the older builds' name
  EXPECT_TRUE(keys.player[PtKey::Health]);
  EXPECT_FALSE(keys.game_rules.paused);
  EXPECT_TRUE(keys.trooper[TkKey::MaxHealth]);  // from the boss class when no plain trooper exists
  EXPECT_FALSE(keys.trooper[TkKey::Lane]);
}

// The first kind adds the two player classes and every ammo weapon class. The second kind adds
// only the game-rules proxy. The third adds both trooper classes.
TEST(SnapshotKeys, ClassSetFollowsTheKinds) {
  AmmoKeys ammo;
  ammo.emplace("CCitadel_Weapon_A", WeaponAmmoKeys{});
  EXPECT_EQ(snapshot_class_set({false, true, false}, ammo), (EntityClassSet{"CCitadelGameRulesProxy"}));
  EXPECT_EQ(snapshot_class_set({true, false, true}, ammo),
            (EntityClassSet{"CCitadelPlayerPawn", "CCitadelPlayerController", "CCitadel_Weapon_A",
                            "CNPC_Trooper", "CNPC_TrooperBoss"}));
}

// Shared setup: the full state with keys resolved for all three kinds. Entities are added per
// test.
class Rows : public ::testing::Test {
 protected:
  ParserState state = full_state();
  SnapshotKeys keys = SnapshotKeys::resolve(state, {true, true, true});

  // Stores a fresh entity at the index and returns a mutable reference to the stored copy. The
  // store hands out const pointers, hence the cast.
  Entity& put(const std::string& class_name, uint32_t index) {
    state.entities.put_entity(index, make_entity(class_name, index));
    return const_cast<Entity&>(*state.entities.get(index));
  }
  // A controller at `index` whose pawn at `pawn_index` has the hero id.
  void player(uint32_t index, uint32_t pawn_index, int64_t hero) {
    auto& c = put("CCitadelPlayerController", index);
    set(state, c, "m_hPawn", uint32_t{pawn_index | (3u << 14)});
    auto& p = put("CCitadelPlayerPawn", pawn_index);
    set(state, p, "m_CCitadelHeroComponent.m_spawnedHero.m_nHeroID", hero);
  }
  // Pawn handles of the pairs for_each_player yields, in the order it visits them.
  std::vector<uint32_t> player_pawns() {
    std::vector<uint32_t> out;
    for_each_player(state, keys.player, [&](const PlayerPair& p) { out.push_back(p.pawn_handle); });
    return out;
  }
};

// Only controllers 1 and 3 pair. 2 has hero 0, 4 names a controller, 5 points past the last slot,
// 6 stores its handle as a float and 7 has no fields. Controller 3 is dormant and still counts.
TEST_F(Rows, PlayersNeedAKeptPawnWithAHero) {
  player(1, 40, 6);
  player(2, 41, 0);   // no hero yet
  player(3, 42, 12);
  auto& wrong = put("CCitadelPlayerController", 4);
  set(state, wrong, "m_hPawn", uint32_t{1});  // names a controller
  auto& past = put("CCitadelPlayerController", 5);
  set(state, past, "m_hPawn", uint32_t{16383});  // past the last slot
  auto& as_float = put("CCitadelPlayerController", 6);
  set(state, as_float, "m_hPawn", 40.0f);
  put("CCitadelPlayerController", 7);  // no fields
  const_cast<Entity&>(*state.entities.get(3)).active = false;  // dormant still counts
  EXPECT_EQ(player_pawns(), (std::vector<uint32_t>{40 | 3u << 14, 42 | 3u << 14}));

  keys.player.keys[static_cast<size_t>(PtKey::Pawn)].reset();
  EXPECT_TRUE(player_pawns().empty());
}

// Only a nonzero uint64 is read as a steam id. Zero and other integer kinds give nothing.
// max_health prefers the controller's m_PlayerDataGlobal.m_iHealthMax. It falls back to the pawn's
// m_iMaxHealth when that value is absent, zero or not an integer.
TEST_F(Rows, SteamIdAndMaxHealth) {
  player(1, 40, 6);
  auto& c = const_cast<Entity&>(*state.entities.get(1));
  auto& p = const_cast<Entity&>(*state.entities.get(40));
  const PlayerPair pair{&c, &p, 40};
  struct SteamCase {
    zentrel::entity::field_value::FieldValue value;
    std::optional<uint64_t> expected;
  };
  const SteamCase steam[] = {{FieldValue(uint64_t{76561198000000001}), 76561198000000001},
                             {FieldValue(uint64_t{0}), std::nullopt},
                             {FieldValue(int64_t{5}), std::nullopt},
                             {FieldValue(uint32_t{5}), std::nullopt}};
  for (const auto& s : steam) {
    c.fields.insert_or_assign(*keys.player[PtKey::SteamId], s.value);
    EXPECT_EQ(steam_id(c, keys.player[PtKey::SteamId]), s.expected);
  }
  set(state, p, "m_iMaxHealth", int32_t{700});
  EXPECT_EQ(max_health(pair, keys.player), 700);  // controller value absent
  set(state, c, "m_PlayerDataGlobal.m_iHealthMax", int32_t{0});
  EXPECT_EQ(max_health(pair, keys.player), 700);
  set(state, c, "m_PlayerDataGlobal.m_iHealthMax", 900.0f);  // not an integer
  EXPECT_EQ(max_health(pair, keys.player), 700);
  set(state, c, "m_PlayerDataGlobal.m_iHealthMax", int32_t{950});
  EXPECT_EQ(max_health(pair, keys.player), 950);
}

// A weapon counts only if its ability slot is 21. Unsigned slot values are zigzag-decoded first,
// signed ones are used as stored. A negative fraction, a missing fraction, or two slot-21 weapons
// for one owner give an entry of std::nullopt. A class without the fraction field gives no entry
// at all.
TEST_F(Rows, AmmoOfTheSlot21Weapon) {
  struct Weapon {
    const char* class_name;
    FieldValue slot;
    uint32_t owner;
    std::optional<float> fraction;
  };
  const Weapon weapons[] = {
      {"CCitadel_Weapon_A", FieldValue(uint32_t{42}), 100, 0.5f},      // zigzag 42 is slot 21
      {"CCitadel_Weapon_A", FieldValue(uint32_t{21}), 101, 0.5f},      // zigzag 21 is not
      {"CCitadel_Weapon_A", FieldValue(int32_t{21}), 102, -0.0f},      // signed as stored; -0 is usable
      {"CCitadel_Weapon_B", FieldValue(int64_t{21}), 103, -0.5f},      // negative: unusable
      {"CCitadel_Weapon_A", FieldValue(int32_t{21}), 104, 0.25f},      // two weapons of one owner
      {"CCitadel_Weapon_B", FieldValue(int32_t{21}), 104, 0.25f},
      {"CCitadel_Weapon_A", FieldValue(int32_t{21}), 105, std::nullopt},
      {"CCitadel_Weapon_NoAmmo", FieldValue(int32_t{21}), 106, std::nullopt},  // class without the field
  };
  uint32_t index = 200;
  for (const auto& w : weapons) {
    auto& e = put(w.class_name, index++);
    e.fields.insert_or_assign(*state.serializers.find(w.class_name)->resolve_field_key("m_eAbilitySlot"), w.slot);
    set(state, e, "m_hOwnerEntity", w.owner);
    if (w.fraction) set(state, e, "m_flAmmoFrac", *w.fraction);
  }
  AmmoByOwner ammo;
  // Checks that scan_ammo clears the map first: owner 999 must not survive the scan.
  ammo.emplace(999u, 1.0f);  // emptied first
  scan_ammo(state, keys.ammo, ammo);
  // Five owners remain: 100, 102, 103, 104 and 105.
  EXPECT_EQ(ammo.size(), 5u);
  EXPECT_EQ(ammo.at(100), 0.5f);
  EXPECT_FALSE(ammo.contains(101));
  ASSERT_TRUE(ammo.at(102));
  // -0.0 counts as usable, and its sign bit is kept.
  EXPECT_TRUE(std::signbit(*ammo.at(102)));
  EXPECT_EQ(ammo.at(103), std::nullopt);
  EXPECT_EQ(ammo.at(104), std::nullopt);
  EXPECT_EQ(ammo.at(105), std::nullopt);
  EXPECT_FALSE(ammo.contains(106));
}

// Without a proxy there is no row. A proxy with no fields gives is_paused false. With two proxies,
// the one at index 9 supplies the values. A paused flag stored as int32 is not read as true.
TEST_F(Rows, WorldRowOfTheFirstGameRules) {
  EXPECT_FALSE(read_world_row(state, keys.game_rules));
  auto& rules = put("CCitadelGameRulesProxy", 9);
  EXPECT_EQ(read_world_row(state, keys.game_rules)->is_paused, false);
  set(state, rules, "m_pGameRules.m_bGamePaused", true);
  set(state, rules, "m_pGameRules.m_tNextMidBossSpawnTime", 600.0f);
  auto& second = put("CCitadelGameRulesProxy", 10);  // may move the slots: `rules` is fetched again
  set(state, second, "m_pGameRules.m_tNextMidBossSpawnTime", 1.0f);
  const auto row = read_world_row(state, keys.game_rules);
  EXPECT_TRUE(row->is_paused);
  EXPECT_EQ(row->next_midboss, 600.0f);
  set(state, const_cast<Entity&>(*state.entities.get(9)), "m_pGameRules.m_bGamePaused", int32_t{1});  // not a boolean
  EXPECT_FALSE(read_world_row(state, keys.game_rules)->is_paused);
}

// A trooper makes a row only when it is active and its max health is a positive integer. A life
// state of 2 drops it. A missing life state, or one stored as a float, does not drop it.
TEST_F(Rows, TroopersThatMakeRows) {
  struct Case {
    const char* name;
    std::optional<FieldValue> max_health;
    std::optional<FieldValue> life_state;
    bool active;
    bool row;
  };
  const Case cases[] = {
      {"alive", FieldValue(int32_t{500}), FieldValue(int32_t{0}), true, true},
      {"no life state", FieldValue(uint32_t{500}), std::nullopt, true, true},
      {"float life state", FieldValue(int64_t{500}), FieldValue(1.0f), true, true},
      {"dead", FieldValue(int32_t{500}), FieldValue(int32_t{2}), true, false},
      {"max health 0", FieldValue(int32_t{0}), FieldValue(int32_t{0}), true, false},
      {"max health missing", std::nullopt, FieldValue(int32_t{0}), true, false},
      {"max health float", FieldValue(500.0f), FieldValue(int32_t{0}), true, false},
      {"dormant", FieldValue(int32_t{500}), FieldValue(int32_t{0}), false, false},
  };
  const auto& tk = keys.trooper;
  for (const auto& c : cases) {
    Entity e = make_entity("CNPC_Trooper", 77);
    e.active = c.active;
    e.fields.insert_or_assign(*tk[TkKey::Health], FieldValue(int32_t{0}));
    if (c.max_health) e.fields.insert_or_assign(*tk[TkKey::MaxHealth], *c.max_health);
    if (c.life_state) e.fields.insert_or_assign(*tk[TkKey::LifeState], *c.life_state);
    EXPECT_EQ(read_trooper_row(e, tk).has_value(), c.row) << c.name;
  }
  Entity boss = make_entity("CNPC_TrooperBoss", 78);
  boss.fields.insert_or_assign(*tk[TkKey::MaxHealth], FieldValue(int32_t{3000}));
  boss.fields.insert_or_assign(*tk[TkKey::Health], FieldValue(int32_t{2500}));
  boss.fields.insert_or_assign(*tk[TkKey::Lane], FieldValue(uint32_t{4}));
  boss.fields.insert_or_assign(*tk[TkKey::TeamNum], FieldValue(int32_t{2}));
  boss.fields.insert_or_assign(*tk[TkKey::CellX], FieldValue(uint32_t{64}));
  boss.fields.insert_or_assign(*tk[TkKey::OffsetX], FieldValue(10.5f));
  const auto row = read_trooper_row(boss, tk);
  ASSERT_TRUE(row);
  EXPECT_STREQ(row->trooper_type, "trooper_boss");
  EXPECT_EQ(row->health, 2500);
  EXPECT_EQ(row->max_health, 3000);
  EXPECT_EQ(row->lane, 4);
  EXPECT_EQ(row->team_num, 2);
  EXPECT_EQ(row->entity_id, 78);
  // The x position is cell * 512 + kWorldOrigin + offset: 64 * 512 + kWorldOrigin + 10.5.
  EXPECT_EQ(row->position[0], 64 * 512.0f + position::kWorldOrigin + 10.5f);
  EXPECT_EQ(row->position[1], position::kWorldOrigin);  // missing cell and offset
}

// The barrier column of a collector's player rows.
std::vector<float> barrier_column(SegSnap snap) {
  auto columns = std::move(snap).into_columns({true, false, false});
  auto node = std::move((*columns.player_ticks)[player_column(PlayerSource::Barrier)]).into_export();
  const auto* values = static_cast<const float*>(node->buffers[1]);
  return {values, values + node->length};
}

// Two players per tick, pawn 40 then pawn 41, across six ticks. Each value is the last entry at or
// before the tick: at 15, 50 and 0; at 20, 50 and 25; from 30, 0 and 25.
TEST_F(Rows, BarrierGivenAfterTheRowsEqualsBarrierGivenWithThem) {
  player(1, 40, 6);
  player(2, 41, 7);
  BarrierTimeline timeline;
  timeline.record(10, 40 | 3u << 14, 50.0f);
  timeline.record(20, 41 | 3u << 14, 25.0f);
  timeline.record(30, 40 | 3u << 14, 0.0f);
  SegSnap at_once;
  SegSnap later(true);
  for (const int32_t tick : {5, 10, 15, 20, 30, 40}) {
    state.tick = tick;
    at_once.collect_tick(state, keys, {true, false, false}, &timeline);
    later.collect_tick(state, keys, {true, false, false}, nullptr);
  }
  later.fill_barrier(timeline);
  const std::vector<float> expected{0, 0, 50, 0, 50, 0, 50, 25, 0, 25, 0, 25};
  EXPECT_EQ(barrier_column(std::move(at_once)), expected);
  EXPECT_EQ(barrier_column(std::move(later)), expected);
}

}  // namespace
}  // namespace vesk::snapshots
