#include "zentrel/entity/field_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "zentrel/entity/field_map_blocks.h"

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

// Copies are independent whatever mix of owning and inline values they hold: stores on either side
// after a copy (a value of the other ownership over each one, new keys past every growth point)
// leave the other side as it was. Covers maps larger than one block of the raw entry copy, a
// copy onto itself, a moved-from map taking new values and a value added from the map itself
// while the entry array grows.
TEST(FieldMap, CopiesStayIndependentUnderStores) {
  namespace fv = zentrel::entity::field_value;
  const auto owning = [](size_t i) {
    if (i % 2) {
      const float f[] = {float(i), -1.0f, 0.25f};
      return FieldValue(fv::F32Vec(std::span<const float>(f)));
    }
    const uint8_t b[] = {uint8_t(i), uint8_t(i >> 8), 0xAB};
    return FieldValue(fv::Bytes(std::span<const uint8_t>(b)));
  };
  const auto inline_value = [](size_t i) { return FieldValue(fv::Vector3{float(i), 2, 3}); };
  // Pattern 0: every value inline; 1: one owning value at the end; 2: every third owning.
  const auto original = [&](size_t i, size_t n, int pattern) {
    const bool owns = pattern == 2 ? i % 3 == 0 : pattern == 1 && i + 1 == n;
    return owns ? owning(i) : inline_value(i);
  };
  // The value a store puts over entry i: of the other ownership.
  const auto flipped = [&](size_t i, size_t n, int pattern) {
    return original(i, n, pattern).kind() == FieldValue::Kind::Vector3 ? owning(i + 1000)
                                                                       : inline_value(i + 1000);
  };
  for (const int pattern : {0, 1, 2}) {
    for (const size_t n : {1u, 63u, 64u, 65u, 130u, 200u}) {
      SCOPED_TRACE(testing::Message() << "pattern=" << pattern << " n=" << n);
      const std::vector<uint64_t> keys = test_keys(n + 64);
      FieldMap a;
      for (size_t i = 0; i < n; ++i) a[keys[i]] = original(i, n, pattern);
      FieldMap b(a);
      FieldMap c;
      c.assign_with_room(a, 5);
      ASSERT_TRUE(b == a);
      ASSERT_TRUE(c == a);

      // Stores on a: every value flipped, then new keys (growing both arrays).
      for (size_t i = 0; i < n; ++i) a[keys[i]] = flipped(i, n, pattern);
      for (size_t i = n; i < n + 64; ++i) a.insert_or_assign(keys[i], owning(i));
      // Stores on c: half the values flipped, new keys of both kinds.
      for (size_t i = 0; i < n; i += 2) c.insert_or_assign(keys[i], flipped(i, n, pattern));
      for (size_t i = n; i < n + 64; ++i) c[keys[i]] = i % 2 ? owning(i) : inline_value(i);

      for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(a.find(keys[i])->second, flipped(i, n, pattern));
        EXPECT_EQ(b.find(keys[i])->second, original(i, n, pattern));
        EXPECT_EQ(c.find(keys[i])->second, i % 2 ? original(i, n, pattern) : flipped(i, n, pattern));
      }
      EXPECT_EQ(b.size(), n);
      EXPECT_EQ(a.size(), n + 64);
      EXPECT_EQ(c.size(), n + 64);
      EXPECT_EQ(keys_in_order(c), keys);

      // Onto itself: through an alias, and with room enough to move every entry.
      FieldMap& alias = b;
      b = alias;
      b.assign_with_room(b, 1000);
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(b.find(keys[i])->second, original(i, n, pattern));

      // A value taken from the map itself while the entry array is full.
      FieldMap full;
      full.assign_with_room(b, 0);
      const auto added = full.insert_or_assign(uint64_t{0xFEED}, full.find(keys[n - 1])->second);
      EXPECT_TRUE(added.second);
      EXPECT_EQ(added.first->second, original(n - 1, n, pattern));
      EXPECT_EQ(full.find(keys[n - 1])->second, original(n - 1, n, pattern));

      // A moved-from map is empty and takes new values.
      FieldMap taken(std::move(c));
      EXPECT_EQ(taken.size(), n + 64);
      EXPECT_TRUE(c.empty());
      EXPECT_EQ(c.find(keys[0]), c.end());
      c[keys[0]] = owning(7);
      c.emplace(keys[1], inline_value(8));
      EXPECT_EQ(c.size(), 2u);
      EXPECT_EQ(c.find(keys[0])->second, owning(7));
      a = std::move(taken);
      EXPECT_EQ(a.size(), n + 64);
      EXPECT_EQ(a.find(keys[n])->second, n % 2 ? owning(n) : inline_value(n));
    }
  }
}

// The update loop's stores (prepare_stores, then store_slot) give the same map as operator[]:
// same entries in the same order, replaced in place, across every index growth point.
TEST(FieldMap, StoreSlotAddsAndReplacesLikeOperatorIndex) {
  for (const size_t n : {1u, 2u, 3u, 8u, 9u, 64u, 65u, 300u}) {
    for (const int start : {0, 1, 2}) {  // empty, reserved, copy of a half-filled map with room
      SCOPED_TRACE(testing::Message() << "n=" << n << " start=" << start);
      const std::vector<uint64_t> keys = test_keys(n);
      FieldMap m, expected;
      if (start == 1) m.reserve(n);
      if (start == 2) {
        FieldMap half;
        for (size_t i = 0; i < n / 2; ++i) half[keys[i]] = FieldValue(int32_t(i));
        m.assign_with_room(half, half.size());
      }
      // Runs of stores of every length, each mixing new keys and keys already there.
      size_t next = 0;
      for (size_t run = 1; next < n; ++run) {
        m.prepare_stores();
        for (size_t j = 0; j < run && next < n; ++j, ++next) {
          m.store_slot(keys[next]).set(int64_t(next));
          expected[keys[next]] = FieldValue(int64_t(next));
          const size_t again = next / 2;  // a replacement
          m.store_slot(keys[again]).set(int64_t(again) + 1);
          expected[keys[again]] = FieldValue(int64_t(again) + 1);
        }
      }
      EXPECT_EQ(m.size(), n);
      EXPECT_EQ(keys_in_order(m), keys_in_order(expected));
      EXPECT_TRUE(m == expected);
    }
  }
}

// A map laid over a shared base reads exactly as a copy of the base given the same writes: size,
// order, every find (also stepping on from a found entry), equality, through every way of writing
// (the update loop's stores, insert_or_assign, emplace, operator[]), with owning values on both
// sides. The base never changes; copies of the layered map are independent; mutable iterators
// turn it into the plain map it reads as; it keeps the base alive after everyone else let go.
TEST(FieldMap, LayeredMapReadsAsACopyOfItsBase) {
  namespace fv = zentrel::entity::field_value;
  const auto owning = [](size_t i) {
    const uint8_t b[] = {uint8_t(i), 9};
    return FieldValue(fv::Bytes(std::span<const uint8_t>(b)));
  };
  const auto check_same = [](const FieldMap& layered, const FieldMap& copy,
                             const std::vector<uint64_t>& probes) {
    ASSERT_EQ(layered.size(), copy.size());
    ASSERT_EQ(layered.empty(), copy.empty());
    ASSERT_EQ(keys_in_order(layered), keys_in_order(copy));
    ASSERT_TRUE(layered == copy);
    ASSERT_TRUE(copy == layered);
    const std::vector<uint64_t> order = keys_in_order(copy);
    for (const uint64_t key : probes) {
      const auto it = layered.find(key);
      const auto want = copy.find(key);
      ASSERT_EQ(it == layered.end(), want == copy.end()) << key;
      if (want == copy.end()) continue;
      ASSERT_EQ(it->second, want->second) << key;
      auto next = it;
      ++next;
      const auto at = std::find(order.begin(), order.end(), key);
      if (at + 1 == order.end()) {
        ASSERT_TRUE(next == layered.end()) << key;
      } else {
        ASSERT_FALSE(next == layered.end()) << key;
        ASSERT_EQ(next->first, *(at + 1)) << key;
      }
    }
  };
  for (const size_t n : {0u, 1u, 5u, 64u, 130u}) {
    for (int route = 0; route < 4; ++route) {
      SCOPED_TRACE(testing::Message() << "n=" << n << " route=" << route);
      const std::vector<uint64_t> keys = test_keys(n + 40);
      auto base = std::make_shared<FieldMap>();
      for (size_t i = 0; i < n; ++i)
        (*base)[keys[i]] = i % 4 == 1 ? owning(i) : FieldValue(int32_t(i));
      const FieldMap base_before = *base;
      FieldMap layered;
      layered.layer_on(base, route);  // with room for 0 to 3 entries of its own
      FieldMap copy;
      copy.assign_with_room(*base, 0);
      check_same(layered, copy, keys);

      // Writes over base keys (every third, from the back) and new keys, interleaved.
      std::vector<uint64_t> writes;
      for (size_t i = n; i-- > 0;)
        if (i % 3 == 0) writes.push_back(keys[i]);
      for (size_t i = n; i < n + 40; ++i)
        writes.insert(writes.begin() + (i % (writes.size() + 1)), keys[i]);
      for (size_t w = 0; w < writes.size(); ++w) {
        const uint64_t key = writes[w];
        const FieldValue value = w % 5 == 2 ? owning(w + 500) : FieldValue(uint64_t{w});
        switch (route) {
          case 0:
            if (value.kind() == FieldValue::Kind::Bytes) {
              layered.insert_or_assign(key, value);
            } else {
              layered.prepare_stores(3);
              layered.store_slot(key) = value;
            }
            break;
          case 1: {
            const bool absent = copy.find(key) == copy.end();
            EXPECT_EQ(layered.insert_or_assign(key, value).second, absent);
            break;
          }
          case 2: {  // emplace keeps a value already there, from the base as well
            const bool absent = copy.find(key) == copy.end();
            const auto added = layered.emplace(key, value);
            EXPECT_EQ(added.second, absent);
            EXPECT_EQ(added.first->second, absent ? value : copy.find(key)->second);
            if (!absent) continue;
            break;
          }
          default: {  // operator[] reads a base value through before it is replaced
            FieldValue& slot = layered[key];
            EXPECT_EQ(slot, copy.find(key) == copy.end() ? FieldValue() : copy.find(key)->second);
            slot = value;
          }
        }
        copy.insert_or_assign(key, value);
        if (w % 7 == 0 || w + 1 == writes.size()) check_same(layered, copy, keys);
      }
      ASSERT_TRUE(*base == base_before);

      // Copies and moves keep the layering and stay apart from the original.
      FieldMap copied(layered);
      FieldMap with_room;
      with_room.assign_with_room(layered, 7);
      FieldMap relayered;
      relayered.layer_on(std::make_shared<const FieldMap>(layered), 0);  // a layered base is copied
      check_same(copied, copy, keys);
      check_same(with_room, copy, keys);
      check_same(relayered, copy, keys);
      if (n > 0) {
        copied.insert_or_assign(keys[0], FieldValue(true));
        ASSERT_EQ(layered.find(keys[0])->second, copy.find(keys[0])->second);
      }
      FieldMap moved(std::move(with_room));
      check_same(moved, copy, keys);

      // The base lives as long as a map over it.
      base.reset();
      check_same(layered, copy, keys);

      // Mutable iteration and find make the map plain first; it still reads the same.
      if (n > 0) layered.find(keys[n - 1])->second = FieldValue(int32_t(-1));
      if (n > 0) copy.find(keys[n - 1])->second = FieldValue(int32_t(-1));
      for (auto& [key, value] : layered) value = FieldValue(key);
      for (auto& [key, value] : copy) value = FieldValue(key);
      check_same(layered, copy, keys);
    }
  }
}

// Copies and teardown skip the search for buffer-owning values while no such value can be in
// the map: every way a Bytes or F32Vec value can get in (insert_or_assign, emplace, operator[],
// find(), begin(), a copy or a move of such a map) still gives deep copies and frees each buffer
// once (leaks and double frees show under the sanitizers); inline stores through store_slot
// over an owning value leave nothing behind.
TEST(FieldMap, OwningValuesFromEveryRouteAreCopiedAndFreed) {
  namespace fv = zentrel::entity::field_value;
  const auto bytes = [](uint8_t tag) {
    const uint8_t b[] = {tag, 2, 3};
    return FieldValue(fv::Bytes(std::span<const uint8_t>(b)));
  };
  const auto floats = [](float tag) {
    const float f[] = {tag, 0.5f};
    return FieldValue(fv::F32Vec(std::span<const float>(f)));
  };
  const std::vector<uint64_t> keys = test_keys(12);
  for (int route = 0; route < 8; ++route) {
    SCOPED_TRACE(testing::Message() << "route=" << route);
    FieldMap m;
    m.prepare_stores();
    for (size_t i = 0; i < 6; ++i) m.store_slot(keys[i]).set(uint32_t(i));
    const FieldValue owned = route % 2 ? floats(float(route)) : bytes(uint8_t(route));
    switch (route) {
      case 0: m.insert_or_assign(keys[1], owned); break;   // over an inline value
      case 1: m.insert_or_assign(keys[7], owned); break;   // a new key
      case 2: m.emplace(keys[8], owned); break;
      case 3: m[keys[2]] = owned; break;
      case 4: m.find(keys[3])->second = owned; break;
      case 5: m.begin()->second = owned; break;
      case 6: {  // from a copy, then a move, of a map holding one
        FieldMap holder;
        holder.emplace(keys[9], owned);
        FieldMap copied(holder);
        FieldMap moved(std::move(copied));
        m.assign_with_room(moved, 4);
        m.prepare_stores();
        for (size_t i = 0; i < 6; ++i) m.store_slot(keys[i]).set(uint32_t(i));
        break;
      }
      default: {  // an owning value replaced by an inline one through store_slot, then another
        m.insert_or_assign(keys[4], owned);
        m.prepare_stores();
        m.store_slot(keys[4]).set(uint32_t(4));
        m.insert_or_assign(keys[5], owned);
        break;
      }
    }
    FieldMap copy(m);
    FieldMap with_room;
    with_room.assign_with_room(m, 3);
    ASSERT_TRUE(copy == m);
    ASSERT_TRUE(with_room == m);
    // Replacing every owning value in the original leaves the copies' own buffers as they were.
    std::vector<uint64_t> owning_keys;
    for (const auto& [key, value] : std::as_const(m))
      if (value == owned) owning_keys.push_back(key);
    ASSERT_EQ(owning_keys.size(), 1u);
    m.insert_or_assign(owning_keys[0], bytes(99));
    EXPECT_EQ(copy.find(owning_keys[0])->second, owned);
    EXPECT_EQ(with_room.find(owning_keys[0])->second, owned);
    // And the other way round: the copy's store does not reach the original.
    copy.insert_or_assign(owning_keys[0], floats(-1.0f));
    EXPECT_EQ(m.find(owning_keys[0])->second, bytes(99));
    EXPECT_EQ(with_room.find(owning_keys[0])->second, owned);
  }
}

// Maps take their blocks from a per-thread cache of blocks other maps gave back, with whatever
// bytes those left in them. A map made from a reused block holds only its own keys (a stale index
// slot would find an old entry), keys added one by one stay findable at every growth step of the
// entry array and the index (across size classes, where the rounded capacity decides where the
// index starts), and a map kept alive while many others come and go, or copied copy after copy
// with stores between, keeps exactly its values.
TEST(FieldMap, ReusedBlocksHoldOnlyTheirOwnMap) {
  const std::vector<uint64_t> keys = test_keys(700);
  const auto fill = [&](FieldMap& m, size_t from, size_t to, int32_t tag) {
    for (size_t i = from; i < to; ++i) m.insert_or_assign(keys[i], FieldValue(int32_t(i) + tag));
  };
  FieldMap kept;
  fill(kept, 0, 150, 1);
  for (const size_t n : {1u, 2u, 5u, 31u, 32u, 33u, 100u, 333u, 700u}) {
    SCOPED_TRACE(testing::Message() << "n=" << n);
    {
      std::vector<FieldMap> gone(8);
      for (FieldMap& m : gone) fill(m, 0, n, 7);
    }
    // The same shapes again from the blocks just given back, with other keys and values.
    std::vector<FieldMap> maps(8);
    for (FieldMap& m : maps) {
      m.reserve(n);
      for (size_t i = 0; i < n; ++i) {
        m.insert_or_assign(keys[699 - i], FieldValue(uint64_t{i}));
        ASSERT_EQ(m.find(keys[699 - i])->second, FieldValue(uint64_t{i}));
        EXPECT_EQ(m.find(keys[0]) != m.end(), i == 699);  // nothing of the maps given back
      }
    }
    for (const FieldMap& m : maps) {
      ASSERT_EQ(m.size(), n);
      for (size_t i = n; i < 700; ++i) EXPECT_EQ(m.find(keys[699 - i]), m.end());
      size_t i = 0;
      for (const auto& [key, value] : m) EXPECT_EQ(key, keys[699 - i++]);
    }
    // Every key added one by one is found after each add, by find and by store_slot.
    FieldMap grown;
    for (size_t i = 0; i < n; ++i) {
      grown.prepare_stores();
      grown.store_slot(keys[i]).set(int64_t(i));
      for (size_t j = 0; j <= i; j += 1 + i / 16) ASSERT_EQ(grown.find(keys[j])->second, FieldValue(int64_t(j)));
    }
    // Copies of copies, each store landing in one map only.
    FieldMap a(grown);
    a[keys[0]] = FieldValue(false);
    FieldMap b;
    b.assign_with_room(a, 3);
    b[keys[n - 1]] = FieldValue(true);
    FieldMap c(std::move(b));
    c.insert_or_assign(uint64_t{0xC0FFEE}, FieldValue(uint32_t(3)));
    EXPECT_EQ(grown.find(keys[0])->second, FieldValue(int64_t(0)));
    EXPECT_EQ(a.find(keys[0])->second, FieldValue(false));
    EXPECT_EQ(a.find(keys[n - 1])->second, n == 1 ? FieldValue(false) : FieldValue(int64_t(n - 1)));
    EXPECT_EQ(c.find(keys[n - 1])->second, FieldValue(true));
    EXPECT_EQ(a.find(uint64_t{0xC0FFEE}), a.end());
    EXPECT_EQ(c.size(), n + 1);
  }
  ASSERT_EQ(kept.size(), 150u);
  for (size_t i = 0; i < 150; ++i) EXPECT_EQ(kept.find(keys[i])->second, FieldValue(int32_t(i) + 1));
}

// Blocks are asked for in size classes at most a quarter larger than the need, and maps may move
// between threads: made on one thread that then exits (freeing the blocks it cached), copied and
// freed on another.
TEST(FieldMap, BlocksAcrossThreads) {
  namespace blocks = zentrel::entity::entities::field_map_blocks;
  for (size_t bytes = 1; bytes < (size_t{1} << 22); bytes += 1 + bytes / 7) {
    const size_t c = blocks::class_bytes(bytes);
    ASSERT_GE(c, bytes);
    ASSERT_LE(c, std::max<size_t>(64, bytes + bytes / 4));
    ASSERT_EQ(blocks::class_bytes(c), c);
  }
  const std::vector<uint64_t> keys = test_keys(200);
  std::vector<FieldMap> made(16);
  std::thread worker([&] {
    std::vector<FieldMap> scratch(16);
    for (size_t m = 0; m < 16; ++m) {
      for (size_t i = 0; i <= m * 12; ++i) scratch[m][keys[i]] = FieldValue(uint32_t(m * 1000 + i));
    }
    for (size_t m = 0; m < 16; ++m) made[m] = scratch[m];  // scratch goes to this thread's cache
  });
  worker.join();
  for (size_t m = 0; m < 16; ++m) {
    FieldMap copy(made[m]);
    made[m] = FieldMap();
    ASSERT_EQ(copy.size(), m * 12 + 1);
    for (size_t i = 0; i <= m * 12; ++i) EXPECT_EQ(copy.find(keys[i])->second, FieldValue(uint32_t(m * 1000 + i)));
  }
}

}  // namespace
