// The game's adapter to the decoder: every demo command a replay reads comes here after framing
// and decompression. Sign-on commands install serializers and classes, packets feed the string
// tables and entities, and the game messages a pass asked for are queued as game events.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/demo/command.h"
#include "core/error.h"
#include "zentrel/entity/field_metadata.h"
#include "zentrel/io/snappy_block.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::demo::adapter {

using command::EventDescriptor;
using command::EventDescriptors;
using command::EventTypes;
using command::GameEvent;

struct CitadelAdapter {
  using Error = vesk::error::Error;
  // What the prepared playback keeps of the sign-on adapter: the legacy event descriptors.
  using Prepared = EventDescriptors;

  // Reused for message payloads that do not start on a byte boundary of their packet (grows
  // without zero-filling: a payload is always read over the bytes it uses).
  zentrel::io::snappy_block::ByteScratch payload_buffer;
  // Appended to by handle_packet; the pass that owns the session empties it at every tick.
  std::vector<GameEvent> events;
  EventDescriptors descriptors;
  std::optional<EventTypes> event_types;
  bool collect_events = false;
  // Set by a pass before replaying: full-packet snapshots then leave "ActiveModifiers" alone.
  bool skip_active_modifiers = false;
  // Set by a pass that reads no entity: entity messages are then neither decoded nor checked.
  bool skip_packet_entities = false;

  // A session's adapter: the prepared descriptors, everything else as in a new adapter (no event
  // collection, no filter, no skip flag).
  static CitadelAdapter session_adapter(const EventDescriptors& prepared);

  // The decoder settings passed, always the same, with every serializer install.
  static const zentrel::entity::field_decoder::FieldDecoderConfig& field_decoder_config();

  // One demo command (kind without the compression flag, body decompressed).
  Result<void> handle_command(int32_t kind, int32_t tick, std::span<const uint8_t> body,
                              zentrel::playback::CommandContext& ctx);

  // The net messages of one packet; `tick` is the tick of the command that carried it.
  Result<void> handle_packet(std::span<const uint8_t> packet, int32_t tick,
                             zentrel::playback::CommandContext& ctx);

  // Queues events from now on, only of these message types (a copy replaces any earlier set).
  void enable_event_types(const EventTypes& types);

 private:
  Result<void> install_send_tables(std::span<const uint8_t> body,
                                   zentrel::playback::CommandContext& ctx);
  Result<void> install_class_info(std::span<const uint8_t> body,
                                  zentrel::playback::CommandContext& ctx);
  Result<void> handle_full_packet(std::span<const uint8_t> body, int32_t tick,
                                  zentrel::playback::CommandContext& ctx);
  // Whether a message of `type` is handled, and the event name of a named game message.
  bool admits(int32_t type, std::string_view& name) const;
  Result<void> dispatch(int32_t type, std::string_view name, std::span<const uint8_t> payload,
                        int32_t tick, zentrel::playback::CommandContext& ctx);
};

}  // namespace vesk::demo::adapter
