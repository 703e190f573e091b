// Field paths of entity updates: the path value, the 40 Huffman-coded operations that edit one
// path into the next, the tree and 8-bit prefix table decoding them, and FieldKey packing.
//
// An update names the fields it changes as a stream of operations, each editing the previous path
// and (except the finishing one) yielding the next path. The tree and prefix table are built once
// per process from the single operation table and then read without locks by every thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zentrel/error.h"
#include "zentrel/io/bitreader.h"

namespace zentrel::entity::field_path {

using io::bitreader::BitReader;

// A field path packed into one number: component i in byte i (0 beyond the last component), the
// index of the last component (components minus one) in byte 7. Entities key their values by it.
using FieldKey = uint64_t;

// Packs up to seven components (count 1 to 7; extra components are ignored).
FieldKey pack_field_key(std::span<const uint8_t> components);

struct FieldPath {
  static constexpr size_t kMaxComponents = 7;

  // Components after `last` are always 0; arithmetic on components wraps modulo 256.
  std::array<uint8_t, kMaxComponents> components{};
  size_t last = 0;
  bool finished = false;

  // The path every update starts from: one component 255, so that +1 gives index 0.
  static FieldPath start() {
    FieldPath p;
    p.components[0] = 255;
    return p;
  }

  size_t size() const { return last + 1; }
  std::span<const uint8_t> view() const { return {components.data(), last + 1}; }
  FieldKey key() const;

  // Appends a component; past index 6 fails with "field path exceeds maximum depth of 7".
  Result<void> push(uint32_t value) {
    if (last >= kMaxComponents - 1) [[unlikely]]
      return depth_error();
    components[++last] = static_cast<uint8_t>(value);
    return {};
  }
  // Drops the last n components (zeroing them); at least one must stay, else
  // "cannot pop {n} levels from field path at depth {last + 1}".
  Result<void> pop(uint64_t n);
  // Keeps only component 0.
  void keep_first() {
    for (size_t i = 1; i <= last; ++i) components[i] = 0;
    last = 0;
  }
  void add_last(uint32_t delta) { components[last] = static_cast<uint8_t>(components[last] + delta); }

  bool operator==(const FieldPath&) const = default;

 private:
  [[gnu::cold]] static vesk::util::Unexpected<error::Error> depth_error();
};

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

}  // namespace zentrel::entity::field_path
