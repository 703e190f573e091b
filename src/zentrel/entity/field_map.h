// An entity's field values keyed by packed field path. Every new entity starts as a copy of its
// class baseline and every update inserts or replaces values, so the map is built for cheap copies
// and inserts: the entries live densely in insertion order and a separate open-addressing index of
// entry positions finds them. Copying copies both arrays as they are (the index is a flat array of
// integers); nothing is re-hashed. Entries are never removed.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "zentrel/entity/field_path.h"
#include "zentrel/entity/field_value.h"

namespace zentrel::entity::entities {

class FieldMap {
 public:
  using key_type = field_path::FieldKey;
  using mapped_type = field_value::FieldValue;
  using value_type = std::pair<key_type, mapped_type>;
  using size_type = size_t;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  iterator begin() { return entries_.data(); }
  iterator end() { return entries_.data() + entries_.size(); }
  const_iterator begin() const { return entries_.data(); }
  const_iterator end() const { return entries_.data() + entries_.size(); }

  // Room for n entries without growing either array.
  void reserve(size_t n) {
    entries_.reserve(n);
    if (index_capacity_for(n) > index_.size()) rebuild_index(index_capacity_for(n));
  }

  // Becomes a copy of `other` with room for `room` more entries in the entry array, so that
  // adding them moves no value (the index still grows by rebuilding as it fills).
  void assign_with_room(const FieldMap& other, size_t room) {
    if (this == &other) {
      entries_.reserve(entries_.size() + room);
      return;
    }
    entries_.clear();
    entries_.reserve(other.entries_.size() + room);
    entries_.insert(entries_.end(), other.entries_.begin(), other.entries_.end());
    index_ = other.index_;
    room_ = other.room_;
    mask_ = other.mask_;
    shift_ = other.shift_;
  }

  iterator find(key_type key) {
    if (index_.empty()) return end();
    const uint32_t at = index_[find_slot(key)];
    return at == 0 ? end() : begin() + (at - 1);
  }
  const_iterator find(key_type key) const { return const_cast<FieldMap*>(this)->find(key); }

  template <class V>
  std::pair<iterator, bool> emplace(key_type key, V&& value) {
    const uint32_t slot = slot_for_insert(key);
    if (const uint32_t at = index_[slot]) return {begin() + (at - 1), false};
    return {append(slot, key, std::forward<V>(value)), true};
  }
  template <class V>
  std::pair<iterator, bool> insert_or_assign(key_type key, V&& value) {
    const uint32_t slot = slot_for_insert(key);
    if (const uint32_t at = index_[slot]) {
      entries_[at - 1].second = std::forward<V>(value);
      return {begin() + (at - 1), false};
    }
    return {append(slot, key, std::forward<V>(value)), true};
  }
  // The value of every field an update stores: most keys are already there, so the probe runs
  // over raw pointers with the hit returned from inside the loop.
  mapped_type& operator[](key_type key) {
    if (room_ == 0) [[unlikely]]
      rebuild_index(index_capacity_for(entries_.size() + 1));
    const uint32_t* const index = index_.data();
    value_type* const entries = entries_.data();
    for (uint32_t slot = home(key);; slot = (slot + 1) & mask_) {
      const uint32_t at = index[slot];
      if (at == 0) return append_default(slot, key).second;
      if (entries[at - 1].first == key) [[likely]]
        return entries[at - 1].second;
    }
  }

  // The same keys with equal values, in any order.
  bool operator==(const FieldMap& other) const {
    if (size() != other.size()) return false;
    for (const auto& [key, value] : entries_) {
      const auto it = other.find(key);
      if (it == other.end() || !(it->second == value)) return false;
    }
    return true;
  }

 private:
  // Index positions hold entry position + 1; 0 marks a free slot. At most half the slots are
  // used, so probe runs stay short.
  static size_t index_capacity_for(size_t n) { return n ? std::bit_ceil(2 * n) : 0; }

  // Fibonacci hashing: the low key bytes (the first components) vary the most.
  uint32_t home(key_type key) const {
    return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  // The slot holding `key`, or the free slot where it would go. The index must not be empty.
  uint32_t find_slot(key_type key) const {
    for (uint32_t slot = home(key);; slot = (slot + 1) & mask_) {
      const uint32_t at = index_[slot];
      if (at == 0 || entries_[at - 1].first == key) return slot;
    }
  }

  // The slot for `key` once the index has room for one more entry.
  uint32_t slot_for_insert(key_type key) {
    if (room_ == 0) [[unlikely]]
      rebuild_index(index_capacity_for(entries_.size() + 1));
    return find_slot(key);
  }

  template <class V>
  iterator append(uint32_t slot, key_type key, V&& value) {
    entries_.emplace_back(key, std::forward<V>(value));
    --room_;
    index_[slot] = static_cast<uint32_t>(entries_.size());
    return end() - 1;
  }

  // A new entry holding the default value, made in place (no value moved or destroyed).
  value_type& append_default(uint32_t slot, key_type key) {
    value_type& entry = entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                                              std::forward_as_tuple());
    --room_;
    index_[slot] = static_cast<uint32_t>(entries_.size());
    return entry;
  }

  void rebuild_index(size_t capacity) {
    index_.assign(capacity, 0);
    room_ = static_cast<uint32_t>(capacity / 2 - entries_.size());
    shift_ = 64 - std::countr_zero(capacity);
    mask_ = static_cast<uint32_t>(capacity - 1);
    const uint32_t mask = mask_;
    for (uint32_t i = 0; i < entries_.size(); ++i) {
      uint32_t slot = home(entries_[i].first);
      while (index_[slot] != 0) slot = (slot + 1) & mask;
      index_[slot] = i + 1;
    }
  }

  std::vector<value_type> entries_;
  std::vector<uint32_t> index_;  // a power of two in size, or empty
  uint32_t room_ = 0;            // entries that can be added before the index must grow
  uint32_t mask_ = 0;            // index size - 1
  int shift_ = 64;
};

}  // namespace zentrel::entity::entities
