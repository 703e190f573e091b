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

// Seven 8-bit components packed into one word exactly as its FieldKey: component i in byte i,
// the index of the last component in use in byte 7. Components after the last are always 0 and
// arithmetic on them wraps modulo 256. Being one word, a path stays in a register while the
// operations edit it and is copied out without a partial-store stall.
class FieldPath {
 public:
  static constexpr size_t kMaxComponents = 7;

  FieldPath() = default;
  // A path of 1 to 7 components (extra ones are ignored; an empty list gives the path (0)).
  static FieldPath of(std::span<const uint8_t> components) {
    FieldPath p;
    p.packed_ = pack_field_key(components);
    return p;
  }
  // The path every update starts from: one component 255, so that +1 gives index 0.
  static FieldPath start() {
    FieldPath p;
    p.packed_ = 255;
    return p;
  }

  size_t last() const { return static_cast<size_t>(packed_ >> 56); }
  size_t size() const { return last() + 1; }
  uint8_t component(size_t i) const { return static_cast<uint8_t>(packed_ >> (8 * i)); }
  FieldKey key() const { return packed_; }
  // Set only by the finishing operation; that path is not part of the update.
  bool finished() const { return finished_; }
  void set_finished() { finished_ = true; }

  // component(i) += delta, modulo 256.
  void add(size_t i, uint32_t delta) {
    const uint32_t shift = static_cast<uint32_t>(8 * i);
    const uint64_t byte = ((packed_ >> shift) + delta) & 0xFF;
    packed_ = (packed_ & ~(uint64_t{0xFF} << shift)) | (byte << shift);
  }
  void add_last(uint32_t delta) { add(last(), delta); }
  // Appends a component; past index 6 fails with "field path exceeds maximum depth of 7".
  Result<void> push(uint32_t value) {
    const size_t l = last();
    if (l >= kMaxComponents - 1) [[unlikely]]
      return depth_error();
    packed_ = (packed_ & kComponentMask) | (uint64_t{l + 1} << 56) |
              (uint64_t{value & 0xFF} << (8 * (l + 1)));
    return {};
  }
  // Drops the last n components (zeroing them); at least one must stay, else
  // "cannot pop {n} levels from field path at depth {last + 1}".
  Result<void> pop(uint64_t n) {
    const size_t l = last();
    if (n > l) [[unlikely]]
      return pop_error(n, l + 1);
    const size_t keep = l + 1 - static_cast<size_t>(n);
    packed_ = (packed_ & (kComponentMask >> (8 * (kMaxComponents - keep)))) | (uint64_t{keep - 1} << 56);
    return {};
  }
  // Keeps only component 0.
  void keep_first() { packed_ &= 0xFF; }

  bool operator==(const FieldPath&) const = default;

 private:
  static constexpr uint64_t kComponentMask = 0x00FFFFFFFFFFFFFFull;
  [[gnu::cold]] static vesk::util::Unexpected<error::Error> depth_error();
  [[gnu::cold]] static vesk::util::Unexpected<error::Error> pop_error(uint64_t n, size_t depth);

  uint64_t packed_ = 0;
  bool finished_ = false;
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
