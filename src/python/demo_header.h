// The header facts of a demo: what the constructor reads once from the file header, the file
// info and the game rules at tick 1 (or at the first tick of a recording that starts later).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/demo/parser.h"
#include "python/exceptions.h"
#include "util/expected.h"

namespace vesk::python {

struct HeaderFacts {
  std::string map_name;
  int32_t build = 0;
  std::optional<uint64_t> match_id;
  int64_t game_mode = 0;  // 0 when unknown
  int32_t tick_rate = 0;  // 0 when unknown
  int32_t total_ticks = 0;
  float total_seconds = 0.0F;
};

// The file header must carry the build number, then the map name (DemoHeaderError otherwise).
vesk::util::Expected<void, PyErrSpec> check_file_header(const std::optional<int32_t>& build_num,
                                                        const std::optional<std::string>& map_name);

// The file info must carry the playback ticks, then the playback time (DemoInfoError otherwise).
vesk::util::Expected<void, PyErrSpec> check_file_info(const std::optional<int32_t>& playback_ticks,
                                                      const std::optional<float>& playback_time);

// Ticks per second: ticks / seconds in 32-bit float arithmetic, rounded half away from zero and
// saturated to 32 bits (NaN gives 0); 0 unless the seconds are positive.
int32_t tick_rate_of(int32_t total_ticks, float total_seconds);

// Reads the header facts of the parser's file, whose length and magic have been checked: the
// file header, the file info and the game rules at the start of the match, whose replay builds
// the parser's prepared playback on the way. Core errors are mapped with `to_py_err`.
vesk::util::Expected<HeaderFacts, PyErrSpec> read_header_facts(
    const vesk::demo::parser::Parser& parser);

}  // namespace vesk::python
