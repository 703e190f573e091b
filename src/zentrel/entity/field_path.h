// Field paths of entity updates: the path value, the 40 Huffman-coded operations that edit one
// path into the next, the tree and 8-bit prefix table decoding them, and FieldKey packing.
//
// An update names the fields it changes as a stream of operations, each editing the previous path
// and (except the finishing one) yielding the next path. The tree and prefix table are built once
// per process from the single operation table and then read without locks by every thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zentrel/error.h"
#include "zentrel/io/bitreader.h"

namespace zentrel::entity::field_path {

using io::bitreader::BitReader;

// A field path packed into one number. A path whose components all fit in a byte has component i
// in byte i (0 beyond the last component) and the index of the last component (components minus
// one) in byte 7. Array elements can sit at index 256 and beyond, so a path with a wider
// component sets bit 63 and keeps the last index in bits 56 to 58, with its components in
// bits 0 to 55 at an equal width per component (56 / count bits: 28 for two, 18 for three, 14 for
// four); the two forms never meet. Entities key their values by it.
using FieldKey = uint64_t;

// What a path gets when no key of its own fits (a component too wide for its share of the 56
// bits); no path packs to it, and its value is kept out of the field map.
inline constexpr FieldKey kNoFieldKey = ~FieldKey{0};

// Packs up to seven components (count 1 to 7; extra components are ignored).
FieldKey pack_field_key(std::span<const uint8_t> components);
// The same for components of any width; kNoFieldKey when they do not fit the wide form.
FieldKey pack_field_key(std::span<const uint32_t> components);

// Up to seven components of 32 bits; components after the last are always 0. Arithmetic on a
// component wraps modulo 2^32 like the engine's own int, so the starting -1 plus one is 0.
class FieldPath {
 public:
  static constexpr size_t kMaxComponents = 7;

  FieldPath() = default;
  // A path of 1 to 7 components (extra ones are ignored; an empty list gives the path (0)).
  static FieldPath of(std::span<const uint8_t> components) { return from(components); }
  static FieldPath of(std::span<const uint32_t> components) { return from(components); }
  // The path every update starts from: one component -1, so that +1 gives index 0.
  static FieldPath start() {
    FieldPath p;
    p.c_[0] = ~uint32_t{0};
    return p;
  }

  size_t last() const { return last_; }
  size_t size() const { return size_t{last_} + 1; }
  uint32_t component(size_t i) const { return c_[i]; }
  std::span<const uint32_t> components() const { return {c_.data(), size()}; }
  // The packed key, or kNoFieldKey when the path cannot have one.
  FieldKey key() const {
    uint32_t all = 0;
    FieldKey k = FieldKey{last_} << 56;
    for (size_t i = 0; i <= last_; ++i) {
      all |= c_[i];
      k |= FieldKey{c_[i]} << (8 * i);
    }
    if (all > 0xFF) [[unlikely]]
      return pack_field_key(components());
    return k;
  }
  // Set only by the finishing operation; that path is not part of the update.
  bool finished() const { return finished_; }
  void set_finished() { finished_ = true; }
  // A hint the fast update reader leaves on the paths it lists: this path differs from the path
  // before it (the one listed just before, or the start path) only in its last component, so with
  // two or more components a lookup may resume from the previous path's parent level. Never set by
  // the checked reader; not part of the path's value (equality ignores it).
  bool only_last_changed() const { return only_last_changed_; }
  void set_only_last_changed(bool v) { only_last_changed_ = v; }

  // component(i) += delta, modulo 2^32.
  void add(size_t i, uint32_t delta) { c_[i] += delta; }
  void add_last(uint32_t delta) { c_[last_] += delta; }
  // Appends a component; past index 6 fails with "field path exceeds maximum depth of 7".
  Result<void> push(uint32_t value) {
    if (last_ >= kMaxComponents - 1) [[unlikely]]
      return depth_error();
    c_[++last_] = value;
    return {};
  }
  // push() for callers that know the path has room: no check and no result object.
  void push_unchecked(uint32_t value) { c_[++last_] = value; }
  // Drops the last n components (zeroing them); at least one must stay, else
  // "cannot pop {n} levels from field path at depth {last + 1}".
  Result<void> pop(uint64_t n) {
    if (n > last_) [[unlikely]]
      return pop_error(n, size_t{last_} + 1);
    for (size_t i = last_ + 1 - static_cast<size_t>(n); i <= last_; ++i) c_[i] = 0;
    last_ = static_cast<uint8_t>(last_ - n);
    return {};
  }
  // Keeps only component 0.
  void keep_first() {
    for (size_t i = 1; i <= last_; ++i) c_[i] = 0;
    last_ = 0;
  }

  bool operator==(const FieldPath& other) const {
    return c_ == other.c_ && last_ == other.last_ && finished_ == other.finished_;
  }

 private:
  template <class T>
  static FieldPath from(std::span<const T> components) {
    FieldPath p;
    const size_t n = std::min(components.size(), kMaxComponents);
    for (size_t i = 0; i < n; ++i) p.c_[i] = components[i];
    p.last_ = static_cast<uint8_t>(n == 0 ? 0 : n - 1);
    return p;
  }
  [[gnu::cold]] static vesk::util::Unexpected<error::Error> depth_error();
  [[gnu::cold]] static vesk::util::Unexpected<error::Error> pop_error(uint64_t n, size_t depth);

  std::array<uint32_t, kMaxComponents> c_{};
  uint8_t last_ = 0;
  bool finished_ = false;
  bool only_last_changed_ = false;
};

static_assert(sizeof(FieldPath) == 32);

// One field-path operation: edits the path, reading its arguments from the reader.
using FieldOpAction = Result<void> (*)(FieldPath&, BitReader&);

struct FieldOp {
  const char* name;
  uint64_t weight;
  FieldOpAction action;
};

inline constexpr size_t kFieldOpCount = 40;
// The operation table in its fixed order; the row is the operation's id and leaf id.
std::span<const FieldOp, kFieldOpCount> field_ops();

// A node of the Huffman tree over the operations. Leaves have the id of their operation (0 to
// 39), branches ids from 40 upwards in order of creation; nodes are stored by id.
struct Node {
  uint64_t weight = 0;
  size_t id = 0;
  size_t left = 0;   // branch only: the child taken on a 0 bit
  size_t right = 0;  // branch only: the child taken on a 1 bit
  bool is_leaf() const { return id < kFieldOpCount; }
};

struct FieldOpHierarchy {
  static constexpr size_t kNodeCount = 2 * kFieldOpCount - 1;
  std::array<Node, kNodeCount> nodes{};
  size_t root = 0;
};

// Builds the tree: repeatedly joins the two highest-ranking nodes (smallest weight; at equal
// weight the larger id) as left and right child of a new branch.
FieldOpHierarchy build_fieldop_hierarchy();

// What the next 8 bits decode to: the operation and its code length (1 to 8), or length 0 when
// the code is longer than 8 bits and the tree must be walked.
struct PrefixEntry {
  uint8_t op = 0;
  uint8_t length = 0;
};

// Process-wide, built once on first use (thread-safe) and never changed.
const FieldOpHierarchy& fieldop_hierarchy();
const std::array<PrefixEntry, 256>& fieldop_prefix();

// Reads the paths of one update into `paths` (emptied first, storage kept), leaving the reader
// just after the finishing operation's code. More paths than `limits.entity_field_paths` fails
// with the "entity field paths" limit error. On failure `paths` must not be used.
Result<void> read_field_paths_with_limits(BitReader& reader, std::vector<FieldPath>& paths,
                                          const DecodeLimits& limits);
// The same, one checked operation at a time from the 8-bit prefix table or the tree: the reference
// the table-driven reader above is held to, and the path the checked-decoding test hook takes.
Result<void> read_field_paths_checked(BitReader& reader, std::vector<FieldPath>& paths,
                                      const DecodeLimits& limits);

}  // namespace zentrel::entity::field_path
