// An entity's field values keyed by packed field path. Every new entity starts as a copy of its
// class baseline and every update inserts or replaces values, so the map is built for cheap copies
// and inserts: the entries live densely in insertion order and a separate open-addressing index of
// entry positions finds them. Copying copies both arrays as they are (the index is a flat array of
// integers); nothing is re-hashed. Entries are never removed.
//
// The entry array is the map's own raw buffer rather than a vector: almost every value is held
// inline (see FieldValue), so entries are copied and moved as raw bytes. Copies then give the few
// values owning a heap buffer (strings, float lists) their own copy, and teardown releases only
// those; growth relocates every entry as raw bytes, which is how a FieldValue moves anyway (its
// heap-owning payloads are a pointer and a length).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "zentrel/entity/field_path.h"
#include "zentrel/entity/field_value.h"

namespace zentrel::entity::entities {

namespace field_map_detail {

// The kinds whose payload is not trivially copyable, as bits over the kind (the kind is the
// payload's index in FieldValue::Variant): the values that own a heap buffer.
template <size_t... I>
constexpr uint32_t owning_kinds(std::index_sequence<I...>) {
  using Variant = field_value::FieldValue::Variant;
  return ((std::is_trivially_copyable_v<std::variant_alternative_t<I, Variant>> ? 0u : 1u << I) | ...);
}
static_assert(std::variant_size_v<field_value::FieldValue::Variant> <= 32);
inline constexpr uint32_t kOwningKinds =
    owning_kinds(std::make_index_sequence<std::variant_size_v<field_value::FieldValue::Variant>>());
static_assert(kOwningKinds == ((1u << static_cast<uint32_t>(field_value::FieldValue::Kind::Bytes)) |
                               (1u << static_cast<uint32_t>(field_value::FieldValue::Kind::F32Vec))));

}  // namespace field_map_detail

class FieldMap {
 public:
  using key_type = field_path::FieldKey;
  using mapped_type = field_value::FieldValue;
  using value_type = std::pair<key_type, mapped_type>;
  using size_type = size_t;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  FieldMap() = default;
  FieldMap(const FieldMap& other) { assign_with_room(other, 0); }
  FieldMap(FieldMap&& other) noexcept { take(other); }
  FieldMap& operator=(const FieldMap& other) {
    if (this != &other) assign_with_room(other, 0);
    return *this;
  }
  FieldMap& operator=(FieldMap&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~FieldMap() { release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // A non-const map's iterators and find() hand out values that can be replaced by any kind, so
  // they count as storing a value that may own a buffer (see may_own_).
  iterator begin() {
    may_own_ = true;
    return entries_;
  }
  iterator end() { return entries_ + size_; }
  const_iterator begin() const { return entries_; }
  const_iterator end() const { return entries_ + size_; }

  // Room for n entries without growing either array.
  void reserve(size_t n) {
    if (n > capacity_) relocate(n);
    if (index_capacity_for(n) > index_.size()) rebuild_index(index_capacity_for(n));
  }

  // Becomes a copy of `other` with room for `room` more entries in the entry array, so that
  // adding them moves no value (the index still grows by rebuilding as it fills). The copy is
  // made aside first: a failed allocation leaves this map as it was.
  void assign_with_room(const FieldMap& other, size_t room) {
    if (this == &other) {
      if (size_ + room > capacity_) relocate(size_ + room);
      return;
    }
    FieldMap copy;
    copy.index_ = other.index_;
    copy.entries_ = allocate(other.size_ + room);
    copy.capacity_ = other.size_ + room;
    copy.may_own_ = copy_entries(other.entries_, other.size_, copy.entries_, other.may_own_);
    copy.size_ = other.size_;
    copy.room_ = other.room_;
    copy.mask_ = other.mask_;
    copy.shift_ = other.shift_;
    release();
    take(copy);
  }

  const_iterator find(key_type key) const {
    if (index_.empty()) return end();
    const uint32_t at = index_[find_slot(key)];
    return at == 0 ? end() : begin() + (at - 1);
  }
  iterator find(key_type key) {
    may_own_ = true;
    return const_cast<iterator>(std::as_const(*this).find(key));
  }

  template <class V>
  std::pair<iterator, bool> emplace(key_type key, V&& value) {
    const uint32_t slot = slot_for_insert(key);
    if (const uint32_t at = index_[slot]) return {entries_ + (at - 1), false};
    value_type& added = append(slot, key, std::forward<V>(value));
    may_own_ |= owns_buffer(added);
    return {&added, true};
  }
  template <class V>
  std::pair<iterator, bool> insert_or_assign(key_type key, V&& value) {
    const uint32_t slot = slot_for_insert(key);
    if (const uint32_t at = index_[slot]) {
      value_type& entry = entries_[at - 1];
      entry.second = std::forward<V>(value);
      may_own_ |= owns_buffer(entry);
      return {&entry, false};
    }
    value_type& added = append(slot, key, std::forward<V>(value));
    may_own_ |= owns_buffer(added);
    return {&added, true};
  }
  // The value of every field an update stores: most keys are already there, so the probe runs
  // over raw pointers with the hit returned from inside the loop.
  mapped_type& operator[](key_type key) {
    may_own_ = true;  // the caller may store any kind through the reference
    prepare_stores();
    return store_slot(key);
  }

  // The update loop's stores: prepare_stores() once before a run of store_slot() calls, so that
  // the index has room for one more entry; store_slot() then probes without the growth test on
  // every store (most stores replace a value). A new key, which may grow the index, is added out
  // of line. Only values held inline (not Bytes or F32Vec) may be stored through store_slot().
  void prepare_stores() {
    if (room_ == 0) [[unlikely]]
      rebuild_index(index_capacity_for(size_ + 1));
  }
  [[gnu::always_inline]] mapped_type& store_slot(key_type key) {
    const uint32_t* const index = index_.data();
    value_type* const entries = entries_;
    for (uint32_t slot = home(key);; slot = (slot + 1) & mask_) {
      const uint32_t at = index[slot];
      if (at == 0) [[unlikely]]
        return store_new(key, slot);
      if (entries[size_t{at} - 1].first == key) [[likely]]
        return entries[size_t{at} - 1].second;
    }
  }

  // The same keys with equal values, in any order.
  bool operator==(const FieldMap& other) const {
    if (size() != other.size()) return false;
    for (const auto& [key, value] : *this) {
      const auto it = other.find(key);
      if (it == other.end() || !(it->second == value)) return false;
    }
    return true;
  }

 private:
  using Kind = mapped_type::Kind;

  static constexpr uint32_t kOwningKinds = field_map_detail::kOwningKinds;
  static bool owns_buffer(const value_type& entry) {
    return (kOwningKinds >> static_cast<uint32_t>(entry.second.kind())) & 1u;
  }
  // Whether any of n entries owns a heap buffer: one pass over the kinds, four at a time, with no
  // branch per entry.
  static bool any_owning(const value_type* entries, size_t n) {
    static constexpr auto kOwns = [] {
      std::array<uint8_t, 256> owns{};
      for (uint32_t k = 0; k < 32; ++k) owns[k] = (kOwningKinds >> k) & 1u;
      return owns;
    }();
    const auto kind = [entries](size_t i) { return static_cast<uint8_t>(entries[i].second.kind()); };
    uint32_t found = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
      found |= kOwns[kind(i)] | kOwns[kind(i + 1)] | kOwns[kind(i + 2)] | kOwns[kind(i + 3)];
    for (; i < n; ++i) found |= kOwns[kind(i)];
    return found != 0;
  }

  // Copies n entries' raw bytes, in blocks of at most 2 KiB that glibc copies with its vector
  // loop. Larger blocks take `rep movsb`: about as fast on hardware, but callgrind counts it once
  // per byte, which would overstate this copy in the instruction counts the replay is tuned by.
  static void copy_raw(value_type* to, const value_type* from, size_t n) {
    constexpr size_t kBlock = 2048 / sizeof(value_type);
    for (size_t i = 0; i < n; i += kBlock)
      std::memcpy(static_cast<void*>(to + i), static_cast<const void*>(from + i),
                  std::min(kBlock, n - i) * sizeof(value_type));
  }

  static value_type* allocate(size_t n) { return n ? std::allocator<value_type>().allocate(n) : nullptr; }
  static void deallocate(value_type* p, size_t n) {
    if (p) std::allocator<value_type>().deallocate(p, n);
  }

  // Copies n entries into uninitialised `to`: their raw bytes, then a copy of its own for every
  // value owning a buffer (none when `may_own` is false). On failure `to` holds no live value.
  // Returns whether any value owns a buffer.
  static bool copy_entries(const value_type* from, size_t n, value_type* to, bool may_own) {
    if (n == 0) return false;
    copy_raw(to, from, n);
    if (!may_own || !any_owning(from, n)) [[likely]]
      return false;
    size_t i = 0;
    try {
      for (; i < n; ++i)
        if (owns_buffer(from[i])) std::construct_at(&to[i].second, from[i].second);
    } catch (...) {
      for (size_t j = 0; j < i; ++j)
        if (owns_buffer(from[j])) std::destroy_at(&to[j].second);
      throw;
    }
    return true;
  }

  // Moves the entries into a new array of `capacity` entries; entries move as raw bytes, so the
  // old array is freed without running any destructor.
  void relocate(size_t capacity) {
    value_type* grown = allocate(capacity);
    copy_raw(grown, entries_, size_);
    deallocate(entries_, capacity_);
    entries_ = grown;
    capacity_ = capacity;
  }

  // Takes over `other`'s arrays, leaving it empty. This map must hold nothing.
  void take(FieldMap& other) noexcept {
    entries_ = std::exchange(other.entries_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    index_ = std::move(other.index_);
    other.index_.clear();
    room_ = std::exchange(other.room_, 0);
    mask_ = std::exchange(other.mask_, 0);
    shift_ = std::exchange(other.shift_, 64);
    may_own_ = std::exchange(other.may_own_, false);
  }

  // Drops every value (only the buffer-owning ones have anything to release) and both arrays.
  void release() noexcept {
    if (may_own_ && any_owning(entries_, size_)) [[unlikely]] {
      for (size_t i = 0; i < size_; ++i)
        if (owns_buffer(entries_[i])) std::destroy_at(&entries_[i].second);
    }
    deallocate(entries_, capacity_);
    entries_ = nullptr;
    size_ = capacity_ = 0;
    index_ = {};
    room_ = mask_ = 0;
    shift_ = 64;
    may_own_ = false;
  }

  // Index positions hold entry position + 1; 0 marks a free slot. At most half the slots are
  // used, so probe runs stay short.
  static size_t index_capacity_for(size_t n) { return n ? std::bit_ceil(2 * n) : 0; }

  // Fibonacci hashing: the low key bytes (the first components) vary the most.
  uint32_t home(key_type key) const {
    return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  // A new key's default entry, `slot` being its free slot in the current index.
  [[gnu::noinline]] mapped_type& store_new(key_type key, uint32_t slot) {
    if (room_ == 0) [[unlikely]] {
      prepare_stores();
      slot = find_slot(key);
    }
    return append(slot, key).second;
  }

  // The slot holding `key`, or the free slot where it would go. The index must not be empty.
  uint32_t find_slot(key_type key) const {
    for (uint32_t slot = home(key);; slot = (slot + 1) & mask_) {
      const uint32_t at = index_[slot];
      if (at == 0 || entries_[size_t{at} - 1].first == key) return slot;
    }
  }

  // The slot for `key` once the index has room for one more entry.
  uint32_t slot_for_insert(key_type key) {
    prepare_stores();
    return find_slot(key);
  }

  // A new last entry made in place from `value` (the default value without one). When the array
  // is full the entry is made in the grown array before the others move, so `value` may be one
  // of this map's own values.
  template <class... V>
  value_type& append(uint32_t slot, key_type key, V&&... value) {
    if (size_ == capacity_) [[unlikely]] {
      const size_t capacity = size_ ? 2 * size_ : 1;
      value_type* grown = allocate(capacity);
      try {
        std::construct_at(grown + size_, std::piecewise_construct, std::forward_as_tuple(key),
                          std::forward_as_tuple(std::forward<V>(value)...));
      } catch (...) {
        deallocate(grown, capacity);
        throw;
      }
      copy_raw(grown, entries_, size_);
      deallocate(entries_, capacity_);
      entries_ = grown;
      capacity_ = capacity;
    } else {
      std::construct_at(entries_ + size_, std::piecewise_construct, std::forward_as_tuple(key),
                        std::forward_as_tuple(std::forward<V>(value)...));
    }
    ++size_;
    --room_;
    index_[slot] = static_cast<uint32_t>(size_);
    return entries_[size_ - 1];
  }

  void rebuild_index(size_t capacity) {
    index_.assign(capacity, 0);
    room_ = static_cast<uint32_t>(capacity / 2 - size_);
    shift_ = 64 - std::countr_zero(capacity);
    mask_ = static_cast<uint32_t>(capacity - 1);
    const uint32_t mask = mask_;
    for (uint32_t i = 0; i < size_; ++i) {
      uint32_t slot = home(entries_[i].first);
      while (index_[slot] != 0) slot = (slot + 1) & mask;
      index_[slot] = i + 1;
    }
  }

  value_type* entries_ = nullptr;  // size_ live entries in an array of capacity_
  size_t size_ = 0;
  size_t capacity_ = 0;
  std::vector<uint32_t> index_;  // a power of two in size, or empty
  uint32_t room_ = 0;            // entries that can be added before the index must grow
  uint32_t mask_ = 0;            // index size - 1
  int shift_ = 64;
  // False while no value can own a heap buffer: copies and teardown then skip the scan for them.
  // Set when such a value is stored and whenever a reference through which one could be stored
  // is handed out; the update loop's stores (store_slot) hold inline values only.
  bool may_own_ = false;
};

}  // namespace zentrel::entity::entities
