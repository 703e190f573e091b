// An entity's field values keyed by packed field path. Every new entity starts as a copy of its
// class baseline and every update inserts or replaces values, so the map is built for cheap copies
// and inserts: the entries live densely in insertion order and an open-addressing index of entry
// positions finds them. Both live in one heap block (the entries, then the index), so a copy is
// one allocation and two raw copies (the index is a flat array of integers; nothing is re-hashed)
// and teardown one free. Entries are never removed.
//
// The entry array is raw memory rather than a vector: almost every value is held inline (see
// FieldValue), so entries are copied and moved as raw bytes. Copies then give the few values
// owning a heap buffer (strings, float lists) their own copy, and teardown releases only those;
// growth of either array moves the map to a new block, relocating every entry as raw bytes, which
// is how a FieldValue moves anyway (its heap-owning payloads are a pointer and a length). Any
// added key may move the entries, as with a vector.
//
// A map can also lie over a shared, immutable base map (layer_on): a new entity's map over its
// class baseline. Its own entries then hold only the keys written since, and a key it lacks reads
// through to the base. A replay creates thousands of entities whose baselines hold a hundred or
// more values each, of which the create and later updates rewrite a few: copying every baseline
// into every entity wrote megabytes of fresh memory per replay and pushed everything else out of
// the caches. Read as a whole (size, iteration, equality), a layered map is exactly the copy it
// replaces: the base's entries in their order, each with its own value when rewritten, then the
// keys the base lacks in the order they were added. Handing out mutable iterators (begin(), end()
// and find() on a non-const map) first turns a layered map into a plain one.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "zentrel/entity/field_map_blocks.h"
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

  // Walks a map in its order: through a base's entries (each replaced by the map's own entry for
  // its key when there is one), then the map's own entries for keys the base lacks. Over a plain
  // map this is a walk over its entries.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = FieldMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return *at_; }
    pointer operator->() const { return at_; }
    const_iterator& operator++() {
      if (pos_ == kUnplaced) pos_ = map_->position_of(at_);
      ++pos_;
      at_ = map_->at_position(pos_);
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.at_ == b.at_;
    }

   private:
    friend class FieldMap;
    static constexpr size_t kUnplaced = std::numeric_limits<size_t>::max();
    const_iterator(const FieldMap* map, const value_type* at, size_t pos)
        : map_(map), at_(at), pos_(pos) {}

    const FieldMap* map_ = nullptr;
    const value_type* at_ = nullptr;  // null at the end
    size_t pos_ = kUnplaced;          // the place in the walk; found on the first step if unplaced
  };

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

  // Over a base, a count: the base's entries and the own ones it lacks (not on any hot path).
  size_t size() const {
    if (!base_) [[likely]]
      return size_;
    size_t n = base_->size_;
    for (size_t i = 0; i < size_; ++i) n += base_find(entries_[i].first) == nullptr;
    return n;
  }
  bool empty() const { return size_ == 0 && !base_; }  // a base is never empty
  // A non-const map's iterators and find() hand out values that can be replaced by any kind, so
  // they count as storing a value that may own a buffer (see may_own_). They make a layered map
  // plain first, so that nothing written through them reaches the shared base.
  iterator begin() {
    flatten();
    may_own_ = true;
    return entries_;
  }
  iterator end() {
    flatten();
    return entries_ + size_;
  }
  const_iterator begin() const {
    size_t pos = 0;
    const value_type* const first = at_position(pos);
    return {this, first, pos};
  }
  const_iterator end() const { return {}; }

  // Becomes an empty map over `base` (shared, never changed through this map) with room for
  // `room` entries of its own. A base that is itself layered is copied instead (bases stay one
  // level deep).
  void layer_on(std::shared_ptr<const FieldMap> base, size_t room) {
    if (base && base->base_) {
      assign_with_room(*base, room);
      return;
    }
    FieldMap layered;
    layered.reserve(room);
    if (base && !base->empty()) layered.base_ = std::move(base);
    *this = std::move(layered);
  }

  // Room for n entries without growing either array.
  void reserve(size_t n) {
    const size_t slots = std::max(index_capacity_for(n), index_slots());
    if (n > capacity_ || slots > index_slots()) regrow(std::max(n, capacity_), slots);
  }

  // Becomes a copy of `other` with room for `room` more entries in the entry array, so that
  // adding them moves no value (the index still grows by rebuilding as it fills). The copy is
  // made aside first: a failed allocation leaves this map as it was.
  void assign_with_room(const FieldMap& other, size_t room) {
    if (this == &other) {
      if (size_ + room > capacity_) regrow(size_ + room, index_slots());
      return;
    }
    const size_t slots = other.index_slots();
    const Block block = allocate_block(other.size_ + room, slots);
    bool owns = false;
    try {
      owns = copy_entries(other.entries_, other.size_, block.entries, other.may_own_);
    } catch (...) {
      free_block(block.entries, block.bytes);
      throw;
    }
    if (slots) std::memcpy(block.index, other.index_, slots * sizeof(uint32_t));
    std::shared_ptr<const FieldMap> base = other.base_;
    release();
    install(block);
    size_ = other.size_;
    room_ = other.room_;
    mask_ = other.mask_;
    shift_ = other.shift_;
    may_own_ = owns;
    base_ = std::move(base);
  }

  const_iterator find(key_type key) const {
    const value_type* at = own_find(key);
    if (!at && base_) at = base_->own_find(key);
    return {this, at, const_iterator::kUnplaced};
  }
  iterator find(key_type key) {
    flatten();
    may_own_ = true;
    const value_type* at = own_find(key);
    return at ? const_cast<iterator>(at) : end();
  }

  template <class V>
  std::pair<iterator, bool> emplace(key_type key, V&& value) {
    uint32_t slot;
    if (const uint32_t at = locate(key, slot)) return {entries_ + (at - 1), false};
    if (const value_type* kept = base_find(key)) {  // the base's value, now held here
      value_type& added = add(slot, key, kept->second);
      may_own_ |= owns_buffer(added);
      return {&added, false};
    }
    value_type& added = add(slot, key, std::forward<V>(value));
    may_own_ |= owns_buffer(added);
    return {&added, true};
  }
  template <class V>
  std::pair<iterator, bool> insert_or_assign(key_type key, V&& value) {
    uint32_t slot;
    if (const uint32_t at = locate(key, slot)) {
      value_type& entry = entries_[at - 1];
      entry.second = std::forward<V>(value);
      may_own_ |= owns_buffer(entry);
      return {&entry, false};
    }
    const bool in_base = base_find(key) != nullptr;
    value_type& added = add(slot, key, std::forward<V>(value));
    may_own_ |= owns_buffer(added);
    return {&added, !in_base};
  }
  // The value of every field an update stores: most keys are already there, so the probe runs
  // over raw pointers with the hit returned from inside the loop.
  mapped_type& operator[](key_type key) {
    may_own_ = true;  // the caller may store any kind through the reference
    prepare_stores();
    if (base_) [[unlikely]]
      return emplace(key, mapped_type()).first->second;  // a base value is read through
    return store_slot(key);
  }

  // The update loop's stores: prepare_stores() once before a run of store_slot() calls, so that
  // the index exists; store_slot() then probes without any test on every store (most stores
  // replace a value). A new key, which may grow the map, is added out of line. Only values held
  // inline (not Bytes or F32Vec) may be stored through store_slot(), and each is overwritten
  // whole (a key of the base gets a default entry of its own first). `expected` is the number
  // of stores to come: a map without entries of its own makes room for that many.
  void prepare_stores(size_t expected = 1) {
    if (!index_) [[unlikely]]
      regrow(std::max(capacity_, expected), index_capacity_for(std::max(size_ + 1, expected)));
  }
  [[gnu::always_inline]] mapped_type& store_slot(key_type key) {
    const uint32_t* const index = index_;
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

  // A map's one heap block (see field_map_blocks.h): `capacity` entries, then `slots` index slots
  // (the index is a flat array of integers, so a copy or a move of the map copies it as raw bytes).
  struct Block {
    value_type* entries = nullptr;
    uint32_t* index = nullptr;
    size_t capacity = 0;
    size_t slots = 0;
    size_t bytes = 0;
  };
  static Block allocate_block(size_t capacity, size_t slots) {
    if (capacity == 0 && slots == 0) return {};
    constexpr size_t kMaxCount = std::numeric_limits<size_t>::max() / 2 / sizeof(value_type);
    if (capacity > kMaxCount || slots > kMaxCount) throw std::bad_array_new_length();
    Block b;
    // The class's extra bytes become entry capacity.
    b.bytes = field_map_blocks::class_bytes(capacity * sizeof(value_type) + slots * sizeof(uint32_t));
    void* const p = field_map_blocks::take(b.bytes);
    b.capacity = (b.bytes - slots * sizeof(uint32_t)) / sizeof(value_type);
    b.entries = static_cast<value_type*>(p);
    b.slots = slots;
    if (slots)
      b.index = reinterpret_cast<uint32_t*>(static_cast<char*>(p) + b.capacity * sizeof(value_type));
    return b;
  }
  static void free_block(value_type* entries, size_t bytes) noexcept {
    if (bytes) field_map_blocks::give_back(entries, bytes);
  }
  void install(const Block& b) noexcept {
    entries_ = b.entries;
    index_ = b.index;
    capacity_ = b.capacity;
    block_bytes_ = b.bytes;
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

  // Moves the map into a new block of `capacity` entries and `slots` index slots, both at least
  // the current ones.
  void regrow(size_t capacity, size_t slots) { move_into(allocate_block(capacity, slots)); }

  // Moves the entries into `b` as raw bytes (the old block is freed without running any
  // destructor), the index as it is when its size is unchanged and rebuilt otherwise.
  void move_into(const Block& b) noexcept {
    copy_raw(b.entries, entries_, size_);
    const bool same_index = b.slots == index_slots();
    if (same_index && b.slots) std::memcpy(b.index, index_, b.slots * sizeof(uint32_t));
    free_block(entries_, block_bytes_);
    install(b);
    if (!same_index) build_index(b.slots);
  }

  // Takes over `other`'s block, leaving it empty. This map must hold nothing.
  void take(FieldMap& other) noexcept {
    entries_ = std::exchange(other.entries_, nullptr);
    index_ = std::exchange(other.index_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    block_bytes_ = std::exchange(other.block_bytes_, 0);
    room_ = std::exchange(other.room_, 0);
    mask_ = std::exchange(other.mask_, 0);
    shift_ = std::exchange(other.shift_, 64);
    may_own_ = std::exchange(other.may_own_, false);
    base_ = std::move(other.base_);
  }

  // Drops every value (only the buffer-owning ones have anything to release) and the block.
  void release() noexcept {
    if (may_own_ && any_owning(entries_, size_)) [[unlikely]] {
      for (size_t i = 0; i < size_; ++i)
        if (owns_buffer(entries_[i])) std::destroy_at(&entries_[i].second);
    }
    free_block(entries_, block_bytes_);
    entries_ = nullptr;
    index_ = nullptr;
    size_ = capacity_ = block_bytes_ = 0;
    room_ = mask_ = 0;
    shift_ = 64;
    may_own_ = false;
    base_.reset();
  }

  // Index positions hold entry position + 1; 0 marks a free slot. At most half the slots are
  // used, so probe runs stay short.
  static size_t index_capacity_for(size_t n) { return n ? std::bit_ceil(2 * n) : 0; }
  size_t index_slots() const { return index_ ? size_t{mask_} + 1 : 0; }

  // Fibonacci hashing: the low key bytes (the first components) vary the most.
  uint32_t home(key_type key) const {
    return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  // A new key's default entry, `slot` being its free slot in the current index.
  [[gnu::noinline]] mapped_type& store_new(key_type key, uint32_t slot) { return add(slot, key).second; }

  // This map's own entry for `key`, or null.
  const value_type* own_find(key_type key) const {
    uint32_t slot;
    const uint32_t at = locate(key, slot);
    return at ? entries_ + (at - 1) : nullptr;
  }
  // The base's entry for `key`, or null (also without a base).
  const value_type* base_find(key_type key) const { return base_ ? base_->own_find(key) : nullptr; }

  // The entry at place `pos` of the walk (see const_iterator), or null past the end. Own entries
  // that replace a base entry have their place among the base's entries and are skipped after:
  // `pos` moves past them to the place of the entry returned.
  const value_type* at_position(size_t& pos) const {
    const size_t base_size = base_ ? base_->size_ : 0;
    if (pos < base_size) {
      const value_type& kept = base_->entries_[pos];
      const value_type* own = size_ ? own_find(kept.first) : nullptr;
      return own ? own : &kept;
    }
    for (size_t i = pos - base_size; i < size_; ++i) {
      if (!base_find(entries_[i].first)) {
        pos = base_size + i;
        return entries_ + i;
      }
    }
    return nullptr;
  }
  // The place in the walk of `at`, one of this map's or its base's entries.
  size_t position_of(const value_type* at) const {
    if (base_) {
      const value_type* kept = base_->entries_ <= at && at < base_->entries_ + base_->size_
                                   ? at
                                   : base_->own_find(at->first);
      if (kept) return static_cast<size_t>(kept - base_->entries_);
      return base_->size_ + static_cast<size_t>(at - entries_);
    }
    return static_cast<size_t>(at - entries_);
  }

  // Turns a layered map into the plain map it reads as.
  void flatten() {
    if (!base_) [[likely]]
      return;
    FieldMap plain;
    plain.reserve(size());
    for (const auto& [key, value] : std::as_const(*this)) plain.emplace(key, value);
    plain.may_own_ = may_own_ || base_->may_own_;
    *this = std::move(plain);
  }

  // The slot holding `key`, or the free slot where it would go. The index must exist.
  uint32_t find_slot(key_type key) const {
    for (uint32_t slot = home(key);; slot = (slot + 1) & mask_) {
      const uint32_t at = index_[slot];
      if (at == 0 || entries_[size_t{at} - 1].first == key) return slot;
    }
  }

  // The position + 1 of `key`'s entry, 0 when absent; `slot` is set to the slot holding it or the
  // free slot where it would go (0 without an index, which add() then builds).
  uint32_t locate(key_type key, uint32_t& slot) const {
    slot = 0;
    if (!index_) return 0;
    slot = find_slot(key);
    return index_[slot];
  }

  // A new last entry for the absent `key`, made in place from `value` (the default value without
  // one); `slot` is its free slot when the index exists.
  template <class... V>
  value_type& add(uint32_t slot, key_type key, V&&... value) {
    if (room_ != 0 && size_ < capacity_) [[likely]] {
      std::construct_at(entries_ + size_, std::piecewise_construct, std::forward_as_tuple(key),
                        std::forward_as_tuple(std::forward<V>(value)...));
    } else {
      slot = grow_and_add(key, std::forward<V>(value)...);
    }
    ++size_;
    --room_;
    index_[slot] = static_cast<uint32_t>(size_);
    return entries_[size_ - 1];
  }

  // add() when the entry array or the index is full: the entry is made in the new block before
  // the others move, so `value` may be one of this map's own values. Returns the key's free slot.
  template <class... V>
  [[gnu::noinline]] uint32_t grow_and_add(key_type key, V&&... value) {
    const size_t capacity = size_ < capacity_ ? capacity_ : (size_ ? 2 * size_ : 1);
    const size_t slots = room_ != 0 ? index_slots() : index_capacity_for(size_ + 1);
    const Block b = allocate_block(capacity, slots);
    try {
      std::construct_at(b.entries + size_, std::piecewise_construct, std::forward_as_tuple(key),
                        std::forward_as_tuple(std::forward<V>(value)...));
    } catch (...) {
      free_block(b.entries, b.bytes);
      throw;
    }
    move_into(b);
    return find_slot(key);  // the key is absent: its free slot
  }

  // Fills the new index, of `slots` slots, from the entries.
  void build_index(size_t slots) noexcept {
    std::memset(index_, 0, slots * sizeof(uint32_t));
    room_ = static_cast<uint32_t>(slots / 2 - size_);
    shift_ = 64 - std::countr_zero(slots);
    mask_ = static_cast<uint32_t>(slots - 1);
    const uint32_t mask = mask_;
    for (uint32_t i = 0; i < size_; ++i) {
      uint32_t slot = home(entries_[i].first);
      while (index_[slot] != 0) slot = (slot + 1) & mask;
      index_[slot] = i + 1;
    }
  }

  value_type* entries_ = nullptr;  // size_ live entries of capacity_, at the start of the block
  uint32_t* index_ = nullptr;      // the index, after the entries in the same block; or null
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t block_bytes_ = 0;  // the block's size; 0 without one
  uint32_t room_ = 0;       // entries that can be added before the index must grow
  uint32_t mask_ = 0;       // index size - 1
  int shift_ = 64;
  // False while no value can own a heap buffer: copies and teardown then skip the scan for them.
  // Set when such a value is stored and whenever a reference through which one could be stored
  // is handed out; the update loop's stores (store_slot) hold inline values only.
  bool may_own_ = false;
  // The shared map under this one's entries (plain itself and never empty), or null.
  std::shared_ptr<const FieldMap> base_;
};

}  // namespace zentrel::entity::entities
