/*
 * Checks the string-table parser and its container: update streams of entry indices, keys and user
 * data, limit and error texts, create and update messages with instance baselines, snapshots, and
 * utf8_lossy. Update writes one stream entry by entry with a BitWriter, run parses it with
 * generous default limits, and compress produces snappy input. Each case starts from a fresh table
 * or container. The error cases also check how many entries, or whether any tables, remain after
 * the failure.
 */
#include "zentrel/entity/string_tables.h"

#include <gtest/gtest.h>
#include <snappy.h>

#include <functional>

#include "zentrel/bit_writer.h"

namespace {

using namespace zentrel::entity::string_tables;
using vesk_test::BitWriter;
using zentrel::DecodeLimits;
namespace p = vesk_proto::proto;

using Bytes = std::vector<uint8_t>;
Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// One update stream, entry by entry.
struct Update {
  // Each entry is an index, then a key, then user data. For the index, bit 1 means the next index;
  // bit 0 and a varint v mean index v + 1. For the key, bit 0 means none. Otherwise bit 1 is
  // followed either by bit 0 and a NUL-terminated string, or by bit 1, a 5-bit history slot and a
  // 5-bit prefix length before the suffix. For data, bit 0 means none; bit 1 is followed by a
  // 17-bit length and the bytes.
  BitWriter w;
  Update& inc() { return w.bit(1), *this; }
  Update& at(uint32_t index_minus_one) { return w.bit(0).varint(index_minus_one), *this; }
  Update& no_key() { return w.bit(0), *this; }
  Update& key(std::string_view s) { return w.bit(1).bit(0).bytes(s).byte(0), *this; }
  Update& hist(uint32_t slot, uint32_t prefix, std::string_view suffix) {
    return w.bit(1).bit(1).bits(slot, 5).bits(prefix, 5).bytes(suffix).byte(0), *this;
  }
  Update& no_data() { return w.bit(0), *this; }
  Update& data17(std::string_view s) { return w.bit(1).bits(s.size(), 17).bytes(s), *this; }
};

// The defaults allow 2^20 entries and 8 MiB of user data, so only error cases that pass their own
// limits reach them.
zentrel::Result<void> run(StringTable& t, const Update& u, int32_t count, uint64_t entry_limit = 1u << 20,
                          uint64_t user_data_limit = 8u << 20) {
  BitReader r(u.w.data());
  return t.parse_update_with_limits(r, count, entry_limit, user_data_limit);
}

// snappy::Compress writes the compressed form of s into out.
std::string compress(std::string_view s) {
  std::string out;
  snappy::Compress(s.data(), s.size(), &out);
  return out;
}

TEST(StringTables, UpdateStreams) {
  struct Case {
    const char* name;
    std::function<StringTable()> table;
    Update update;
    int32_t count;
    std::vector<StringTableEntry> entries;
    std::vector<uint32_t> changed;
  };
  const auto plain = [] { return StringTable{}; };
  std::string long_key(2000, 'k');
  // Indices skipped by a jump are filled with empty entries. changed lists each index in stream
  // order, repeats included, as in {0, 1, 1}. A key longer than 1024 bytes is stored cut to 1024
  // but read to its end, so the data after it still decodes. With "hello" in slot 0, prefix 3 and
  // suffix "p!" give "help!", while an unwritten slot supplies NUL bytes.
  const Case cases[] = {
      {"count 0", plain, Update(), 0, {}, {}},
      {"first increment is index 0", plain, Update().inc().key("a").no_data(), 1, {{"a", std::nullopt}}, {0}},
      {"varint 5 is index 6", plain, Update().at(5).no_key().data17("x"), 1,
       {{}, {}, {}, {}, {}, {}, {std::nullopt, bytes("x")}}, {6}},
      {"bare entries", plain, Update().inc().no_key().no_data().at(0).no_key().no_data(), 2, {{}, {}}, {0, 1}},
      {"same index twice", plain, Update().inc().key("a").no_data().inc().key("b").no_data().at(0).key("c").no_data(), 3,
       {{"a", std::nullopt}, {"c", std::nullopt}}, {0, 1, 1}},
      {"history prefix", plain, Update().inc().key("hello").no_data().inc().hist(0, 3, "p!").no_data(), 2,
       {{"hello", std::nullopt}, {"help!", std::nullopt}}, {0, 1}},
      {"unfilled history slot", plain, Update().inc().hist(3, 2, "ab").no_data(), 1,
       {{std::string("\0\0ab", 4), std::nullopt}}, {0}},
      {"long key cut, stream read on", plain, Update().inc().key(long_key).data17("ud"), 1,
       {{std::string(1024, 'k'), bytes("ud")}}, {0}},
      {"invalid UTF-8 replaced", plain, Update().inc().key("a\xff" "b").no_data(), 1,
       {{"a\xEF\xBF\xBD" "b", std::nullopt}}, {0}},
      {"fixed 4 bytes from 17 bits", [] {
         // With a fixed size no length is written. The 17 bits after the data bit fill the 4
         // stored bytes: AB, CD, then the single set bit as 01, with the rest zero.
         StringTable t;
         t.user_data_fixed_size = true;
         t.user_data_size = 4;
         t.user_data_size_bits = 17;
         return t;
       }, [] { Update u; u.inc().no_key(); u.w.bit(1).byte(0xAB).byte(0xCD).bit(1); return u; }(), 1,
       {{std::nullopt, Bytes{0xAB, 0xCD, 0x01, 0x00}}}, {0}},
      {"varint bit counts", [] {
         // With varint bit counts, the length is written with ubitvar instead of 17 bits.
         StringTable t;
         t.using_varint_bitcounts = true;
         return t;
       }, [] { Update u; u.inc().no_key(); u.w.bit(1).ubitvar(20).bytes(std::string(20, 'z')); return u; }(), 1,
       {{std::nullopt, bytes(std::string(20, 'z'))}}, {0}},
      {"compressed bit clear", [] { StringTable t; t.flags = 1; return t; },
       [] { Update u; u.inc().no_key(); u.w.bit(1).bit(0).bits(2, 17).bytes("hi"); return u; }(), 1,
       {{std::nullopt, bytes("hi")}}, {0}},
      {"compressed value", [] { StringTable t; t.flags = 1; return t; },
       [] {
         // Flag 1 adds a compression bit after the data bit. When it is 0 the bytes are stored as
         // read. When it is 1 the 17-bit length counts the snappy bytes, and the entry holds the
         // decompressed text.
         const std::string c = compress("snappy snappy snappy");
         Update u;
         u.inc().no_key();
         u.w.bit(1).bit(1).bits(c.size(), 17).bytes(c);
         return u;
       }(), 1, {{std::nullopt, bytes("snappy snappy snappy")}}, {0}},
      {"update keeps what it does not read", [] {
         // An entry written with no key and new data keeps its old key and takes the new data.
         StringTable t;
         t.entries = {{"k", bytes("old")}};
         return t;
       }, Update().inc().no_key().data17("new"), 1, {{"k", bytes("new")}}, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringTable t = c.table();
    const auto r = run(t, c.update, c.count);
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_EQ(t.entries, c.entries);
    EXPECT_EQ(t.changed, c.changed);
  }
}

TEST(StringTables, HistoryCountsFromTheOldestKeyAfter32) {
  Update u;
  for (int i = 0; i < 33; ++i) u.inc().key("k" + std::to_string(i)).no_data();
  u.inc().hist(0, 2, "!").no_data();  // k32 overwrote slot 0; slot (0 + 33) mod 32 = 1 holds "k1"
  StringTable t;
  ASSERT_TRUE(run(t, u, 34).has_value());
  EXPECT_EQ(t.entries[33].key, "k1!");
}

// entries_after is the number of entries left after the failure. Entries parsed before the failing
// one stay, and the failing entry adds none.
TEST(StringTables, UpdateStreamErrors) {
  struct Case {
    const char* name;
    std::function<StringTable()> table;
    Update update;
    int32_t count;
    uint64_t entry_limit, user_data_limit;
    const char* error;
    size_t entries_after;
  };
  const auto plain = [] { return StringTable{}; };
  // Returns a factory, so each run starts from a fresh table with the given fixed size in bytes
  // and bits.
  const auto fixed = [](int32_t size, int32_t bits) {
    return [=] {
      StringTable t;
      t.user_data_fixed_size = true;
      t.user_data_size = size;
      t.user_data_size_bits = bits;
      return t;
    };
  };
  const std::string big = compress(std::string(100, 'a'));
  // at(9) is index 10, which needs 11 entries, one more than the limit. Index 4294967295 needs
  // 4294967296 entries, printed without wrapping. In "user data cut", 28 written bits pad to 4
  // bytes; after 20 bits of flags and length, 12 remain against the 32 that 4 bytes need. 89 fixed
  // bits round up to 12 bytes. The 131072-byte bound holds even under a higher limit. In "fixed
  // cut", 11 bits pad to 16; after 3 are read, 13 remain.
  const Case cases[] = {
      {"negative count", plain, Update(), -1, 10, 10, "parse error: negative string-table entry count -1", 0},
      {"count above limit", plain, Update(), 11, 10, 10, "string table entries exceeds decode limit: 11 > 10", 0},
      {"index at the limit", plain, Update().inc().no_key().no_data().at(9).no_key().no_data(), 2, 10, 10,
       "string table entry index exceeds decode limit: 11 > 10", 1},
      {"huge index appends nothing", plain, Update().at(4294967295u - 1).no_key().no_data(), 1, 1u << 20, 10,
       "string table entry index exceeds decode limit: 4294967296 > 1048576", 0},
      {"cut entry", plain, Update(), 1, 10, 10, "unexpected end of data: needed 1 bits, have 0", 0},
      {"user data above limit", plain, Update().inc().no_key().data17("abcdefghijk"), 1, 10, 10,
       "string-table user data exceeds decode limit: 11 > 10", 0},
      {"user data above the hard bound", [] { StringTable t; t.using_varint_bitcounts = true; return t; },
       [] { Update u; u.inc().no_key(); u.w.bit(1).ubitvar(131073); return u; }(),
       1, 10, 1u << 20, "parse error: string-table user data size 131073 exceeds 131072 bytes", 0},
      {"user data cut", plain, [] { Update u; u.inc().no_key(); u.w.bit(1).bits(4, 17).byte(1); return u; }(), 1, 10, 10,
       "unexpected end of data: needed 32 bits, have 12", 0},
      {"decompressed above limit", [] { StringTable t; t.flags = 1; return t; },
       [&] { Update u; u.inc().no_key(); u.w.bit(1).bit(1).bits(big.size(), 17).bytes(big); return u; }(), 1, 10, 50,
       "decompressed string-table user data exceeds decode limit: 100 > 50", 0},
      {"fixed bytes above limit", fixed(11, 8), Update().inc().no_key().data17(""), 1, 10, 10,
       "string-table fixed user data exceeds decode limit: 11 > 10", 0},
      {"fixed bits above limit", fixed(1, 89), Update().inc().no_key().data17(""), 1, 10, 10,
       "string-table fixed user data bits exceeds decode limit: 12 > 10", 0},
      {"fixed above the hard bound", fixed(200000, 8), Update().inc().no_key().data17(""), 1, 10, 1u << 20,
       "parse error: string-table fixed user data (200000 bytes / 8 bits) exceeds 131072 bytes", 0},
      {"fixed cut", fixed(2, 16), [] { Update u; u.inc().no_key(); u.w.bit(1).byte(1); return u; }(), 1, 10, 10,
       "unexpected end of data: needed 16 bits, have 13", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringTable t = c.table();
    const auto r = run(t, c.update, c.count, c.entry_limit, c.user_data_limit);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), c.error);
    EXPECT_EQ(t.entries.size(), c.entries_after);
  }
}

// A creation message whose uncompressed data is the stream written by u.
p::CsvcMsgCreateStringTable create_msg(std::string name, const Update& u, int32_t count) {
  p::CsvcMsgCreateStringTable m;
  m.name = std::move(name);
  m.num_entries = count;
  m.string_data = u.w.data();
  return m;
}

// Creation parses the entries of "instancebaseline" and derives baselines from their keys. Later
// updates to that table change the baselines, and changed keeps growing until clear_changes.
TEST(StringTables, CreateAndUpdateMessages) {
  StringTableContainer c;
  const DecodeLimits limits;
  // Compressed creation of "instancebaseline" derives the baselines at once.
  auto base = create_msg("instancebaseline", Update().inc().key("+12").data17("B12").inc().key("-3").data17("B-3")
                                                 .inc().key("12a").data17("x").inc().key("+").data17("x")
                                                 .inc().key("").data17("x").inc().key("7").no_data(), 6);
  // The whole stream is compressed in one piece and marked data_compressed before creation.
  const auto& raw = *base.string_data;
  const std::string compressed = compress(std::string(raw.begin(), raw.end()));
  base.string_data = bytes(compressed);
  base.data_compressed = true;
  ASSERT_TRUE(c.create_table(base, limits).has_value());
  // Only "+12" and "-3" become baselines: "12a", "+" and the empty key are not integers, and "7"
  // has no data.
  EXPECT_EQ(c.baselines().size(), 2u);
  EXPECT_EQ(Bytes(c.instance_baseline(12)->begin(), c.instance_baseline(12)->end()), bytes("B12"));
  EXPECT_EQ(Bytes(c.instance_baseline(-3)->begin(), c.instance_baseline(-3)->end()), bytes("B-3"));
  EXPECT_FALSE(c.instance_baseline(7).has_value());

  // Two tables may share a name; both are kept, so there are three tables.
  ASSERT_TRUE(c.create_table(create_msg("other", Update(), 0), limits).has_value());
  ASSERT_TRUE(c.create_table(create_msg("other", Update().inc().key("second").no_data(), 1), limits).has_value());
  EXPECT_EQ(c.tables().size(), 3u);
  EXPECT_TRUE(c.find("other")->entries.empty());  // lookups by name find the first

  // Table 0 is instancebaseline. at(5) writes entry 6 with key "7" and data, which adds baseline
  // 7. Its changed list still holds 0 to 5 from the creation.
  p::CsvcMsgUpdateStringTable up;
  up.table_id = 0;
  up.num_changed_entries = 1;
  up.string_data = Update().at(5).key("7").data17("B7").w.data();
  ASSERT_TRUE(c.update_table(up, limits).has_value());
  EXPECT_EQ(Bytes(c.instance_baseline(7)->begin(), c.instance_baseline(7)->end()), bytes("B7"));
  EXPECT_EQ(c.tables()[0].changed, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
  c.clear_changes();
  EXPECT_TRUE(c.tables()[0].changed.empty());
}

// Each case runs on an empty container and must leave it without tables. The data limit applies to
// the raw bytes of both message kinds: 3 against 2. Empty compressed data fails as a decompression
// error whose text is not pinned. A creation whose stream runs out adds no table.
TEST(StringTables, MessageErrors) {
  struct Case {
    const char* name;
    std::function<zentrel::Result<void>(StringTableContainer&)> call;
    const char* error;
  };
  DecodeLimits small;
  small.string_table_data = 2;
  DecodeLimits tiny;
  tiny.decompressed_string_table_data = 1;
  const Case cases[] = {
      {"update of no table", [](StringTableContainer& c) {
         p::CsvcMsgUpdateStringTable m;
         m.table_id = 0;
         return c.update_table(m, DecodeLimits{});
       }, "parse error: string table update for non-existent table 0"},
      {"negative table id", [](StringTableContainer& c) {
         p::CsvcMsgUpdateStringTable m;
         m.table_id = -2;
         return c.update_table(m, DecodeLimits{});
       }, "parse error: invalid negative string table ID -2"},
      {"update data above limit", [&](StringTableContainer& c) {
         p::CsvcMsgUpdateStringTable m;
         m.string_data = Bytes(3);
         return c.update_table(m, small);
       }, "string-table data exceeds decode limit: 3 > 2"},
      {"create data above limit", [&](StringTableContainer& c) {
         p::CsvcMsgCreateStringTable m;
         m.string_data = Bytes(3);
         return c.create_table(m, small);
       }, "string-table data exceeds decode limit: 3 > 2"},
      {"empty compressed data", [](StringTableContainer& c) {
         p::CsvcMsgCreateStringTable m;
         m.data_compressed = true;
         return c.create_table(m, DecodeLimits{});
       }, nullptr},
      {"decompressed above limit", [&](StringTableContainer& c) {
         p::CsvcMsgCreateStringTable m;
         m.data_compressed = true;
         m.string_data = bytes(compress("ab"));
         return c.create_table(m, tiny);
       }, "decompressed string-table data exceeds decode limit: 2 > 1"},
      {"failed create adds nothing", [](StringTableContainer& c) {
         return c.create_table(create_msg("t", Update(), 1), DecodeLimits{});
       }, "unexpected end of data: needed 1 bits, have 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringTableContainer container;
    const auto r = c.call(container);
    ASSERT_FALSE(r.has_value());
    if (c.error) {
      EXPECT_EQ(r.error().to_string(), c.error);
    } else {
      EXPECT_TRUE(r.error().is<zentrel::error::Decompression>()) << r.error().to_string();
    }
    EXPECT_TRUE(container.tables().empty());
  }
}

TEST(StringTables, Snapshots) {
  StringTableContainer c;
  ASSERT_TRUE(c.create_table(create_msg("T", Update().inc().key("a").data17("1").inc().key("b").data17("2")
                                              .inc().key("c").data17("3"), 3), DecodeLimits{}).has_value());
  ASSERT_TRUE(c.create_table(create_msg("ActiveModifiers", Update().inc().key("m").data17("x"), 1), DecodeLimits{}).has_value());
  c.clear_changes();
  p::CDemoStringTables snap;
  auto& t = snap.tables.emplace_back();
  t.table_name = "T";
  t.items.push_back({"ignored key", bytes("9")});
  t.items.push_back({"b2", std::nullopt});
  t.items.push_back({std::nullopt, bytes("7")});
  t.items.push_back({"d", bytes("4")});
  t.items_clientside.push_back({"client", bytes("c")});
  auto& missing = snap.tables.emplace_back();
  missing.table_name = "Missing";
  missing.items.push_back({"z", bytes("z")});
  auto& mods = snap.tables.emplace_back();
  mods.table_name = "ActiveModifiers";
  mods.items.push_back({"m", bytes("y")});

  // Snapshot item i updates entry i. An existing entry keeps its key and takes the data given, and
  // "b2" brings none, so b keeps 2. An item past the end appends its key and data. Client-side
  // items and the unknown table are ignored, and changed gets 0, 2 and 3. With true,
  // ActiveModifiers is left alone; with false, it takes y.
  ASSERT_TRUE(c.apply_snapshot(snap, true, DecodeLimits{}).has_value());
  const auto& e = c.tables()[0].entries;
  EXPECT_EQ(e, (std::vector<StringTableEntry>{{"a", bytes("9")}, {"b", bytes("2")}, {"c", bytes("7")}, {"d", bytes("4")}}));
  EXPECT_EQ(c.tables()[0].changed, (std::vector<uint32_t>{0, 2, 3}));
  EXPECT_EQ(c.tables()[1].entries[0].user_data, bytes("x"));
  EXPECT_EQ(c.tables().size(), 2u);
  ASSERT_TRUE(c.apply_snapshot(snap, false, DecodeLimits{}).has_value());
  EXPECT_EQ(c.tables()[1].entries[0].user_data, bytes("y"));

  // Applying the snapshot would give T 4 entries, one more than the limit of 3.
  DecodeLimits small;
  small.string_table_entries = 3;
  const auto r = c.apply_snapshot(snap, false, small);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "full string-table entries exceeds decode limit: 4 > 3");
}

// Plain ASCII is copied in one piece; an ASCII run before anything else is kept as it is.
TEST(StringTables, Utf8LossyAfterAsciiRuns) {
  // A sequence cut off after a 17-byte ASCII run gives one replacement, and NUL bytes pass through
  // unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"m_iHealthOfAVeryLongNamedEntityField", "m_iHealthOfAVeryLongNamedEntityField"},
      {std::string(1024, 'k'), std::string(1024, 'k')},
      {"abc\xC3\xA9", "abc\xC3\xA9"},
      {"abc\xFF", "abc\xEF\xBF\xBD"},
      {"0123456789abcdefg\xE2\x82", "0123456789abcdefg\xEF\xBF\xBD"},
      {"x\xC3\xA9y\x80z", "x\xC3\xA9y\xEF\xBF\xBDz"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(utf8_lossy(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(in.data()), in.size())), out);
}

// Invalid bytes become the three-byte replacement sequence. A cut sequence gets one replacement
// for all its bytes. An encoded surrogate, the overlong C0 AF and a sequence above the Unicode
// range get one replacement per byte.
TEST(StringTables, Utf8Lossy) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xC3", "\xEF\xBF\xBD"},
      {"\xE2\x82x", "\xEF\xBF\xBDx"},               // one replacement for a cut sequence
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogates are not UTF-8
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(utf8_lossy(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(in.data()), in.size())), out);
}

}  // namespace
