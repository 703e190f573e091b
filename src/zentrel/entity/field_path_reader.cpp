// The field paths of one update, the fast way: while the bits left cover the longest operation
// taken here, the next 12 bits pick the operation from a table and the common operations run
// inline with unchecked argument reads. Longer codes, rare operations, operations that would
// fail and the last bits of the data take the checked path of one operation at a time, so every
// error, text and reader position is the checked reader's own.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "zentrel/entity/field_path.h"
#include "zentrel/entity/field_path_reader.h"

namespace zentrel::entity::field_path {

namespace {

using vesk::util::unexpected;

constexpr uint32_t kCodeBits = 12;
// Bits peeked for a code: the longest code of the tree is well below this.
constexpr uint32_t kPeekBits = 32;
constexpr uint8_t kLongCode = 0xFF;
constexpr uint8_t kFinishOp = 39;  // field_path_encode_finish
constexpr uint8_t kLastPlusOp = 4;  // operations 0 to 4 only add to the last component
constexpr uint8_t kDeepest = FieldPath::kMaxComponents - 1;
// Widest arguments.
constexpr uint16_t kFp = 35;  // field-path varint
constexpr uint16_t kBv = 34;  // ubitvar
constexpr uint16_t kSv = 40;  // zigzag varint32

// What the first 12 bits of a code give: the operation, its code length and the depths at which
// it runs inline (see InlineRule), or for a longer code the tree node those bits lead to. The
// finishing operation, longer codes and operations never run inline have no depths. Four bytes,
// so that an entry stays in one register, with the depths in its low byte, so that the depth test
// is one bit test of the whole entry.
struct CodeEntry {
  uint8_t depths = 0;
  uint8_t length = 0;
  uint8_t op = kLongCode;
  uint8_t node = 0;

  // Runs inline at a path whose last index is `last` (below 8).
  [[gnu::always_inline]] bool inline_at(size_t last) const {
    uint32_t word = std::bit_cast<uint32_t>(*this);
    if constexpr (std::endian::native == std::endian::big) word >>= 24;
    return (word >> last) & 1;
  }
};

// When an operation runs inline: the path's last index has its bit in `depths` (pushes need
// room, the penultimate operation a parent) and the bits left cover its code and widest
// arguments (`arg_bits`). Never when `depths` is 0.
struct InlineRule {
  uint8_t depths = 0;
  uint16_t arg_bits = 0;
};

constexpr std::array<InlineRule, kFieldOpCount> make_inline_rules() {
  std::array<InlineRule, kFieldOpCount> r{};
  // Last indexes from..to as bits.
  auto between = [](uint8_t from, uint8_t to) {
    return static_cast<uint8_t>(((1u << (to + 1)) - 1) & ~((1u << from) - 1));
  };
  auto any = [&](uint16_t bits) { return InlineRule{between(0, kDeepest), bits}; };
  auto pushes = [&](uint8_t n, uint16_t bits) {
    return InlineRule{between(0, static_cast<uint8_t>(kDeepest - n)), bits};
  };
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
  r[37] = InlineRule{between(1, kDeepest), 0};
  r[38] = any(FieldPath::kMaxComponents * 5);
  return r;
}
constexpr std::array<InlineRule, kFieldOpCount> kInlineRules = make_inline_rules();

// Bits that cover any inline operation with a code of up to 12 bits, plus the 8-byte load of its
// last read.
constexpr uint64_t kDeepBits = [] {
  uint64_t widest = 0;
  for (const InlineRule& rule : kInlineRules) widest = std::max<uint64_t>(widest, rule.arg_bits);
  return kCodeBits + widest + 64;
}();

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
        table[p] = CodeEntry{rule.depths, depth, static_cast<uint8_t>(node), 0};
        break;
      }
    }
    if (table[p].op == kLongCode) table[p].node = static_cast<uint8_t>(node);
  }
  return table;
}

// Built while the program starts, before any demo can be read.
const std::array<CodeEntry, size_t{1} << kCodeBits> kCodes = build_code_table();
static_assert(sizeof(CodeEntry) == 4);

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

// Bits read straight from 8-byte loads, for stretches where every load lies inside the data (the
// caller keeps kDeepBits between the position and the end): the unchecked reads of BitReader
// without its per-load bounds test, over the same formats.
struct WordReader {
  const uint8_t* data;
  uint64_t pos;

  // At least 57 valid bits from the position.
  [[gnu::always_inline]] uint64_t peek() const {
    uint64_t w;
    std::memcpy(&w, data + (pos >> 3), 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w >> (pos & 7);
  }
  [[gnu::always_inline]] uint32_t take(BitReader::Taken t) {
    pos += t.bits;
    return t.value;
  }
  [[gnu::always_inline]] uint64_t read_bits_unchecked(uint32_t n) {  // n at most 57
    const uint64_t v = peek() & ((uint64_t{1} << n) - 1);
    pos += n;
    return v;
  }
  [[gnu::always_inline]] bool read_bit_unchecked() { return read_bits_unchecked(1) != 0; }
  // The component deltas are mostly small.
  [[gnu::always_inline]] uint32_t read_uvarint32_unchecked() {
    return take(BitReader::short_uvarint32_of(peek()));
  }
  [[gnu::always_inline]] uint32_t read_ubitvar_unchecked() {
    return take(BitReader::ubitvar_of(peek()));
  }
  [[gnu::always_inline]] uint32_t read_ubitvarfp_unchecked() {
    return take(BitReader::ubitvarfp_of(peek()));
  }
};

// The path being edited, held in registers instead of memory. Edited in memory, a path is a few
// narrow stores (a component, the last index) followed by the 32-byte copy that lists it, and a
// load wider than a store still in flight cannot take its data from that store: every path listed
// would wait for the edits to reach the cache. Here the last component (which most operations
// edit) and its index are plain integers, and the other components are two vectors laid out as a
// FieldPath's bytes (components 0 to 6 from byte 0, then the last index, finished and
// only_last_changed bytes), with the last component's lane and the last word kept at 0. A path is
// listed with two vector stores and then plain stores of the last component and index. The reader
// tests compare every path listed with the checked reader's.
using Lanes = uint32_t __attribute__((vector_size(16)));

class PathLanes {
 public:
  static PathLanes of(const FieldPath& p) {
    PathLanes l;
    std::memcpy(&l.lo_, &p, 16);
    std::memcpy(&l.hi_, reinterpret_cast<const char*>(&p) + 16, 16);
    l.last_ = p.last();
    l.last_value_ = p.component(l.last_);
    l.lo_ &= ~kUnit[l.last_][0];
    l.hi_ &= ~kUnit[l.last_][1] & Lanes{~0u, ~0u, ~0u, 0};
    return l;
  }
  FieldPath path() const {
    FieldPath p;
    store(&p);
    return p;
  }
  // Writes the path to `out` (its only_last_changed byte clear).
  [[gnu::always_inline]] void store(FieldPath* out) const {
    char* const to = reinterpret_cast<char*>(out);
    std::memcpy(to, &lo_, 16);
    std::memcpy(to + 16, &hi_, 16);
    std::memcpy(to + 4 * last_, &last_value_, 4);
    const uint8_t last = static_cast<uint8_t>(last_);
    std::memcpy(to + kLastIndexByte, &last, 1);
  }

  [[gnu::always_inline]] size_t last() const { return last_; }
  [[gnu::always_inline]] void add_last(uint32_t delta) { last_value_ += delta; }
  [[gnu::always_inline]] void add(size_t i, uint32_t delta) {
    if (i == last_) {
      last_value_ += delta;
    } else {
      lo_ += kUnit[i][0] & delta;
      hi_ += kUnit[i][1] & delta;
    }
  }
  [[gnu::always_inline]] void push_unchecked(uint32_t value) {
    lo_ += kUnit[last_][0] & last_value_;
    hi_ += kUnit[last_][1] & last_value_;
    ++last_;
    last_value_ = value;
  }
  [[gnu::always_inline]] void keep_first() {
    if (last_ != 0) last_value_ = lo_[0];
    lo_ = Lanes{};
    hi_ = Lanes{};
    last_ = 0;
  }

 private:
  // All ones in the lane of component i.
  static constexpr Lanes kUnit[FieldPath::kMaxComponents][2] = {
      {{~0u, 0, 0, 0}, {0, 0, 0, 0}}, {{0, ~0u, 0, 0}, {0, 0, 0, 0}},
      {{0, 0, ~0u, 0}, {0, 0, 0, 0}}, {{0, 0, 0, ~0u}, {0, 0, 0, 0}},
      {{0, 0, 0, 0}, {~0u, 0, 0, 0}}, {{0, 0, 0, 0}, {0, ~0u, 0, 0}},
      {{0, 0, 0, 0}, {0, 0, ~0u, 0}},
  };
  static constexpr size_t kLastIndexByte = 4 * FieldPath::kMaxComponents;

  Lanes lo_{};  // components 0 to 3, the last one's lane 0
  Lanes hi_{};  // components 4 to 6 (the last one's lane 0), then 0
  size_t last_ = 0;
  uint32_t last_value_ = 0;  // the last component
};
static_assert(sizeof(FieldPath) == 2 * sizeof(Lanes));

uint32_t zigzag32(uint32_t u) { return (u >> 1) ^ (0u - (u & 1)); }

// Runs an inline operation whose code is consumed, on a path its rule admits (so it cannot
// fail, and its pushes have room) with the bits for its widest arguments left.
template <class Path, class Reader>
[[gnu::always_inline]] inline void run_inline_op(uint8_t op, Path& p, Reader& r) {
  // Forced inline: a call would take the reader's address and keep it out of registers.
  const auto fp = [&r]() __attribute__((always_inline)) { return r.read_ubitvarfp_unchecked(); };
  const auto fixed = [&r](uint32_t n) __attribute__((always_inline)) {
    return static_cast<uint32_t>(r.read_bits_unchecked(n));
  };
  const auto push_fp = [&](int n) __attribute__((always_inline)) {
    for (int i = 0; i < n; ++i) p.push_unchecked(fp());
  };
  const auto push_5 = [&](int n) __attribute__((always_inline)) {
    for (int i = 0; i < n; ++i) p.push_unchecked(fixed(5));
  };
  switch (op) {
    case 0: p.add_last(1); return;
    case 1: p.add_last(2); return;
    case 2: p.add_last(3); return;
    case 3: p.add_last(4); return;
    case 4: p.add_last(fp() + 5); return;
    case 5: p.push_unchecked(0); return;
    case 6: push_fp(1); return;
    case 7: p.add_last(1); p.push_unchecked(0); return;
    case 8: p.add_last(1); push_fp(1); return;
    case 9: p.add_last(fp()); p.push_unchecked(0); return;
    case 10: p.add_last(fp() + 2); p.push_unchecked(fp() + 1); return;
    case 11: {
      const uint32_t w = fixed(6);
      p.add_last((w & 7) + 2);
      p.push_unchecked((w >> 3) + 1);
      return;
    }
    case 12: {
      const uint32_t w = fixed(8);
      p.add_last((w & 15) + 2);
      p.push_unchecked((w >> 4) + 1);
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
    default: __builtin_unreachable();  // only operations with an inline rule get here
  }
}

}  // namespace

Result<void> read_field_paths_with_limits(BitReader& reader, std::vector<FieldPath>& paths,
                                          const DecodeLimits& limits) {
  VESK_TRY_ASSIGN(const size_t count, read_field_paths_into(reader, paths, limits));
  paths.resize(count);
  return {};
}

namespace {

// Room for at least one more path in `paths` past `used`, the size growing geometrically (the
// new elements are made once and then written over by every later update).
[[gnu::noinline]] void grow_path_list(std::vector<FieldPath>& paths, size_t used) {
  paths.resize(std::max<size_t>(2 * paths.size(), used + 64));
}

}  // namespace

Result<size_t> read_field_paths_into(BitReader& reader, std::vector<FieldPath>& paths,
                                     const DecodeLimits& limits) {
  const uint64_t max_paths = limits.entity_field_paths;
  // The loop reads through a copy, written back before every checked step and every return: the
  // copy's position stays in a register, where the caller's reader would be reloaded after each
  // path stored (a store the compiler cannot tell apart from the reader).
  BitReader r = reader;
  PathLanes path = PathLanes::of(FieldPath::start());
  // Paths are written over the list's elements from the front. `stop` is where the next path
  // needs a look: the end of the list or the path limit, whichever comes first.
  FieldPath* out = paths.data();
  FieldPath* stop = out + std::min<uint64_t>(paths.size(), max_paths);
  // The next path goes to `out`, after a look at the list end and the limit when it is at `stop`.
  const auto room = [&]() __attribute__((always_inline)) -> bool {
    if (out != stop) [[likely]]
      return true;
    const size_t count = static_cast<size_t>(out - paths.data());
    if (count >= max_paths) return false;
    grow_path_list(paths, count);
    out = paths.data() + count;
    stop = paths.data() + std::min<uint64_t>(paths.size(), max_paths);
    return true;
  };
  const auto limit_error = [&] {
    const uint64_t count = static_cast<uint64_t>(out - paths.data());
    return unexpected(error::Error::limit(max_paths, count + 1, "entity field paths"));
  };
  // Positions before this one leave kDeepBits to the end (0: none do).
  const uint64_t deep_stop = r.end() >= kDeepBits ? r.end() - kDeepBits + 1 : 0;
  const uint8_t* const data = r.data().data();
  for (;;) {
    // Far from the end: the next 12 bits from one plain load, only the depth rule to check. Every
    // code takes at least one bit, so a stretch that stops `stop - out` bits on lists at most that
    // many paths and needs no look at the room; when the room runs out (or the stretch reaches the
    // last bits) the step below takes the next operation and looks.
    WordReader w{data, r.position()};
    const uint64_t stretch_stop =
        std::min<uint64_t>(deep_stop, w.pos + static_cast<uint64_t>(stop - out));
    while (w.pos < stretch_stop) [[likely]] {
      const uint64_t word = w.peek();
      // plus_one, half of all operations, has the code 0, so a run of them is a run of zero bits
      // (taken up to the stretch's stop, which keeps room for every path; 57 bits are valid).
      if (!(word & 1)) {
        const uint64_t zeros = static_cast<uint64_t>(std::countr_zero(word | uint64_t{1} << 56));
        const uint64_t count = std::min<uint64_t>(zeros, stretch_stop - w.pos);
        w.pos += count;
        FieldPath* const run_end = out + count;  // count is at least 1
        do {
          path.add_last(1);
          path.store(out);
          out++->set_only_last_changed(true);
        } while (out != run_end);
        continue;
      }
      const CodeEntry e = kCodes[word & ((1u << kCodeBits) - 1)];
      if (!e.inline_at(path.last())) {
        if (e.op != kFinishOp) break;
        r.skip_bits_unchecked(w.pos + e.length - r.position());
        reader = r;
        return static_cast<size_t>(out - paths.data());
      }
      w.pos += e.length;
      run_inline_op(e.op, path, w);
      // The plus operations change only the last component (see only_last_changed(); a path of
      // one component may follow the start path, which is not listed).
      path.store(out);
      out++->set_only_last_changed(e.op <= kLastPlusOp);
    }
    r.skip_bits_unchecked(w.pos - r.position());
    bool inlined = false;
    const uint64_t rem = r.remaining();
    if (rem >= kPeekBits) [[likely]] {
      const uint64_t bits = r.peek_bits_unchecked(kPeekBits);
      const CodeEntry e = kCodes[bits & ((1u << kCodeBits) - 1)];
      if (e.inline_at(path.last()) &&
          rem >= e.length + kInlineRules[e.op].arg_bits) [[likely]] {
        r.skip_bits_unchecked(e.length);
        run_inline_op(e.op, path, r);
        inlined = true;
      } else if (e.op == kFinishOp) {
        r.skip_bits_unchecked(e.length);
        reader = r;
        return static_cast<size_t>(out - paths.data());
      } else if (e.op == kLongCode) {
        // Codes past 12 bits: on down the tree over the bits already peeked.
        const FieldOpHierarchy& tree = fieldop_hierarchy();
        size_t node = e.node;
        uint32_t length = kCodeBits;
        while (!tree.nodes[node].is_leaf() && length < kPeekBits)
          node = ((bits >> length++) & 1) ? tree.nodes[node].right : tree.nodes[node].left;
        if (node < kFieldOpCount) {
          const InlineRule& rule = kInlineRules[node];
          if (((rule.depths >> path.last()) & 1) && rem >= length + rule.arg_bits) {
            r.skip_bits_unchecked(length);
            run_inline_op(static_cast<uint8_t>(node), path, r);
            inlined = true;
          }
        }
      }
    }
    if (!inlined) {
      reader = r;
      FieldPath checked = path.path();
      VESK_TRY(run_checked_op(reader, checked));
      r = reader;
      if (checked.finished()) [[unlikely]]
        return static_cast<size_t>(out - paths.data());
      path = PathLanes::of(checked);
    }
    if (!room()) [[unlikely]] {
      reader = r;
      return limit_error();
    }
    path.store(out++);
  }
}

}  // namespace zentrel::entity::field_path
