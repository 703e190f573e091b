// Arbitrary bytes as a demo file: open, frame and decode every command body (and the messages of
// the command kinds the system reads), build the index and run the header reads. Every outcome
// must be a value; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/demo/parser.h"
#include "proto/demo.h"
#include "zentrel/playback/demo_parser.h"

namespace {

void decode_message(int32_t kind, const std::vector<uint8_t>& body) {
  using namespace vesk_proto::proto;
  using namespace zentrel::demo::stream;
  switch (kind) {
    case kFileHeaderKind: (void)CDemoFileHeader::decode(body); break;
    case kFileInfoKind: (void)CDemoFileInfo::decode(body); break;
    case kPacketKind:
    case kSignonPacketKind: (void)CDemoPacket::decode(body); break;
    case kFullPacketKind: (void)CDemoFullPacket::decode(body); break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (auto demo = zentrel::playback::DemoParser::open(bytes)) {
    if (auto commands = demo->commands_from(zentrel::demo::stream::kHeaderSize)) {
      std::vector<uint8_t> body;
      for (;;) {
        auto frame = commands->next();
        if (!frame || !*frame) break;
        if ((*frame)->decode_body(body)) decode_message((*frame)->kind, body);
      }
    }
    (void)demo->index();
  }
  (void)vesk::demo::parser::Parser::file_header(bytes);
  (void)vesk::demo::parser::Parser::file_info(bytes);
  return 0;
}
