/*
 * Turns the (id, name) lists of message_ids.h into compile-time tables indexed by id minus the
 * first id of each range, with an empty name in every unassigned slot. try_from and both
 * as_str_name overloads share name_at, which checks the range before it indexes, so an id outside
 * it or without a name gives an error or an empty view. Engine game-event lookups test the bit
 * mask first, and a static_assert fails the build when the mask and the named list disagree.
 */
#include "proto/message_ids.h"

#include <type_traits>

namespace vesk_proto::proto {
namespace {

// Names by id - first, empty for an unassigned id; the validity flag of an id is a non-empty name.
template <int32_t First, int32_t Last, class Entries>
constexpr auto names_by_offset(const Entries& entries) {
  std::array<std::string_view, static_cast<size_t>(Last - First + 1)> out{};
  for (const auto& entry : entries) {
    // k_EUserMsg_HeroKilled (319) lands at 319 - 300 = 19; a duplicated id would keep the later
    // name.
    out[static_cast<size_t>(static_cast<int32_t>(entry.id) - First)] = entry.name;
  }
  return out;
}

constexpr auto kCitadelNamesByOffset =
    names_by_offset<IdRange<CitadelUserMessageIds>::kFirst, IdRange<CitadelUserMessageIds>::kLast>(
        kCitadelUserMessageIdNames);
constexpr auto kBaseNamesByOffset =
    names_by_offset<IdRange<EBaseUserMessages>::kFirst, IdRange<EBaseUserMessages>::kLast>(
        kBaseUserMessageNames);
constexpr auto kGameEventNamesByOffset =
    names_by_offset<kFirstEngineGameEvent, kLastEngineGameEvent>(kEngineGameEventNames);

constexpr uint32_t game_event_mask() {
  uint32_t mask = 0;
  // The shift needs every offset below 32; the named events give offsets 0 to 16.
  for (const auto& entry : kEngineGameEventNames) mask |= 1u << (entry.id - kFirstEngineGameEvent);
  return mask;
}
static_assert(game_event_mask() == kEngineGameEventMask);

// The name of `id`, empty when it is outside the range or unassigned (also guards a member made
// from an arbitrary number by a cast).
template <class E>
std::string_view name_at(int32_t id) {
  if (id < IdRange<E>::kFirst || id > IdRange<E>::kLast) return {};
  const auto offset = static_cast<size_t>(id - IdRange<E>::kFirst);
  if constexpr (std::is_same_v<E, CitadelUserMessageIds>) {
    return kCitadelNamesByOffset[offset];
  } else {
    return kBaseNamesByOffset[offset];
  }
}

}  // namespace

template <class E>
vesk::util::Expected<E, UnknownEnumValue> try_from(int32_t id) {
  if (name_at<E>(id).empty()) return vesk::util::unexpected(UnknownEnumValue{id});
  return static_cast<E>(id);
}

template vesk::util::Expected<CitadelUserMessageIds, UnknownEnumValue> try_from(int32_t);
template vesk::util::Expected<EBaseUserMessages, UnknownEnumValue> try_from(int32_t);

std::string_view as_str_name(CitadelUserMessageIds member) {
  return name_at<CitadelUserMessageIds>(static_cast<int32_t>(member));
}

std::string_view as_str_name(EBaseUserMessages member) {
  return name_at<EBaseUserMessages>(static_cast<int32_t>(member));
}

std::optional<std::string_view> engine_game_event_name(int32_t id) {
  if (id < kFirstEngineGameEvent || id > kLastEngineGameEvent) return std::nullopt;
  const auto offset = static_cast<uint32_t>(id - kFirstEngineGameEvent);
  // For 452 the offset is 2 and its bit is clear, so nothing is returned although 452 lies in the
  // range.
  if (!((kEngineGameEventMask >> offset) & 1u)) return std::nullopt;
  return kGameEventNamesByOffset[offset];
}

}  // namespace vesk_proto::proto
