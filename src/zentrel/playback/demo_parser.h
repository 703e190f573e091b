// Opening a demo: checks the 16-byte header of whole-file bytes and hands back the Demo that the
// replays frame commands from.
#pragma once

#include <cstdint>
#include <span>

#include "zentrel/demo/stream.h"
#include "zentrel/error.h"

namespace zentrel::playback {

struct DemoParser {
  // Checks the size, the magic and both header offsets; borrows `bytes` for the life of the Demo
  // and copies nothing. The Demo carries the default decode limits.
  static Result<demo::stream::Demo> open(std::span<const uint8_t> bytes);
};

}  // namespace zentrel::playback
