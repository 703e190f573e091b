// The demo parser of the game side. The header reads need no parser instance: they walk the
// command stream of the whole-file bytes with their own framing, without the prepared playback.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/error.h"
#include "proto/demo.h"
#include "zentrel/io/reader.h"

namespace vesk::demo::parser {

class Parser {
 public:
  // The first DEM_FileHeader command of the stream (compressed or not), decoded. Commands before
  // it are skipped by their sizes; a stop command or the end of the stream before it fails.
  static Result<vesk_proto::proto::CDemoFileHeader> file_header(std::span<const uint8_t> data);

  // The DEM_FileInfo command at the file-info offset of the 16-byte header (an offset below 16
  // reads the first command of the stream), decoded.
  static Result<vesk_proto::proto::CDemoFileInfo> file_info(std::span<const uint8_t> data);

  // Takes one command body of `size` bytes from `cursor` into `buffer` (replacing its contents),
  // Snappy-decompressed when `compressed`. Bodies are bounded by the bytes left and by the
  // default decode limits. On failure neither the cursor nor the buffer is to be used further.
  static Result<void> read_cmd_body(zentrel::io::reader::ByteReader& cursor, uint32_t size,
                                    bool compressed, std::vector<uint8_t>& buffer);
};

}  // namespace vesk::demo::parser
