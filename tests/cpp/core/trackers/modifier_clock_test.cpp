/*
 * Tests ModifierClock: resolve looks up the controller's tick-base and pawn-handle keys and the
 * game rules' paused-tick key on the installed serializers, and game_time turns one controller's
 * tick base minus the paused ticks into seconds using the tick interval. state_of builds a
 * ParserState from plain entity specs, so each case only lists entities and fields. The cases
 * cover which controller is chosen, how handles lead to pawns, which integer kinds count as tick
 * counts, and which intervals or products give no time.
 */
#include "core/trackers/modifier_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/trackers/entity_fixture.h"

namespace {

using vesk::modifier_state::ModifierClock;
using zentrel::entity::field_value::FieldValue;
using namespace vesk_test::game_fixture;

// One sixtieth of a second is the tick interval nearly every case uses.
constexpr float kSixtieth = 1.0f / 60.0f;

// The serial sits above bit 14 and the index in the low 14 bits: handle(10) is 5 << 14 | 10 =
// 81930, and 16383 is the largest index that fits.
uint32_t handle(uint32_t index, uint32_t serial = 5) { return (serial << 14) | index; }

// One entity to place: its class, its slot, the fields to set by name, and whether it is active.
struct Ent {
  std::string class_name;
  uint32_t index;
  std::vector<std::pair<std::string, FieldValue>> fields;  // field name on the class, value
  bool active = true;
};

// The tick base is always written; each pawn handle is written only when it is given, so cases can
// leave either handle absent.
Ent controller(uint32_t index, FieldValue tick_base, std::optional<uint32_t> hero_pawn,
               std::optional<uint32_t> pawn = std::nullopt) {
  Ent e{"CCitadelPlayerController", index, {{"m_nTickBase", std::move(tick_base)}}};
  if (hero_pawn) e.fields.emplace_back("m_hHeroPawn", FieldValue(*hero_pawn));
  if (pawn) e.fields.emplace_back("m_hPawn", FieldValue(*pawn));
  return e;
}
Ent pawn_at(uint32_t index, bool active = true) { return {"CCitadelPlayerPawn", index, {}, active}; }
// With no paused value the rules entity exists but its paused-ticks field stays unset.
Ent rules_at(uint32_t index, std::optional<FieldValue> paused) {
  Ent e{"CCitadelGameRulesProxy", index, {}};
  if (paused) e.fields.emplace_back("m_pGameRules.m_nTotalPausedTicks", std::move(*paused));
  return e;
}

// Each field name is resolved to a key on the entity's class serializer; a name that does not
// resolve fails the test and is skipped. The serializer is dereferenced only inside the field
// loop, so a class without one, like the trooper, works only with no fields.
zentrel::playback::ParserState state_of(const std::vector<Ent>& ents, float interval) {
  zentrel::playback::ParserState state;
  state.serializers = container({controller_serializer(), game_rules_serializer(), pawn_serializer()});
  state.tick_interval = interval;
  for (const auto& want : ents) {
    auto e = make_entity(want.class_name, want.index);
    e.active = want.active;
    const auto* s = state.serializers.find(want.class_name);
    for (const auto& [name, value] : want.fields) {
      const auto key = s->resolve_field_key(name);
      EXPECT_TRUE(key) << name;
      if (key) e.fields[*key] = value;
    }
    state.entities.put_entity(want.index, std::move(e));
  }
  return state;
}

// The arithmetic in 32-bit floats: the two products, then their difference.
float expected_time(float interval, uint32_t base, uint32_t paused) {
  const float a = interval * static_cast<float>(base);
  const float b = interval * static_cast<float>(paused);
  return a - b;
}

// Keys must be exactly the ones the serializers themselves resolve, not merely present.
TEST(ModifierClock, ResolvesKeysOnTheInstalledSerializers) {
  const auto all = ModifierClock::resolve(container({controller_serializer(), game_rules_serializer()}));
  const auto c = controller_serializer();
  EXPECT_EQ(all.tick_base, c->resolve_field_key("m_nTickBase"));
  EXPECT_EQ(all.hero_pawn, c->resolve_field_key("m_hHeroPawn"));
  EXPECT_EQ(all.pawn, c->resolve_field_key("m_hPawn"));
  EXPECT_TRUE(all.tick_base && all.hero_pawn && all.pawn);
  EXPECT_EQ(all.total_paused_ticks,
            game_rules_serializer()->resolve_field_key("m_pGameRules.m_nTotalPausedTicks"));
  EXPECT_TRUE(all.total_paused_ticks);

  // Without a controller serializer the three controller keys are absent, yet the paused-ticks key
  // still resolves.
  const auto rules_only = ModifierClock::resolve(container({game_rules_serializer()}));
  EXPECT_FALSE(rules_only.tick_base || rules_only.hero_pawn || rules_only.pawn);
  EXPECT_TRUE(rules_only.total_paused_ticks);

  const auto none = ModifierClock::resolve(zentrel::entity::serializers::SerializerContainer());
  EXPECT_FALSE(none.tick_base || none.hero_pawn || none.pawn || none.total_paused_ticks);

  // A controller without some of the fields leaves just those keys absent.
  const auto partial = ModifierClock::resolve(
      container({serializer("CCitadelPlayerController", {plain("m_hPawn")})}));
  EXPECT_FALSE(partial.tick_base || partial.hero_pawn || partial.total_paused_ticks);
  EXPECT_TRUE(partial.pawn);
}

// Each case builds a state, resolves the clock from that state's own serializers and compares the
// optional time exactly.
TEST(ModifierClock, GameTime) {
  struct Case {
    const char* name;
    std::vector<Ent> ents;
    float interval;
    std::optional<float> expected;
  };
  // A U32 field value, the kind most cases use for tick bases and paused ticks.
  const auto u32 = [](uint32_t v) { return FieldValue(v); };
  // Pawns at slots 10 and 11 are what handle(10) and handle(11) point to; slot 20 is a trooper,
  // not a pawn.
  const auto pawns = std::vector<Ent>{pawn_at(10), pawn_at(11)};
  // Appends a case's extra entities after the two pawns.
  const auto with = [&](std::vector<Ent> extra) {
    auto all = pawns;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  };
  // First case traced: controllers 1 and 2 own pawns 10 and 11, while controller 3's handles name
  // the trooper at 20 and an empty slot 21, so its 20000 is passed over; the largest remaining
  // base is 9100, and 9100/60 - 100/60 = 150. "U32 tick bases compare unsigned" picks 4294967291
  // over 9100. The overflow case multiplies 4e9 by FLT_MAX / 1e9, about 4 * FLT_MAX, which is
  // beyond float range, so no time is given.
  const Case cases[] = {
      {"largest tick base of the controllers owning a pawn",
       with({controller(1, u32(9000), handle(10)), controller(2, u32(9100), handle(11)),
             controller(3, u32(20000), handle(20), handle(21)), Ent{"CCitadelTrooper", 20, {}},
             rules_at(30, u32(100))}),
       kSixtieth, 150.0f},
      {"without a pawn owner's tick base, the largest of every controller",
       with({Ent{"CCitadelPlayerController", 1, {{"m_hHeroPawn", FieldValue(handle(10))}}},
             controller(2, u32(9000), std::nullopt), controller(3, u32(9100), handle(20)),
             Ent{"CCitadelTrooper", 20, {}}, rules_at(30, u32(100))}),
       kSixtieth, 150.0f},
      {"a pawn owner's tick base that is no count falls back too",
       with({controller(1, FieldValue(9100.0f), handle(10)), controller(2, u32(9100), std::nullopt),
             rules_at(30, u32(100))}),
       kSixtieth, 150.0f},
      {"pawn handle when the hero pawn handle is absent",
       with({controller(1, u32(9100), std::nullopt, handle(11)), rules_at(30, u32(100))}), kSixtieth,
       150.0f},
      {"pawn handle when the hero pawn handle names no pawn",
       with({controller(1, u32(9100), handle(20), handle(11)), rules_at(30, u32(100))}), kSixtieth,
       150.0f},
      {"an inactive pawn counts",
       {pawn_at(10, false), controller(1, u32(9100), handle(10)), rules_at(30, u32(100))}, kSixtieth,
       150.0f},
      {"a handle index past the slots names nothing",
       with({controller(1, u32(9100), handle(10)), controller(2, u32(50000), handle(16383)),
             rules_at(30, u32(100))}),
       kSixtieth, 150.0f},
      {"a controller without pawn handles is ignored",
       with({controller(1, u32(9100), handle(10)), controller(2, u32(50000), std::nullopt),
             rules_at(30, u32(100))}),
       kSixtieth, 150.0f},
      {"a negative I32 tick base does not qualify",
       with({controller(1, FieldValue(int32_t{-5}), handle(10)), rules_at(30, u32(0))}), kSixtieth,
       std::nullopt},
      {"U32 tick bases compare unsigned",
       with({controller(1, u32(4294967291u), handle(10)), controller(2, u32(9100), handle(11)),
             rules_at(30, u32(0))}),
       kSixtieth, expected_time(kSixtieth, 4294967291u, 0)},
      {"I64 and U64 tick bases within 32 bits",
       with({controller(1, FieldValue(int64_t{9000}), handle(10)),
             controller(2, FieldValue(uint64_t{9100}), handle(11)), rules_at(30, u32(100))}),
       kSixtieth, 150.0f},
      {"I64 and U64 tick bases beyond 32 bits do not qualify",
       with({controller(1, FieldValue(int64_t{1} << 32), handle(10)),
             controller(2, FieldValue(uint64_t{1} << 32), handle(11)), rules_at(30, u32(0))}),
       kSixtieth, std::nullopt},
      {"a float tick base does not qualify",
       with({controller(1, FieldValue(9100.0f), handle(10)), rules_at(30, u32(0))}), kSixtieth,
       std::nullopt},
      {"paused ticks beyond the tick base give a negative time",
       with({controller(1, u32(100), handle(10)), rules_at(30, u32(160))}), kSixtieth,
       expected_time(kSixtieth, 100, 160)},
      {"paused ticks as a non-negative I32",
       with({controller(1, u32(9100), handle(10)), rules_at(30, FieldValue(int32_t{100}))}), kSixtieth,
       150.0f},
      {"negative I32 paused ticks",
       with({controller(1, u32(9100), handle(10)), rules_at(30, FieldValue(int32_t{-1}))}), kSixtieth,
       std::nullopt},
      {"paused ticks beyond 32 bits",
       with({controller(1, u32(9100), handle(10)), rules_at(30, FieldValue(uint64_t{1} << 32))}),
       kSixtieth, std::nullopt},
      {"only the first game rules entity counts",
       with({controller(1, u32(9100), handle(10)), rules_at(30, std::nullopt), rules_at(31, u32(100))}),
       kSixtieth, std::nullopt},
      {"no game rules", with({controller(1, u32(9100), handle(10))}), kSixtieth, std::nullopt},
      {"no controller", with({rules_at(30, u32(100))}), kSixtieth, std::nullopt},
      {"no entities", {}, kSixtieth, std::nullopt},
      {"zero interval", with({controller(1, u32(9100), handle(10)), rules_at(30, u32(100))}), 0.0f,
       std::nullopt},
      {"negative interval", with({controller(1, u32(9100), handle(10)), rules_at(30, u32(100))}),
       -kSixtieth, std::nullopt},
      {"infinite interval", with({controller(1, u32(9100), handle(10)), rules_at(30, u32(100))}),
       std::numeric_limits<float>::infinity(), std::nullopt},
      {"NaN interval", with({controller(1, u32(9100), handle(10)), rules_at(30, u32(100))}),
       std::numeric_limits<float>::quiet_NaN(), std::nullopt},
      {"an overflowing product", with({controller(1, u32(4000000000u), handle(10)), rules_at(30, u32(0))}),
       std::numeric_limits<float>::max() / 1e9f, std::nullopt},
  };
  // The loop runs every case even after one fails, and SCOPED_TRACE tags failures with the case
  // name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto state = state_of(c.ents, c.interval);
    const auto clock = ModifierClock::resolve(state.serializers);
    const auto t = clock.game_time(state);
    // When presence differs, the message shows the time that came back, or 0 when none did.
    ASSERT_EQ(t.has_value(), c.expected.has_value()) << (t ? *t : 0.0f);
    if (t) {
      // Exact float equality, which is why expected values come from expected_time's two separate
      // products rather than from (base - paused) * interval.
      EXPECT_EQ(*t, *c.expected);
    }
  }
}

TEST(ModifierClock, FloatArithmeticOfTheTwoProducts) {
  // 9,100 and 100 ticks of 1/60 s: 151.66667 - 1.6666667 is exactly 150.
  EXPECT_EQ(kSixtieth * 9100.0f, 151.66667f);
  EXPECT_EQ(kSixtieth * 100.0f, 1.6666667f);
  // The rounding error of each product cancels in the difference.
  EXPECT_EQ(expected_time(kSixtieth, 9100, 100), 150.0f);
}

TEST(ModifierClock, NoControllerSerializerMeansNoTime) {
  auto state = state_of({pawn_at(10), controller(1, FieldValue(uint32_t{9100}), handle(10)),
                         rules_at(30, FieldValue(uint32_t{100}))},
                        kSixtieth);
  // The entities still hold controller fields, but with the controller serializer swapped out
  // their keys no longer resolve.
  state.serializers = container({game_rules_serializer(), pawn_serializer()});
  const auto clock = ModifierClock::resolve(state.serializers);
  EXPECT_TRUE(clock.total_paused_ticks);
  // The paused-ticks key alone is not enough: game time needs a controller's tick base.
  EXPECT_EQ(clock.game_time(state), std::nullopt);
}

}  // namespace
