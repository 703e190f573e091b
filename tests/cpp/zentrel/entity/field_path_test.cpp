/*
 * Checks the field-path operation table, its Huffman code tree and its 8-bit prefix table against
 * golden rows. It then checks each operation's effect on a path, the packing of paths into 64-bit
 * keys, and whole streams read by read_field_paths_with_limits. kGolden is the single source of
 * expected names, weights and codes, code_of looks codes up by name, and BitWriter builds argument
 * and stream bits in reading order. The Effects and Streams tables hold an error string instead of
 * a result where a failure is expected, and for those cases only the error text is compared.
 */
#include "zentrel/field_op_codes.h"
#include "zentrel/entity/field_path.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zentrel/bit_writer.h"

namespace zentrel::entity::field_path {
namespace {

using vesk_test::BitWriter;

// Every operation with its weight and the Huffman code the build must give it (reading order).
struct OpRow {
  const char* name;
  uint64_t weight;
  const char* code;
};
// Rows follow the order of field_ops(). Each code is written first bit first, and the weights add
// up to 97236, the root weight the Huffman test expects.
const OpRow kGolden[kFieldOpCount] = {
    {"plus_one", 36271, "0"},
    {"plus_two", 10334, "1110"},
    {"plus_three", 1375, "110010"},
    {"plus_four", 646, "11011111"},
    {"plus_n", 4128, "11010"},
    {"push_one_left_delta_zero_right_zero", 35, "110110001101"},
    {"push_one_left_delta_zero_right_non_zero", 3, "110110001100101"},
    {"push_one_left_delta_one_right_zero", 521, "11011010"},
    {"push_one_left_delta_one_right_non_zero", 2942, "11000"},
    {"push_one_left_delta_n_right_zero", 560, "11011100"},
    {"push_one_left_delta_n_right_non_zero", 471, "11011001"},
    {"push_one_left_delta_n_right_non_zero_pack6_bits", 10530, "1111"},
    {"push_one_left_delta_n_right_non_zero_pack8_bits", 251, "110110110"},
    {"push_two_left_delta_zero", 1, "1101100011001000"},
    {"push_two_pack5_left_delta_zero", 1, "11011000110010011"},
    {"push_three_left_delta_zero", 1, "11011000110010010"},
    {"push_three_pack5_left_delta_zero", 1, "11011000110011101"},
    {"push_two_left_delta_one", 1, "11011000110011100"},
    {"push_two_pack5_left_delta_one", 1, "11011000110011111"},
    {"push_three_left_delta_one", 1, "11011000110011110"},
    {"push_three_pack5_left_delta_one", 1, "11011000110011001"},
    {"push_two_left_delta_n", 1, "11011000110011000"},
    {"push_two_pack5_left_delta_n", 1, "11011000110011011"},
    {"push_three_left_delta_n", 1, "11011000110011010"},
    {"push_three_pack5_left_delta_n", 1, "1101100011000101"},
    {"push_n", 1, "1101100011000100"},
    {"push_n_and_non_topographical", 310, "110111011"},
    {"pop_one_plus_one", 2, "110110001100001"},
    {"pop_one_plus_n", 1, "1101100011000111"},
    {"pop_all_but_one_plus_one", 1837, "110011"},
    {"pop_all_but_one_plus_n", 149, "110110000"},
    {"pop_all_but_one_plus_n_pack3_bits", 300, "110111010"},
    {"pop_all_but_one_plus_n_pack6_bits", 634, "11011110"},
    {"pop_n_plus_one", 1, "1101100011000110"},
    {"pop_n_plus_n", 1, "1101100011000001"},
    {"pop_n_and_non_topographical", 1, "1101100011000000"},
    {"non_topo_complex", 76, "11011000111"},
    {"non_topo_penultimate_plus_one", 271, "110110111"},
    {"non_topo_complex_pack4_bits", 99, "1101100010"},
    {"field_path_encode_finish", 25474, "10"},
};

// Linear search by name. An unknown name records a non-fatal failure and yields an empty code, so
// the rest of the test still runs.
const char* code_of(std::string_view name) {
  for (const auto& row : kGolden)
    if (name == row.name) return row.code;
  ADD_FAILURE() << "no operation " << name;
  return "";
}

// Builds a path from byte-sized components; wide_of below takes 32-bit ones for indices past 255.
FieldPath path_of(std::initializer_list<uint8_t> components) {
  return FieldPath::of(std::span<const uint8_t>(components.begin(), components.size()));
}

// Flattens a path into its first size() components, so gtest can compare and print it as a plain
// vector.
std::vector<uint32_t> components_of(const FieldPath& p) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < p.size(); ++i) out.push_back(p.component(i));
  return out;
}
std::vector<std::vector<uint32_t>> components_of(const std::vector<FieldPath>& paths) {
  std::vector<std::vector<uint32_t>> out;
  for (const auto& p : paths) out.push_back(components_of(p));
  return out;
}

// field_ops() must list the 40 operations in kGolden's order with the same weights, each with an
// action and a distinct name.
TEST(FieldOps, TableIsTheDeclaredOneInOrder) {
  const auto ops = field_ops();
  ASSERT_EQ(ops.size(), 40u);
  std::set<std::string> names;
  uint64_t total = 0;
  for (size_t i = 0; i < ops.size(); ++i) {
    EXPECT_STREQ(ops[i].name, kGolden[i].name) << i;
    EXPECT_EQ(ops[i].weight, kGolden[i].weight) << i;
    EXPECT_NE(ops[i].action, nullptr);
    names.insert(ops[i].name);
    total += ops[i].weight;
  }
  EXPECT_EQ(names.size(), 40u);
  EXPECT_EQ(total, 97236u);
}

TEST(FieldOps, HuffmanCodesAndLengths) {
  const FieldOpHierarchy& tree = fieldop_hierarchy();
  // A binary tree with 40 leaves has 39 inner nodes. They take ids 40 to 78, so the last one
  // built, 78, is the root and carries the total weight.
  EXPECT_EQ(tree.root, 78u);
  EXPECT_EQ(tree.nodes[tree.root].weight, 97236u);
  for (size_t id = 40; id < 79; ++id) EXPECT_EQ(tree.nodes[id].id, id);
  // Every leaf's code, found by walking the tree.
  auto codes = vesk_test::field_op_codes();
  ASSERT_EQ(codes.size(), 40u);
  // Equal strings already imply equal lengths; the length check gives a separate message that
  // names the operation.
  for (size_t i = 0; i < 40; ++i) {
    EXPECT_EQ(codes[i], kGolden[i].code) << kGolden[i].name;
    EXPECT_EQ(codes[i].size(), std::string(kGolden[i].code).size()) << kGolden[i].name;
  }
}

TEST(FieldOps, PrefixTable) {
  const auto& prefix = fieldop_prefix();
  struct Entry {
    size_t index;
    uint8_t op;
    uint8_t length;
  };
  // An index is the next 8 bits, with the first bit read as bit 0. Index 1 reads 1,0, the end code
  // (op 39, length 2), and 15 reads 1,1,1,1, op 11. Indices 27, 187 and 219 read 11011000,
  // 11011101 and 11011011, each only a prefix of longer codes, so their length is 0.
  const Entry listed[] = {{0, 0, 1}, {1, 39, 2}, {15, 11, 4}, {27, 0, 0}, {187, 0, 0}, {219, 0, 0}};
  for (const auto& e : listed) {
    EXPECT_EQ(prefix[e.index].length, e.length) << e.index;
    if (e.length) {
      EXPECT_EQ(prefix[e.index].op, e.op) << e.index;
    }
  }
  size_t unresolved = 0;
  uint64_t short_weight = 0;
  std::set<uint8_t> short_ops;
  for (size_t p = 0; p < 256; ++p) {
    // Every even index starts with bit 0, and that bit alone is the code of plus_one.
    if (p % 2 == 0) {
      EXPECT_TRUE(prefix[p].op == 0 && prefix[p].length == 1) << p;
    }
    // Length 0 marks an 8-bit prefix shared only by codes longer than 8 bits; the three listed
    // above are the only ones.
    if (prefix[p].length == 0) {
      ++unresolved;
      continue;
    }
    // The entry agrees with the code: its first `length` bits are the operation's code.
    const std::string code = kGolden[prefix[p].op].code;
    ASSERT_EQ(code.size(), prefix[p].length) << p;
    // Bit k of the index must equal character k of the code, e.g. index 15 against 1111.
    for (size_t k = 0; k < code.size(); ++k) EXPECT_EQ((p >> k) & 1, size_t(code[k] - '0')) << p;
    short_ops.insert(prefix[p].op);
  }
  // The 13 operations whose codes fit in 8 bits carry 95723 of the 97236 total weight.
  EXPECT_EQ(unresolved, 3u);
  for (uint8_t op : short_ops) short_weight += kGolden[op].weight;
  EXPECT_EQ(short_ops.size(), 13u);
  EXPECT_EQ(short_weight, 95723u);
}

TEST(FieldOps, TablesAreBuiltOnceAcrossThreads) {
  std::vector<const void*> seen(4);
  std::vector<std::thread> threads;
  // Four threads ask for the table at once, and each writes only its own slot. Joining before the
  // check orders those writes before the reads, and all four must see one address.
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = &fieldop_prefix(); });
  for (auto& t : threads) t.join();
  for (const void* p : seen) EXPECT_EQ(p, seen[0]);
}

// Each operation applied to a path with its argument bits.
TEST(FieldOps, Effects) {
  // after holds the expected components and error the exact error text; a case with an error
  // checks nothing else.
  struct Case {
    const char* op;
    FieldPath before;
    BitWriter args;
    std::vector<uint32_t> after;  // empty when an error is expected
    const char* error;
  };
  // Worked numbers: start() holds 0xFFFFFFFF, so plus_one wraps it to 0, and plus_n on {1} with
  // argument 10 gives 16. pop_n_plus_n pops one level, then adds -5 to 4 and wraps to 0xFFFFFFFF.
  // The pack4 deltas are offset by 7, so 0 on 2 gives 0xFFFFFFFB and 15 on 9 gives 17.
  const Case cases[] = {
      {"plus_one", FieldPath::start(), {}, {0}, nullptr},
      // Components are wider than a byte: array elements past 255 keep their own index.
      {"plus_one", path_of({255}), {}, {256}, nullptr},
      {"plus_two", path_of({1, 254}), {}, {1, 256}, nullptr},
      {"plus_three", path_of({1}), {}, {4}, nullptr},
      {"plus_four", path_of({1}), {}, {5}, nullptr},
      {"plus_n", path_of({1}), BitWriter().ubitvarfp(10), {16}, nullptr},
      {"push_one_left_delta_zero_right_zero", path_of({3}), {}, {3, 0}, nullptr},
      {"push_one_left_delta_zero_right_non_zero", path_of({3}), BitWriter().ubitvarfp(9), {3, 9}, nullptr},
      {"push_one_left_delta_one_right_zero", path_of({3}), {}, {4, 0}, nullptr},
      {"push_one_left_delta_one_right_non_zero", path_of({3}), BitWriter().ubitvarfp(2), {4, 2}, nullptr},
      {"push_one_left_delta_n_right_zero", path_of({3}), BitWriter().ubitvarfp(5), {8, 0}, nullptr},
      {"push_one_left_delta_n_right_non_zero", path_of({3}), BitWriter().ubitvarfp(5).ubitvarfp(6),
       {10, 7}, nullptr},
      {"push_one_left_delta_n_right_non_zero_pack6_bits", path_of({3}), BitWriter().bits(5, 3).bits(6, 3),
       {10, 7}, nullptr},
      {"push_one_left_delta_n_right_non_zero_pack8_bits", path_of({3}), BitWriter().bits(15, 4).bits(6, 4),
       {20, 7}, nullptr},
      {"push_two_left_delta_zero", path_of({3}), BitWriter().ubitvarfp(1).ubitvarfp(300), {3, 1, 300}, nullptr},
      {"push_two_pack5_left_delta_zero", path_of({3}), BitWriter().bits(31, 5).bits(2, 5), {3, 31, 2}, nullptr},
      {"push_three_left_delta_zero", path_of({3}), BitWriter().ubitvarfp(1).ubitvarfp(2).ubitvarfp(3),
       {3, 1, 2, 3}, nullptr},
      {"push_three_pack5_left_delta_zero", path_of({3}), BitWriter().bits(1, 5).bits(2, 5).bits(3, 5),
       {3, 1, 2, 3}, nullptr},
      {"push_two_left_delta_one", path_of({3}), BitWriter().ubitvarfp(1).ubitvarfp(2), {4, 1, 2}, nullptr},
      {"push_two_pack5_left_delta_one", path_of({3}), BitWriter().bits(1, 5).bits(2, 5), {4, 1, 2}, nullptr},
      {"push_three_left_delta_one", path_of({3}), BitWriter().ubitvarfp(1).ubitvarfp(2).ubitvarfp(3),
       {4, 1, 2, 3}, nullptr},
      {"push_three_pack5_left_delta_one", path_of({3}), BitWriter().bits(1, 5).bits(2, 5).bits(3, 5),
       {4, 1, 2, 3}, nullptr},
      {"push_two_left_delta_n", path_of({3}), BitWriter().ubitvar(100).ubitvarfp(1).ubitvarfp(2),
       {105, 1, 2}, nullptr},
      {"push_two_pack5_left_delta_n", path_of({3}), BitWriter().ubitvar(0).bits(1, 5).bits(2, 5),
       {5, 1, 2}, nullptr},
      {"push_three_left_delta_n", path_of({3}), BitWriter().ubitvar(1).ubitvarfp(1).ubitvarfp(2).ubitvarfp(3),
       {6, 1, 2, 3}, nullptr},
      {"push_three_pack5_left_delta_n", path_of({3}), BitWriter().ubitvar(1).bits(1, 5).bits(2, 5).bits(3, 5),
       {6, 1, 2, 3}, nullptr},
      // push_n: the count, then the delta, then one value per count.
      {"push_n", path_of({3}), BitWriter().ubitvar(2).ubitvar(4).ubitvarfp(8).ubitvarfp(9), {7, 8, 9}, nullptr},
      {"push_n", path_of({3}), BitWriter().ubitvar(7).ubitvar(0).ubitvarfp(1).ubitvarfp(1).ubitvarfp(1)
                                   .ubitvarfp(1).ubitvarfp(1).ubitvarfp(1).ubitvarfp(1),
       {}, "parse error: field path exceeds maximum depth of 7"},
      {"push_n_and_non_topographical", path_of({3, 4}),
       BitWriter().bit(1).zigzag32(-2).bit(0).ubitvar(1).ubitvarfp(6), {2, 4, 6}, nullptr},
      {"pop_one_plus_one", path_of({3, 4}), {}, {4}, nullptr},
      {"pop_one_plus_one", path_of({3}), {}, {}, "parse error: cannot pop 1 levels from field path at depth 1"},
      {"pop_one_plus_n", path_of({3, 4}), BitWriter().ubitvarfp(3), {7}, nullptr},
      {"pop_one_plus_n", path_of({3}), BitWriter().ubitvarfp(3), {},
       "parse error: cannot pop 1 levels from field path at depth 1"},
      {"pop_all_but_one_plus_one", path_of({3, 4, 5}), {}, {4}, nullptr},
      {"pop_all_but_one_plus_n", path_of({3, 4, 5}), BitWriter().ubitvarfp(3), {7}, nullptr},
      {"pop_all_but_one_plus_n_pack3_bits", path_of({3, 4}), BitWriter().bits(7, 3), {11}, nullptr},
      {"pop_all_but_one_plus_n_pack6_bits", path_of({3, 4}), BitWriter().bits(63, 6), {67}, nullptr},
      {"pop_n_plus_one", path_of({3, 4, 5}), BitWriter().ubitvarfp(2), {4}, nullptr},
      {"pop_n_plus_one", path_of({3, 4, 5}), BitWriter().ubitvarfp(0), {3, 4, 6}, nullptr},
      {"pop_n_plus_one", path_of({3, 4, 5}), BitWriter().ubitvarfp(3), {},
       "parse error: cannot pop 3 levels from field path at depth 3"},
      {"pop_n_plus_n", path_of({3, 4, 5}), BitWriter().ubitvarfp(1).zigzag32(-5), {3, 0xFFFFFFFF}, nullptr},
      {"pop_n_and_non_topographical", path_of({3, 4, 5}),
       BitWriter().ubitvarfp(1).bit(1).zigzag32(7).bit(1).zigzag32(-4), {10, 0}, nullptr},
      {"non_topo_complex", path_of({3, 4, 5}), BitWriter().bit(0).bit(1).zigzag32(1).bit(0), {3, 5, 5}, nullptr},
      {"non_topo_penultimate_plus_one", path_of({3, 4, 5}), {}, {3, 5, 5}, nullptr},
      {"non_topo_penultimate_plus_one", path_of({3}), {}, {},
       "parse error: field path has no parent component to increment"},
      {"non_topo_complex_pack4_bits", path_of({2, 9}), BitWriter().bit(1).bits(0, 4).bit(1).bits(15, 4),
       {0xFFFFFFFB, 17}, nullptr},
      {"field_path_encode_finish", path_of({3, 4}), {}, {3, 4}, nullptr},
      // Pushing onto a full path fails the depth check.
      {"push_one_left_delta_zero_right_zero", path_of({1, 2, 3, 4, 5, 6, 7}), {}, {},
       "parse error: field path exceeds maximum depth of 7"},
      // Argument bits missing: the read's own unexpected-end error.
      {"plus_n", path_of({1}), {}, {}, "unexpected end of data: needed 1 bits, have 0"},
      {"push_one_left_delta_n_right_non_zero_pack6_bits", path_of({1}), {}, {},
       "unexpected end of data: needed 3 bits, have 0"},
  };
  const auto ops = field_ops();
  for (const auto& c : cases) {
    // Finds the operation's row by name; the ASSERT below stops the test on a name the table
    // lacks.
    size_t row = 0;
    while (row < ops.size() && std::string_view(ops[row].name) != c.op) ++row;
    ASSERT_LT(row, ops.size()) << c.op;
    FieldPath path = c.before;
    // The reader sees only the argument bits, so a missing argument fails with the reader's own
    // end-of-data error.
    io::bitreader::BitReader reader(c.args.data());
    auto result = ops[row].action(path, reader);
    if (c.error) {
      ASSERT_FALSE(result) << c.op;
      EXPECT_EQ(result.error().to_string(), c.error) << c.op;
      continue;
    }
    ASSERT_TRUE(result) << c.op << ": " << result.error().to_string();
    EXPECT_EQ(components_of(path), c.after) << c.op;
    // Components past the last one are zero, and every argument bit was consumed.
    for (size_t i = path.size(); i < 7; ++i) EXPECT_EQ(path.component(i), 0) << c.op;
    // Each action must consume exactly its own argument bits, no fewer and no more.
    EXPECT_EQ(reader.position(), c.args.size_bits()) << c.op;
    // Only the end operation marks the path finished.
    EXPECT_EQ(path.finished(), std::string_view(c.op) == "field_path_encode_finish");
  }
}

FieldPath wide_of(std::initializer_list<uint32_t> components) {
  return FieldPath::of(std::span<const uint32_t>(components.begin(), components.size()));
}

TEST(FieldKey, Packing) {
  // start() holds 0xFFFFFFFF in component 0, so the first plus_one wraps it to index 0.
  EXPECT_EQ(FieldPath::start().component(0), 0xFFFFFFFFu);
  EXPECT_EQ(path_of({3, 4, 5}).size(), 3u);
  EXPECT_EQ(path_of({3, 4, 5}).component(2), 5u);
  EXPECT_EQ(path_of({0}).key(), 0u);
  EXPECT_EQ(path_of({1}).key(), 1u);
  EXPECT_EQ(path_of({255}).key(), 255u);
  // Narrow keys put component i in byte i and the last index (size - 1) in byte 7, so {1, 0} and
  // {1} differ only in byte 7.
  EXPECT_EQ(path_of({1, 0}).key(), (uint64_t{1} << 56) + 1);
  // For {1..7}, bytes 0 to 6 hold 1 to 7 and byte 7 holds 6, which gives 0x0607060504030201.
  EXPECT_EQ(path_of({1, 2, 3, 4, 5, 6, 7}).key(), 0x0607060504030201ull);
  const uint8_t parts[] = {1, 2, 3};
  EXPECT_EQ(pack_field_key(parts), path_of({1, 2, 3}).key());
  const uint32_t wide_parts[] = {1, 2, 3};
  EXPECT_EQ(pack_field_key(wide_parts), path_of({1, 2, 3}).key());
  EXPECT_NE(path_of({1, 0}).key(), path_of({1}).key());
}

// A component past 255 gives the wide form: bit 63, the last index in byte 7, equal shares of
// the low 56 bits; every such path keeps a key of its own or, when too wide, none at all.
TEST(FieldKey, WideComponents) {
  // Each share is 56 bits divided by the component count, rounded down: 56 for one component, 28
  // for two, 18 for three. 1 << 18 overflows an 18-bit share, and 256 overflows the 8-bit shares
  // of a seven-component path, so both get kNoFieldKey.
  const struct {
    FieldPath path;
    FieldKey key;
  } cases[] = {
      {wide_of({256}), 0x8000000000000100ull},
      {wide_of({1, 300}), (0x81ull << 56) | (300ull << 28) | 1},
      {wide_of({5, 2, 256}), (0x82ull << 56) | (256ull << 36) | (2ull << 18) | 5},
      {wide_of({5, 2, 647}), (0x82ull << 56) | (647ull << 36) | (2ull << 18) | 5},
      {wide_of({5, 2, (1u << 18) - 1}), (0x82ull << 56) | (((1ull << 18) - 1) << 36) | (2ull << 18) | 5},
      {wide_of({5, 2, 1u << 18}), kNoFieldKey},
      {wide_of({1, 2, 3, 4, 5, 6, 256}), kNoFieldKey},
      {wide_of({0xFFFFFFFF}), 0x80000000FFFFFFFFull},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.path.key(), c.key) << std::hex << c.key;
    // pack_field_key over the components must agree with key() in every case, including
    // kNoFieldKey.
    EXPECT_EQ(pack_field_key(c.path.components()), c.key);
  }
  // Elements 0, 255, 256 and 511 of one array: four keys, none shared, the first two unchanged.
  const FieldKey keys[] = {wide_of({5, 2, 0}).key(), wide_of({5, 2, 255}).key(),
                           wide_of({5, 2, 256}).key(), wide_of({5, 2, 511}).key()};
  // Indices up to 255 keep the narrow form, so paths that never go past 255 get the same keys as
  // byte-built paths.
  EXPECT_EQ(keys[0], path_of({5, 2, 0}).key());
  EXPECT_EQ(keys[1], path_of({5, 2, 255}).key());
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = i + 1; j < 4; ++j) EXPECT_NE(keys[i], keys[j]) << i << " " << j;
}

TEST(ReadFieldPaths, Streams) {
  struct Case {
    // consumed is the reader position after a successful read; error cases check only the error
    // text.
    const char* name;
    BitWriter bits;
    uint64_t limit;
    std::vector<std::vector<uint32_t>> paths;
    const char* error;
    uint64_t consumed;
  };
  const char* end = code_of("field_path_encode_finish");
  const char* plus_one = code_of("plus_one");
  // Traces: push after two plus_one reads 1 + 1 + 12 + 2 = 16 bits and records {0}, {1} and {1,
  // 0}. Index past 255 adds 296 + 5 to start's 0xFFFFFFFF, which wraps to 300. The end code is
  // still recognised when the stream holds only 7 bits.
  const Case cases[] = {
      {"only the end code", BitWriter().code(end).bits(0, 14), 65536, {}, nullptr, 2},
      {"plus_one then end", BitWriter().code("0 1 0").bits(0, 13), 65536, {{0}}, nullptr, 3},
      {"push after two plus_one",
       BitWriter().code(plus_one).code(plus_one).code(code_of("push_one_left_delta_zero_right_zero")).code(end),
       65536, {{0}, {1}, {1, 0}}, nullptr, 16},
      {"end code with fewer than 8 bits left", BitWriter().bits(0, 5).code("1 0"), 65536,
       {{0}, {1}, {2}, {3}, {4}}, nullptr, 7},
      {"cut code", BitWriter().bits(0, 7).code("1"), 65536, {}, "unexpected end of data: needed 1 bits, have 0", 8},
      {"long code through the tree", BitWriter().code(plus_one).code(code_of("push_three_pack5_left_delta_n"))
           .ubitvar(0).bits(1, 5).bits(2, 5).bits(3, 5).code(end),
       65536, {{0}, {2, 1, 2, 3}}, nullptr, 1 + 16 + 6 + 15 + 2},
      {"index past 255", BitWriter().code(code_of("plus_n")).ubitvarfp(296).code(end), 65536, {{300}},
       nullptr, 5 + 13 + 2},
      {"two paths within a limit of 2", BitWriter().code("0 0 1 0"), 2, {{0}, {1}}, nullptr, 4},
      {"three paths over a limit of 2", BitWriter().code("0 0 0 1 0"), 2, {},
       "entity field paths exceeds decode limit: 3 > 2", 0},
      {"empty stream", BitWriter(), 65536, {}, "unexpected end of data: needed 1 bits, have 0", 0},
  };
  // Five default paths stand in the vector before the first read, and the vector is reused across
  // cases. Every case compares the whole vector, so no earlier entries may remain.
  std::vector<FieldPath> paths(5);  // stale content is cleared
  for (const auto& c : cases) {
    io::bitreader::BitReader reader(c.bits.data());
    DecodeLimits limits;
    limits.entity_field_paths = c.limit;
    auto result = read_field_paths_with_limits(reader, paths, limits);
    if (c.error) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().to_string(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(result) << c.name << ": " << result.error().to_string();
    EXPECT_EQ(components_of(paths), c.paths) << c.name;
    EXPECT_EQ(reader.position(), c.consumed) << c.name;
    // No recorded path carries the finished mark.
    for (const auto& p : paths) EXPECT_FALSE(p.finished());
  }
}

}  // namespace
}  // namespace zentrel::entity::field_path
