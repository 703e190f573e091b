// The protobuf runtime's decoding rules, one row per wire situation, on a small test schema.
#include "proto/wire/message.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "proto/demo.h"
#include "support/proto_writer.h"

namespace vesk_proto::wire {
namespace {

using vesk_test::ProtoWriter;

// A test message covering each scalar kind the runtime reads: a varint int32, a UTF-8 checked
// string, a repeated int32 that takes packed and unpacked forms, a float, bytes, a uint64, and two
// int-typed fields whose table entries name their encoding, so the cases read field 7 as zigzag
// and field 8 as four fixed bytes.
struct Leaf {
  std::optional<int32_t> num;
  std::optional<std::string> text;
  std::vector<int32_t> list;
  std::optional<float> real;
  std::optional<Bytes> blob;
  std::optional<uint64_t> big;
  std::optional<int32_t> zz;
  std::optional<uint32_t> fx;

  static constexpr const char* kName = "Leaf";
  static constexpr auto fields() {
    return table(field<1, &Leaf::num>("num"), field<2, &Leaf::text>("text"),
                 field<3, &Leaf::list>("list"), field<4, &Leaf::real>("real"),
                 field<5, &Leaf::blob>("blob"), field<6, &Leaf::big>("big"),
                 field<7, &Leaf::zz, SInt32>("zz"), field<8, &Leaf::fx, Fixed32>("fx"));
  }
};

// Tree refers to itself only through Boxed, in a vector for field 3 and singly for field 4; field
// 3 is the one nested() stacks for the depth cases, and field 1 is the singular message that
// repeated occurrences merge into.
struct Tree {
  std::optional<Leaf> leaf;
  std::vector<Leaf> leaves;
  std::vector<Boxed<Tree>> children;
  Boxed<Tree> next;

  static constexpr const char* kName = "Tree";
  static constexpr auto fields() {
    return table(field<1, &Tree::leaf>("leaf"), field<2, &Tree::leaves>("leaves"),
                 field<3, &Tree::children>("children"), field<4, &Tree::next>("next"));
  }
};

// The unary plus promotes character-sized elements to int, so a blob of {1, 2} prints as [1,2]
// rather than as raw characters.
template <class T>
std::string list_text(const std::vector<T>& values) {
  std::ostringstream out;
  out << "[";
  for (size_t i = 0; i < values.size(); ++i) out << (i ? "," : "") << +values[i];
  out << "]";
  return out.str();
}

// Prints only the members that are present, in field-number order, each after a blank, so a
// message with nothing set prints as "{ }" and the expected strings in the cases compare text for
// text.
std::string describe(const Leaf& m) {
  std::ostringstream out;
  out << "{";
  if (m.num) out << " num=" << *m.num;
  if (m.text) out << " text=" << *m.text;
  if (!m.list.empty()) out << " list=" << list_text(m.list);
  if (m.real) out << " real=" << *m.real;
  if (m.blob) out << " blob=" << list_text(*m.blob);
  if (m.big) out << " big=" << *m.big;
  if (m.zz) out << " zz=" << *m.zz;
  if (m.fx) out << " fx=" << *m.fx;
  out << " }";
  return out.str();
}

// Nested messages print recursively with their member name glued to the brace: a child holding an
// empty Tree prints "{ child{ } }".
std::string describe(const Tree& m) {
  std::string out = "{";
  if (m.leaf) out += " leaf" + describe(*m.leaf);
  for (const auto& l : m.leaves) out += " leaves" + describe(l);
  for (const auto& c : m.children) out += " child" + describe(*c);
  if (m.next.has_value()) out += " next" + describe(*m.next);
  return out + " }";
}

using Runner = std::function<std::string(const std::vector<uint8_t>&)>;

// The decoded message described, or the error text.
template <class M>
std::string run(const std::vector<uint8_t>& bytes) {
  auto r = decode<M>(bytes);
  if (!r) return r.error().to_string();
  // Only Tree has a describe overload, so other message types report just "ok" on success and are
  // checked only for whether and how they fail.
  if constexpr (std::is_same_v<M, Tree>) {
    return describe(*r);
  } else {
    return "ok";
  }
}

// Trees nested `depth` levels through `children`, the innermost holding `inner`.
ProtoWriter nested(int depth, const ProtoWriter& inner) {
  ProtoWriter w = inner;
  // Each pass wraps the writer so far as field 3 of a new Tree: depth 2 around an empty body gives
  // children{children{}}, two levels.
  for (int i = 0; i < depth; ++i) w = ProtoWriter().message(3, w);
  return w;
}

// An unknown group (field 9) nested `depth` levels, then `after`.
ProtoWriter groups(int depth) {
  ProtoWriter w;
  // All start keys come first and all end keys after, so depth 2 writes start 9, start 9, end 9,
  // end 9, properly nested.
  for (int i = 0; i < depth; ++i) w.start_group(9);
  for (int i = 0; i < depth; ++i) w.end_group(9);
  return w;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Every decode error text begins with this; the path and the reason follow it.
const std::string kPrefix = "failed to decode Protobuf message: ";

struct WireCase {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string expected;  // the description of the decoded message, or the error text
  // Cases that name no runner decode their bytes as a Tree.
  Runner runner = run<Tree>;
};

TEST(WireRuntime, Cases) {
  // Wraps a Leaf body as field 1 of a Tree, so each leaf case decodes through Tree.leaf.
  const auto leaf = [](const ProtoWriter& l) { return ProtoWriter().message(1, l); };
  // Nine continuation bytes carry 63 zero bits, so a tenth byte of 1 sets only bit 63
  // (9223372036854775808), while a tenth byte of 2 would need bit 64 and must be rejected.
  const std::vector<uint8_t> ten_byte_one{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
  const std::vector<uint8_t> ten_byte_two{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02};
  using proto::CDemoFullPacket;
  // Nested three levels deep in the last case, where the three missing bytes give buffer
  // underflow.
  const ProtoWriter cut_item =  // an ItemsT whose data announces 5 bytes and holds 2
      ProtoWriter().key(2, 2).varint(5).raw({1, 2});

  // An unpacked run of 150 values (read in batches of 64), and the list it gives.
  ProtoWriter long_run;
  // 150 values fill two batches of 64 and leave 22, so batch boundaries fall inside the run;
  // long_list holds the same values as describe prints them.
  std::string long_list;
  for (int i = 0; i < 150; ++i) {
    long_run.uint(3, static_cast<uint64_t>(i) * 1000);
    long_list += (i ? "," : "") + std::to_string(i * 1000);
  }

  // In "longer key form", 0x98 0x00 is key 0x18 (field 3, varint) in two bytes and still continues
  // the run; in the two "message end" cases the leaf length (3, then 4) ends inside the last
  // field, leaving a value byte outside the leaf; "several batches" interrupts the run with num=2
  // and repeats it, giving 300 values; "unknown field at the last level" fails after 100 path
  // entries where the same 100 empty levels decode.
  const std::vector<WireCase> cases = {
      // values and presence
      {"empty input", {}, "{ }"},
      {"scalars", leaf(ProtoWriter().uint(1, 5).text(2, "hé").f32(4, 1.5f).bytes(5, {1, 2}).uint(6, 1ull << 40).zigzag(7, -3).fixed32(8, 7)),
       "{ leaf{ num=5 text=hé real=1.5 blob=[1,2] big=1099511627776 zz=-3 fx=7 } }"},
      {"last scalar wins", leaf(ProtoWriter().uint(1, 5).uint(1, 6).text(2, "a").text(2, "b")), "{ leaf{ num=6 text=b } }"},
      {"negative int32 as ten bytes", leaf(ProtoWriter().sint_plain(1, -1)), "{ leaf{ num=-1 } }"},
      {"int32 keeps low 32 bits", leaf(ProtoWriter().uint(1, 0x100000005ull)), "{ leaf{ num=5 } }"},
      {"tenth varint byte 1", leaf(ProtoWriter().key(6, 0).raw(ten_byte_one)), "{ leaf{ big=9223372036854775808 } }"},
      {"packed and unpacked mixed", leaf(ProtoWriter().packed(3, {1, 2}).uint(3, 3).packed(3, {4}).packed(3, {})),
       "{ leaf{ list=[1,2,3,4] } }"},
      {"unpacked run", leaf(ProtoWriter().uint(3, 1).uint(3, 2).uint(3, 300)), "{ leaf{ list=[1,2,300] } }"},
      {"unpacked runs split by other keys", leaf(ProtoWriter().uint(3, 1).uint(1, 5).uint(3, 2).uint(3, 3).uint(1, 6).uint(3, 4)),
       "{ leaf{ num=6 list=[1,2,3,4] } }"},
      {"unpacked run with a longer key form", leaf(ProtoWriter().uint(3, 1).raw({0x98, 0x00, 0x02}).raw({0x98, 0x00, 0x03}).uint(3, 4)),
       "{ leaf{ list=[1,2,3,4] } }"},
      {"unpacked run key at its message end", ProtoWriter().key(1, 2).varint(3).raw({0x18, 0x01, 0x18, 0x05}),
       kPrefix + "Tree.leaf: delimited length exceeded"},
      {"unpacked run value across its message end", ProtoWriter().key(1, 2).varint(4).raw({0x18, 0x01, 0x18, 0x81, 0x01}),
       kPrefix + "Tree.leaf: delimited length exceeded"},
      {"unpacked run over several batches", leaf(ProtoWriter(long_run).uint(1, 2).raw(long_run)),
       "{ leaf{ num=2 list=[" + long_list + "," + long_list + "] } }"},
      {"unpacked run value cut after a batch", leaf(ProtoWriter(long_run).key(3, 0).raw({0x80})),
       kPrefix + "Leaf.list: Tree.leaf: invalid varint"},
      {"unpacked run value cut", leaf(ProtoWriter().uint(3, 1).key(3, 0).raw({0x80})), kPrefix + "Leaf.list: Tree.leaf: invalid varint"},
      {"repeated singular message merges", ProtoWriter().message(1, ProtoWriter().uint(1, 1).uint(3, 1)).message(1, ProtoWriter().text(2, "a").uint(3, 2)),
       "{ leaf{ num=1 text=a list=[1,2] } }"},
      {"repeated message appends", ProtoWriter().message(2, ProtoWriter().uint(1, 1)).message(2, ProtoWriter()).message(2, ProtoWriter().uint(1, 3)),
       "{ leaves{ num=1 } leaves{ } leaves{ num=3 } }"},
      {"boxed member", ProtoWriter().message(4, ProtoWriter().message(4, leaf(ProtoWriter().uint(1, 2)))), "{ next{ next{ leaf{ num=2 } } } }"},
      {"unknown fields of every wire type skipped",
       leaf(ProtoWriter().uint(20, 1).fixed64(21, 2).text(22, "x").fixed32(23, 3).start_group(24).uint(1, 9).start_group(25).end_group(25).end_group(24).uint(1, 4)),
       "{ leaf{ num=4 } }"},
      {"unknown field 1 of CDemoPacket skipped", ProtoWriter().uint(1, 1).text(3, "ab"), "ok", run<proto::CDemoPacket>},
      // key errors
      {"cut key", {0x88}, kPrefix + "invalid varint"},
      {"key above u32", ProtoWriter().varint(1ull << 32).varint(0), kPrefix + "invalid key value: 4294967296"},
      {"wire type 6", {0x0e, 0x00}, kPrefix + "invalid wire type value: 6"},
      {"wire type 7", {0x0f, 0x00}, kPrefix + "invalid wire type value: 7"},
      {"tag 0", {0x00, 0x00}, kPrefix + "invalid tag value: 0"},
      {"tag 0 length-delimited", {0x02, 0x00}, kPrefix + "invalid tag value: 0"},
      // value errors, with their paths
      {"wrong wire type", leaf(ProtoWriter().text(1, "x")), kPrefix + "Leaf.num: Tree.leaf: invalid wire type: LengthDelimited (expected Varint)"},
      {"wrong wire type for a message", ProtoWriter().uint(1, 1), kPrefix + "Tree.leaf: invalid wire type: Varint (expected LengthDelimited)"},
      {"wrong wire type for a float", leaf(ProtoWriter().uint(4, 1)), kPrefix + "Leaf.real: Tree.leaf: invalid wire type: Varint (expected ThirtyTwoBit)"},
      {"tenth varint byte above 1", leaf(ProtoWriter().key(6, 0).raw(ten_byte_two)), kPrefix + "Leaf.big: Tree.leaf: invalid varint"},
      {"varint cut by the end", ProtoWriter().key(1, 2).varint(2).key(1, 0).raw({0x80}), kPrefix + "Leaf.num: Tree.leaf: invalid varint"},
      {"fixed32 cut", leaf(ProtoWriter().key(4, 5).raw({0, 0, 0})), kPrefix + "Leaf.real: Tree.leaf: buffer underflow"},
      {"skipped fixed64 cut", ProtoWriter().key(30, 1).raw({1, 2, 3, 4, 5, 6, 7}), kPrefix + "buffer underflow"},
      {"skipped fixed32 cut", ProtoWriter().key(30, 5).raw({1, 2, 3}), kPrefix + "buffer underflow"},
      {"text longer than the input", ProtoWriter().key(1, 2).varint(3).key(2, 2).varint(9).raw({0x61}), kPrefix + "Leaf.text: Tree.leaf: buffer underflow"},
      {"message longer than the input", ProtoWriter().key(1, 2).varint(9).uint(1, 1), kPrefix + "Tree.leaf: buffer underflow"},
      {"skipped bytes longer than the input", ProtoWriter().key(30, 2).varint(2).raw({1}), kPrefix + "buffer underflow"},
      {"field runs past its message", ProtoWriter().key(1, 2).varint(1).raw({0x08, 0x05}), kPrefix + "Tree.leaf: delimited length exceeded"},
      {"packed run past its length", leaf(ProtoWriter().key(3, 2).varint(1).raw({0x80, 0x01})), kPrefix + "Leaf.list: Tree.leaf: delimited length exceeded"},
      {"invalid UTF-8", leaf(ProtoWriter().bytes(2, {0x61, 0xff})), kPrefix + "Leaf.text: Tree.leaf: invalid string value: data is not UTF-8 encoded"},
      {"surrogate is not UTF-8", leaf(ProtoWriter().bytes(2, {0xed, 0xa0, 0x80})), kPrefix + "Leaf.text: Tree.leaf: invalid string value: data is not UTF-8 encoded"},
      // groups
      {"mismatched end group", ProtoWriter().start_group(20).end_group(21), kPrefix + "unexpected end group tag"},
      {"lone end group", ProtoWriter().end_group(20), kPrefix + "unexpected end group tag"},
      {"group left open", ProtoWriter().start_group(20).uint(1, 1), kPrefix + "invalid varint"},
      {"nested groups skipped", ProtoWriter().raw(groups(5)).message(1, ProtoWriter().uint(1, 1)), "{ leaf{ num=1 } }"},
      // the nesting budget of 100
      {"100 nested messages", nested(100, ProtoWriter()), repeat("{ child", 100) + "{ }" + repeat(" }", 100)},
      {"101 nested messages", nested(101, ProtoWriter()), kPrefix + repeat("Tree.children: ", 101) + "recursion limit reached"},
      {"unknown field at the last level", nested(100, ProtoWriter().uint(30, 1)), kPrefix + repeat("Tree.children: ", 100) + "recursion limit reached"},
      {"100 nested groups", groups(100), "{ }"},
      {"101 nested groups", groups(101), kPrefix + "recursion limit reached"},
      // the path of a failure deep inside a full packet
      {"path innermost first",
       ProtoWriter().message(1, ProtoWriter().message(1, ProtoWriter().message(2, cut_item))),
       kPrefix + "ItemsT.data: TableT.items: CDemoStringTables.tables: CDemoFullPacket.string_table: buffer underflow",
       run<CDemoFullPacket>},
  };
  // EXPECT_EQ rather than ASSERT keeps the loop going, so every failing case is reported under its
  // name.
  for (const auto& c : cases) EXPECT_EQ(c.runner(c.bytes), c.expected) << c.name;
}

// The text check reads short texts a word at a time: one byte outside ASCII is seen wherever it
// stands, whatever the length.
TEST(WireRuntime, Utf8CheckSeesEveryByte) {
  // Every length from 0 to 40 and every position within it, so the odd byte lands at each offset
  // of each word and in any tail shorter than a word.
  for (size_t n = 0; n <= 40; ++n) {
    const std::vector<uint8_t> ascii(n, 'a');
    EXPECT_TRUE(is_valid_utf8(ascii.data(), n)) << n;
    for (size_t at = 0; at < n; ++at) {
      std::vector<uint8_t> lone = ascii;
      lone[at] = 0x80;  // a continuation byte without a lead byte
      EXPECT_FALSE(is_valid_utf8(lone.data(), n)) << n << " at " << at;
      // The two-byte sequence needs room for its second byte, so it is placed only where at + 1 is
      // still inside the text.
      if (at + 1 < n) {
        std::vector<uint8_t> two = ascii;
        two[at] = 0xc3;  // U+00E9
        two[at + 1] = 0xa9;
        EXPECT_TRUE(is_valid_utf8(two.data(), n)) << n << " at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace vesk_proto::wire
