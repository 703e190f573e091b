// Game events: the record that both the game adapter and the light event scan make of a game
// message, and the rules that name it and turn a legacy game event's keys into texts. Consumers
// pick events by message type and decode the payload with the message readers themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "proto/game_events.h"

namespace vesk::demo::command {

struct GameEvent {
  std::string name;
  // (key name, value text) of a legacy game event, in descriptor order; empty otherwise.
  std::vector<std::pair<std::string, std::string>> keys;
  // The message's protobuf bytes (for a wrapped user message, the wrapped message's).
  std::vector<uint8_t> payload;
  int32_t tick = 0;
  int32_t message_type = 0;

  bool operator==(const GameEvent&) const = default;
};

// One legacy game event as its descriptor list states it; key types are not kept.
struct EventDescriptor {
  std::string name;
  std::vector<std::string> keys;

  bool operator==(const EventDescriptor&) const = default;
};

// Descriptors by event id; a later descriptor of an id replaces the earlier one.
using EventDescriptors = absl::flat_hash_map<int32_t, EventDescriptor>;

// A set of message-type ids that may become events.
using EventTypes = absl::flat_hash_set<int32_t>;

// Net message type of the legacy game-event descriptor list, one legacy game event and the
// user-message wrapper.
inline constexpr int32_t kLegacyEventListType = vesk_proto::proto::CMsgSource1LegacyGameEventList::kId;
inline constexpr int32_t kLegacyEventType = vesk_proto::proto::CMsgSource1LegacyGameEvent::kId;
inline constexpr int32_t kUserMessageType = vesk_proto::proto::CsvcMsgUserMessage::kId;

// The name of a wrapped user message: its game user-message name, else "UserMessage_{id}".
std::string user_message_name(int32_t id);

// The event name of a net message that is neither the wrapper nor a legacy game event: the game
// user-message name, else a named engine game event, else an engine base user-message name.
// A type without one never becomes an event.
std::optional<std::string_view> message_name(int32_t type);

// The text of a 32-bit float: the shortest digits that read back to it, positional, no fraction
// for a whole number; "NaN", "inf" and "-inf" for the special values.
std::string float_text(float value);

// The value text of one key of a legacy game event: its first present value field.
std::string key_value_text(const vesk_proto::proto::c_msg_source1_legacy_game_event::KeyT& key);

// Stores every descriptor of the list, in order, under its event id (0 when absent).
void record_descriptors(const vesk_proto::proto::CMsgSource1LegacyGameEventList& list,
                        EventDescriptors& descriptors);

// Event of a named net message (`name` from message_name); the payload is copied.
GameEvent message_event(std::string_view name, int32_t type,
                        std::span<const uint8_t> payload, int32_t tick);

// Event of a wrapped user message (the wrapper is consumed: its data becomes the payload).
GameEvent user_message_event(vesk_proto::proto::CsvcMsgUserMessage&& wrapper, int32_t tick);

// Event of a legacy game event, named and keyed through `descriptors`; `payload` is the whole
// net message.
GameEvent legacy_event(const vesk_proto::proto::CMsgSource1LegacyGameEvent& event,
                       std::span<const uint8_t> payload, const EventDescriptors& descriptors,
                       int32_t tick);

}  // namespace vesk::demo::command

namespace vesk::demo::parser {
using command::EventDescriptor;
using command::EventDescriptors;
using command::EventTypes;
using command::GameEvent;
}  // namespace vesk::demo::parser
