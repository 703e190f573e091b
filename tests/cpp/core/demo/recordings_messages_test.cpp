// The demo command messages of every real recording decode.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "proto/demo.h"
#include "support/demos.h"
#include "zentrel/demo/stream.h"
#include "zentrel/playback/demo_parser.h"

namespace vesk_proto::proto {
namespace {

TEST(RecordingMessages, EveryKnownCommandDecodes) {
  VESK_REQUIRE_DEMOS();
  for (const auto& path : vesk_test::demo_files()) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = vesk_test::read_file(path);
    auto demo = zentrel::playback::DemoParser::open(bytes);
    ASSERT_TRUE(demo) << demo.error().to_string();
    // Iteration starts at byte 16, where the first command follows the file's leading bytes.
    auto it = demo->commands_from(16);
    ASSERT_TRUE(it);
    std::vector<uint8_t> body;
    size_t packets = 0, packets_with_data = 0, tables = 0;
    for (;;) {
      auto frame = it->next();
      ASSERT_TRUE(frame) << frame.error().to_string();
      // A success holding no frame marks the end of the commands.
      if (!*frame) break;
      const auto& f = **frame;
      // body is reused across frames; decode_body refills it with each frame's decoded bytes.
      ASSERT_TRUE(f.decode_body(body));
      // Kinds 7 and 8 share the CDemoPacket layout. Kind 13 must carry both a string-table
      // snapshot and a packet, and every table in the snapshot must be named.
      if (f.kind == 7 || f.kind == 8) {
        auto packet = CDemoPacket::decode(body);
        ASSERT_TRUE(packet) << packet.error().to_string();
        ++packets;
        packets_with_data += packet->data.has_value();
      } else if (f.kind == 13) {
        auto full = CDemoFullPacket::decode(body);
        ASSERT_TRUE(full) << full.error().to_string();
        ASSERT_TRUE(full->string_table && full->packet);
        tables += full->string_table->tables.size();
        for (const auto& t : full->string_table->tables) EXPECT_TRUE(t.table_name);
      } else if (f.kind == 1) {
        ASSERT_TRUE(CDemoFileHeader::decode(body));
      } else if (f.kind == 2) {
        ASSERT_TRUE(CDemoFileInfo::decode(body));
      }
    }
    // Every packet in every recording must carry a data field.
    EXPECT_EQ(packets_with_data, packets);
    std::printf("%s: %zu packets, %zu string tables in full packets\n", path.filename().c_str(),
                packets, tables);
  }
}

}  // namespace
}  // namespace vesk_proto::proto
