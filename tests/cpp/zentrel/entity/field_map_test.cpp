#include "zentrel/entity/field_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using zentrel::entity::entities::FieldMap;
using zentrel::entity::field_value::FieldValue;

// Keys spread like packed paths: small first components, some with deeper components set.
std::vector<uint64_t> test_keys(size_t n) {
  std::vector<uint64_t> keys;
  for (size_t i = 0; i < n; ++i) keys.push_back(i % 3 == 0 ? (uint64_t{1} << 56) | (i << 8) | 7 : i);
  return keys;
}

std::vector<uint64_t> keys_in_order(const FieldMap& m) {
  std::vector<uint64_t> out;
  for (const auto& [key, value] : m) out.push_back(key);
  return out;
}

// Every way of adding keeps insertion order, finds every key and replaces in place, across the
// index growth points and from an empty map, a reserved map and a copy with room.
TEST(FieldMap, InsertFindReplaceInOrder) {
  for (const size_t n : {1u, 2u, 3u, 7u, 8u, 9u, 64u, 65u, 300u}) {
    for (const int start : {0, 1, 2}) {  // empty, reserved, copy of a half-filled map with room
      SCOPED_TRACE(testing::Message() << "n=" << n << " start=" << start);
      const std::vector<uint64_t> keys = test_keys(n);
      FieldMap m;
      size_t first = 0;
      if (start == 1) m.reserve(n);
      if (start == 2) {
        FieldMap half;
        for (first = 0; first < n / 2; ++first) half[keys[first]] = FieldValue(int32_t(first));
        m.assign_with_room(half, half.size());
      }
      for (size_t i = first; i < n; ++i) {
        if (i % 3 == 0) {
          FieldValue& slot = m[keys[i]];
          EXPECT_EQ(slot, FieldValue());  // a new key reads as the default
          slot = FieldValue(int32_t(i));
        } else if (i % 3 == 1) {
          EXPECT_TRUE(m.insert_or_assign(keys[i], FieldValue(int32_t(i))).second);
        } else {
          EXPECT_TRUE(m.emplace(keys[i], FieldValue(int32_t(i))).second);
        }
      }
      ASSERT_EQ(m.size(), n);
      EXPECT_EQ(keys_in_order(m), keys);
      for (size_t i = 0; i < n; ++i) {
        const auto it = m.find(keys[i]);
        ASSERT_NE(it, m.end());
        EXPECT_EQ(it->second, FieldValue(int32_t(i)));
      }
      EXPECT_EQ(m.find(uint64_t{0xABCDEF}), m.end());

      // Replacing adds nothing and keeps the order; the unchanged copy still holds the old values.
      const FieldMap before = m;
      for (size_t i = 0; i < n; ++i) m[keys[i]] = FieldValue(uint64_t{i});
      EXPECT_FALSE(m.emplace(keys[0], FieldValue(false)).second);
      EXPECT_FALSE(m.insert_or_assign(keys[n - 1], FieldValue(uint64_t{n - 1})).second);
      EXPECT_EQ(m.size(), n);
      EXPECT_EQ(keys_in_order(m), keys);
      EXPECT_EQ(m[keys[n - 1]], FieldValue(uint64_t{n - 1}));
      EXPECT_EQ(before.find(keys[0])->second, FieldValue(int32_t(0)));
      EXPECT_FALSE(m == before);
      FieldMap copy;
      copy.assign_with_room(m, 0);
      EXPECT_TRUE(copy == m);
    }
  }
}

}  // namespace
