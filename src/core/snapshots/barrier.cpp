/*
 * Turns modifier-table changes into a per-parent-handle barrier timeline. apply() keeps a map from
 * modifier serial to parent handle, so later updates and removals can find the parent to update or
 * zero. BarrierTimeline stores, for each handle, a tick-ascending list that only gains entries
 * when the value changes; value_at() answers by binary search. build_barrier_timeline() runs one
 * decode over the whole demo and feeds every tick's modifier changes to a recorder.
 */
#include "core/snapshots/barrier.h"

#include <algorithm>
#include <cmath>

#include "zentrel/playback/demo_parser.h"

namespace vesk::snapshots {

namespace {

using modifier_state::ModifierChangeKind;
using vesk_proto::proto::CModifierTableEntry;

// The parent of a barrier modifier; none for any other entry.
std::optional<uint32_t> barrier_parent(const CModifierTableEntry& entry) {
  // Entries that are not barriers, and barriers without a parent, give none; apply() then treats
  // them as possible ends of a barrier it already tracks.
  if (!entry.modifier_subclass || *entry.modifier_subclass != kBarrierSubclass) return std::nullopt;
  if (!entry.parent) return std::nullopt;
  const auto parent = static_cast<uint32_t>(*entry.parent);
  if (parent == kNoParent) return std::nullopt;
  return parent;
}

float barrier_value(const CModifierTableEntry& entry) {
  // A missing, NaN or infinite value reads as 0; a negative one is clamped to 0.
  if (!entry.float2 || !std::isfinite(*entry.float2)) return 0.0f;
  return *entry.float2 < 0.0f ? 0.0f : *entry.float2;
}

}  // namespace

void BarrierTimeline::record(int32_t tick, uint32_t handle, float value) {
  auto& list = entries_[handle];
  if (!list.empty()) {
    // Several changes within one tick collapse into the last one, which keeps the ticks in the
    // list strictly ascending.
    if (list.back().tick == tick) {
      list.back().value = value;
      return;
    }
    // For example, recording 50 at tick 10 and again 50 at tick 20 leaves only (10, 50).
    if (list.back().value == value) return;
  }
  list.push_back({tick, value});
}

float BarrierTimeline::value_at(uint32_t handle, int32_t tick) const {
  const auto found = entries_.find(handle);
  if (found == entries_.end()) return 0.0f;
  const auto& list = found->second;
  // upper_bound finds the first entry after `tick`, and the entry before it is the last one at or
  // before `tick`. With (10, 50) and (30, 0): tick 5 gives 0, tick 29 gives 50, tick 30 gives 0.
  const auto after = std::upper_bound(list.begin(), list.end(), tick,
                                      [](int32_t t, const Entry& e) { return t < e.tick; });
  return after == list.begin() ? 0.0f : std::prev(after)->value;
}

void BarrierRecorder::apply(int32_t tick, const std::vector<modifier_state::ModifierChange>& changes) {
  for (const auto& change : changes) {
    // A removal never registers a parent, so it always goes to the clearing branch below.
    const auto parent = change.kind == ModifierChangeKind::Removed ? std::nullopt
                                                                   : barrier_parent(change.entry);
    if (parent) {
      const auto [slot, inserted] = parent_by_serial_.try_emplace(change.serial, *parent);
      // The serial has moved to another parent: the old parent's barrier is recorded as 0 at this
      // tick before the mapping is updated.
      if (!inserted && slot->second != *parent) {
        timeline_.record(tick, slot->second, 0.0f);
        slot->second = *parent;
      }
      // One barrier per parent: an earlier serial on the same parent is forgotten silently.
      absl::erase_if(parent_by_serial_, [&](const auto& entry) {
        return entry.second == *parent && entry.first != change.serial;
      });
      timeline_.record(tick, *parent, barrier_value(change.entry));
      continue;
    }
    // Reached by a removal, or by an update whose entry is no longer a barrier. Its last parent
    // drops to 0; serials that were never mapped are ignored.
    if (const auto mapped = parent_by_serial_.find(change.serial); mapped != parent_by_serial_.end()) {
      const uint32_t previous = mapped->second;
      parent_by_serial_.erase(mapped);
      timeline_.record(tick, previous, 0.0f);
    }
  }
}

Result<BarrierTimeline> build_barrier_timeline(const demo::parser::Parser& parser, bool check_entities) {
  VESK_TRY_ASSIGN(const auto* prepared, parser.prepared());
  VESK_TRY_ASSIGN(const auto demo, zentrel::playback::DemoParser::open(parser.data()));
  VESK_TRY_ASSIGN(auto session, prepared->session(demo));
  session.adapter().skip_active_modifiers = true;
  session.adapter().skip_packet_entities = !check_entities;
  // Passing an empty class set means the decode keeps no entities, since only modifier changes
  // matter here.
  const zentrel::entity::entities::EntityClassSet no_entities;
  modifier_state::ModifierState modifiers;
  BarrierRecorder recorder;
  // A start of nullopt and an end of the largest int32 cover the whole demo in a single segment.
  VESK_TRY(session.decode_segment(std::nullopt, std::numeric_limits<int32_t>::max(), &no_entities,
                                  [&](const zentrel::playback::ParserState& state) {
                                    recorder.apply(state.tick, modifiers.update(state.string_tables));
                                  }));
  return std::move(recorder).take();
}

}  // namespace vesk::snapshots
