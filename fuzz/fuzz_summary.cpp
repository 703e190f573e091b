// The post-match summary on arbitrary bytes: the input is the payload of a post-match message; it
// is decoded and, when it decodes, turned into the six tables and their column buffers. Any step
// may fail; none may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/summary/frame_columns.h"
#include "core/summary/summary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vesk::summary;
  std::vector<vesk::demo::parser::GameEvent> events(1);
  events[0].message_type = kPostMatchDetailsType;
  events[0].payload.assign(data, data + size);
  auto match = decode_match_info(events);
  if (!match) return 0;
  // Account ids 1 to 3 have Steam IDs, so lookups both hit and miss.
  const Roster roster = build_roster(std::vector<std::optional<uint64_t>>{1, 2, 3});
  auto tables = build_summary(*match, roster);
  if (!tables) return 0;
  for (Table* table : {&tables->snapshots, &tables->last_hits, &tables->objectives, &tables->damage,
                       &tables->healing, &tables->gold_sources}) {
    auto columns = into_frame_columns(std::move(*table));
    for (auto& column : columns) static_cast<void>(std::move(column).into_export());
  }
  return 0;
}
