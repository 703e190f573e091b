/*
 * Tests sorting, filtering, renaming, selecting and the refusal messages of the summary Table, all
 * on one five-row sample whose "row" column records each row's starting position so that the tests
 * can read back the permutation an operation produced.
 */
#include "core/summary/table.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "table_access.h"

namespace vesk::summary {
namespace {

// "time" has ties and "who" has two nulls, so the second sort key and the null placement both
// decide some rows.
Table sample() {
  Table t;
  t.add("time", U32{2, 1, 2, 1, 2});
  t.add("who", OptU64{7, 5, std::nullopt, std::nullopt, 7});
  t.add("name", Texts{"b", "a", "c", "d", "a"});
  t.add("row", U32{0, 1, 2, 3, 4});
  return t;
}

TEST(SummaryTable, SortIsAscendingWithNullsFirstAndStable) {
  Table t = sample();
  constexpr std::array<std::string_view, 2> keys = {"time", "who"};
  ASSERT_TRUE(t.sort_by(keys));
  // Time 1 holds rows 1 (who 5) and 3 (null), and the null comes first, giving 3, 1; time 2 holds
  // rows 2 (null), 0 (7) and 4 (7), giving 2, 0, 4 with the tie kept in input order.
  EXPECT_EQ(column<U32>(t, "row"), (U32{3, 1, 2, 0, 4}));  // rows 0 and 4 tie: input order kept
  EXPECT_EQ(column<OptU64>(t, "who"), (OptU64{std::nullopt, 5, std::nullopt, 7, 7}));

  constexpr std::array<std::string_view, 3> three = {"time", "who", "name"};
  // Sorting the already sorted table by name as a third key breaks the 0/4 tie: row 4 has "a" and
  // row 0 has "b".
  ASSERT_TRUE(t.sort_by(three));
  EXPECT_EQ(column<U32>(t, "row"), (U32{3, 1, 2, 4, 0}));
}

TEST(SummaryTable, FilterRenameSelect) {
  // The mask keeps rows 0, 2 and 4, in their original order.
  Table t = sample().filter({true, false, true, false, true});
  EXPECT_EQ(column<U32>(t, "row"), (U32{0, 2, 4}));
  EXPECT_EQ(column<Texts>(t, "name"), (Texts{"b", "c", "a"}));

  ASSERT_TRUE(t.rename("who", "steam_id"));
  constexpr std::array<std::string_view, 2> names = {"row", "steam_id"};
  auto selected = t.select(names);
  ASSERT_TRUE(selected);
  EXPECT_EQ(column_names(*selected), (std::vector<std::string>{"row", "steam_id"}));
  EXPECT_EQ(selected->height(), 3u);
}

TEST(SummaryTable, RefusalsNameTheColumn) {
  Table t = sample();
  EXPECT_EQ(t.rename("missing", "x").error(), "column \"missing\" not found");
  EXPECT_EQ(t.rename("time", "row").error(), "column \"row\" already exists");
  constexpr std::array<std::string_view, 1> missing = {"missing"};
  EXPECT_EQ(t.select(missing).error(), "column \"missing\" not found");
  EXPECT_EQ(t.sort_by(missing).error(), "column \"missing\" not found");
  // "time" holds U32 values, so asking for text is refused rather than converted.
  EXPECT_EQ(t.get<Texts>("time").error(), "column \"time\" has another type");
  constexpr std::array<std::string_view, 2> twice = {"row", "row"};
  EXPECT_EQ(t.select(twice).error(), "column \"row\" selected twice");
}

}  // namespace
}  // namespace vesk::summary
