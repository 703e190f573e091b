/*
 * Checks PlayerInputs::collect, which gathers for one controller its hero record, primary weapon,
 * items, owned abilities, recorded stat slots, level and the effective modifiers on its pawn, and
 * select_mode, which prunes those modifiers for a stat mode. Fixture gives each test a world with
 * controller 1 and pawn 10, the default catalog and an empty tracker. add inserts entries into the
 * tracker's effective map by serial, and collect reads it through the live tracker. Broken inputs
 * come back as a CalculationResult error, and select_mode returns the reasons for baseline
 * exclusions.
 */
#include "core/hero_stats/player_inputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hero_stats/player_world.h"

namespace player_inputs_test {
namespace {

using namespace vesk_test::stats;
using vesk::hero_stats::BaselineExclusions;
using vesk::hero_stats::PlayerInputs;
using vesk::hero_stats::Record;
using vesk::hero_stats::StatMode;
using vesk::modifier_state::EffectiveModifierState;

constexpr uint32_t kController = 1;
constexpr uint32_t kPawn = 10;

std::vector<std::string> keys_of(const std::vector<const Record*>& records) {
  std::vector<std::string> out;
  for (const Record* r : records) out.push_back(r->record_key);
  return out;
}

// Entries without a serial show as 0, so a missing serial stays visible in the expected list.
std::vector<uint32_t> serials_of(const PlayerInputs& inputs) {
  std::vector<uint32_t> out;
  for (const auto* e : inputs.modifiers) out.push_back(e->serial_number.value_or(0));
  return out;
}

struct Fixture : ::testing::Test {
  Fixture() { w.add_player(kController, kPawn); }
  // Hero 6 is the default; in this catalog it resolves to hero_atlas.
  vesk::hero_stats::CalculationResult<PlayerInputs> collect(int64_t hero = 6) {
    return PlayerInputs::collect(w.state, cat, w.at(kController), hero, tracker);
  }
  std::string failure(int64_t hero = 6) {
    auto r = collect(hero);
    return r ? "" : r.error().to_string();
  }
  // An entry with the same serial replaces the earlier one. The serial is dereferenced, so every
  // added entry needs one.
  void add(CModifierTableEntry e) { tracker.effective.insert_or_assign(*e.serial_number, std::move(e)); }

  World w;
  StatCatalog cat = catalog();
  EffectiveModifierState tracker;
};

using Collect = Fixture;

TEST_F(Collect, CompletePlayer) {
  // Item slot 0 is skipped, so only two items are expected.
  w.set_items(kController, {3001, 0, 3003});
  w.set_abilities(kPawn, {{40, 2001}, {41, 3001}, {42, 2001}});
  // The second slot has no value type, which collect keeps as an empty optional rather than an
  // error.
  w.set_recorded(kController, {{5001, 22u, 10.0f}, {900, std::nullopt, -2.5f}});
  auto inputs = collect();
  ASSERT_TRUE(inputs) << inputs.error().to_string();
  EXPECT_EQ(inputs->hero->record_key, "hero_atlas");
  EXPECT_EQ(inputs->primary_weapon->record_key, "citadel_weapon_atlas");
  EXPECT_EQ(keys_of(inputs->items), (std::vector<std::string>{"upgrade_headshot_booster", "upgrade_extra_spirit"}));
  // An ability already present as an item, and a repeated ability, are not added again.
  EXPECT_EQ(keys_of(inputs->owned), (std::vector<std::string>{"upgrade_headshot_booster", "upgrade_extra_spirit",
                                                             "ability_siphon_life"}));
  // Recorded slots keep their slot order and widen the float value to double.
  ASSERT_EQ(inputs->recorded.size(), 2u);
  EXPECT_EQ(inputs->recorded[0].value_type, 22u);
  EXPECT_EQ(inputs->recorded[0].value, 10.0);
  EXPECT_EQ(inputs->recorded[0].source_modifier_id, 5001u);
  EXPECT_FALSE(inputs->recorded[1].value_type);
  EXPECT_EQ(inputs->level, 5.0);
}

TEST_F(Collect, BrokenPlayersFailAtTheFirstFault) {
  const std::string kUpgrades = "m_PlayerDataGlobal.m_vecUpgrades";
  const std::string kSlots = "m_PlayerDataGlobal.m_vecStatViewerModifierValues";
  struct Case {
    std::string name;
    std::function<void(World&)> breaks;
    int64_t hero;
    std::string error;
  };
  // Each row breaks a fresh player in one way and expects the first error collect reaches. An item
  // count of 1.5f is an invalid length, an infinite value type is missing rather than an invalid
  // ID, and a slot count of 65537 or -1 fails the same 65536 cap as the field readers.
  const std::vector<Case> cases = {
      {"unknown hero", [](World&) {}, 99, "missing hero 99"},
      {"hero without weapon", [](World&) {}, 2, "hero has no primary weapon definition"},
      {"no pawn", [](World& w) { w.set(kController, "m_hHeroPawn", handle(99)); }, 6, "player has no current pawn"},
      {"item count missing", [&](World& w) { w.unset(kController, kUpgrades); }, 6,
       "missing replay field " + kUpgrades},
      {"item count fraction", [&](World& w) { w.set(kController, kUpgrades, 1.5f); }, 6,
       "invalid vector length for " + kUpgrades},
      {"item id fraction", [&](World& w) {
         w.set_items(kController, {3001});
         w.set(kController, kUpgrades + ".0", 3.5f);
       }, 6, "invalid ID in " + kUpgrades + ".0"},
      {"unknown item", [](World& w) { w.set_items(kController, {0, 4242}); }, 6, "missing item 4242"},
      {"unknown ability", [](World& w) { w.set_abilities(kPawn, {{40, 777}}); }, 6, "missing owned ability 777"},
      {"ability id negative", [](World& w) {
         w.set_abilities(kPawn, {{40, 2001}});
         w.set(40, "m_nSubclassID", int32_t{-1});
       }, 6, "invalid ID in m_nSubclassID"},
      {"slot count 65537", [&](World& w) { w.set(kController, kSlots, uint32_t{65537}); }, 6,
       "invalid vector length for " + kSlots},
      {"slot count negative", [&](World& w) { w.set(kController, kSlots, int32_t{-1}); }, 6,
       "invalid vector length for " + kSlots},
      {"slot value type fraction", [&](World& w) {
         w.set_recorded(kController, {{5001, 3u, 1.0f}});
         w.set(kController, kSlots + ".0.m_eValType", 3.5f);
       }, 6, "invalid ID in " + kSlots + ".0.m_eValType"},
      {"slot value type infinite", [&](World& w) {
         w.set_recorded(kController, {{5001, 3u, 1.0f}});
         w.set(kController, kSlots + ".0.m_eValType", std::numeric_limits<float>::infinity());
       }, 6, "missing replay field " + kSlots + ".0.m_eValType"},
      {"slot value NaN", [&](World& w) {
         w.set_recorded(kController, {{5001, 3u, std::numeric_limits<float>::quiet_NaN()}});
       }, 6, "missing replay field " + kSlots + ".0.m_flValue"},
  };
  for (const auto& c : cases) {
    // Each case starts from an unbroken player so that earlier breakages cannot leak into later
    // rows.
    World fresh;
    fresh.add_player(kController, kPawn);
    c.breaks(fresh);
    // Swapping puts the broken world in the fixture, where collect reads w.
    std::swap(w, fresh);
    EXPECT_EQ(failure(c.hero), c.error) << c.name;
  }
}

TEST_F(Collect, SlotCountOf65536IsAccepted) {
  w.set(kController, "m_PlayerDataGlobal.m_vecStatViewerModifierValues", uint32_t{65536});
  // The first slot is read and missing: the count itself passed.
  EXPECT_EQ(failure(), "missing replay field m_PlayerDataGlobal.m_vecStatViewerModifierValues.0.m_SourceModifierID");
}

TEST_F(Collect, AbilitySlotsNamingNoLiveEntityAreSkipped) {
  w.set_abilities(kPawn, {{40, 2001}});
  // The count says three slots, but only slot 0 holds an ability entity.
  w.set(kPawn, "m_CCitadelAbilityComponent.m_vecAbilities", uint32_t{3});
  w.set(kPawn, "m_CCitadelAbilityComponent.m_vecAbilities.1", handle(77));  // empty slot; slot 2 unset
  auto inputs = collect();
  ASSERT_TRUE(inputs) << inputs.error().to_string();
  // Slots that name no live entity, or have no value, are skipped instead of failing collect.
  EXPECT_EQ(keys_of(inputs->owned), (std::vector<std::string>{"ability_siphon_life"}));
}

TEST_F(Collect, ModifierEntriesOnThePawnSortedBySerial) {
  // A second player and a trooper give entries that point at other parents.
  w.add_player(2, 11);
  w.put("CNPC_Trooper", 50);
  add(modifier_entry(30, 5008, handle(kPawn)));
  add(modifier_entry(7, 5008, handle(kPawn)));
  add(modifier_entry(8, 5008, handle(11)));   // another player's pawn
  add(modifier_entry(9, 5008, handle(50)));   // a trooper
  add(modifier_entry(10, 5008, std::nullopt));  // no parent
  add(modifier_entry(11, 5008, handle(60)));  // an empty slot
  auto inputs = collect();
  ASSERT_TRUE(inputs);
  // Only entries parented to this controller's pawn are kept, in serial order: 7 before 30 even
  // though 30 was added first.
  EXPECT_EQ(serials_of(*inputs), (std::vector<uint32_t>{7, 30}));
}

TEST_F(Collect, OrphanedIntrinsicModifiersAreDropped) {
  // 5002 is the auto-intrinsic modifier of ability 2001; 5001 needs sprinting to pass the gate.
  w.set_masks(kPawn, {1u << 17, 0});
  auto orphan = modifier_entry(1, 5002, handle(kPawn), 2001);
  orphan.ability = static_cast<int32_t>(handle(45));  // no entity there
  add(orphan);
  auto unbound = modifier_entry(2, 5002, handle(kPawn), 2001);
  unbound.ability = 0xFFFFFF;  // the engine's invalid handle
  add(unbound);
  auto alive = modifier_entry(3, 5002, handle(kPawn), 2001);
  w.put("CCitadelAbility", 46);
  alive.ability = static_cast<int32_t>(handle(46));
  add(alive);
  auto not_intrinsic = modifier_entry(4, 5001, handle(kPawn), 2001);
  not_intrinsic.ability = static_cast<int32_t>(handle(45));
  add(not_intrinsic);
  auto inputs = collect();
  ASSERT_TRUE(inputs);
  // Only the intrinsic modifier whose ability handle names no entity is dropped. The invalid
  // handle counts as unbound, and the non-intrinsic 5001 stays even though its ability is gone.
  EXPECT_EQ(serials_of(*inputs), (std::vector<uint32_t>{2, 3, 4}));
}

TEST_F(Collect, StateGateDropsModifiersWhoseEnablingStatesAreAllClear) {
  // 5001 is enabled by SPRINTING (bit 17) or SLIDING (bit 18).
  add(modifier_entry(1, 5001, handle(kPawn), 2001));
  struct Case {
    std::vector<uint32_t> enabled;
    bool kept;
  };
  // With both masks clear the entry is dropped. Bit 17 or bit 18 alone keeps it, and {1, 4} has
  // bits set but neither of the two.
  for (const auto& c : std::vector<Case>{{{0, 0}, false}, {{1u << 17, 0}, true}, {{1u << 18, 0}, true}, {{1u, 4u}, false}}) {
    w.set_masks(kPawn, c.enabled);
    auto inputs = collect();
    ASSERT_TRUE(inputs);
    EXPECT_EQ(inputs->modifiers.size(), c.kept ? 1u : 0u);
  }
}

// Runs collect against catalogs that vary only the enabling mask of modifier_siphon_life, on a
// world whose masks are never set.
TEST(CollectGate, UnknownNamesBitsBeyondTheEvidenceAndMissingEvidenceKeepTheEntry) {
  struct Case {
    std::string mask;
    bool kept;
  };
  // With clear masks, a mask made only of known bits inside the evidence drops the entry. An
  // unknown name or a mask with no names keeps it.
  const std::vector<Case> cases = {
      {"MODIFIER_STATE_SPRINTING | MODIFIER_STATE_SLIDING", false},
      {"MODIFIER_STATE_SPRINTING|MODIFIER_STATE_NOT_IN_CATALOG", true},
      {"MODIFIER_STATE_IN_SHOP", false},  // bit 33: word 1 of the two
      {" | ", true},                        // no names at all
  };
  for (const auto& c : cases) {
    auto cat = catalog([&](auto&, auto&, auto& modifiers, auto&) {
      record_of(modifiers, "modifier_siphon_life")["definition"]["m_nEnabledStateMask"] = c.mask;
    });
    World w;
    w.add_player(kController, kPawn);
    EffectiveModifierState tracker;
    tracker.effective.emplace(1, modifier_entry(1, 5001, handle(kPawn), 2001));
    auto inputs = PlayerInputs::collect(w.state, cat, w.at(kController), 6, tracker);
    ASSERT_TRUE(inputs);
    EXPECT_EQ(inputs->modifiers.size(), c.kept ? 1u : 0u) << c.mask;
  }
  // Bit 70 lies beyond two evidence words: kept.
  auto cat = catalog([&](auto&, auto&, auto& modifiers, auto&) {
    modifiers["modifier_states"]["70"] = "MODIFIER_STATE_FAR";
    record_of(modifiers, "modifier_siphon_life")["definition"]["m_nEnabledStateMask"] = "MODIFIER_STATE_FAR";
  });
  World w;
  w.add_player(kController, kPawn);
  EffectiveModifierState tracker;
  tracker.effective.emplace(1, modifier_entry(1, 5001, handle(kPawn), 2001));
  auto inputs = PlayerInputs::collect(w.state, cat, w.at(kController), 6, tracker);
  ASSERT_TRUE(inputs);
  EXPECT_EQ(inputs->modifiers.size(), 1u);
  // A pawn class without state masks gives no evidence: kept.
  World bare(PawnClass::without_masks);
  bare.add_player(kController, kPawn);
  // The tracker from the bit-70 case is reused, so the same entry is checked against a pawn with
  // no mask fields.
  auto kept = PlayerInputs::collect(bare.state, catalog(), bare.at(kController), 6, tracker);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->modifiers.size(), 1u);
}

using SelectMode = Fixture;

// Current mode returns no exclusions and leaves the collected modifiers untouched.
TEST_F(SelectMode, CurrentChangesNothing) {
  add(modifier_entry(1, 5008, handle(kPawn)));
  auto inputs = collect();
  ASSERT_TRUE(inputs);
  EXPECT_TRUE(inputs->select_mode(cat, StatMode::current).empty());
  EXPECT_EQ(inputs->modifiers.size(), 1u);
}

TEST_F(SelectMode, BaselineRules) {
  w.set_abilities(kPawn, {{40, 2001}});
  // Sprinting is set so that every case, including the state-bound 5001, survives collect and only
  // select_mode decides.
  w.set_masks(kPawn, {1u << 17, 0});  // sprinting: the state-bound 5001 passes the gate
  w.add_player(2, 11);
  struct Case {
    std::string name;
    CModifierTableEntry entry;
    bool kept;
  };
  auto with = [](CModifierTableEntry e, auto change) {
    change(e);
    return e;
  };
  // A positive duration, even the smallest subnormal, drops a timed modifier. A zero or negative
  // duration keeps an intrinsic one. A caster other than the parent, an ability the player does
  // not own, and no owning ability also drop the entry. Unknown IDs are dropped, and 4444 is
  // dropped twice.
  const std::vector<Case> cases = {
      {"timed", with(modifier_entry(1, 5002, handle(kPawn), 2001), [](auto& e) { e.duration = 12.5f; }), false},
      {"subnormal duration", with(modifier_entry(2, 5002, handle(kPawn), 2001),
                                  [](auto& e) { e.duration = std::numeric_limits<float>::denorm_min(); }), false},
      {"zero duration, intrinsic", with(modifier_entry(3, 5002, handle(kPawn), 2001), [](auto& e) { e.duration = 0.0f; }), true},
      {"negative duration, intrinsic", with(modifier_entry(4, 5002, handle(kPawn), 2001), [](auto& e) { e.duration = -1.0f; }), true},
      {"no ID", with(modifier_entry(5, 0, handle(kPawn)), [](auto& e) { e.modifier_subclass.reset(); }), false},
      {"ignored ID", modifier_entry(6, 2693099904u, handle(kPawn)), false},
      {"ignored ID 2", modifier_entry(7, 1215616703u, handle(kPawn)), false},
      {"unknown ID", modifier_entry(8, 4444, handle(kPawn)), false},
      {"unknown ID again", modifier_entry(9, 4444, handle(kPawn)), false},
      {"not intrinsic", modifier_entry(10, 5001, handle(kPawn), 2001), false},
      {"caster is another entity", with(modifier_entry(11, 5002, handle(kPawn), 2001),
                                        [](auto& e) { e.caster = static_cast<int32_t>(handle(11)); }), false},
      {"caster is the parent", with(modifier_entry(12, 5002, handle(kPawn), 2001),
                                    [](auto& e) { e.caster = static_cast<int32_t>(handle(kPawn)); }), true},
      {"ability not owned", modifier_entry(13, 5003, handle(kPawn), 3002), false},
      {"no owning ability", modifier_entry(14, 5008, handle(kPawn)), false},
  };
  for (const auto& c : cases) add(c.entry);
  auto inputs = collect();
  ASSERT_TRUE(inputs);
  // All fourteen entries pass collect, so any difference after select_mode comes from the baseline
  // rules.
  ASSERT_EQ(inputs->modifiers.size(), cases.size());
  const BaselineExclusions exclusions = inputs->select_mode(cat, StatMode::baseline);
  std::vector<uint32_t> expected;
  for (const auto& c : cases)
    if (c.kept) expected.push_back(*c.entry.serial_number);
  EXPECT_EQ(serials_of(*inputs), expected);
  // Only three reasons are reported: the missing ID, 5008 (modifier_generic_slow) with no owning
  // ability, and the unknown 4444 once though two entries carry it. The two ignored IDs and the
  // other drops add none.
  EXPECT_EQ(exclusions, (BaselineExclusions{
                            "baseline excludes a modifier with no ID; its role is unknown",
                            "baseline excludes modifier_generic_slow; its passive or active role is unknown",
                            "baseline excludes unresolved modifier ID 4444; its role is unknown",
                        }));
}

TEST_F(SelectMode, MiscModifiersAreDroppedSilently) {
  // Giving modifier_generic_slow a misc_id makes baseline drop it without any exclusion reason.
  cat = catalog([](auto&, auto&, auto& modifiers, auto&) { record_of(modifiers, "modifier_generic_slow")["misc_id"] = 7003; });
  add(modifier_entry(1, 5008, handle(kPawn)));
  auto inputs = collect();
  ASSERT_TRUE(inputs);
  EXPECT_TRUE(inputs->select_mode(cat, StatMode::baseline).empty());
  EXPECT_TRUE(inputs->modifiers.empty());
}

}  // namespace
}  // namespace player_inputs_test
