// The demo parser of the game side: the handle on one demo file's bytes. The header reads and the
// light event scan walk the command stream with their own framing, without the prepared playback.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/demo/command.h"
#include "core/error.h"
#include "proto/demo.h"
#include "zentrel/io/reader.h"

namespace vesk::demo::parser {

class Parser {
 public:
  // Borrows the whole file, which must outlive the parser (the demo object holds the mapping).
  explicit Parser(std::span<const uint8_t> data) : data_(data) {}

  std::span<const uint8_t> data() const { return data_; }

  // The game events of the requested message types, in stream order, found without entity
  // decoding: packets are opened and only the requested messages (and the descriptor lists and
  // user-message wrappers, which are always read) are decoded. A command header cut short by the
  // end of the file ends the scan normally; any other failure returns no events.
  Result<std::vector<GameEvent>> events_filtered(const EventTypes& types) const;

  // One packet of the scan: appends its requested events to `events`, records descriptor lists in
  // `descriptors`; `payload` is the scan's reused buffer for unaligned messages.
  static Result<void> process_packet_events(std::span<const uint8_t> packet, int32_t tick,
                                            EventDescriptors& descriptors,
                                            std::vector<GameEvent>& events,
                                            std::vector<uint8_t>& payload,
                                            const EventTypes& types);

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

 private:
  // The size and magic checks shared by the header reads and the scan.
  static Result<void> check_header(std::span<const uint8_t> data);

  std::span<const uint8_t> data_;
};

}  // namespace vesk::demo::parser
