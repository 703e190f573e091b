// Arbitrary bytes as a demo file: open, frame and decode every command body, build the index and
// run the header reads. Every outcome must be a value; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/demo/parser.h"
#include "zentrel/playback/demo_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (auto demo = zentrel::playback::DemoParser::open(bytes)) {
    if (auto commands = demo->commands_from(zentrel::demo::stream::kHeaderSize)) {
      std::vector<uint8_t> body;
      for (;;) {
        auto frame = commands->next();
        if (!frame || !*frame) break;
        (void)(*frame)->decode_body(body);
      }
    }
    (void)demo->index();
  }
  (void)vesk::demo::parser::Parser::file_header(bytes);
  (void)vesk::demo::parser::Parser::file_info(bytes);
  return 0;
}
