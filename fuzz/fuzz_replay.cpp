// Arbitrary bytes as a demo file, replayed whole: the sign-on (send tables, class information,
// string tables), then every packet with its net messages, string-table updates and entity deltas,
// and the events of the light scan. Every outcome must be a value; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "core/demo/parser.h"
#include "core/demo/parser_playback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vesk::demo::parser::Parser;
  const Parser parser(std::span<const uint8_t>(data, size));
  size_t visits = 0;
  (void)parser.decode_segment(std::nullopt, std::numeric_limits<int32_t>::max(), nullptr,
                              [&](const vesk::demo::parser::ParserState&) { ++visits; });
  vesk::demo::parser::EventTypes all_user_messages;
  for (int32_t type = 300; type <= 373; ++type) all_user_messages.insert(type);
  (void)parser.events_filtered(all_user_messages);
  return 0;
}
