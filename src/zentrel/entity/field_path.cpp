/*
 * Decodes the list of field paths that one entity update changes. Each path is a short list of
 * component indices. The stream is a run of Huffman-coded operations that edit one working path,
 * and after each operation except the finishing one the path is stored. The Huffman tree is built
 * once per process from the fixed weights of kFieldOps, together with a 256-entry table that
 * decodes any code of at most 8 bits from one peek; longer codes and the last few bits walk the
 * tree. Paths can also be packed into 64-bit FieldKeys.
 */
#include "zentrel/entity/field_path.h"

#include <queue>
#include <string>

namespace zentrel::entity::field_path {

namespace {

using vesk::util::unexpected;

// Argument reads of the operations. Signed deltas are zigzag-coded 32-bit varints; they are
// returned as their two's-complement bits because component arithmetic wraps modulo 2^32 anyway.
Result<uint32_t> read_fp(BitReader& r) { return r.read_ubitvarfp(); }
// The bitvar and fp-bitvar forms are the reader's two variable-length unsigned encodings; which
// one an operation uses is part of the stream format.
Result<uint32_t> read_bv(BitReader& r) { return r.read_ubitvar(); }
Result<uint32_t> read_sv(BitReader& r) {
  VESK_TRY_ASSIGN(const uint32_t u, r.read_uvarint32());
  // Zigzag decoding: an even u is u/2 and an odd u is -(u+1)/2, so u=3 gives 0xFFFFFFFE (-2) and
  // u=4 gives 2.
  return (u >> 1) ^ (0u - (u & 1));
}
Result<uint32_t> read_fixed(BitReader& r, uint32_t width) {
  // The operations ask for at most 6 bits, so the cast loses nothing.
  VESK_TRY_ASSIGN(const uint64_t v, r.read_bits(width));
  return static_cast<uint32_t>(v);
}

Result<void> push_fp(FieldPath& p, BitReader& r, uint64_t count) {
  // The count can come from the stream (push_n); the first failing read or push ends the loop with
  // its error.
  for (uint64_t i = 0; i < count; ++i) {
    VESK_TRY_ASSIGN(const uint32_t v, read_fp(r));
    VESK_TRY(p.push(v));
  }
  return {};
}
Result<void> push_fixed(FieldPath& p, BitReader& r, uint32_t width, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    VESK_TRY_ASSIGN(const uint32_t v, read_fixed(r, width));
    VESK_TRY(p.push(v));
  }
  return {};
}
// For each component in order: one flag bit, and when set the component grows by read() + bias.
template <class Read>
Result<void> non_topo(FieldPath& p, BitReader& r, uint32_t bias, Read read) {
  // Covers every component present on entry, from 0 through last(); add() changes values, not the
  // path's length.
  for (size_t i = 0; i <= p.last(); ++i) {
    VESK_TRY_ASSIGN(const bool flagged, r.read_bit());
    if (flagged) {
      VESK_TRY_ASSIGN(const uint32_t delta, read(r));
      // The sum wraps modulo 2^32, so a signed delta or a negative bias subtracts; the pack4
      // form's bias of -7 turns 4-bit values 0 to 15 into steps of -7 to 8.
      p.add(i, delta + bias);
    }
  }
  return {};
}
auto read_sv_fn = [](BitReader& r) { return read_sv(r); };
auto read_4bits_fn = [](BitReader& r) { return read_fixed(r, 4); };

using R = Result<void>;
using P = FieldPath;
using B = BitReader;

// The engine's field-path operations with their fixed weights (the frequencies the Huffman codes
// are built from). The row number is the operation id.
constexpr FieldOp kFieldOps[kFieldOpCount] = {
    {"plus_one", 36271, [](P& p, B&) -> R { p.add_last(1); return {}; }},
    {"plus_two", 10334, [](P& p, B&) -> R { p.add_last(2); return {}; }},
    {"plus_three", 1375, [](P& p, B&) -> R { p.add_last(3); return {}; }},
    {"plus_four", 646, [](P& p, B&) -> R { p.add_last(4); return {}; }},
    {"plus_n", 4128,
     [](P& p, B& r) -> R {
       VESK_TRY_ASSIGN(const uint32_t n, read_fp(r));
       // plus_one to plus_four cover steps 1 to 4, so the value read counts from 5.
       p.add_last(n + 5);
       return {};
     }},
    {"push_one_left_delta_zero_right_zero", 35, [](P& p, B&) -> R { return p.push(0); }},
    {"push_one_left_delta_zero_right_non_zero", 3, [](P& p, B& r) -> R { return push_fp(p, r, 1); }},
    {"push_one_left_delta_one_right_zero", 521,
     [](P& p, B&) -> R {
       // The current last component steps first, then a new zero component is appended after it.
       p.add_last(1);
       return p.push(0);
     }},
    {"push_one_left_delta_one_right_non_zero", 2942,
     [](P& p, B& r) -> R {
       p.add_last(1);
       return push_fp(p, r, 1);
     }},
    {"push_one_left_delta_n_right_zero", 560,
     [](P& p, B& r) -> R {
       VESK_TRY_ASSIGN(const uint32_t n, read_fp(r));
       p.add_last(n);
       return p.push(0);
     }},
    {"push_one_left_delta_n_right_non_zero", 471,
     [](P& p, B& r) -> R {
       VESK_TRY_ASSIGN(const uint32_t n, read_fp(r));
       // Both values are offset, the step from 2 and the new index from 1, because steps of 0 and
       // 1 and a zero index have operations of their own.
       p.add_last(n + 2);
       VESK_TRY_ASSIGN(const uint32_t v, read_fp(r));
       return p.push(v + 1);
     }},
    {"push_one_left_delta_n_right_non_zero_pack6_bits", 10530,
     [](P& p, B& r) -> R {
       // Two 3-bit fields, six bits in all: steps 2 to 9 and new indices 1 to 8.
       VESK_TRY_ASSIGN(const uint32_t n, read_fixed(r, 3));
       p.add_last(n + 2);
       VESK_TRY_ASSIGN(const uint32_t v, read_fixed(r, 3));
       return p.push(v + 1);
     }},
    {"push_one_left_delta_n_right_non_zero_pack8_bits", 251,
     [](P& p, B& r) -> R {
       // Two 4-bit fields: steps 2 to 17 and new indices 1 to 16.
       VESK_TRY_ASSIGN(const uint32_t n, read_fixed(r, 4));
       p.add_last(n + 2);
       VESK_TRY_ASSIGN(const uint32_t v, read_fixed(r, 4));
       return p.push(v + 1);
     }},
    {"push_two_left_delta_zero", 1, [](P& p, B& r) -> R { return push_fp(p, r, 2); }},
    {"push_two_pack5_left_delta_zero", 1, [](P& p, B& r) -> R { return push_fixed(p, r, 5, 2); }},
    {"push_three_left_delta_zero", 1, [](P& p, B& r) -> R { return push_fp(p, r, 3); }},
    {"push_three_pack5_left_delta_zero", 1, [](P& p, B& r) -> R { return push_fixed(p, r, 5, 3); }},
    {"push_two_left_delta_one", 1,
     [](P& p, B& r) -> R {
       p.add_last(1);
       return push_fp(p, r, 2);
     }},
    {"push_two_pack5_left_delta_one", 1,
     [](P& p, B& r) -> R {
       p.add_last(1);
       return push_fixed(p, r, 5, 2);
     }},
    {"push_three_left_delta_one", 1,
     [](P& p, B& r) -> R {
       p.add_last(1);
       return push_fp(p, r, 3);
     }},
    {"push_three_pack5_left_delta_one", 1,
     [](P& p, B& r) -> R {
       p.add_last(1);
       return push_fixed(p, r, 5, 3);
     }},
    {"push_two_left_delta_n", 1,
     [](P& p, B& r) -> R {
       // Unlike the single-push operations, the step here is read as a plain bitvar.
       VESK_TRY_ASSIGN(const uint32_t n, read_bv(r));
       p.add_last(n + 2);
       return push_fp(p, r, 2);
     }},
    {"push_two_pack5_left_delta_n", 1,
     [](P& p, B& r) -> R {
       VESK_TRY_ASSIGN(const uint32_t n, read_bv(r));
       p.add_last(n + 2);
       return push_fixed(p, r, 5, 2);
     }},
    {"push_three_left_delta_n", 1,
     [](P& p, B& r) -> R {
       VESK_TRY_ASSIGN(const uint32_t n, read_bv(r));
       p.add_last(n + 2);
       return push_fp(p, r, 3);
     }},
    {"push_three_pack5_left_delta_n", 1,
     [](P& p, B& r) -> R {
       VESK_TRY_ASSIGN(const uint32_t n, read_bv(r));
       p.add_last(n + 2);
       return push_fixed(p, r, 5, 3);
     }},
    {"push_n", 1,
     [](P& p, B& r) -> R {
       // The count comes first, then the step (no offset, so 0 leaves the last component as it
       // is), then that many fp-bitvar components.
       VESK_TRY_ASSIGN(const uint32_t count, read_bv(r));
       VESK_TRY_ASSIGN(const uint32_t n, read_bv(r));
       p.add_last(n);
       return push_fp(p, r, count);
     }},
    {"push_n_and_non_topographical", 310,
     [](P& p, B& r) -> R {
       // Existing components that are flagged grow by a signed delta plus one; only then are the
       // new components appended, and they are not flagged.
       VESK_TRY(non_topo(p, r, 1, read_sv_fn));
       VESK_TRY_ASSIGN(const uint32_t count, read_bv(r));
       return push_fp(p, r, count);
     }},
    {"pop_one_plus_one", 2,
     [](P& p, B&) -> R {
       // A failing pop returns before the step; otherwise the step applies to the new last
       // component.
       VESK_TRY(p.pop(1));
       p.add_last(1);
       return {};
     }},
    {"pop_one_plus_n", 1,
     [](P& p, B& r) -> R {
       VESK_TRY(p.pop(1));
       VESK_TRY_ASSIGN(const uint32_t n, read_fp(r));
       p.add_last(n + 1);
       return {};
     }},
    {"pop_all_but_one_plus_one", 1837,
     [](P& p, B&) -> R {
       // Cuts the path back to its first component, which then takes the step.
       p.keep_first();
       p.add_last(1);
       return {};
     }},
    {"pop_all_but_one_plus_n", 149,
     [](P& p, B& r) -> R {
       p.keep_first();
       VESK_TRY_ASSIGN(const uint32_t n, read_fp(r));
       p.add_last(n + 1);
       return {};
     }},
    {"pop_all_but_one_plus_n_pack3_bits", 300,
     [](P& p, B& r) -> R {
       p.keep_first();
       VESK_TRY_ASSIGN(const uint32_t n, read_fixed(r, 3));
       p.add_last(n + 1);
       return {};
     }},
    {"pop_all_but_one_plus_n_pack6_bits", 634,
     [](P& p, B& r) -> R {
       p.keep_first();
       VESK_TRY_ASSIGN(const uint32_t n, read_fixed(r, 6));
       p.add_last(n + 1);
       return {};
     }},
    {"pop_n_plus_one", 1,
     [](P& p, B& r) -> R {
       VESK_TRY_ASSIGN(const uint32_t n, read_fp(r));
       // n is any value the stream decodes; pop reports a failure when the path cannot lose that
       // many levels.
       VESK_TRY(p.pop(n));
       p.add_last(1);
       return {};
     }},
    {"pop_n_plus_n", 1,
     [](P& p, B& r) -> R {
       VESK_TRY_ASSIGN(const uint32_t n, read_fp(r));
       VESK_TRY(p.pop(n));
       VESK_TRY_ASSIGN(const uint32_t delta, read_sv(r));
       // The signed delta can lower the component: a read_sv value of 1 decodes to -1 and
       // subtracts one.
       p.add_last(delta);
       return {};
     }},
    {"pop_n_and_non_topographical", 1,
     [](P& p, B& r) -> R {
       VESK_TRY_ASSIGN(const uint32_t n, read_fp(r));
       VESK_TRY(p.pop(n));
       return non_topo(p, r, 0, read_sv_fn);
     }},
    {"non_topo_complex", 76, [](P& p, B& r) -> R { return non_topo(p, r, 0, read_sv_fn); }},
    {"non_topo_penultimate_plus_one", 271,
     [](P& p, B&) -> R {
       if (p.last() == 0)
         return unexpected(error::Error::parse("field path has no parent component to increment"));
       // last() - 1 is the component just before the current last one.
       p.add(p.last() - 1, 1);
       return {};
     }},
    {"non_topo_complex_pack4_bits", 99,
     [](P& p, B& r) -> R { return non_topo(p, r, static_cast<uint32_t>(-7), read_4bits_fn); }},
    {"field_path_encode_finish", 25474,
     [](P& p, B&) -> R {
       // Only marks the path; read_field_paths_checked sees the mark and returns before storing
       // it.
       p.set_finished();
       return {};
     }},
};

// Decodes every possible 8-bit peek ahead of time. Bit k of p is taken as the (k+1)-th bit of the
// code, and the walk goes from the root until it reaches a leaf. A peek whose code is longer than
// 8 bits keeps its zero entry, and length 0 tells the reader to walk the tree. For instance, if
// the root's left child were a leaf, every even p would map to it with length 1.
std::array<PrefixEntry, 256> build_prefix_table(const FieldOpHierarchy& tree) {
  std::array<PrefixEntry, 256> table{};
  for (size_t p = 0; p < 256; ++p) {
    size_t node = tree.root;
    for (uint8_t depth = 1; depth <= 8; ++depth) {
      const Node& n = tree.nodes[node];
      node = ((p >> (depth - 1)) & 1) ? n.right : n.left;
      if (tree.nodes[node].is_leaf()) {
        table[p] = PrefixEntry{static_cast<uint8_t>(node), depth};
        break;
      }
    }
  }
  return table;
}

struct FieldOpTables {
  // Declared before prefix so it is built first, since build_prefix_table reads it.
  FieldOpHierarchy tree = build_fieldop_hierarchy();
  std::array<PrefixEntry, 256> prefix = build_prefix_table(tree);
};

// Built by the first caller; C++ guarantees concurrent first callers wait for it.
const FieldOpTables& tables() {
  static const FieldOpTables t;
  return t;
}

// Runs operation `op`. Each case calls a constant table entry, so the actions inline here and
// the working path can stay in registers.
Result<void> run_op(size_t op, FieldPath& path, BitReader& reader) {
  // An op outside 0 to 39 matches no case and falls through to success without touching the path.
  switch (op) {
#define VESK_FIELD_OP_CASE(n) \
  case n:                     \
    return kFieldOps[n].action(path, reader);
    VESK_FIELD_OP_CASE(0) VESK_FIELD_OP_CASE(1) VESK_FIELD_OP_CASE(2) VESK_FIELD_OP_CASE(3)
    VESK_FIELD_OP_CASE(4) VESK_FIELD_OP_CASE(5) VESK_FIELD_OP_CASE(6) VESK_FIELD_OP_CASE(7)
    VESK_FIELD_OP_CASE(8) VESK_FIELD_OP_CASE(9) VESK_FIELD_OP_CASE(10) VESK_FIELD_OP_CASE(11)
    VESK_FIELD_OP_CASE(12) VESK_FIELD_OP_CASE(13) VESK_FIELD_OP_CASE(14) VESK_FIELD_OP_CASE(15)
    VESK_FIELD_OP_CASE(16) VESK_FIELD_OP_CASE(17) VESK_FIELD_OP_CASE(18) VESK_FIELD_OP_CASE(19)
    VESK_FIELD_OP_CASE(20) VESK_FIELD_OP_CASE(21) VESK_FIELD_OP_CASE(22) VESK_FIELD_OP_CASE(23)
    VESK_FIELD_OP_CASE(24) VESK_FIELD_OP_CASE(25) VESK_FIELD_OP_CASE(26) VESK_FIELD_OP_CASE(27)
    VESK_FIELD_OP_CASE(28) VESK_FIELD_OP_CASE(29) VESK_FIELD_OP_CASE(30) VESK_FIELD_OP_CASE(31)
    VESK_FIELD_OP_CASE(32) VESK_FIELD_OP_CASE(33) VESK_FIELD_OP_CASE(34) VESK_FIELD_OP_CASE(35)
    VESK_FIELD_OP_CASE(36) VESK_FIELD_OP_CASE(37) VESK_FIELD_OP_CASE(38) VESK_FIELD_OP_CASE(39)
#undef VESK_FIELD_OP_CASE
  }
  return {};  // not reached: op comes from the tree or the prefix table
}
static_assert(kFieldOpCount == 40, "run_op has one case per operation");

// Bit by bit from the root, for codes longer than 8 bits and the last bits of a buffer.
Result<size_t> walk_tree(const FieldOpHierarchy& tree, BitReader& r) {
  // Leaves are nodes 0 to 39, so the leaf reached is the operation id; a read past the end of the
  // buffer fails with the reader's error.
  size_t node = tree.root;
  while (!tree.nodes[node].is_leaf()) {
    VESK_TRY_ASSIGN(const bool bit, r.read_bit());
    node = bit ? tree.nodes[node].right : tree.nodes[node].left;
  }
  return node;
}

}  // namespace

FieldKey pack_field_key(std::span<const uint8_t> components) {
  // Components past kMaxComponents are dropped.
  const size_t count = components.size() < FieldPath::kMaxComponents ? components.size()
                                                                     : FieldPath::kMaxComponents;
  FieldKey key = 0;
  // Component i fills byte i: {2, 5} gives 0x0502, and with the last index 1 placed at bit 56 the
  // key is 0x0100000000000502.
  for (size_t i = 0; i < count; ++i) key |= static_cast<FieldKey>(components[i]) << (8 * i);
  // An empty span packs to the same key as the path {0}.
  const uint64_t last = count == 0 ? 0 : count - 1;
  return key | (last << 56);
}

FieldKey pack_field_key(std::span<const uint32_t> components) {
  const size_t count = std::min(components.size(), FieldPath::kMaxComponents);
  // The OR is at most 0xFF exactly when every component fits in a byte, and then the byte form is
  // used.
  uint32_t all = 0;
  for (size_t i = 0; i < count; ++i) all |= components[i];
  if (all <= 0xFF) {
    std::array<uint8_t, FieldPath::kMaxComponents> bytes{};
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(components[i]);
    return pack_field_key(std::span<const uint8_t>(bytes.data(), count));
  }
  // The wide form: bit 63, the last index in bits 56 to 58, equal shares of bits 0 to 55.
  const size_t width = 56 / count;
  // count is at least 1 here, since some component exceeds 0xFF. Each component gets 56/count
  // bits: three components get 18 bits each, and any value of 2^18 or more yields kNoFieldKey.
  // {300, 2} gets 28 bits each, with 2 shifted up by 28.
  FieldKey key = (FieldKey{0x80} | (count - 1)) << 56;
  for (size_t i = 0; i < count; ++i) {
    if (uint64_t{components[i]} >> width) return kNoFieldKey;
    key |= FieldKey{components[i]} << (width * i);
  }
  return key;
}

vesk::util::Unexpected<error::Error> FieldPath::pop_error(uint64_t n, size_t depth) {
  return unexpected(error::Error::parse("cannot pop " + std::to_string(n) +
                                        " levels from field path at depth " + std::to_string(depth)));
}

vesk::util::Unexpected<error::Error> FieldPath::depth_error() {
  return unexpected(error::Error::parse("field path exceeds maximum depth of " +
                                        std::to_string(kMaxComponents)));
}

std::span<const FieldOp, kFieldOpCount> field_ops() { return kFieldOps; }

// A Huffman build over the 40 weights. Leaves take ids 0 to 39, each merge takes the next id from
// 40 up, and the last node left is the root. The tie rule and the order of the two popped nodes
// decide every code, so the stream decodes only if they stay exactly as they are.
FieldOpHierarchy build_fieldop_hierarchy() {
  FieldOpHierarchy tree;
  // "a < b" when a ranks lower, so the queue's top is the highest-ranking node: the smallest
  // weight, and at equal weight the larger id.
  auto lower = [&tree](size_t a, size_t b) {
    const Node& x = tree.nodes[a];
    const Node& y = tree.nodes[b];
    return x.weight != y.weight ? x.weight > y.weight : x.id < y.id;
  };
  std::priority_queue<size_t, std::vector<size_t>, decltype(lower)> queue(lower);
  for (size_t i = 0; i < kFieldOpCount; ++i) {
    tree.nodes[i] = Node{kFieldOps[i].weight, i, 0, 0};
    queue.push(i);
  }
  size_t next_id = kFieldOpCount;
  while (queue.size() > 1) {
    // The first node popped becomes the left child (code bit 0) and the second the right child
    // (code bit 1).
    const size_t left = queue.top();
    queue.pop();
    const size_t right = queue.top();
    queue.pop();
    tree.nodes[next_id] = Node{tree.nodes[left].weight + tree.nodes[right].weight, next_id, left, right};
    queue.push(next_id++);
  }
  tree.root = queue.top();
  return tree;
}

const FieldOpHierarchy& fieldop_hierarchy() { return tables().tree; }
const std::array<PrefixEntry, 256>& fieldop_prefix() { return tables().prefix; }

Result<void> read_field_paths_checked(BitReader& reader, std::vector<FieldPath>& paths,
                                      const DecodeLimits& limits) {
  const FieldOpTables& t = tables();
  // Earlier contents are discarded; on an error, paths holds what was stored before the failure.
  paths.clear();
  FieldPath path = FieldPath::start();
  for (;;) {
    size_t op;
    const PrefixEntry* entry = nullptr;
    // The peek is made only when at least 8 bits remain; shorter tails go through the tree, which
    // reads one bit at a time.
    if (reader.remaining() >= 8) {
      entry = &t.prefix[reader.peek_bits(8)];
      if (entry->length == 0) entry = nullptr;
    }
    if (entry) {
      op = entry->op;
      // Only the code's own bits are consumed; the rest of the peeked byte belongs to the
      // operation's arguments or the next code.
      VESK_TRY(reader.skip_bits(entry->length));
    } else {
      VESK_TRY_ASSIGN(op, walk_tree(t.tree, reader));
    }
    VESK_TRY(run_op(op, path, reader));
    if (path.finished()) [[unlikely]]
      return {};
    // Checked before each store, so at most entity_field_paths paths are kept; the error reports
    // the count the store would have reached.
    if (paths.size() >= limits.entity_field_paths) {
      return unexpected(error::Error::limit(limits.entity_field_paths,
                                            static_cast<uint64_t>(paths.size()) + 1,
                                            "entity field paths"));
    }
    // Stored as a copy, because the next operations keep changing the working path.
    paths.push_back(path);
  }
}

}  // namespace zentrel::entity::field_path
