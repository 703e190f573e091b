// The packet loop of the game adapter: net messages that feed the decoder state are always
// handled, game messages only while the pass collects events; everything else costs its header.
#include <algorithm>

#include "core/demo/adapter.h"
#include "proto/game_events.h"
#include "proto/net_messages.h"
#include "proto/wire/message.h"
#include "zentrel/io/bitreader.h"

namespace vesk::demo::adapter {

namespace {

using vesk::util::unexpected;
using zentrel::playback::CommandContext;
namespace proto = vesk_proto::proto;
namespace wire = vesk_proto::wire;
using DecoderError = zentrel::error::Error;

constexpr int32_t kServerInfoType = 40;
constexpr int32_t kCreateStringTableType = 44;
constexpr int32_t kUpdateStringTableType = 45;
constexpr int32_t kPacketEntitiesType = 55;
// The four state messages as bits over type - 40: 40, 44, 45 and 55.
constexpr uint32_t kStateMessageMask = 0x8031;

bool is_state_message(int32_t type) {
  const auto offset = static_cast<uint32_t>(type - kServerInfoType);
  return offset < 16 && ((kStateMessageMask >> offset) & 1u);
}

vesk::util::Unexpected<vesk::error::Error> framing_error(uint64_t position, DecoderError inner,
                                                         std::optional<uint32_t> type) {
  return unexpected(vesk::error::Error(DecoderError::packet_message(position, std::move(inner), type)));
}

}  // namespace

bool CitadelAdapter::admits(int32_t type, std::string_view& name) const {
  if (is_state_message(type) || type == command::kLegacyEventListType) return true;
  if (!collect_events) return false;
  if (type == command::kUserMessageType) return true;
  if (event_types && !event_types->contains(type)) return false;
  if (type == command::kLegacyEventType) return true;
  const auto found = command::message_name(type);
  if (!found) return false;
  name = *found;
  return true;
}

Result<void> CitadelAdapter::handle_packet(std::span<const uint8_t> packet, int32_t tick,
                                           CommandContext& ctx) {
  zentrel::io::bitreader::BitReader reader(packet);
  while (reader.remaining() > 8) {
    const uint64_t position = reader.position();
    auto raw_type = reader.read_ubitvar();
    if (!raw_type) return framing_error(position, std::move(raw_type).error(), std::nullopt);
    auto size = reader.read_uvarint32();
    if (!size) return framing_error(position, std::move(size).error(), *raw_type);
    if (auto r = zentrel::DecodeLimits::check(ctx.limits.packet_message, *size, "inner packet message"); !r)
      return framing_error(position, std::move(r).error(), *raw_type);
    const uint64_t bits = uint64_t{*size} * 8;
    if (bits > reader.remaining())
      return framing_error(position, DecoderError::eof(bits, reader.remaining()), *raw_type);

    const auto type = static_cast<int32_t>(*raw_type);
    std::string_view name;
    if (!admits(type, name)) {
      (void)reader.skip_bits(bits);  // checked above
      continue;
    }

    std::span<const uint8_t> payload;
    if (reader.position() % 8 == 0) {
      payload = packet.subspan(static_cast<size_t>(reader.position() / 8), *size);
      (void)reader.skip_bits(bits);
    } else {
      if (payload_buffer.capacity() < *size) {
        const uint64_t grown = std::max<uint64_t>({*size, 2 * uint64_t{payload_buffer.capacity()}, 8});
        payload_buffer.clear();
        if (auto r = zentrel::try_reserve(payload_buffer, grown, "inner packet message"); !r)
          return framing_error(position, DecoderError::allocation(*size, "inner packet message"),
                               *raw_type);
      }
      payload_buffer.resize(*size);
      (void)reader.read_bytes(payload_buffer);  // checked above
      payload = payload_buffer;
    }
    VESK_TRY(dispatch(type, name, payload, tick, ctx));
  }
  return {};
}

Result<void> CitadelAdapter::dispatch(int32_t type, std::string_view name,
                                      std::span<const uint8_t> payload, int32_t tick,
                                      CommandContext& ctx) {
  auto& state = ctx.state;
  switch (type) {
    case kServerInfoType: {
      VESK_TRY_ASSIGN(const auto info, wire::decode<proto::CsvcMsgServerInfo>(payload));
      if (info.tick_interval) VESK_TRY(ctx.set_tick_interval(*info.tick_interval));
      return {};
    }
    case kCreateStringTableType: {
      VESK_TRY_ASSIGN(const auto msg, wire::decode<proto::CsvcMsgCreateStringTable>(payload));
      VESK_TRY(state.string_tables.create_table(msg, ctx.limits));
      return {};
    }
    case kUpdateStringTableType: {
      VESK_TRY_ASSIGN(const auto msg, wire::decode<proto::CsvcMsgUpdateStringTable>(payload));
      VESK_TRY(state.string_tables.update_table(msg, ctx.limits));
      return {};
    }
    case kPacketEntitiesType: {
      VESK_TRY_ASSIGN(const auto msg, wire::decode<proto::CsvcMsgPacketEntities>(payload));
      VESK_TRY(state.entities.handle_packet_entities(msg, state.class_info, state.string_tables,
                                                     state.serializers, ctx.decode,
                                                     ctx.field_paths, ctx.entity_classes));
      return {};
    }
    case command::kLegacyEventListType: {
      VESK_TRY_ASSIGN(const auto list, wire::decode<proto::CMsgSource1LegacyGameEventList>(payload));
      command::record_descriptors(list, descriptors);
      return {};
    }
    case command::kLegacyEventType: {
      VESK_TRY_ASSIGN(const auto event, wire::decode<proto::CMsgSource1LegacyGameEvent>(payload));
      events.push_back(command::legacy_event(event, payload, descriptors, tick));
      return {};
    }
    case command::kUserMessageType: {
      VESK_TRY_ASSIGN(auto wrapper, wire::decode<proto::CsvcMsgUserMessage>(payload));
      if (!event_types || event_types->contains(wrapper.msg_type.value_or(0)))
        events.push_back(command::user_message_event(std::move(wrapper), tick));
      return {};
    }
    default:
      events.push_back(command::message_event(name, type, payload, tick));
      return {};
  }
}

}  // namespace vesk::demo::adapter
