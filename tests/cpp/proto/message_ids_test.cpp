/*
 * Checks the id-to-name tables of two user-message enums and of the engine game events, and the
 * lookups built on them. The table tests pin each table's size and require strictly ascending ids
 * with distinct, non-empty names. They also list exactly which ids in each range are unassigned;
 * because the size plus the unassigned count equals the range width, no entry can lie outside the
 * range. The lookup tests feed every listed id back through try_from and as_str_name. They also
 * probe range ends, gaps and extreme values, and require a failed try_from to report the rejected
 * value.
 */
#include "proto/message_ids.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace vesk_proto::proto {
namespace {

// The ids of a range that a table does not list.
template <class Table>
std::vector<int32_t> missing_ids(const Table& table, int32_t first, int32_t last) {
  // A set of the listed ids turns each range check into a lookup and lets duplicate ids collapse.
  // The result ascends because the loop walks from first to last inclusive: a table holding 300
  // and 303, checked over 300..303, yields {301, 302}.
  std::set<int32_t> listed;
  for (const auto& entry : table) listed.insert(static_cast<int32_t>(entry.id));
  std::vector<int32_t> out;
  for (int32_t id = first; id <= last; ++id) {
    if (!listed.count(id)) out.push_back(id);
  }
  return out;
}

// Strictly ascending ids (so no duplicates) and distinct names.
template <class Table>
void expect_ascending_and_distinct(const Table& table) {
  std::set<std::string_view> names;
  for (size_t i = 0; i < table.size(); ++i) {
    if (i > 0) {
      // Strict less-than against the previous entry also rules out repeated ids, so no separate
      // set of ids is needed.
      EXPECT_LT(static_cast<int32_t>(table[i - 1].id), static_cast<int32_t>(table[i].id)) << table[i].name;
    }
    // insert reports false in .second when the name is already present, which flags a repeated
    // name.
    EXPECT_TRUE(names.insert(table[i].name).second) << table[i].name;
    EXPECT_FALSE(table[i].name.empty());
  }
}

TEST(MessageIdTables, CitadelUserMessageIds) {
  EXPECT_EQ(kCitadelUserMessageIdNames.size(), 67u);
  expect_ascending_and_distinct(kCitadelUserMessageIdNames);
  // Worked check: 300..373 spans 74 ids, and removing these 7 gaps leaves 67, the size checked
  // above.
  EXPECT_EQ(missing_ids(kCitadelUserMessageIdNames, 300, 373),
            (std::vector<int32_t>{301, 302, 305, 307, 328, 335, 359}));
  EXPECT_EQ(kCitadelUserMessageIdNames.front().name, "k_EUserMsg_Damage");
  EXPECT_EQ(kCitadelUserMessageIdNames.back().name, "k_EUserMsg_HeroReleaseVote");
  EXPECT_EQ(static_cast<int32_t>(CitadelUserMessageIds::k_EUserMsg_HeroKilled), 319);
}

TEST(MessageIdTables, EBaseUserMessages) {
  EXPECT_EQ(kBaseUserMessageNames.size(), 53u);
  expect_ascending_and_distinct(kBaseUserMessageNames);
  std::vector<int32_t> unassigned{102, 103, 108, 109, 112, 123, 126, 127, 129,
                                  133, 136, 137, 138, 139, 140, 141, 147, 152};
  // Ids 171 to 199 form one unassigned block. With the 18 single gaps that makes 47 of the 100 ids
  // in 101..200, leaving the 53 entries counted above.
  for (int32_t id = 171; id <= 199; ++id) unassigned.push_back(id);
  EXPECT_EQ(missing_ids(kBaseUserMessageNames, 101, 200), unassigned);
  EXPECT_EQ(static_cast<int32_t>(EBaseUserMessages::UM_MAX_BASE), 200);
}

TEST(MessageIdTables, EngineGameEvents) {
  EXPECT_EQ(kEngineGameEventNames.size(), 10u);
  expect_ascending_and_distinct(kEngineGameEventNames);
  EXPECT_EQ(missing_ids(kEngineGameEventNames, 450, 466),
            (std::vector<int32_t>{452, 453, 454, 455, 456, 457, 460}));
  uint32_t mask = 0;
  // Each id sets bit (id - 450), so 450 sets bit 0 and 466 sets bit 16; the rebuilt mask must
  // equal the exported constant.
  for (const auto& entry : kEngineGameEventNames) mask |= 1u << (entry.id - 450);
  EXPECT_EQ(mask, kEngineGameEventMask);
}

// Every listed member converts back from its id and names itself.
TEST(MessageIdLookups, EveryMemberRoundTrips) {
  for (const auto& entry : kCitadelUserMessageIdNames) {
    auto member = try_from<CitadelUserMessageIds>(static_cast<int32_t>(entry.id));
    ASSERT_TRUE(member) << entry.name;
    EXPECT_EQ(*member, entry.id);
    EXPECT_EQ(as_str_name(*member), entry.name);
  }
  for (const auto& entry : kBaseUserMessageNames) {
    auto member = try_from<EBaseUserMessages>(static_cast<int32_t>(entry.id));
    ASSERT_TRUE(member) << entry.name;
    EXPECT_EQ(as_str_name(*member), entry.name);
  }
}

struct TryFromCase {
  int32_t id;
  const char* citadel;  // nullptr: not a member
  const char* base;
};

TEST(MessageIdLookups, TryFrom) {
  // The ids cover each range's ends, their outer neighbours (299, 374, 201), gaps (301, 359, 102,
  // 199), zero, negatives and both int32 extremes. Every id is tried against both enums, so an id
  // valid for one enum is also checked as rejected by the other.
  const TryFromCase cases[] = {
      {300, "k_EUserMsg_Damage", nullptr},
      {301, nullptr, nullptr},
      {299, nullptr, nullptr},
      {374, nullptr, nullptr},
      {359, nullptr, nullptr},
      {373, "k_EUserMsg_HeroReleaseVote", nullptr},
      {319, "k_EUserMsg_HeroKilled", nullptr},
      {101, nullptr, "UM_AchievementEvent"},
      {102, nullptr, nullptr},
      {150, nullptr, "UM_HapticsManagerPulse"},
      {199, nullptr, nullptr},
      {200, nullptr, "UM_MAX_BASE"},
      {201, nullptr, nullptr},
      {0, nullptr, nullptr},
      {-1, nullptr, nullptr},
      {-300, nullptr, nullptr},
      {INT32_MIN, nullptr, nullptr},
      {INT32_MAX, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto citadel = try_from<CitadelUserMessageIds>(c.id);
    if (c.citadel) {
      ASSERT_TRUE(citadel) << c.id;
      EXPECT_EQ(as_str_name(*citadel), c.citadel);
    } else {
      ASSERT_FALSE(citadel) << c.id;
      // A rejected id comes back unchanged in the error's value field.
      EXPECT_EQ(citadel.error().value, c.id);
    }
    auto base = try_from<EBaseUserMessages>(c.id);
    if (c.base) {
      ASSERT_TRUE(base) << c.id;
      EXPECT_EQ(as_str_name(*base), c.base);
    } else {
      ASSERT_FALSE(base) << c.id;
      EXPECT_EQ(base.error().value, c.id);
    }
  }
}

TEST(MessageIdLookups, EngineGameEventName) {
  // The gaps 452, 455 and 460, the neighbours 449 and 467, and negative, zero and minimum ids must
  // all yield no name.
  const std::pair<int32_t, const char*> cases[] = {
      {450, "GE_FireBullets"}, {451, "GE_PlayerAnimEvent"}, {458, "GE_ParticleSystemManager"},
      {466, "GE_RemoveBullet"}, {452, nullptr},             {455, nullptr},
      {460, nullptr},           {449, nullptr},             {467, nullptr},
      {-450, nullptr},          {0, nullptr},               {INT32_MIN, nullptr},
  };
  for (const auto& [id, name] : cases) {
    const auto found = engine_game_event_name(id);
    if (name) {
      ASSERT_TRUE(found) << id;
      EXPECT_EQ(*found, name);
    } else {
      EXPECT_FALSE(found) << id;
    }
  }
}

TEST(MessageIdLookups, NameOfANonMemberValueIsEmpty) {
  // Casting an unlisted number into the enum is allowed, and as_str_name then gives an empty
  // string: 301 is a gap, 1000 lies past the range and -5 lies below it.
  EXPECT_EQ(as_str_name(static_cast<CitadelUserMessageIds>(301)), "");
  EXPECT_EQ(as_str_name(static_cast<CitadelUserMessageIds>(1000)), "");
  EXPECT_EQ(as_str_name(static_cast<EBaseUserMessages>(-5)), "");
}

}  // namespace
}  // namespace vesk_proto::proto
