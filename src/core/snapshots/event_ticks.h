// The ticks of recorded events that a snapshot request selects by dataset name, taken from one
// light scan of the recorded messages (no entity decoding, nothing cached) for the datasets that
// come from messages alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "absl/container/flat_hash_set.h"
#include "core/datasets/dataset.h"
#include "core/demo/parser.h"

namespace vesk::snapshots {

// The user-message type whose recorded messages give the kind's event ticks; none for a kind
// that needs entities.
std::optional<int32_t> event_message_type(datasets::Dataset kind);

// A scan that failed: the demo's error, or the text of a kill or damage message that does not
// decode.
struct UndecodableEvent {
  std::string text;
};
using EventScanError = std::variant<error::Error, UndecodableEvent>;

// Adds the tick of every decodable message of the kinds' types to `ticks`. Every kind must have a
// message type. Undecodable kill and damage messages fail the scan; others are skipped.
util::Expected<void, EventScanError> scan_event_ticks(const demo::parser::Parser& parser,
                                                      std::span<const datasets::Dataset> kinds,
                                                      absl::flat_hash_set<int32_t>& ticks);

}  // namespace vesk::snapshots
