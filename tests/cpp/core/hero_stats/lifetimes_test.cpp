/*
 * Checks ModifierLifetimes, which ends a tracked modifier application once the pawn's state masks
 * show none of the states its catalog entry is enabled by. Pass drives one in-memory stat pass:
 * table writes go through ModifierTableFeed into EffectiveModifierState, and the tracker's changes
 * plus the world's entities are then handed to ModifierLifetimes each tick. The tests only look at
 * whether a serial is still in tracker.effective, sometimes also at tracker.expired and the raw
 * table state.
 */
#include "core/hero_stats/lifetimes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/hero_stats/player_world.h"
#include "core/trackers/modifier_feed.h"

namespace {

using namespace vesk_test::stats;
using vesk::hero_stats::ModifierLifetimes;
using vesk::modifier_state::EffectiveModifierState;
using vesk_test::ModifierTableFeed;
using vesk_test::ProtoWriter;
using vesk_test::Write;

constexpr uint32_t kPawn = 10;
constexpr uint32_t kSprinting = 1u << 17;
constexpr uint32_t kSliding = 1u << 18;

// By default an entry is serial 1, modifier 5001 from ability 2001, parented to the pawn and
// applied at time 1.0.
struct Entry {
  uint32_t serial = 1;
  uint32_t modifier = 5001;
  uint32_t parent = handle(kPawn);
  std::optional<uint32_t> ability = 2001;
  float applied = 1.0f;
};

// Writes the entry as a protobuf-style message by field number. The applied time is written to
// both fields 7 and 15, and field 13 is written only when an ability is set.
ProtoWriter::Bytes encode(const Entry& e) {
  ProtoWriter w;
  w.sint_plain(2, static_cast<int32_t>(e.parent));
  w.uint(3, e.serial);
  w.uint(4, e.modifier);
  w.f32(7, e.applied);
  if (e.ability) w.uint(13, *e.ability);
  w.f32(15, e.applied);
  return w.bytes();
}

// One stat pass over in-memory ticks: the table feed, the tracker and the lifetimes.
class Pass {
 public:
  // `sign_on` is the state the tracker starts from (by default the world's own).
  explicit Pass(StatCatalog cat, const World* sign_on = nullptr) : cat(std::move(cat)) {
    world.add_player(1, kPawn);
    world.put("CNPC_Trooper", 50);
    // The tracker is rebuilt from the feed's empty tables at time 0 before the lifetimes object,
    // which holds its effective map, is created.
    tracker.rebuild(feed.tables(), 0.0f);
    // this->cat is needed because the parameter of the same name has already been moved into the
    // member. The optional allows construction to wait until the tracker exists.
    lifetimes.emplace(sign_on ? sign_on->state : world.state, this->cat, tracker.effective);
  }
  // One tick: the table writes, then the enabled mask of the pawn.
  void tick(const std::vector<Entry>& writes, std::vector<uint32_t> enabled) {
    std::vector<Write> table_writes;
    for (const auto& e : writes) table_writes.push_back({e.serial, encode(e)});
    // The masks are set before the tracker update so that the lifetimes see this tick's state
    // together with this tick's table changes.
    world.set_masks(kPawn, std::move(enabled));
    // now is pre-incremented, so the first tick runs at time 1.0, 2.0 the next, and so on.
    const auto changes = tracker.update(feed.tick(table_writes), static_cast<float>(++now));
    lifetimes->update(world.state.entities, cat, tracker, changes);
  }
  bool effective(uint32_t serial) const { return tracker.effective.contains(serial); }

  World world;
  StatCatalog cat;
  ModifierTableFeed feed;
  EffectiveModifierState tracker;
  std::optional<ModifierLifetimes> lifetimes;
  int now = 0;
};

TEST(ModifierLifetimes, EndsAtTheFirstTickWithoutAnEnablingStateUntilReapplied) {
  Pass p(catalog());
  // Both enabling states are on, so the fresh application counts as seen on.
  p.tick({Entry{}}, {kSprinting | kSliding, 0});
  EXPECT_TRUE(p.effective(1));
  p.tick({}, {kSliding, 0});  // one of the two still on
  EXPECT_TRUE(p.effective(1));
  p.tick({}, {0, 0});
  EXPECT_FALSE(p.effective(1));
  EXPECT_TRUE(p.tracker.expired.contains(1));
  EXPECT_TRUE(p.tracker.state.find(1));  // the table still lists it
  p.tick({}, {kSprinting, 0});             // the same application stays ended
  EXPECT_FALSE(p.effective(1));
  // A new applied time on the same serial counts as a fresh application, which can be ended again.
  p.tick({Entry{.applied = 20.0f}}, {kSprinting, 0});  // applied anew
  EXPECT_TRUE(p.effective(1));
  p.tick({}, {0, 0});
  EXPECT_FALSE(p.effective(1));
}

// An application whose enabling states were never seen on is left alone even while they are all
// off.
TEST(ModifierLifetimes, NeverSeenOnIsNeverEnded) {
  Pass p(catalog());
  p.tick({Entry{}}, {0, 0});
  p.tick({}, {0, 0});
  EXPECT_TRUE(p.effective(1));
}

TEST(ModifierLifetimes, ModifiersThatAreNotStateBoundAndForeignParentsStay) {
  // Naming a state the catalog does not know makes the modifier's binding uncertain, so it is not
  // ended.
  Pass p(catalog([](auto&, auto&, auto& modifiers, auto&) {
    record_of(modifiers, "modifier_siphon_life")["definition"]["m_nEnabledStateMask"] =
        "MODIFIER_STATE_SPRINTING | MODIFIER_STATE_UNKNOWN_TO_CATALOG";
  }));
  // Serial 2 uses modifier 5008 with no owning ability.
  p.tick({Entry{.serial = 1}, Entry{.serial = 2, .modifier = 5008, .ability = std::nullopt}}, {kSprinting, 0});
  p.tick({}, {0, 0});
  EXPECT_TRUE(p.effective(1));
  EXPECT_TRUE(p.effective(2));

  Pass trooper(catalog());
  // Parents that are a trooper (50) or an empty slot (60) are not the pawn, so their entries stay.
  trooper.tick({Entry{.parent = handle(50)}, Entry{.serial = 2, .parent = handle(60)}}, {kSprinting, 0});
  trooper.tick({}, {0, 0});
  EXPECT_TRUE(trooper.effective(1));
  EXPECT_TRUE(trooper.effective(2));
}

TEST(ModifierLifetimes, WithoutAPawnSerializerNothingChanges) {
  // A sign-on world without a pawn serializer leaves the lifetimes without keys for the rest of
  // the pass.
  const World sign_on(PawnClass::none);
  Pass p(catalog(), &sign_on);
  // The masks are readable during the pass, but the tracker resolved its keys at sign-on.
  p.tick({Entry{}}, {kSprinting, 0});
  p.tick({}, {0, 0});
  EXPECT_TRUE(p.effective(1));
}

TEST(ModifierLifetimes, RequirementsBeyondTheEvidenceAreUnknownUnlessAnEarlierOneIsMet) {
  // Builds a catalog that adds state FAR at bit 70 and gives modifier_siphon_life the given
  // enabling mask.
  const auto far = [](const std::string& mask) {
    return catalog([mask](auto&, auto&, auto& modifiers, auto&) {
      modifiers["modifier_states"]["70"] = "MODIFIER_STATE_FAR";  // word 2 of two
      record_of(modifiers, "modifier_siphon_life")["definition"]["m_nEnabledStateMask"] = mask;
    });
  };
  Pass met_first(far("MODIFIER_STATE_SPRINTING | MODIFIER_STATE_FAR"));
  met_first.tick({Entry{}}, {kSprinting, 0});
  met_first.tick({}, {0, 0});  // sprinting off, FAR unknown: left alone
  EXPECT_TRUE(met_first.effective(1));

  // The same two states in the opposite order: with FAR listed first, the application never counts
  // as active and so is never ended.
  Pass unknown_first(far("MODIFIER_STATE_FAR | MODIFIER_STATE_SPRINTING"));
  unknown_first.tick({Entry{}}, {kSprinting, 0});  // unknown: never becomes active
  unknown_first.tick({}, {0, 0});
  EXPECT_TRUE(unknown_first.effective(1));
}

}  // namespace
