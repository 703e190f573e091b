/*
 * Names game messages and turns them into GameEvent records. A message type is looked up in the
 * game's user-message ids first, then in the engine's named game events, then in the engine base
 * user messages. Legacy game events are named and keyed through the descriptors that
 * record_descriptors stores by event id, so a descriptor list must be recorded before the events
 * it describes can carry names and keys. Key values become text from their first present value
 * field, and floats are written out positionally by float_text.
 */
#include "core/demo/command.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "proto/message_ids.h"

namespace vesk::demo::command {

namespace {

namespace ids = vesk_proto::proto;

std::optional<std::string_view> citadel_name(int32_t id) {
  // An id outside the game's user-message enumeration yields no name.
  const auto member = ids::try_from<ids::CitadelUserMessageIds>(id);
  if (!member) return std::nullopt;
  return ids::as_str_name(*member);
}

}  // namespace

std::string user_message_name(int32_t id) {
  if (const auto name = citadel_name(id)) return std::string(*name);
  // E.g. an id 9999 with no game name gives "UserMessage_9999".
  return "UserMessage_" + std::to_string(id);
}

std::optional<std::string_view> message_name(int32_t type) {
  // The game's names win over the engine's when an id appears in more than one table.
  if (const auto name = citadel_name(type)) return name;
  if (const auto name = ids::engine_game_event_name(type)) return name;
  const auto base = ids::try_from<ids::EBaseUserMessages>(type);
  if (base) return ids::as_str_name(*base);
  return std::nullopt;
}

std::string float_text(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest round-trip digits come from the scientific form; they are then written out
  // positionally, padded with zeros (fixed-notation to_chars would print a large whole number's
  // exact digits instead).
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view sci(buffer, static_cast<size_t>(r.ptr - buffer));
  const size_t e_at = sci.find('e');
  std::string_view mantissa = sci.substr(0, e_at);
  int exponent = 0;
  // from_chars rejects a leading '+', so it is stepped over; a '-' is parsed along with the
  // digits.
  std::from_chars(sci.data() + e_at + 1 + (sci[e_at + 1] == '+'), sci.data() + sci.size(), exponent);
  std::string out;
  if (!mantissa.empty() && mantissa.front() == '-') {
    out.push_back('-');
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits.push_back(c);
  // digits d0 d1 ... with the point after d0, moved by the exponent.
  const int point = 1 + exponent;  // digits before the point
  // E.g. 0.001f: "1e-03" gives digits "1" and point -2, so two zeros follow "0." and the result is
  // "0.001".
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<size_t>(point));
  }
  return out;
}

std::string key_value_text(const vesk_proto::proto::c_msg_source1_legacy_game_event::KeyT& key) {
  // Fields are tried in this fixed order, and a key with none of them present gives an empty text.
  if (key.val_string) return *key.val_string;
  if (key.val_float) return float_text(*key.val_float);
  if (key.val_long) return std::to_string(*key.val_long);
  if (key.val_short) return std::to_string(*key.val_short);
  if (key.val_byte) return std::to_string(*key.val_byte);
  if (key.val_bool) return *key.val_bool ? "true" : "false";
  if (key.val_uint64) return std::to_string(*key.val_uint64);
  return {};
}

void record_descriptors(const vesk_proto::proto::CMsgSource1LegacyGameEventList& list,
                        EventDescriptors& descriptors) {
  for (const auto& d : list.descriptors) {
    EventDescriptor descriptor;
    // Absent names become empty strings and an absent id becomes 0; a later descriptor of the same
    // id replaces the earlier one.
    descriptor.name = d.name.value_or(std::string());
    descriptor.keys.reserve(d.keys.size());
    for (const auto& key : d.keys) descriptor.keys.push_back(key.name.value_or(std::string()));
    descriptors.insert_or_assign(d.eventid.value_or(0), std::move(descriptor));
  }
}

GameEvent message_event(std::string_view name, int32_t type, std::span<const uint8_t> payload,
                        int32_t tick) {
  GameEvent event;
  event.name = std::string(name);
  event.payload.assign(payload.begin(), payload.end());
  event.tick = tick;
  event.message_type = type;
  return event;
}

GameEvent user_message_event(vesk_proto::proto::CsvcMsgUserMessage&& wrapper, int32_t tick) {
  GameEvent event;
  const int32_t type = wrapper.msg_type.value_or(0);
  event.name = user_message_name(type);
  // A wrapper without data gives an empty payload.
  if (wrapper.msg_data) event.payload = std::move(*wrapper.msg_data);
  event.tick = tick;
  event.message_type = type;
  return event;
}

GameEvent legacy_event(const vesk_proto::proto::CMsgSource1LegacyGameEvent& message,
                       std::span<const uint8_t> payload, const EventDescriptors& descriptors,
                       int32_t tick) {
  GameEvent event;
  const int32_t id = message.eventid.value_or(0);
  if (const auto it = descriptors.find(id); it != descriptors.end()) {
    const EventDescriptor& descriptor = it->second;
    event.name = descriptor.name;
    // Keys pair by position up to the shorter list: a descriptor of three keys and an event of two
    // give two pairs.
    const size_t n = std::min(descriptor.keys.size(), message.keys.size());
    event.keys.reserve(n);
    for (size_t i = 0; i < n; ++i)
      event.keys.emplace_back(descriptor.keys[i], key_value_text(message.keys[i]));
  } else if (message.event_name) {
    event.name = *message.event_name;
  } else {
    event.name = "event_" + std::to_string(id);
  }
  event.payload.assign(payload.begin(), payload.end());
  event.tick = tick;
  event.message_type = kLegacyEventType;
  return event;
}

}  // namespace vesk::demo::command
