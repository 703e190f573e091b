// The packet loop of the game adapter: net messages that feed the decoder state are always
// handled, game messages only while the pass collects events; everything else costs its header.
#include "core/demo/adapter.h"
#include "proto/game_events.h"
#include "proto/net_messages.h"
#include "proto/wire/message.h"
#include "zentrel/demo/packet_messages.h"

namespace vesk::demo::adapter {

namespace {

using zentrel::playback::CommandContext;
namespace proto = vesk_proto::proto;
namespace wire = vesk_proto::wire;

// The ids of the four net messages that feed the decoder state; kServerInfoType is also the base
// that the mask and is_state_message count from.
constexpr int32_t kServerInfoType = proto::CsvcMsgServerInfo::kId;
constexpr int32_t kCreateStringTableType = proto::CsvcMsgCreateStringTable::kId;
constexpr int32_t kUpdateStringTableType = proto::CsvcMsgUpdateStringTable::kId;
constexpr int32_t kPacketEntitiesType = proto::CsvcMsgPacketEntities::kId;
// The four state messages as bits over type - 40: 40, 44, 45 and 55.
constexpr uint32_t kStateMessageMask = (1u << (kServerInfoType - kServerInfoType)) |
                                       (1u << (kCreateStringTableType - kServerInfoType)) |
                                       (1u << (kUpdateStringTableType - kServerInfoType)) |
                                       (1u << (kPacketEntitiesType - kServerInfoType));
// Bits 0, 4, 5 and 15 give 0x1 + 0x10 + 0x20 + 0x8000; the assertion fails the build if the ids no
// longer produce these bits.
static_assert(kStateMessageMask == 0x8031);

bool is_state_message(int32_t type) {
  // A type below 40 wraps to a large unsigned offset, so the single comparison with 16 rejects it
  // as well as types above 55; e.g. type 45 gives offset 5, and bit 5 of 0x8031 is set.
  const auto offset = static_cast<uint32_t>(type - kServerInfoType);
  return offset < 16 && ((kStateMessageMask >> offset) & 1u);
}

}  // namespace

// Inline in the packet walk: most messages are skipped, and the state messages are all a replay
// without events looks for.
[[gnu::always_inline]] inline bool CitadelAdapter::admits(int32_t type, std::string_view& name) const {
  if (is_state_message(type) || type == command::kLegacyEventListType) return true;
  // Descriptor lists are admitted above even without collection, so legacy events collected later
  // can still be named.
  if (!collect_events) return false;
  // The wrapper is admitted before the type filter because the filter applies to the wrapped
  // message's type, which dispatch checks after decoding.
  if (type == command::kUserMessageType) return true;
  if (event_types && !event_types->contains(type)) return false;
  if (type == command::kLegacyEventType) return true;
  const auto found = command::message_name(type);
  // A type with no name is skipped even when the filter lists it.
  if (!found) return false;
  name = *found;
  return true;
}

Result<void> CitadelAdapter::handle_packet(std::span<const uint8_t> packet, int32_t tick,
                                           CommandContext& ctx) {
  std::string_view name;
  return zentrel::demo::packet_messages::walk(
      packet, ctx.limits, payload_buffer,
      [&](int32_t type) {
        // Cleared before each admit, so a message admitted without a name never dispatches with
        // the previous message's name.
        name = {};
        return admits(type, name);
      },
      [&](int32_t type, std::span<const uint8_t> payload) {
        return dispatch(type, name, payload, tick, ctx);
      });
}

Result<void> CitadelAdapter::dispatch(int32_t type, std::string_view name,
                                      std::span<const uint8_t> payload, int32_t tick,
                                      CommandContext& ctx) {
  auto& state = ctx.state;
  switch (type) {
    case kServerInfoType: {
      VESK_TRY_ASSIGN(const auto info, wire::decode<proto::CsvcMsgServerInfo>(payload));
      // A server info without a tick interval leaves the context's interval as it was.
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
      // The message was already admitted and cut from the packet; only its decoding is skipped.
      if (skip_packet_entities) return {};
      VESK_TRY_ASSIGN(const auto msg, wire::decode<proto::CsvcMsgPacketEntitiesView>(payload));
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
      // The whole legacy message is copied as the payload, not just its keys.
      events.push_back(command::legacy_event(event, payload, descriptors, tick));
      return {};
    }
    case command::kUserMessageType: {
      VESK_TRY_ASSIGN(auto wrapper, wire::decode<proto::CsvcMsgUserMessage>(payload));
      // A wrapper without a message type is filtered as type 0.
      if (!event_types || event_types->contains(wrapper.msg_type.value_or(0)))
        events.push_back(command::user_message_event(std::move(wrapper), tick));
      return {};
    }
    default:
      // Only named game messages reach here: admits returns false for every type outside the
      // explicit cases that has no name.
      events.push_back(command::message_event(name, type, payload, tick));
      return {};
  }
}

}  // namespace vesk::demo::adapter
