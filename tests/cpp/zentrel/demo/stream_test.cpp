/*
 * Tests the demo reader from opening a file through command framing, body decoding and the index
 * scan, mostly as case tables built with DemoBuilder. Every file here starts with a 16-byte
 * header, so the command stream and all stream offsets begin at 16. DemoParser::open checks the
 * header and its two offsets. commands_from then gives an iterator whose next returns an error, a
 * frame or an empty value at the end. A frame's decode_body or read_body decodes its borrowed body
 * only when called, and index scans the same framing for the sync end, full packets and ticks.
 */
#include "zentrel/demo/stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/demo_builder.h"
#include "zentrel/playback/demo_parser.h"

namespace zentrel::demo::stream {
namespace {

using Bytes = std::vector<uint8_t>;
using playback::DemoParser;
using vesk_test::DemoBuilder;
using vesk_test::snappy_compressed;

// ---- opening ----------------------------------------------------------------------------------

struct OpenCase {
  const char* name;
  Bytes file;
  // The error is the full to_string text and is compared exactly.
  const char* error;  // nullptr: opens
  // Expected results of file_info_offset and spawn_groups_offset after a successful open; the
  // nullopt default is what a plain DemoBuilder header must give.
  std::optional<uint64_t> file_info = std::nullopt;
  std::optional<uint64_t> spawn_groups = std::nullopt;
};

// Builds a header carrying the two offsets, followed by stream_bytes zero bytes; with the default
// of 4 the command stream spans 16..20, so only offsets 16 through 19 lie inside it.
Bytes with_offsets(uint32_t file_info, uint32_t spawn_groups, size_t stream_bytes = 4) {
  DemoBuilder b;
  b.file_info_offset(file_info).spawn_groups_offset(spawn_groups);
  b.raw(Bytes(stream_bytes, 0));
  return b.bytes();
}

TEST(DemoParserOpen, Table) {
  // Sixteen zero bytes are long enough for the header, so this case fails at the magic check,
  // which reports the first eight bytes.
  Bytes wrong_magic(16, 0);
  // A bare header with its last byte dropped gives the 15-byte case.
  Bytes short_file = DemoBuilder().bytes();
  short_file.pop_back();
  // The stream range in the messages has an exclusive end: with four stream bytes, 20 is already
  // outside 16..20, and so are 8 and 15, which lie in the header.
  const OpenCase cases[] = {
      {"header only", DemoBuilder().bytes(), nullptr},
      {"recorder stamp", DemoBuilder("PBDEMS2").bytes(), nullptr},
      {"offsets inside the stream", with_offsets(16, 19), nullptr, 16, 19},
      {"15 bytes", short_file,
       "parse error: file too small for demo header: expected at least 16 bytes, got 15"},
      {"eight zero bytes", wrong_magic,
       "invalid demo file: magic bytes mismatch (expected ZODOVI2\\0, got [0, 0, 0, 0, 0, 0, 0, 0])"},
      {"file-info offset 8", with_offsets(8, 0),
       "parse error: file-info header offset 8 outside command stream 16..20"},
      {"file-info offset at the end", with_offsets(20, 0),
       "parse error: file-info header offset 20 outside command stream 16..20"},
      {"spawn-groups offset 15", with_offsets(0, 15),
       "parse error: spawn-groups header offset 15 outside command stream 16..20"},
  };
  for (const auto& c : cases) {
    auto demo = DemoParser::open(c.file);
    if (c.error) {
      ASSERT_FALSE(demo) << c.name;
      EXPECT_EQ(demo.error().to_string(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(demo) << c.name << ": " << demo.error().to_string();
    EXPECT_EQ(demo->file_info_offset(), c.file_info) << c.name;
    EXPECT_EQ(demo->spawn_groups_offset(), c.spawn_groups) << c.name;
    // The parsed demo views the caller's bytes, so the data pointers must match.
    EXPECT_EQ(demo->bytes().data(), c.file.data()) << c.name;
    // An open without explicit limits must carry the default DecodeLimits.
    EXPECT_EQ(demo->limits(), DecodeLimits{}) << c.name;
  }
}

TEST(CommandsFrom, OffsetRange) {
  const Bytes file = DemoBuilder().command(7, 1).bytes();  // 19 bytes
  auto demo = DemoParser::open(file);
  ASSERT_TRUE(demo);
  // Starting exactly at the end of the file is accepted, and the first next succeeds with no
  // frame.
  auto at_end = demo->commands_from(19);
  ASSERT_TRUE(at_end);
  auto none = at_end->next();
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  // 15 lies in the header and 20 is one past the end; both are rejected when the iterator is made,
  // before any next.
  for (uint64_t offset : {15ull, 20ull}) {
    auto r = demo->commands_from(offset);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "parse error: command offset " + std::to_string(offset) +
                                         " outside valid range 16..=19");
  }
}

// ---- framing ----------------------------------------------------------------------------------

struct Framed {
  // The kind with the compression flag removed; the flag is reported separately in compressed.
  int32_t kind;
  int32_t tick;
  // The body length in bytes as framed, not counting the kind, tick and size fields.
  uint32_t size;
  bool compressed;
  // start and end are byte offsets in the whole file, header included; end is just past the body.
  uint64_t start;
  uint64_t end;
};

struct FrameCase {
  const char* name;
  Bytes stream;                // bytes after the 16-byte header
  std::vector<Framed> frames;  // in order
  const char* error;           // after the frames; nullptr: the stream just ends
};

// Runs an iterator to its end, collecting frames and the one error it may yield.
std::pair<std::vector<CommandFrame>, std::optional<std::string>> drain(const Demo& demo) {
  std::vector<CommandFrame> frames;
  std::optional<std::string> error;
  // Iteration always begins at 16, the first byte after the header.
  auto it = demo.commands_from(16);
  EXPECT_TRUE(it);
  for (;;) {
    auto next = it->next();
    if (!next) {
      error = next.error().to_string();
      auto after = it->next();  // a failed iterator stays finished
      EXPECT_TRUE(after && !*after);
      break;
    }
    // An empty optional is the stream's clean end, with no error.
    if (!*next) break;
    frames.push_back(**next);
  }
  return {frames, error};
}

TEST(CommandIter, Framing) {
  const Bytes command{0x07, 0x05, 0x03, 0xaa, 0xbb, 0xcc};  // kind 7, tick 5, three body bytes
  // cut(n) keeps the first n bytes of the sample command, ending the stream at each field boundary
  // in turn.
  const auto cut = [&](size_t n) { return Bytes(command.begin(), command.begin() + n); };
  // A kind of 0x47 is kind 7 with the 0x40 compression flag. Tick and size are varints: FF FF FF
  // FF 0F decodes to 0xFFFFFFFF, which is read as tick -1, and a fifth byte of 0xFF also ends the
  // varint, so both cases end at byte 23. Two commands follow each other directly, the second
  // starting where the first ends at 20.
  const FrameCase cases[] = {
      {"uncompressed kind", {0x07, 0x01, 0x00}, {{7, 1, 0, false, 16, 19}}, nullptr},
      {"compressed kind", {0x47, 0x01, 0x01, 0x00}, {{7, 1, 1, true, 16, 20}}, nullptr},
      {"tick -1", {0x07, 0xff, 0xff, 0xff, 0xff, 0x0f, 0x00}, {{7, -1, 0, false, 16, 23}}, nullptr},
      {"fifth tick byte 0xFF ends the varint",
       {0x07, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00},
       {{7, -1, 0, false, 16, 23}},
       nullptr},
      {"two commands", {0x07, 0x01, 0x01, 0x00, 0x08, 0x02, 0x00}, {{7, 1, 1, false, 16, 20}, {8, 2, 0, false, 20, 23}}, nullptr},
      {"cut in kind", {0x87}, {}, "command at byte 16 (command None, tick None): unexpected end of data: needed 8 bits, have 0"},
      {"cut after kind", cut(1), {}, "command at byte 16 (command None, tick None): unexpected end of data: needed 8 bits, have 0"},
      {"cut after tick", cut(2), {}, "command at byte 16 (command None, tick None): unexpected end of data: needed 8 bits, have 0"},
      {"cut after size", cut(3), {}, "command at byte 16 (command Some(7), tick Some(5)): unexpected end of data: needed 24 bits, have 0"},
      {"cut in body", cut(5), {}, "command at byte 16 (command Some(7), tick Some(5)): unexpected end of data: needed 24 bits, have 16"},
      {"second command cut", {0x07, 0x01, 0x00, 0x08}, {{7, 1, 0, false, 16, 19}}, "command at byte 19 (command None, tick None): unexpected end of data: needed 8 bits, have 0"},
      // 67,108,864 passes the framing limit and fails only for the missing body.
      {"size at the limit", {0x07, 0x00, 0x80, 0x80, 0x80, 0x20}, {}, "command at byte 16 (command Some(7), tick Some(0)): unexpected end of data: needed 536870912 bits, have 0"},
      {"size over the limit", {0x07, 0x00, 0x81, 0x80, 0x80, 0x20}, {}, "command at byte 16 (command Some(7), tick Some(0)): encoded command body exceeds decode limit: 67108865 > 67108864"},
  };
  for (const auto& c : cases) {
    const Bytes file = DemoBuilder().raw(c.stream).bytes();
    auto demo = DemoParser::open(file);
    ASSERT_TRUE(demo) << c.name;
    // The error names kind and tick only after the size has also been read, so the first three
    // cuts show None. After that, cut(3) lacks all 24 body bits and cut(5) has 16 of them. The
    // size 80 80 80 20 is 0x20 << 21 = 67,108,864, equal to the encoded body limit, so only the
    // missing 536,870,912 bits fail. 81 80 80 80 20 is one more and fails the limit first.
    auto [frames, error] = drain(*demo);
    ASSERT_EQ(frames.size(), c.frames.size()) << c.name;
    for (size_t i = 0; i < frames.size(); ++i) {
      const auto& f = frames[i];
      const auto& e = c.frames[i];
      EXPECT_EQ(f.kind, e.kind) << c.name;
      EXPECT_EQ(f.tick, e.tick) << c.name;
      EXPECT_EQ(f.size, e.size) << c.name;
      EXPECT_EQ(f.compressed, e.compressed) << c.name;
      EXPECT_EQ(f.start, e.start) << c.name;
      EXPECT_EQ(f.end, e.end) << c.name;
      // Frames are numbered from 0 in the order the iterator yields them.
      EXPECT_EQ(f.index, i) << c.name;
      EXPECT_EQ(f.body.size(), f.size) << c.name;
      // The body is the last size bytes before end, viewed in place in the file.
      EXPECT_EQ(f.body.data(), file.data() + (f.end - f.size)) << c.name << ": body is borrowed";
    }
    if (c.error) {
      EXPECT_EQ(error, std::optional<std::string>(c.error)) << c.name;
    } else {
      EXPECT_EQ(error, std::nullopt) << c.name;
    }
  }
}

// ---- bodies -----------------------------------------------------------------------------------

struct BodyCase {
  const char* name;
  uint32_t kind;  // with the compression flag when compressed
  Bytes body;
  std::optional<Bytes> expected;  // nothing: fails with `error`
  const char* error = nullptr;
};

TEST(CommandFrameDecodeBody, Table) {
  // A 5000-byte repeating pattern; cutting its compressed form to half its length gives the
  // corrupt case.
  Bytes payload(5000);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i % 7);
  Bytes corrupt = snappy_compressed(payload);
  corrupt.resize(corrupt.size() / 2);
  // Each case is a single command at byte 16 with kind 7 and tick 3, so every error carries this
  // prefix.
  const char* prefix = "command at byte 16 (command Some(7), tick Some(3)): ";
  const std::string p(prefix);
  // A compressed body starts with a varint of the decompressed length. 00 is an empty payload, and
  // a lone FF never ends. 80 80 80 80 10 is 2^32. 81 80 80 80 01 is 2^28 + 1 = 268,435,457, one
  // over the decompressed limit. Exactly 2^28 passes the limit and then fails because no data
  // follows.
  const BodyCase cases[] = {
      {"stored", 0x07, {1, 2, 3}, Bytes{1, 2, 3}},
      {"stored empty", 0x07, {}, Bytes{}},
      {"compressed", 0x47, snappy_compressed(payload), payload},
      {"compressed empty payload", 0x47, {0x00}, Bytes{}},
      {"compressed zero bytes", 0x47, {}, std::nullopt, "decompression error: empty input"},
      {"unreadable length", 0x47, {0xff}, std::nullopt, "decompression error: invalid length header"},
      {"length 2^32", 0x47, {0x80, 0x80, 0x80, 0x80, 0x10, 0x00}, std::nullopt,
       "decompression error: decompressed length too large"},
      {"length over the limit", 0x47, {0x81, 0x80, 0x80, 0x80, 0x01, 0x00}, std::nullopt,
       "decompressed command body exceeds decode limit: 268435457 > 268435456"},
      {"length at the limit", 0x47, {0x80, 0x80, 0x80, 0x80, 0x01, 0x00}, std::nullopt,
       "decompression error: corrupt input"},
      {"corrupt", 0x47, corrupt, std::nullopt, "decompression error: corrupt input"},
  };
  Bytes buffer;
  for (const auto& c : cases) {
    const Bytes file = DemoBuilder().command(c.kind, 3, c.body).bytes();
    auto demo = DemoParser::open(file);
    ASSERT_TRUE(demo) << c.name;
    auto it = demo->commands_from(16);
    ASSERT_TRUE(it) << c.name;
    auto frame = it->next();
    ASSERT_TRUE(frame && *frame) << c.name;
    // Stale bytes in the buffer show that decode_body replaces its contents rather than appending
    // to them.
    buffer.assign({9, 9, 9, 9});
    auto r = (*frame)->decode_body(buffer);
    if (c.expected) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().to_string();
      EXPECT_EQ(buffer, *c.expected) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().to_string(), p + c.error) << c.name;
    }
    // read_body gives the same bytes or the same failure, over a scratch holding older bytes.
    io::snappy_block::ByteScratch scratch(300, 9);
    auto view = (*frame)->read_body(scratch);
    if (c.expected) {
      ASSERT_TRUE(view) << c.name << ": " << view.error().to_string();
      EXPECT_EQ(Bytes(view->begin(), view->end()), *c.expected) << c.name;
    } else {
      ASSERT_FALSE(view) << c.name;
      EXPECT_EQ(view.error().to_string(), p + c.error) << c.name;
    }
  }
}

// Both body readers make the same checks with the same errors.
TEST(CommandFrameBody, BothReadersCheckAHandMadeFrame) {
  const Bytes body{1, 2};
  Bytes buffer;
  io::snappy_block::ByteScratch scratch;
  const std::function<std::string(const CommandFrame&)> readers[] = {
      [&](const CommandFrame& f) {
        auto r = f.decode_body(buffer);
        return r ? std::string("ok") : r.error().to_string();
      },
      [&](const CommandFrame& f) {
        auto r = f.read_body(scratch);
        return r ? std::string("ok") : r.error().to_string();
      },
  };
  for (const auto& read : readers) {
    CommandFrame frame;
    frame.body = body;
    // A frame built by hand without DemoParser: size 3 against a two-byte body means 24 bits
    // needed and 16 present.
    frame.start = 40;
    frame.kind = 8;
    frame.tick = 2;
    frame.size = 3;
    EXPECT_EQ(read(frame),
              "command at byte 40 (command Some(8), tick Some(2)): unexpected end of data: needed 24 "
              "bits, have 16");
    // With the encoded-body limit lowered to 2, the same frame fails the limit instead, so the
    // limit is checked before the body length.
    frame.limits.encoded_command_body = 2;
    EXPECT_EQ(read(frame),
              "command at byte 40 (command Some(8), tick Some(2)): encoded command body exceeds decode "
              "limit: 3 > 2");
  }
}

// Stored bodies are views of the file; compressed ones of different lengths share one scratch
// whose size only grows, each view holding exactly its own body.
TEST(CommandFrameReadBody, StoredBorrowedCompressedShareTheScratch) {
  const Bytes big(700, 3), small{5, 6, 7}, stored{1, 2, 3, 4};
  const Bytes file = DemoBuilder()
                         .command(0x47, 0, snappy_compressed(big))
                         .command(0x47, 0, snappy_compressed(small))
                         .command(7, 0, stored)
                         .command(0x47, 0, snappy_compressed(big))
                         .bytes();
  auto demo = DemoParser::open(file);
  ASSERT_TRUE(demo);
  auto it = demo->commands_from(16);
  ASSERT_TRUE(it);
  io::snappy_block::ByteScratch scratch;
  // The third command is stored and the others are compressed, the first and last holding the
  // 700-byte body.
  const Bytes* expected[] = {&big, &small, &stored, &big};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    auto frame = it->next();
    ASSERT_TRUE(frame && *frame);
    auto view = (*frame)->read_body(scratch);
    ASSERT_TRUE(view);
    EXPECT_EQ(Bytes(view->begin(), view->end()), *expected[i]);
    // A stored body's view lies inside the file, not in the scratch.
    if (i == 2) {
      EXPECT_GE(view->data(), file.data());
      EXPECT_LE(view->data() + view->size(), file.data() + file.size());
    } else {
      // Each compressed view begins at the start of the scratch.
      EXPECT_EQ(view->data(), scratch.data());
    }
    // Once the 700-byte body has been read, the scratch keeps that size through the smaller and
    // stored bodies.
    EXPECT_EQ(scratch.size(), big.size());
  }
}

TEST(CommandFrameDecodeBody, BufferCapacityOnlyGrows) {
  // A 100-byte body and then a 10-byte one are decoded into the same buffer; the second shrinks
  // the contents but must not change the capacity.
  const Bytes file = DemoBuilder().command(7, 0, Bytes(100, 1)).command(7, 0, Bytes(10, 2)).bytes();
  auto demo = DemoParser::open(file);
  ASSERT_TRUE(demo);
  auto it = demo->commands_from(16);
  ASSERT_TRUE(it);
  Bytes buffer;
  ASSERT_TRUE((*it->next())->decode_body(buffer));
  const size_t capacity = buffer.capacity();
  ASSERT_TRUE((*it->next())->decode_body(buffer));
  EXPECT_EQ(buffer, Bytes(10, 2));
  EXPECT_EQ(buffer.capacity(), capacity);
}

// ---- index ------------------------------------------------------------------------------------

struct Cmd {
  uint32_t kind;
  int32_t tick;
};

struct IndexCase {
  const char* name;
  std::vector<Cmd> commands;  // empty bodies
  // The offset just past the command that ends sign-on; each test command is three bytes, so a
  // sync tick first in the stream gives 19.
  std::optional<uint64_t> sync_end;
  // The offset and tick of each full-packet command found after sign-on.
  std::vector<CommandPosition> full_packets;
  std::vector<int32_t> ticks;
};

TEST(DemoIndex, Table) {
  // In these cases kind 3 ends sign-on, kind 13 is a full packet, and kind 0 (or 64, which is 0
  // with the compression flag) stops the scan before its own tick. A tick is dropped when it is
  // negative or equals the last tick kept, so 5, 6, 5 survives while 0, 0, 1, -1, 1 becomes 0, 1.
  const IndexCase cases[] = {
      {"empty stream", {}, std::nullopt, {}, {}},
      {"nothing after sign-on without a sync tick", {{4, 0}, {7, 1}}, std::nullopt, {}, {}},
      {"full packet before the sync tick is not indexed", {{13, 0}, {3, 0}, {13, 2}}, 22, {{22, 2}}, {2}},
      {"two sync ticks: the first ends sign-on", {{3, 0}, {7, 1}, {3, 0}, {7, 2}}, 19, {}, {1, 2}},
      {"negatives and repeats dropped", {{3, 0}, {7, -1}, {7, 0}, {7, 0}, {7, 1}, {8, -1}, {7, 1}}, 19, {}, {0, 1}},
      {"a tick that returns is kept", {{3, 0}, {7, 5}, {7, 6}, {7, 5}}, 19, {}, {5, 6, 5}},
      {"stop ends the scan", {{3, 0}, {7, 1}, {0, 2}, {7, 3}}, 19, {}, {1}},
      {"compressed stop ends the scan", {{3, 0}, {64, 2}, {7, 3}}, 19, {}, {}},
  };
  for (const auto& c : cases) {
    DemoBuilder b;
    // A negative tick goes out as the five bytes FF FF FF FF 0F.
    for (const auto& cmd : c.commands) b.command(cmd.kind, static_cast<uint32_t>(cmd.tick));
    auto demo = DemoParser::open(b.bytes());
    ASSERT_TRUE(demo) << c.name;
    auto index = demo->index();
    ASSERT_TRUE(index) << c.name << ": " << index.error().to_string();
    // In the full-packet case the first 13 spans 16..19 and the sync tick 19..22, so only the full
    // packet at 22 with tick 2 is indexed.
    EXPECT_EQ(index->sync_end, c.sync_end) << c.name;
    EXPECT_EQ(index->full_packets, c.full_packets) << c.name;
    EXPECT_EQ(index->ticks, c.ticks) << c.name;
  }
}

TEST(DemoIndex, FramingErrorEndsTheScan) {
  // Two whole three-byte commands end at 22, where the cut command begins; index returns that
  // framing error instead of a partial result.
  const Bytes file = DemoBuilder().command(3, 0).command(7, 1).raw({0x07, 0x02}).bytes();
  auto demo = DemoParser::open(file);
  ASSERT_TRUE(demo);
  auto index = demo->index();
  ASSERT_FALSE(index);
  EXPECT_EQ(index.error().to_string(),
            "command at byte 22 (command None, tick None): unexpected end of data: needed 8 bits, have 0");
}

}  // namespace
}  // namespace zentrel::demo::stream
