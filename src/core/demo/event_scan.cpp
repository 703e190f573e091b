// The light event scan: packets are opened and their net messages walked (with the adapter's
// limits and error context), but nothing feeds the decoder state, so finding a handful of messages costs a fraction of a replay.
#include <string_view>

#include "core/demo/parser.h"
#include "proto/demo.h"
#include "proto/game_events.h"
#include "proto/wire/message.h"
#include "zentrel/demo/stream.h"
#include "zentrel/demo/packet_messages.h"
#include "zentrel/io/reader.h"

namespace vesk::demo::parser {

namespace {

namespace proto = vesk_proto::proto;
namespace wire = vesk_proto::wire;

// Command kinds that end the scan or carry packets.
using zentrel::demo::stream::kFullPacketKind;
using zentrel::demo::stream::kPacketKind;
using zentrel::demo::stream::kSignonPacketKind;
using zentrel::demo::stream::kStopKind;

// Room for nearly every body and payload of a real recording without growing.
constexpr uint64_t kBodyCapacity = 2ull << 20;
// 2 MiB (2,097,152 bytes) for command bodies and 64 KiB (65,536 bytes) for unaligned message
// payloads; both are reserved once per scan.
constexpr uint64_t kPayloadCapacity = 64ull << 10;

}  // namespace

Result<void> Parser::process_packet_events(std::span<const uint8_t> packet, int32_t tick,
                                           EventDescriptors& descriptors,
                                           std::vector<GameEvent>& events,
                                           std::vector<uint8_t>& payload,
                                           const EventTypes& types) {
  std::string_view name;
  // The descriptor lists and wrappers are admitted ahead of the type filter, so descriptors are
  // kept for naming and a wrapper's inner type can be checked after decoding.
  const auto admit = [&](int32_t type) {
    name = {};
    if (type == command::kLegacyEventListType || type == command::kUserMessageType) return true;
    if (!types.contains(type)) return false;
    if (type == command::kLegacyEventType) return true;
    const auto found = command::message_name(type);
    if (found) name = *found;
    // A requested type with no message name is not admitted.
    return found.has_value();
  };
  const auto handle = [&](int32_t type, std::span<const uint8_t> body) -> Result<void> {
    if (type == command::kLegacyEventListType) {
      VESK_TRY_ASSIGN(const auto list, wire::decode<proto::CMsgSource1LegacyGameEventList>(body));
      command::record_descriptors(list, descriptors);
    } else if (type == command::kLegacyEventType) {
      VESK_TRY_ASSIGN(const auto event, wire::decode<proto::CMsgSource1LegacyGameEvent>(body));
      events.push_back(command::legacy_event(event, body, descriptors, tick));
    } else if (type == command::kUserMessageType) {
      VESK_TRY_ASSIGN(auto wrapper, wire::decode<proto::CsvcMsgUserMessage>(body));
      // A wrapper without a message type is checked as type 0; wrappers of unrequested types are
      // decoded and then dropped.
      if (types.contains(wrapper.msg_type.value_or(0)))
        events.push_back(command::user_message_event(std::move(wrapper), tick));
    } else {
      // Reached only for named message types; `name` is the one admit set for this message.
      events.push_back(command::message_event(name, type, body, tick));
    }
    return {};
  };
  // The scan walks with default decode limits rather than a caller's context.
  return zentrel::demo::packet_messages::walk(packet, zentrel::DecodeLimits{}, payload, admit, handle);
}

Result<std::vector<GameEvent>> Parser::events_filtered(const EventTypes& types) const {
  // The header checks run first, so a short file or a wrong magic fails before any reservation.
  VESK_TRY(check_header(data_));
  std::vector<uint8_t> body;
  std::vector<uint8_t> payload;
  VESK_TRY(zentrel::try_reserve(body, kBodyCapacity, "command body"));
  VESK_TRY(zentrel::try_reserve(payload, kPayloadCapacity, "inner packet message"));
  EventDescriptors descriptors;
  std::vector<GameEvent> events;

  zentrel::io::reader::ByteReader stream(data_.subspan(zentrel::demo::stream::kHeaderSize));
  while (stream.remaining() > 0) {
    // A command header cut short by the end of the file ends the scan normally.
    const auto kind = stream.read_uvarint32();
    // Each of these breaks returns the events collected so far.
    if (!kind) break;
    const auto tick = stream.read_uvarint32();
    if (!tick) break;
    const auto size = stream.read_uvarint32();
    if (!size) break;
    // The compressed flag is stripped to get the command kind and kept apart to tell read_cmd_body
    // whether to decompress.
    const auto base = static_cast<int32_t>(*kind & ~zentrel::demo::stream::kCompressedFlag);
    const bool compressed = (*kind & zentrel::demo::stream::kCompressedFlag) != 0;
    const auto command_tick = static_cast<int32_t>(*tick);

    // A stop command ends the scan even when bytes follow it.
    if (base == kStopKind) break;
    if (base == kPacketKind || base == kSignonPacketKind) {
      // read_cmd_body replaces `body`, so each packet is walked before the next command is read.
      VESK_TRY(read_cmd_body(stream, *size, compressed, body));
      VESK_TRY_ASSIGN(const auto packet, proto::CDemoPacketView::decode(body));
      const std::span<const uint8_t> data =
          packet.data ? std::span<const uint8_t>(*packet.data) : std::span<const uint8_t>();
      VESK_TRY(process_packet_events(data, command_tick, descriptors, events, payload, types));
    } else if (base == kFullPacketKind) {
      VESK_TRY(read_cmd_body(stream, *size, compressed, body));
      VESK_TRY_ASSIGN(const auto full, proto::CDemoFullPacket::decode(body));
      // A full packet without an embedded packet contributes nothing; its other contents are not
      // read.
      if (full.packet) {
        const std::span<const uint8_t> data = full.packet->data
                                                  ? std::span<const uint8_t>(*full.packet->data)
                                                  : std::span<const uint8_t>();
        VESK_TRY(process_packet_events(data, command_tick, descriptors, events, payload, types));
      }
    } else {
      // Other commands are skipped by their size; a size past the end fails the scan rather than
      // ending it.
      VESK_TRY(stream.take(*size));
    }
  }
  return events;
}

}  // namespace vesk::demo::parser
