/*
 * Tests the columnar sink for player-state rows. Rows are appended to a PlayerStateColumns, the
 * columns are then consumed in order into exported array nodes, and each node's name, format code,
 * first child format, length and null count are checked against the expected layout.
 */
#include "core/player_states/columns.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using vesk::player_states::DecodedStates;
using vesk::player_states::PlayerStateColumns;
using vesk::player_states::PlayerStateRow;

// One exported column flattened into plain values so tests can compare them; child_format stays
// empty for a column with no children.
struct Exported {
  std::string name;
  std::string format;
  std::string child_format;
  int64_t length;
  int64_t nulls;
};

// Takes the columns by value and moves them out, so the source object is used up. A column whose
// export fails is reported under its name and skipped, which leaves the result shorter than
// expected.
std::vector<Exported> export_all(PlayerStateColumns columns) {
  std::vector<Exported> out;
  for (auto& column : std::move(columns).into_columns()) {
    const std::string name = column.name();
    auto node = std::move(column).into_export();
    EXPECT_TRUE(node) << name;
    if (!node) continue;
    out.push_back({name, node->format, node->children.empty() ? "" : node->children[0].format,
                   node->length, node->null_count});
  }
  return out;
}

// A fresh object with no rows must still export all nine columns with their types, each of length
// zero.
TEST(PlayerStateColumns, NineTypedColumnsEvenWithoutRows) {
  const auto columns = export_all(PlayerStateColumns());
  const std::vector<std::pair<std::string, std::string>> expected{
      {"tick", "i"}, {"steam_id", "L"}, {"hero_id", "l"},
      {"states", "+L"}, {"unknown_states", "+L"},
      {"enabled_states", "+L"}, {"unknown_enabled_states", "+L"},
      {"disabled_states", "+L"}, {"unknown_disabled_states", "+L"}};
  ASSERT_EQ(columns.size(), expected.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    EXPECT_EQ(columns[i].name, expected[i].first);
    EXPECT_EQ(columns[i].format, expected[i].second) << columns[i].name;
    EXPECT_EQ(columns[i].length, 0);
  }
  EXPECT_EQ(columns[4].child_format, "I") << "unnamed bits are UInt32";
}

TEST(PlayerStateColumns, MaskColumnsAreNullTogether) {
  auto states = std::make_shared<DecodedStates>();
  states->names.push_back(std::make_shared<const std::string>("STUNNED"));
  states->unknown = {40};
  const auto empty = std::make_shared<const DecodedStates>();
  PlayerStateColumns columns;
  columns.append(PlayerStateRow{7, std::nullopt, 6, {states, nullptr, empty}});
  columns.append(PlayerStateRow{8, 76561198000000001u, 6, {nullptr, nullptr, nullptr}});
  const auto out = export_all(std::move(columns));
  // Traced per column: tick and hero never null (0); Steam ID is null only in row one (1); states
  // and unknown_states are null only in row two (1); the enabled pair is null in both rows (2);
  // the disabled pair is null only in row two, because the empty value in row one still counts as
  // present (1).
  const std::vector<int64_t> nulls{0, 1, 0, 1, 1, 2, 2, 1, 1};
  ASSERT_EQ(out.size(), nulls.size());
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].length, 2) << out[i].name;
    EXPECT_EQ(out[i].nulls, nulls[i]) << out[i].name;
  }
}

}  // namespace
