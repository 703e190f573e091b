// Every real recording frames to its end, every body decodes, and the index is plausible.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <vector>

#include "support/demos.h"
#include "zentrel/demo/stream.h"
#include "zentrel/playback/demo_parser.h"

namespace zentrel::demo::stream {
namespace {

// Figures of the recordings as first framed here, kept to notice a change.
struct Known {
  const char* file;
  uint64_t commands;
  uint64_t sync_end;
  size_t full_packets;
  size_t ticks;
  int32_t first_tick;
  int32_t last_tick;
};
// Only recordings named here are compared against fixed figures; any other .dem file still gets
// the general checks in the test.
constexpr Known kKnown[] = {
    {"deadlock_b10423_dl_midtown_hltv_148ticks.dem", 69, 119544, 1, 50, 1, 148},
    {"deadlock_b10524_new_player_basics_hltv_151ticks.dem", 70, 117262, 1, 51, 1, 151},
    {"deadlock_v5186_street_test_match_27s.from_broadcast.dem", 558, 96888, 0, 540, 7244, 8861},
    {"deadlock_v5506_dl_midtown_match_18s.from_broadcast.dem", 402, 105295, 0, 384, 14623, 15772},
};

TEST(Recordings, FrameAndDecodeEveryCommand) {
  VESK_REQUIRE_DEMOS();
  const auto files = vesk_test::demo_files();
  ASSERT_FALSE(files.empty());
  // One buffer is passed to every decode_body call across all files.
  std::vector<uint8_t> buffer;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = vesk_test::read_file(path);
    auto demo = playback::DemoParser::open(bytes);
    ASSERT_TRUE(demo) << demo.error().to_string();
    // Framing starts at offset 16, just past the 16-byte file header.
    auto it = demo->commands_from(16);
    ASSERT_TRUE(it);
    uint64_t commands = 0, compressed = 0, last_end = 16;
    bool stopped = false;
    for (;;) {
      auto frame = it->next();
      ASSERT_TRUE(frame) << frame.error().to_string();
      // A frame result that holds no frame and no error marks the end of the commands.
      if (!*frame) break;
      const CommandFrame& f = **frame;
      // Each frame must begin where the previous one ended, so the commands tile the file from
      // byte 16 with no gap or overlap, and the check after the loop requires the last to end
      // exactly at the file size.
      EXPECT_EQ(f.start, last_end);
      last_end = f.end;
      ++commands;
      compressed += f.compressed;
      auto body = f.decode_body(buffer);
      ASSERT_TRUE(body) << body.error().to_string();
      // The stop command has to appear somewhere in each recording.
      stopped |= f.kind == kStopKind;
    }
    EXPECT_EQ(last_end, bytes.size());
    EXPECT_TRUE(stopped);
    auto index = demo->index();
    ASSERT_TRUE(index) << index.error().to_string();
    // The index must have a sync end and at least one tick, since the print and the figure checks
    // read ticks.front() and ticks.back().
    ASSERT_TRUE(index->sync_end);
    ASSERT_FALSE(index->ticks.empty());
    std::printf("%s: %llu commands (%llu compressed), sync end %llu, %zu full packets, %zu ticks %d..%d\n",
                path.filename().c_str(), static_cast<unsigned long long>(commands),
                static_cast<unsigned long long>(compressed),
                static_cast<unsigned long long>(*index->sync_end), index->full_packets.size(),
                index->ticks.size(), index->ticks.front(), index->ticks.back());
    // No full packet may start before sync_end.
    for (const auto& fp : index->full_packets) EXPECT_GE(fp.start, *index->sync_end);
    for (const auto& k : kKnown) {
      if (path.filename() != k.file) continue;
      EXPECT_EQ(commands, k.commands);
      EXPECT_EQ(*index->sync_end, k.sync_end);
      EXPECT_EQ(index->full_packets.size(), k.full_packets);
      EXPECT_EQ(index->ticks.size(), k.ticks);
      EXPECT_EQ(index->ticks.front(), k.first_tick);
      EXPECT_EQ(index->ticks.back(), k.last_tick);
    }
  }
}

}  // namespace
}  // namespace zentrel::demo::stream
