/*
 * Maps each dataset built from messages alone to the user-message type that records it, then scans
 * the parser's filtered events and gathers the ticks of messages that decode. scan_event_ticks
 * builds the type filter from event_message_type and asks the parser once for events of just those
 * types. It decodes each payload only to check that it reads, and discards the decoded message.
 * Kill and damage messages that fail to decode stop the scan with their error text, while other
 * failed types are skipped and add no tick.
 */
#include "core/snapshots/event_ticks.h"

#include "proto/user_messages.h"
#include "proto/wire/message.h"

namespace vesk::snapshots {

namespace {

using datasets::Dataset;
namespace proto = vesk_proto::proto;
using Ids = vesk_proto::proto::CitadelUserMessageIds;

// Converts an enum member to the plain integer used to build the filter and to compare event
// types.
constexpr int32_t id(Ids member) { return static_cast<int32_t>(member); }

// Whether the payload decodes as its type's message; the decoder's error text otherwise.
template <class M>
std::optional<std::string> decode_error(std::span<const uint8_t> payload) {
  auto message = vesk_proto::wire::decode<M>(payload);
  if (message) return std::nullopt;
  // Only the error text is kept; a successful decode gives no value, and the message is dropped
  // either way.
  return message.error().to_string();
}

}  // namespace

// Kinds not listed here map to none, and scan_event_ticks then adds nothing to the filter for them
// instead of rejecting them.
std::optional<int32_t> event_message_type(Dataset kind) {
  switch (kind) {
    case Dataset::abilities: return id(Ids::k_EUserMsg_ImportantAbilityUsed);
    case Dataset::chat: return id(Ids::k_EUserMsg_ChatMsg);
    case Dataset::kills: return id(Ids::k_EUserMsg_HeroKilled);
    case Dataset::damage: return id(Ids::k_EUserMsg_Damage);
    case Dataset::flex_slots: return id(Ids::k_EUserMsg_FlexSlotUnlocked);
    // item_purchases ticks come from AbilitiesChanged messages, not from a message named for
    // purchases.
    case Dataset::item_purchases: return id(Ids::k_EUserMsg_AbilitiesChanged);
    default: return std::nullopt;
  }
}

util::Expected<void, EventScanError> scan_event_ticks(const demo::parser::Parser& parser,
                                                      std::span<const Dataset> kinds,
                                                      absl::flat_hash_set<int32_t>& ticks) {
  demo::command::EventTypes types;
  for (const Dataset kind : kinds) {
    if (const auto type = event_message_type(kind)) types.insert(*type);
  }
  auto events = parser.events_filtered(types);
  // On a parser failure the demo's error becomes the first alternative of EventScanError, and no
  // tick has been added yet.
  if (!events) return util::unexpected(EventScanError(std::move(events).error()));
  for (const auto& event : *events) {
    const std::span<const uint8_t> payload(event.payload);
    std::optional<std::string> failed;
    // The cast reads message_type as a CitadelUserMessageIds value; any value not listed below
    // goes to default.
    switch (static_cast<Ids>(event.message_type)) {
      case Ids::k_EUserMsg_HeroKilled:
        // Returns at once, so ticks this call already inserted stay in `ticks`.
        if (auto text = decode_error<proto::CCitadelUserMsgHeroKilled>(payload))
          return util::unexpected(EventScanError(UndecodableEvent{"Failed to decode HeroKilled event: " + *text}));
        break;
      case Ids::k_EUserMsg_Damage:
        if (auto text = decode_error<proto::CCitadelUserMessageDamage>(payload))
          return util::unexpected(EventScanError(UndecodableEvent{"Failed to decode Damage event: " + *text}));
        break;
      case Ids::k_EUserMsg_ImportantAbilityUsed:
        failed = decode_error<proto::CCitadelUserMessageImportantAbilityUsed>(payload);
        break;
      case Ids::k_EUserMsg_ChatMsg:
        failed = decode_error<proto::CCitadelUserMsgChatMsg>(payload);
        break;
      case Ids::k_EUserMsg_FlexSlotUnlocked:
        failed = decode_error<proto::CCitadelUserMsgFlexSlotUnlocked>(payload);
        break;
      case Ids::k_EUserMsg_AbilitiesChanged:
        failed = decode_error<proto::CCitadelUserMsgAbilitiesChanged>(payload);
        break;
      default:
        continue;  // a type not asked for
    }
    if (failed) continue;  // an unreadable message of these types is skipped
    // `ticks` is only added to, so ticks from earlier calls stay, and several events at one tick
    // are stored once.
    ticks.insert(event.tick);
  }
  return {};
}

}  // namespace vesk::snapshots
