// The light event scan: packets are opened and their net messages walked, but nothing feeds the
// decoder state, so finding a handful of messages costs a fraction of a replay.
#include <string_view>

#include "core/demo/parser.h"
#include "proto/demo.h"
#include "proto/game_events.h"
#include "proto/wire/message.h"
#include "zentrel/demo/stream.h"
#include "zentrel/io/bitreader.h"
#include "zentrel/io/reader.h"

namespace vesk::demo::parser {

namespace {

using vesk::error::Error;
using vesk::util::unexpected;
namespace proto = vesk_proto::proto;
namespace wire = vesk_proto::wire;

// Command kinds that end the scan or carry packets.
using zentrel::demo::stream::kFullPacketKind;
using zentrel::demo::stream::kPacketKind;
using zentrel::demo::stream::kSignonPacketKind;
using zentrel::demo::stream::kStopKind;

// Room for nearly every body and payload of a real recording without growing.
constexpr uint64_t kBodyCapacity = 2ull << 20;
constexpr uint64_t kPayloadCapacity = 64ull << 10;

}  // namespace

Result<void> Parser::process_packet_events(std::span<const uint8_t> packet, int32_t tick,
                                           EventDescriptors& descriptors,
                                           std::vector<GameEvent>& events,
                                           std::vector<uint8_t>& payload,
                                           const EventTypes& types) {
  zentrel::io::bitreader::BitReader reader(packet);
  while (reader.remaining() > 8) {
    VESK_TRY_ASSIGN(const uint32_t raw_type, reader.read_ubitvar());
    VESK_TRY_ASSIGN(const uint32_t size, reader.read_uvarint32());
    const auto type = static_cast<int32_t>(raw_type);
    const uint64_t bits = static_cast<uint64_t>(size) * 8;

    std::string_view name;
    bool open = type == command::kLegacyEventListType || type == command::kUserMessageType;
    if (!open && types.contains(type)) {
      if (type == command::kLegacyEventType) {
        open = true;
      } else if (const auto found = command::message_name(type)) {
        name = *found;
        open = true;
      }
    }
    if (!open) {
      VESK_TRY(reader.skip_bits(bits));
      continue;
    }

    // The bytes must be there before the buffer grows to a size read from the packet.
    if (reader.remaining() < bits)
      return unexpected(Error(zentrel::error::Error::eof(bits, reader.remaining())));
    std::span<const uint8_t> body;
    if (reader.position() % 8 == 0) {
      body = packet.subspan(static_cast<size_t>(reader.position() / 8), size);
      VESK_TRY(reader.skip_bits(bits));
    } else {
      VESK_TRY(zentrel::try_reserve(payload, size, "inner packet message"));
      payload.resize(size);
      VESK_TRY(reader.read_bytes(payload));
      body = payload;
    }

    if (type == command::kLegacyEventListType) {
      VESK_TRY_ASSIGN(const auto list, wire::decode<proto::CMsgSource1LegacyGameEventList>(body));
      command::record_descriptors(list, descriptors);
    } else if (type == command::kLegacyEventType) {
      VESK_TRY_ASSIGN(const auto event, wire::decode<proto::CMsgSource1LegacyGameEvent>(body));
      events.push_back(command::legacy_event(event, body, descriptors, tick));
    } else if (type == command::kUserMessageType) {
      VESK_TRY_ASSIGN(auto wrapper, wire::decode<proto::CsvcMsgUserMessage>(body));
      if (types.contains(wrapper.msg_type.value_or(0)))
        events.push_back(command::user_message_event(std::move(wrapper), tick));
    } else {
      events.push_back(command::message_event(name, type, body, tick));
    }
  }
  return {};
}

Result<std::vector<GameEvent>> Parser::events_filtered(const EventTypes& types) const {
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
    if (!kind) break;
    const auto tick = stream.read_uvarint32();
    if (!tick) break;
    const auto size = stream.read_uvarint32();
    if (!size) break;
    const auto base = static_cast<int32_t>(*kind & ~zentrel::demo::stream::kCompressedFlag);
    const bool compressed = (*kind & zentrel::demo::stream::kCompressedFlag) != 0;
    const auto command_tick = static_cast<int32_t>(*tick);

    if (base == kStopKind) break;
    if (base == kPacketKind || base == kSignonPacketKind) {
      VESK_TRY(read_cmd_body(stream, *size, compressed, body));
      VESK_TRY_ASSIGN(const auto packet, proto::CDemoPacket::decode(body));
      const std::span<const uint8_t> data =
          packet.data ? std::span<const uint8_t>(*packet.data) : std::span<const uint8_t>();
      VESK_TRY(process_packet_events(data, command_tick, descriptors, events, payload, types));
    } else if (base == kFullPacketKind) {
      VESK_TRY(read_cmd_body(stream, *size, compressed, body));
      VESK_TRY_ASSIGN(const auto full, proto::CDemoFullPacket::decode(body));
      if (full.packet) {
        const std::span<const uint8_t> data = full.packet->data
                                                  ? std::span<const uint8_t>(*full.packet->data)
                                                  : std::span<const uint8_t>();
        VESK_TRY(process_packet_events(data, command_tick, descriptors, events, payload, types));
      }
    } else {
      VESK_TRY(stream.take(*size));
    }
  }
  return events;
}

}  // namespace vesk::demo::parser
