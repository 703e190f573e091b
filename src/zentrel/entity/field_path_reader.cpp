// The field paths of one update, the fast way: while the bits left cover the longest operation
// taken here, the next 12 bits pick the operation from a table and the common operations run
// inline with unchecked argument reads. Longer codes, rare operations, operations that would
// fail and the last bits of the data take the checked path of one operation at a time, so every
// error, text and reader position is the checked reader's own.
#include <array>

#include "zentrel/entity/field_path.h"

namespace zentrel::entity::field_path {

namespace {

using vesk::util::unexpected;

constexpr uint32_t kCodeBits = 12;
// Bits peeked for a code: the longest code of the tree is well below this.
constexpr uint32_t kPeekBits = 32;
constexpr uint8_t kLongCode = 0xFF;
constexpr uint8_t kFinishOp = 39;  // field_path_encode_finish
constexpr uint8_t kDeepest = FieldPath::kMaxComponents - 1;
// Widest arguments.
constexpr uint16_t kFp = 35;  // field-path varint
constexpr uint16_t kBv = 34;  // ubitvar
constexpr uint16_t kSv = 40;  // zigzag varint32

// What the first 12 bits of a code give: the operation, its code length and its inline rule
// (see InlineRule; `need` is the code and the widest arguments), or for a longer code the tree
// node those bits lead to.
struct CodeEntry {
  uint8_t op = kLongCode;
  uint8_t length = 0;
  uint8_t min_last = 0xFF;
  uint8_t max_last = 0;
  uint16_t need_or_node = 0;
};

// When an operation runs inline: the path's last index within [min_last, max_last] (pushes need
// room, the penultimate operation a parent) and the bits left covering its code and widest
// arguments. Never when min_last > max_last.
struct InlineRule {
  uint8_t min_last = 0xFF;
  uint8_t max_last = 0;
  uint16_t arg_bits = 0;
};

constexpr std::array<InlineRule, kFieldOpCount> make_inline_rules() {
  std::array<InlineRule, kFieldOpCount> r{};
  auto any = [](uint16_t bits) { return InlineRule{0, kDeepest, bits}; };
  auto pushes = [](uint8_t n, uint16_t bits) { return InlineRule{0, static_cast<uint8_t>(kDeepest - n), bits}; };
  r[0] = r[1] = r[2] = r[3] = any(0);
  r[4] = any(kFp);
  r[5] = pushes(1, 0);
  r[6] = pushes(1, kFp);
  r[7] = pushes(1, 0);
  r[8] = pushes(1, kFp);
  r[9] = pushes(1, kFp);
  r[10] = pushes(1, 2 * kFp);
  r[11] = pushes(1, 6);
  r[12] = pushes(1, 8);
  r[13] = pushes(2, 2 * kFp);
  r[14] = pushes(2, 10);
  r[15] = pushes(3, 3 * kFp);
  r[16] = pushes(3, 15);
  r[17] = pushes(2, 2 * kFp);
  r[18] = pushes(2, 10);
  r[19] = pushes(3, 3 * kFp);
  r[20] = pushes(3, 15);
  r[21] = pushes(2, kBv + 2 * kFp);
  r[22] = pushes(2, kBv + 10);
  r[23] = pushes(3, kBv + 3 * kFp);
  r[24] = pushes(3, kBv + 15);
  r[29] = any(0);
  r[30] = any(kFp);
  r[31] = any(3);
  r[32] = any(6);
  r[36] = any((FieldPath::kMaxComponents) * (1 + kSv));
  r[37] = InlineRule{1, kDeepest, 0};
  r[38] = any(FieldPath::kMaxComponents * 5);
  return r;
}
constexpr std::array<InlineRule, kFieldOpCount> kInlineRules = make_inline_rules();

std::array<CodeEntry, size_t{1} << kCodeBits> build_code_table() {
  const FieldOpHierarchy& tree = fieldop_hierarchy();
  std::array<CodeEntry, size_t{1} << kCodeBits> table{};
  for (size_t p = 0; p < table.size(); ++p) {
    size_t node = tree.root;
    for (uint8_t depth = 1; depth <= kCodeBits; ++depth) {
      const Node& n = tree.nodes[node];
      node = ((p >> (depth - 1)) & 1) ? n.right : n.left;
      if (tree.nodes[node].is_leaf()) {
        const InlineRule& rule = kInlineRules[node];
        table[p] = CodeEntry{static_cast<uint8_t>(node), depth, rule.min_last, rule.max_last,
                             static_cast<uint16_t>(depth + rule.arg_bits)};
        break;
      }
    }
    if (table[p].op == kLongCode) table[p].need_or_node = static_cast<uint16_t>(node);
  }
  return table;
}

// Built while the program starts, before any demo can be read.
const std::array<CodeEntry, size_t{1} << kCodeBits> kCodes = build_code_table();

// One operation exactly as the checked reader runs it: the 8-bit prefix table when 8 bits are
// left and the code fits, else the tree bit by bit; then the operation with checked reads.
Result<void> run_checked_op(BitReader& r, FieldPath& path) {
  size_t op = 0;
  const PrefixEntry* entry = nullptr;
  if (r.remaining() >= 8) {
    entry = &fieldop_prefix()[r.peek_bits(8)];
    if (entry->length == 0) entry = nullptr;
  }
  if (entry) {
    op = entry->op;
    VESK_TRY(r.skip_bits(entry->length));
  } else {
    const FieldOpHierarchy& tree = fieldop_hierarchy();
    size_t node = tree.root;
    while (!tree.nodes[node].is_leaf()) {
      VESK_TRY_ASSIGN(const bool bit, r.read_bit());
      node = bit ? tree.nodes[node].right : tree.nodes[node].left;
    }
    op = node;
  }
  return field_ops()[op].action(path, r);
}

uint32_t zigzag32(uint32_t u) { return (u >> 1) ^ (0u - (u & 1)); }

// Runs an inline operation whose code is consumed, on a path its rule admits (so it cannot
// fail) with the bits for its widest arguments left.
[[gnu::always_inline]] inline void run_inline_op(uint8_t op, FieldPath& p, BitReader& r) {
  const auto fp = [&r] { return r.read_ubitvarfp_unchecked(); };
  const auto fixed = [&r](uint32_t n) { return static_cast<uint32_t>(r.read_bits_unchecked(n)); };
  const auto push_fp = [&](int n) {
    for (int i = 0; i < n; ++i) (void)p.push(fp());
  };
  const auto push_5 = [&](int n) {
    for (int i = 0; i < n; ++i) (void)p.push(fixed(5));
  };
  switch (op) {
    case 0: p.add_last(1); return;
    case 1: p.add_last(2); return;
    case 2: p.add_last(3); return;
    case 3: p.add_last(4); return;
    case 4: p.add_last(fp() + 5); return;
    case 5: (void)p.push(0); return;
    case 6: push_fp(1); return;
    case 7: p.add_last(1); (void)p.push(0); return;
    case 8: p.add_last(1); push_fp(1); return;
    case 9: p.add_last(fp()); (void)p.push(0); return;
    case 10: p.add_last(fp() + 2); (void)p.push(fp() + 1); return;
    case 11: {
      const uint32_t w = fixed(6);
      p.add_last((w & 7) + 2);
      (void)p.push((w >> 3) + 1);
      return;
    }
    case 12: {
      const uint32_t w = fixed(8);
      p.add_last((w & 15) + 2);
      (void)p.push((w >> 4) + 1);
      return;
    }
    case 13: push_fp(2); return;
    case 14: push_5(2); return;
    case 15: push_fp(3); return;
    case 16: push_5(3); return;
    case 17: p.add_last(1); push_fp(2); return;
    case 18: p.add_last(1); push_5(2); return;
    case 19: p.add_last(1); push_fp(3); return;
    case 20: p.add_last(1); push_5(3); return;
    case 21: p.add_last(r.read_ubitvar_unchecked() + 2); push_fp(2); return;
    case 22: p.add_last(r.read_ubitvar_unchecked() + 2); push_5(2); return;
    case 23: p.add_last(r.read_ubitvar_unchecked() + 2); push_fp(3); return;
    case 24: p.add_last(r.read_ubitvar_unchecked() + 2); push_5(3); return;
    case 29: p.keep_first(); p.add_last(1); return;
    case 30: p.keep_first(); p.add_last(fp() + 1); return;
    case 31: p.keep_first(); p.add_last(fixed(3) + 1); return;
    case 32: p.keep_first(); p.add_last(fixed(6) + 1); return;
    case 36:  // non_topo_complex
      for (size_t i = 0; i <= p.last(); ++i)
        if (r.read_bit_unchecked()) p.add(i, zigzag32(r.read_uvarint32_unchecked()));
      return;
    case 37: p.add(p.last() - 1, 1); return;
    case 38:  // non_topo_complex_pack4_bits
      for (size_t i = 0; i <= p.last(); ++i)
        if (r.read_bit_unchecked()) p.add(i, fixed(4) + static_cast<uint32_t>(-7));
      return;
    default: return;  // not reached: only operations with an inline rule get here
  }
}

}  // namespace

Result<void> read_field_paths_with_limits(BitReader& reader, std::vector<FieldPath>& paths,
                                          const DecodeLimits& limits) {
  paths.clear();
  const uint64_t max_paths = limits.entity_field_paths;
  FieldPath path = FieldPath::start();
  for (;;) {
    bool inlined = false;
    const uint64_t rem = reader.remaining();
    if (rem >= kPeekBits) [[likely]] {
      const uint64_t bits = reader.peek_bits_unchecked(kPeekBits);
      const CodeEntry& e = kCodes[bits & ((1u << kCodeBits) - 1)];
      if (e.op < kFieldOpCount && e.op != kFinishOp) [[likely]] {
        if (path.last() >= e.min_last && path.last() <= e.max_last && rem >= e.need_or_node) [[likely]] {
          reader.skip_bits_unchecked(e.length);
          run_inline_op(e.op, path, reader);
          inlined = true;
        }
      } else if (e.op == kFinishOp) {
        reader.skip_bits_unchecked(e.length);
        return {};
      } else {
        // Codes past 12 bits: on down the tree over the bits already peeked.
        const FieldOpHierarchy& tree = fieldop_hierarchy();
        size_t node = e.need_or_node;
        uint32_t length = kCodeBits;
        while (!tree.nodes[node].is_leaf() && length < kPeekBits)
          node = ((bits >> length++) & 1) ? tree.nodes[node].right : tree.nodes[node].left;
        if (node < kFieldOpCount) {
          const InlineRule& rule = kInlineRules[node];
          if (path.last() >= rule.min_last && path.last() <= rule.max_last &&
              rem >= length + rule.arg_bits) {
            reader.skip_bits_unchecked(length);
            run_inline_op(static_cast<uint8_t>(node), path, reader);
            inlined = true;
          }
        }
      }
    }
    if (!inlined) {
      VESK_TRY(run_checked_op(reader, path));
      if (path.finished()) [[unlikely]]
        return {};
    }
    if (paths.size() >= max_paths) [[unlikely]] {
      return unexpected(error::Error::limit(max_paths,
                                            static_cast<uint64_t>(paths.size()) + 1,
                                            "entity field paths"));
    }
    paths.push_back(path);
  }
}

}  // namespace zentrel::entity::field_path
