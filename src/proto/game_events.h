// Legacy game events (the descriptor list, net message 205, and one event, 207) and the wrapper
// of one user message (net message 72).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/wire/message.h"

namespace vesk_proto::proto {

namespace c_msg_source1_legacy_game_event_list {

// One key of a descriptor: its value type and name.
struct KeyT {
  std::optional<int32_t> type;
  std::optional<std::string> name;

  static constexpr const char* kName = "KeyT";
  static constexpr auto fields() {
    return wire::table(wire::field<1, &KeyT::type>("type"), wire::field<2, &KeyT::name>("name"));
  }
};

struct DescriptorT {
  std::optional<int32_t> eventid;
  std::optional<std::string> name;
  std::vector<KeyT> keys;

  static constexpr const char* kName = "DescriptorT";
  static constexpr auto fields() {
    return wire::table(wire::field<1, &DescriptorT::eventid>("eventid"),
                       wire::field<2, &DescriptorT::name>("name"),
                       wire::field<3, &DescriptorT::keys>("keys"));
  }
};

}  // namespace c_msg_source1_legacy_game_event_list

struct CMsgSource1LegacyGameEventList {
  std::vector<c_msg_source1_legacy_game_event_list::DescriptorT> descriptors;

  static constexpr const char* kName = "CMsgSource1LegacyGameEventList";
  static constexpr int32_t kId = 205;  // net message type
  static constexpr auto fields() {
    return wire::table(wire::field<1, &CMsgSource1LegacyGameEventList::descriptors>("descriptors"));
  }
};

namespace c_msg_source1_legacy_game_event {

// One key value; readers take the first present of the val_ fields, whatever `type` says.
struct KeyT {
  std::optional<int32_t> type;
  std::optional<std::string> val_string;
  std::optional<float> val_float;
  std::optional<int32_t> val_long;
  std::optional<int32_t> val_short;
  std::optional<int32_t> val_byte;
  std::optional<bool> val_bool;
  std::optional<uint64_t> val_uint64;

  static constexpr const char* kName = "KeyT";
  static constexpr auto fields() {
    using wire::field;
    return wire::table(field<1, &KeyT::type>("type"), field<2, &KeyT::val_string>("val_string"),
                       field<3, &KeyT::val_float>("val_float"), field<4, &KeyT::val_long>("val_long"),
                       field<5, &KeyT::val_short>("val_short"), field<6, &KeyT::val_byte>("val_byte"),
                       field<7, &KeyT::val_bool>("val_bool"), field<8, &KeyT::val_uint64>("val_uint64"));
  }
};

}  // namespace c_msg_source1_legacy_game_event

// The keys come in the order of the descriptor's keys for `eventid`.
struct CMsgSource1LegacyGameEvent {
  std::optional<std::string> event_name;
  std::optional<int32_t> eventid;
  std::vector<c_msg_source1_legacy_game_event::KeyT> keys;
  std::optional<int32_t> server_tick;
  std::optional<int32_t> passthrough;

  static constexpr const char* kName = "CMsgSource1LegacyGameEvent";
  static constexpr int32_t kId = 207;  // net message type
  static constexpr auto fields() {
    using M = CMsgSource1LegacyGameEvent;
    using wire::field;
    return wire::table(field<1, &M::event_name>("event_name"), field<2, &M::eventid>("eventid"),
                       field<3, &M::keys>("keys"), field<4, &M::server_tick>("server_tick"),
                       field<5, &M::passthrough>("passthrough"));
  }
};

// `msg_data` is the wrapped user message of type `msg_type`, decoded by that type's reader.
struct CsvcMsgUserMessage {
  std::optional<int32_t> msg_type;
  std::optional<wire::Bytes> msg_data;
  std::optional<int32_t> passthrough;

  static constexpr const char* kName = "CsvcMsgUserMessage";
  static constexpr int32_t kId = 72;  // net message type
  static constexpr auto fields() {
    return wire::table(wire::field<1, &CsvcMsgUserMessage::msg_type>("msg_type"),
                       wire::field<2, &CsvcMsgUserMessage::msg_data>("msg_data"),
                       wire::field<3, &CsvcMsgUserMessage::passthrough>("passthrough"));
  }
};

}  // namespace vesk_proto::proto
