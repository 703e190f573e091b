/*
 * Tests Parser's static readers file_header and file_info and the command-body reader
 * read_cmd_body, first on built files and then on recorded demos from demo_files(). small_demo
 * lays out a header command, a packet, a stop and a file-info command, and writes that last
 * command's offset into the 16-byte demo header. file_info seeks straight to that offset, while
 * file_header reads commands from the start until it finds kind 1, a stop or the end. Setting bit
 * 0x40 on a kind marks its body as compressed. Failures are checked by their exact error text.
 */
#include "core/demo/parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/demo_builder.h"
#include "support/demos.h"
#include "support/proto_writer.h"

namespace vesk::demo::parser {
namespace {

using Bytes = std::vector<uint8_t>;
using vesk_test::DemoBuilder;
using vesk_test::snappy_compressed;
using vesk_test::ProtoWriter;

// Build number in field 13 and map name in field 5, which the tests read back as build_num and
// map_name.
const Bytes kHeaderBody = ProtoWriter().uint(13, 10423).text(5, "dl_midtown");
// playback_time in field 1 as a 32-bit float and playback_ticks in field 2. 2.3125 is exact in
// binary, so the equality check on it holds.
const Bytes kInfoBody = ProtoWriter().f32(1, 2.3125f).uint(2, 148);

// A well-formed small demo: header, a packet, stop, file info; the file-info offset points at it.
Bytes small_demo(uint32_t header_kind = 1, uint32_t info_kind = 2) {
  // 65 is kind 1 with the 0x40 bit set and 66 is kind 2 with it set. Only then is the body
  // compressed before it is written.
  const bool header_compressed = header_kind & 0x40, info_compressed = info_kind & 0x40;
  DemoBuilder b;
  b.command(header_kind, 0, header_compressed ? snappy_compressed(kHeaderBody) : kHeaderBody);
  b.command(7, 1, {1, 2, 3}).command(0, 1);
  // The offset is taken before the info command is written, so it points at that command's first
  // byte.
  b.file_info_offset(b.offset());
  b.command(info_kind, 1, info_compressed ? snappy_compressed(kInfoBody) : kInfoBody);
  return b.bytes();
}

// Copying 8 bytes from the 7-character literal includes its terminating zero. A file of 8 or more
// bytes therefore passes the magic check and fails later.
Bytes truncated(size_t n) {
  Bytes b(n, 0);
  if (n >= 8) std::memcpy(b.data(), "ZODOVI2", 8);
  return b;
}

// Shared by the file_info table, where an empty error instead means 148 ticks over 2.3125 seconds.
struct HeaderCase {
  const char* name;
  Bytes file;
  std::string error;  // empty: the header decodes to build 10423 on dl_midtown
};

// Files under 16 bytes fail before the magic is checked. The header search stops at either kind of
// stop. The two huge length announcements fail at different stages: 4294967295 exceeds the
// 268435456 decode limit, while 2^32 is refused by the decompressor itself.
TEST(ParserFileHeader, Cases) {
  const HeaderCase cases[] = {
      {"plain", small_demo(), ""},
      {"compressed (kind 65)", small_demo(65), ""},
      {"after a packet", DemoBuilder().command(7, 0, {9, 9}).command(1, 0, kHeaderBody).bytes(), ""},
      {"15 bytes", truncated(15), "parse error: file too small for demo header"},
      {"15 zero bytes", Bytes(15, 0), "parse error: file too small for demo header"},
      {"bad magic", Bytes(20, 0),
       "invalid demo file: magic bytes mismatch (expected ZODOVI2\\0, got [0, 0, 0, 0, 0, 0, 0, 0])"},
      {"header only", truncated(16), "parse error: DEM_FileHeader not found"},
      {"stop first", DemoBuilder().command(0, 0).command(1, 0, kHeaderBody).bytes(),
       "parse error: DEM_FileHeader not found"},
      {"compressed stop first", DemoBuilder().command(64, 0).command(1, 0, kHeaderBody).bytes(),
       "parse error: DEM_FileHeader not found"},
      {"stream ends after other commands", DemoBuilder().command(7, 0, {1}).command(8, 0).bytes(),
       "parse error: DEM_FileHeader not found"},
      {"skipped body past the end", DemoBuilder().varint(7).varint(0).varint(10).raw({1, 2, 3}).bytes(),
       "unexpected end of data: needed 80 bits, have 24"},
      {"header body past the end", DemoBuilder().varint(1).varint(0).varint(4).raw({1}).bytes(),
       "unexpected end of data: needed 32 bits, have 8"},
      {"cut size varint", DemoBuilder().varint(1).varint(0).raw({0x80}).bytes(),
       "unexpected end of data: needed 8 bits, have 0"},
      {"compressed body of zero bytes", DemoBuilder().command(65, 0).bytes(),
       "decompression error: empty input"},
      {"corrupt compressed body", DemoBuilder().command(65, 0, {0x05, 0x10, 0x61}).bytes(),
       "decompression error: corrupt input"},
      // A 30-byte file must not make the reader reserve 4 GiB.
      {"announces 4 GiB", DemoBuilder().command(65, 0, {0xff, 0xff, 0xff, 0xff, 0x0f, 0x00}).bytes(),
       "decompressed command body exceeds decode limit: 4294967295 > 268435456"},
      {"announces 2^32", DemoBuilder().command(65, 0, {0x80, 0x80, 0x80, 0x80, 0x10, 0x00}).bytes(),
       "decompression error: decompressed length too large"},
      {"not a message", DemoBuilder().command(1, 0, {0x0f}).bytes(),
       "protobuf decode error: failed to decode Protobuf message: invalid wire type value: 7"},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE labels every assertion in the iteration with the case name, so no assertion
    // streams it.
    SCOPED_TRACE(c.name);
    auto header = Parser::file_header(c.file);
    if (!c.error.empty()) {
      ASSERT_FALSE(header);
      EXPECT_EQ(header.error().to_string(), c.error);
      continue;
    }
    ASSERT_TRUE(header) << header.error().to_string();
    EXPECT_EQ(header->build_num, 10423);
    EXPECT_EQ(header->map_name, "dl_midtown");
  }
}

// An empty uncompressed body is a valid header with every optional field absent. demo_file_stamp
// is a plain string, so it comes back empty rather than missing.
TEST(ParserFileHeader, UncompressedEmptyBodyHasNoFields) {
  auto header = Parser::file_header(DemoBuilder().command(1, 0).bytes());
  ASSERT_TRUE(header);
  EXPECT_FALSE(header->build_num || header->map_name);
  EXPECT_EQ(header->demo_file_stamp, "");
}

// The limit failure is an error::Demo, distinct from the decompression errors, and reports one
// byte over the 268435456 limit.
TEST(ParserFileHeader, LimitFailureIsADecoderError) {
  auto header = Parser::file_header(
      DemoBuilder().command(65, 0, {0x81, 0x80, 0x80, 0x80, 0x01, 0x00}).bytes());
  ASSERT_FALSE(header);
  ASSERT_TRUE(header.error().is<error::Demo>());
  EXPECT_EQ(header.error().to_string(),
            "decompressed command body exceeds decode limit: 268435457 > 268435456");
}

Bytes with_info_offset(Bytes file, uint32_t offset) {
  // Overwrites bytes 8 to 11 with the offset in host byte order.
  std::memcpy(file.data() + 8, &offset, 4);
  return file;
}

// file_info seeks to the stored offset and requires the file-info kind there. Reading any other
// kind fails with an error that names both the offset and the kind it found. Offsets at or past
// the end fail as short reads.
TEST(ParserFileInfo, Cases) {
  const Bytes demo = small_demo();
  const HeaderCase cases[] = {
      {"plain", demo, ""},
      {"compressed (kind 66)", small_demo(1, 66), ""},
      {"15 bytes", truncated(15), "parse error: file too small for demo header"},
      {"bad magic", Bytes(20, 1),
       "invalid demo file: magic bytes mismatch (expected ZODOVI2\\0, got [1, 1, 1, 1, 1, 1, 1, 1])"},
      {"header only, offset 16", with_info_offset(truncated(16), 16),
       "unexpected end of data: needed 8 bits, have 0"},
      {"offset 0 reads the first command", with_info_offset(demo, 0),
       "parse error: expected DEM_FileInfo at offset 0, found command 1"},
      {"offset 10 reads the first command", with_info_offset(demo, 10),
       "parse error: expected DEM_FileInfo at offset 10, found command 1"},
      {"offset at the end", with_info_offset(demo, static_cast<uint32_t>(demo.size())),
       "unexpected end of data: needed 8 bits, have 0"},
      {"offset past the end", with_info_offset(demo, static_cast<uint32_t>(demo.size() + 2)),
       "unexpected end of data: needed " + std::to_string((demo.size() - 14) * 8) + " bits, have " +
           std::to_string((demo.size() - 16) * 8)},
      {"compressed body of zero bytes", DemoBuilder().file_info_offset(16).command(66, 0).bytes(),
       "decompression error: empty input"},
      {"body past the end", DemoBuilder().file_info_offset(16).varint(2).varint(0).varint(3).bytes(),
       "unexpected end of data: needed 24 bits, have 0"},
      {"not a message", DemoBuilder().file_info_offset(16).command(2, 0, {0x08}).bytes(),
       "protobuf decode error: failed to decode Protobuf message: CDemoFileInfo.playback_time: "
       "invalid wire type: Varint (expected ThirtyTwoBit)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto info = Parser::file_info(c.file);
    if (!c.error.empty()) {
      ASSERT_FALSE(info);
      EXPECT_EQ(info.error().to_string(), c.error);
      continue;
    }
    ASSERT_TRUE(info) << info.error().to_string();
    EXPECT_EQ(info->playback_ticks, 148);
    EXPECT_EQ(info->playback_time, 2.3125f);
  }
}

// An empty body decodes with playback_ticks, playback_time and game_info all absent.
TEST(ParserFileInfo, UncompressedEmptyBodyHasNoFields) {
  auto info = Parser::file_info(DemoBuilder().file_info_offset(16).command(2, 0).bytes());
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->playback_ticks || info->playback_time || info->game_info);
}

// A failed read leaves the cursor where it was (1), so a following two-byte read still gets bytes
// 2 and 3 and moves the cursor to 3.
TEST(ParserReadCmdBody, ShortBodyLeavesTheCursor) {
  const Bytes bytes{1, 2, 3};
  zentrel::io::reader::ByteReader cursor(bytes, 1);
  Bytes buffer;
  auto r = Parser::read_cmd_body(cursor, 3, false, buffer);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "unexpected end of data: needed 24 bits, have 16");
  EXPECT_EQ(cursor.position(), 1u);
  ASSERT_TRUE(Parser::read_cmd_body(cursor, 2, false, buffer));
  EXPECT_EQ(buffer, (Bytes{2, 3}));
  EXPECT_EQ(cursor.position(), 3u);
}

// ---- real recordings --------------------------------------------------------------------------

struct KnownFacts {
  const char* file;
  int32_t build;
  const char* map;
  int32_t playback_ticks;
  float playback_time;
};

// Every recording must have a header and a file info with build, map, ticks and time present.
// Ticks divided by seconds must round to 60 or 64. Files named in known are also checked field by
// field.
TEST(ParserRecordings, HeaderAndFileInfo) {
  VESK_REQUIRE_DEMOS();
  const KnownFacts known[] = {
      {"deadlock_b10423_dl_midtown_hltv_148ticks.dem", 10423, "dl_midtown", 148, 2.3125f},
      {"deadlock_b10524_new_player_basics_hltv_151ticks.dem", 10524, "new_player_basics", 151, 2.359375f},
  };
  // Counts how many known files were matched. The final check needs every entry in known to be
  // found exactly once.
  size_t checked = 0;
  for (const auto& path : vesk_test::demo_files()) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = vesk_test::read_file(path);
    auto header = Parser::file_header(bytes);
    ASSERT_TRUE(header) << header.error().to_string();
    auto info = Parser::file_info(bytes);
    ASSERT_TRUE(info) << info.error().to_string();
    ASSERT_TRUE(header->build_num && header->map_name);
    ASSERT_TRUE(info->playback_ticks && info->playback_time);
    // Ticks per second, e.g. 148 / 2.3125 = 64.
    const double rate = *info->playback_ticks / *info->playback_time;
    std::printf("%s: build %d, map %s, server %s, %d ticks, %.6g s, %.0f ticks/s\n",
                path.filename().c_str(), *header->build_num, header->map_name->c_str(),
                header->server_name.value_or("").c_str(), *info->playback_ticks,
                static_cast<double>(*info->playback_time), std::round(rate));
    EXPECT_EQ(header->demo_file_stamp, std::string("PBDEMS2\0", 8));  // the stamp keeps its zero byte
    EXPECT_GT(*info->playback_ticks, 0);
    EXPECT_TRUE(std::round(rate) == 60 || std::round(rate) == 64) << rate;
    for (const auto& k : known) {
      if (path.filename() != k.file) continue;
      ++checked;
      EXPECT_EQ(*header->build_num, k.build);
      EXPECT_EQ(*header->map_name, k.map);
      EXPECT_EQ(header->server_name, "Partridge");
      EXPECT_EQ(*info->playback_ticks, k.playback_ticks);
      EXPECT_EQ(*info->playback_time, k.playback_time);
    }
  }
  EXPECT_EQ(checked, std::size(known));
}

}  // namespace
}  // namespace vesk::demo::parser
