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

// Maps holding heap-owning values (Bytes, F32Vec) among inline ones: copies are deep and
// independent, copies with room take new entries and replacements, assignment to self and moves
// keep every value, and teardown frees each buffer once (checked under the sanitizers).
TEST(FieldMap, CopiesAndTeardownWithOwningValues) {
  namespace fv = zentrel::entity::field_value;
  const auto value_for = [](size_t i, int mix) {
    const uint8_t b[] = {uint8_t(i), uint8_t(i >> 8), 1};
    const float f[] = {float(i), 0.5f};
    switch ((i + mix) % 4) {
      case 0: return FieldValue(fv::Bytes(std::span<const uint8_t>(b)));
      case 1: return FieldValue(fv::F32Vec(std::span<const float>(f)));
      case 2: return FieldValue(fv::Vector3{float(i), 1, 2});
      default: return FieldValue(uint64_t{i});
    }
  };
  for (const int owning : {0, 1}) {  // 0: only inline values; 1: every other value owns a buffer
    for (const size_t n : {0u, 1u, 5u, 40u}) {
      SCOPED_TRACE(testing::Message() << "owning=" << owning << " n=" << n);
      const std::vector<uint64_t> keys = test_keys(n);
      const auto expected = [&](size_t i, int mix) {
        return owning ? value_for(i, mix) : FieldValue(int32_t(i + mix));
      };
      FieldMap base;
      for (size_t i = 0; i < n; ++i) base[keys[i]] = expected(i, 0);

      FieldMap copy;
      copy[uint64_t{12345}] = value_for(1, 0);  // replaced by the copy, freed once
      copy.assign_with_room(base, 3);
      EXPECT_TRUE(copy == base);
      for (size_t i = 0; i < n; ++i) copy[keys[i]] = expected(i, 1);  // replace each value
      copy[uint64_t{0xABCDEF}] = value_for(n, 0);                    // and add one
      for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(base.find(keys[i])->second, expected(i, 0));  // the original is untouched
        EXPECT_EQ(copy.find(keys[i])->second, expected(i, 1));
      }
      EXPECT_EQ(copy.size(), n + 1);

      copy.assign_with_room(copy, 1);  // self: same content
      EXPECT_EQ(copy.size(), n + 1);
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(copy.find(keys[i])->second, expected(i, 1));

      FieldMap moved(std::move(copy));
      EXPECT_EQ(moved.size(), n + 1);
      FieldMap assigned;
      assigned = base;
      assigned = std::move(moved);
      EXPECT_EQ(assigned.size(), n + 1);
      EXPECT_EQ(keys_in_order(assigned).back(), uint64_t{0xABCDEF});
      FieldMap copied(assigned);
      EXPECT_TRUE(copied == assigned);
      FieldMap& alias = copied;
      copied = alias;
      EXPECT_TRUE(copied == assigned);
    }
  }
}

}  // namespace
