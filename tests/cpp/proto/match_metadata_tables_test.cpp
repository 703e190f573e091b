// The field tables of the post-match messages: row count, ascending unique numbers, the last
// number (everything above it is skipped) and the names that are easy to get wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "proto/match_metadata.h"

namespace vesk_proto::proto {
namespace {

using namespace c_msg_match_meta_data_contents;
using namespace c_msg_match_player_damage_matrix;
using namespace c_msg_match_player_paths_data;

// Summary of one field table: the message name, the row count, the highest field number, whether
// numbers strictly rise, and whether every name is distinct.
struct TableShape {
  const char* message;
  size_t rows;
  uint32_t last;
  bool ascending;
  bool unique_names;
};

template <class M>
TableShape shape_of() {
  // Reads M::fields() at compile time. kTable.back() needs at least one row, and every message
  // listed below has one.
  static constexpr auto kTable = M::fields();
  TableShape s{M::kName, kTable.size(), kTable.back().number, true, true};
  std::set<std::string> names;
  for (size_t i = 0; i < kTable.size(); ++i) {
    // The test uses >=, so a repeated number also clears ascending. A table that passes therefore
    // has unique numbers.
    if (i > 0 && kTable[i - 1].number >= kTable[i].number) s.ascending = false;
    // set::insert returns false in .second when the name was already seen.
    if (!names.insert(kTable[i].name).second) s.unique_names = false;
  }
  return s;
}

// Scans M::fields() for the row with this number. It returns an empty string when no row matches,
// so a wrong number fails the comparison instead of crashing.
template <class M>
std::string name_of(uint32_t number) {
  for (const auto& row : M::fields())
    if (row.number == number) return row.name;
  return "";
}

// Fewer rows than the last number means gaps in the numbering. MatchInfo has 35 rows up to 37, so
// two numbers in that range are missing. Players has 31 rows up to 48, leaving 17 missing.
TEST(MatchMetadataTables, Shapes) {
  const struct {
    TableShape actual;
    size_t rows;
    uint32_t last;
  } cases[] = {
      {shape_of<CCitadelUserMsgPostMatchDetails>(), 1, 1},
      {shape_of<CMsgMatchMetaDataContents>(), 1, 2},
      {shape_of<MatchInfo>(), 35, 37},
      {shape_of<Objective>(), 10, 11},
      {shape_of<Pause>(), 3, 3},
      {shape_of<WatchedDeathReplay>(), 2, 2},
      {shape_of<MidBoss>(), 3, 3},
      {shape_of<StreetBrawlRound>(), 2, 2},
      {shape_of<Teams>(), 2, 2},
      {shape_of<CustomUserStatInfo>(), 2, 2},
      {shape_of<CExtraMsgBlock>(), 4, 4},
      {shape_of<Players>(), 31, 48},
      {shape_of<Deaths>(), 6, 12},
      {shape_of<Position>(), 3, 3},
      {shape_of<Items>(), 7, 7},
      {shape_of<Ping>(), 3, 3},
      {shape_of<AbilityStat>(), 2, 2},
      {shape_of<BookReward>(), 3, 3},
      {shape_of<PlayerAccolade>(), 3, 3},
      {shape_of<PowerUpBuff>(), 5, 5},
      {shape_of<HeroXpReward>(), 1, 1},
      {shape_of<CMsgHeroXpGrant>(), 3, 3},
      {shape_of<CMsgMatchPlayerRankData>(), 8, 9},
      {shape_of<CMsgPlayerHeroData>(), 2, 2},
      {shape_of<CMsgEquippedItemList>(), 1, 1},
      {shape_of<CsoEconItem>(), 14, 18},
      {shape_of<CsoEconItemAttribute>(), 3, 3},
      {shape_of<CsoEconItemEquipped>(), 2, 2},
      {shape_of<PlayerStats>(), 51, 51},
      {shape_of<GoldSource>(), 5, 5},
      {shape_of<CustomUserStat>(), 2, 3},
      {shape_of<CMsgTrackedStat>(), 2, 2},
      {shape_of<CMsgMatchPlayerDamageMatrix>(), 3, 3},
      {shape_of<DamageDealer>(), 2, 2},
      {shape_of<DamageSource>(), 2, 4},
      {shape_of<DamageToPlayer>(), 2, 2},
      {shape_of<SourceDetails>(), 2, 2},
      {shape_of<CMsgMatchPlayerPathsData>(), 5, 5},
      {shape_of<Path>(), 10, 11},
  };
  for (const auto& c : cases) {
    // Labels each failure with the message name, since all the checks share one loop.
    SCOPED_TRACE(c.actual.message);
    EXPECT_EQ(c.actual.rows, c.rows);
    EXPECT_EQ(c.actual.last, c.last);
    EXPECT_TRUE(c.actual.ascending);
    EXPECT_TRUE(c.actual.unique_names);
  }
}

// Each check fixes one number-to-name pairing through name_of.
TEST(MatchMetadataTables, Names) {
  EXPECT_EQ(name_of<PlayerStats>(8), "gold_boss_orb");
  EXPECT_EQ(name_of<PlayerStats>(4), "gold_player_orbs");
  EXPECT_EQ(name_of<PlayerStats>(44), "player_barriering");
  EXPECT_EQ(name_of<Players>(29), "earned_holiday_award_2025");
  EXPECT_EQ(name_of<Players>(48), "player_tracked_stats");
  EXPECT_EQ(name_of<MatchInfo>(29), "match_tracked_stats");
  EXPECT_EQ(name_of<MatchInfo>(20), "is_high_skill_range_parties");
  EXPECT_EQ(name_of<CsoEconItem>(13), "interior_item");
  EXPECT_EQ(name_of<PowerUpBuff>(1), "type");
}

}  // namespace
}  // namespace vesk_proto::proto
