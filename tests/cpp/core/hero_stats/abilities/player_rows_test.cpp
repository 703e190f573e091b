// One player's ability-stat rows on in-memory inputs: targets, not-applicable rows, the gating of
// effects by scope, the percentage combination, strict failures and unavailable inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hero_stats/abilities/ability_fixture.h"
#include "core/hero_stats/abilities/player_calculation.h"

namespace {

using namespace vesk_test::stats;
using namespace vesk::hero_stats::abilities;

// All five ability stats, queried by default in every PlayerRows test.
const std::vector<AbilityStat> kAll = {AbilityStat::cooldown_reduction, AbilityStat::item_cooldown_reduction,
                                       AbilityStat::duration_bonus, AbilityStat::range_bonus,
                                       AbilityStat::radius_bonus};

struct PlayerRows : AbilityFixture {
  PlayerRows() {
    w.set_items(kController, {3010, 3011, 3012});
    // Pawn slots 20 to 23 hold abilities 2001 to 2004. Only slot 22 (ability 2003) has charges
    // (3), so charged-scope changes reach 2003 alone.
    w.set_abilities(kPawn, {{20, 2001}, {21, 2002}, {22, 2003}, {23, 2004}});
    for (const auto& [index, charges] : {std::pair{20u, 0}, {21u, 0}, {22u, 3}, {23u, 0}}) {
      w.set(index, "m_iMaxAbilityCharges", int32_t(charges));
    }
    set_imbuements({{3010, {2002}}});
    query.stats = kAll;
    query.include_items = true;
    // In non-strict mode a failure becomes a row with a diagnostic instead of ending the
    // calculation. Turning strict on gives the single error line instead.
    query.strict = false;
  }
  // "id stat status value [diagnostic]" per row, or the error.
  std::vector<std::string> rows(int64_t hero = 6) {
    // A fresh result with metadata is built on each call, so rows from earlier calls never pile
    // up.
    AbilityStatResult result{{}, {}, AbilityMetadata(cat, query.stats, query.mode)};
    const auto done = calculate_player(w.state, cat, tracker, w.at(kController), hero, query, result);
    if (!done) return {done.error().to_string()};
    contributions_seen = result.contributions;
    std::vector<std::string> out;
    for (const auto& r : result.values) {
      std::string d = std::to_string(r.ability_id) + " " + std::string(ability_stat_name(r.stat)) + " " +
                      std::string(r.status) + " " + (r.value ? std::to_string(*r.value).substr(0, 5) : "none");
      if (r.diagnostic) d += " [" + *r.diagnostic + "]";
      out.push_back(d);
    }
    return out;
  }
  // The rows of one stat.
  std::vector<std::string> of(const std::vector<std::string>& all, std::string_view stat) {
    std::vector<std::string> out;
    for (const auto& r : all) {
      if (r.find(" " + std::string(stat) + " ") != std::string::npos) out.push_back(r);
    }
    return out;
  }
  AbilityStatQuery query;
  std::vector<AbilityContribution> contributions_seen;
};

TEST_F(PlayerRows, ScopesReachTheirTargets) {
  query.explain = true;
  const auto all = rows();
  // Rows are ordered by ability ID, with items 3010 to 3012 after abilities 2001 to 2004. Ability
  // stats on items are marked not_applicable, and item cooldown on abilities is marked
  // not_applicable.
  EXPECT_EQ(of(all, "cooldown_reduction"), (std::vector<std::string>{
                                               "2001 cooldown_reduction calculated 0.000",
                                               "2002 cooldown_reduction calculated 0.000",
                                               "2003 cooldown_reduction calculated 20.00",  // charged
                                               "2004 cooldown_reduction calculated 10.00",  // ultimate
                                               "3010 cooldown_reduction not_applicable none",
                                               "3011 cooldown_reduction not_applicable none",
                                               "3012 cooldown_reduction not_applicable none",
                                           }));
  EXPECT_EQ(of(all, "item_cooldown_reduction"), (std::vector<std::string>{
                                                    "2001 item_cooldown_reduction not_applicable none",
                                                    "2002 item_cooldown_reduction not_applicable none",
                                                    "2003 item_cooldown_reduction not_applicable none",
                                                    "2004 item_cooldown_reduction not_applicable none",
                                                    "3010 item_cooldown_reduction calculated 15.00",
                                                    "3011 item_cooldown_reduction not_applicable none",  // disabled
                                                    "3012 item_cooldown_reduction calculated 15.00",
                                                }));
  // Imbue-only changes reach the imbued ability; the next-cast change never counts.
  EXPECT_EQ(of(all, "duration_bonus")[1], "2002 duration_bonus calculated 25.00");
  EXPECT_EQ(of(all, "duration_bonus")[0], "2001 duration_bonus calculated 0.000");
  EXPECT_EQ(of(all, "range_bonus")[1], "2002 range_bonus calculated 10.00");
  // Index 6 is item 3012. The global radius change from 3010 reaches an item that was never
  // imbued.
  EXPECT_EQ(of(all, "radius_bonus")[6], "3012 radius_bonus calculated 12.00");

  // Among 2002's duration contributions, exactly one is next-cast, and it is excluded and
  // inactive. Every other one is included and comes from upgrade_imbued_duration.
  size_t next_cast = 0;
  for (const auto& c : contributions_seen) {
    if (c.ability_id != 2002 || c.stat != AbilityStat::duration_bonus) continue;
    if (c.scope == EffectScope::next_cast) {
      ++next_cast;
      EXPECT_FALSE(c.included);
      EXPECT_EQ(c.state, EffectState::inactive);
    } else {
      EXPECT_TRUE(c.included);
      EXPECT_EQ(c.source, "upgrade_imbued_duration");
    }
  }
  EXPECT_EQ(next_cast, 1u);
}

TEST_F(PlayerRows, TargetsAndBaseline) {
  query.stats = {AbilityStat::cooldown_reduction};
  query.include_items = false;
  // Without items, each of the four bound abilities gets one row.
  EXPECT_EQ(rows().size(), 4u);  // the bound abilities only
  // The rows come out sorted by ID regardless of the list's order. An empty list gives no rows,
  // while a reset (absent) list means every target.
  query.abilities = std::vector<uint32_t>{3011, 2003};
  EXPECT_EQ(rows(), (std::vector<std::string>{"2003 cooldown_reduction calculated 20.00",
                                              "3011 cooldown_reduction not_applicable none"}));
  query.abilities = std::vector<uint32_t>{};
  EXPECT_TRUE(rows().empty());

  // In baseline the catalog tells the charges: a record without a charge count cannot be valued.
  query.abilities.reset();
  query.mode = StatMode::baseline;
  const std::string failure = "tick 100 player 76561198000000001 ability 2001 cooldown_reduction: unresolved "
                              "stat value in ability_siphon_life";
  const auto baseline = rows();
  ASSERT_EQ(baseline.size(), 4u);
  // In baseline mode, 2001's record has no charge count, so its row is unresolved. Its diagnostic
  // carries the full tick, player and ability context.
  EXPECT_EQ(baseline[0], "2001 cooldown_reduction unresolved none [" + failure + "]");
  EXPECT_EQ(baseline[2], "2003 cooldown_reduction calculated 20.00");
  EXPECT_EQ(baseline[3], "2004 cooldown_reduction calculated 10.00");
  // In strict mode the same failure becomes the only line.
  query.strict = true;
  EXPECT_EQ(rows(), std::vector<std::string>{failure});
}

TEST_F(PlayerRows, UnavailableInputs) {
  query.stats = {AbilityStat::range_bonus, AbilityStat::radius_bonus};
  // Hero 99 is not in the catalog: rows only for an explicit list.
  EXPECT_TRUE(rows(99).empty());
  // The duplicate 3010 is collapsed. Each of the two listed targets gets one unresolved row per
  // stat, sorted, for four rows in total.
  query.abilities = std::vector<uint32_t>{3010, 2001, 3010};
  EXPECT_EQ(rows(99), (std::vector<std::string>{
                          "2001 range_bonus unresolved none [missing hero 99]",
                          "2001 radius_bonus unresolved none [missing hero 99]",
                          "3010 range_bonus unresolved none [missing hero 99]",
                          "3010 radius_bonus unresolved none [missing hero 99]",
                      }));
  query.strict = true;
  EXPECT_EQ(rows(99), std::vector<std::string>{"missing hero 99"});

  // A known hero without a pawn: the bound signature abilities, each with the inputs' error.
  query.strict = false;
  query.abilities.reset();
  w.unset(kController, "m_hHeroPawn");
  const auto unavailable = rows();
  // Eight rows means four bound abilities times two stats.
  ASSERT_EQ(unavailable.size(), 8u);
  EXPECT_EQ(unavailable[0], "2001 range_bonus unresolved none [player has no current pawn]");
  EXPECT_EQ(unavailable[7], "2004 radius_bonus unresolved none [player has no current pawn]");
}

// The expected values follow a + (1 - a/100) × b. For example, 20 and 50 give 20 + 0.8 × 50 = 60,
// and -10 and 20 give -10 + 1.1 × 20 = 12. Reaching 100 stays at 100. Values above 100 and NaN are
// rejected, and two values of -1e308 overflow. An empty list gives 0.
TEST(PercentageCombination, Table) {
  struct Case {
    std::vector<double> values;
    std::string expected;
  } cases[] = {
      {{}, "0.000000"},
      {{20, 50}, "60.000000"},
      {{100, 30}, "100.000000"},
      {{-10, 20}, "12.000000"},
      {{100.5}, "invalid ability percentage"},
      {{std::numeric_limits<double>::quiet_NaN()}, "invalid ability percentage"},
      {{-1e308, -1e308}, "ability percentage overflow"},
  };
  for (const Case& c : cases) {
    const auto total = combine_percentages(c.values);
    EXPECT_EQ(total ? std::to_string(*total) : total.error().to_string(), c.expected);
  }
}

}  // namespace
