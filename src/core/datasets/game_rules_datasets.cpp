/*
 * Builds the rift and street_brawl_ticks datasets from the game-rules entity. Each tracker first
 * resolves field names to keys against the rules serializer, then gets one collect call per tick,
 * and finally gives up its columns through frame on an rvalue. StreetBrawlTickTracker copies eight
 * fields on every call. RiftTracker runs a small state machine: a newly seen spawner arms an
 * announce tick, and a valid cash-in start time opens a rift. A scoring team rising from none
 * marks the capture, and the start time leaving the valid range closes the rift into one row.
 */
#include "core/datasets/game_rules_datasets.h"

#include <bit>
#include <cmath>
#include <utility>

namespace vesk::datasets {

namespace {

using zentrel::entity::entities::Entity;
using zentrel::entity::field_value::F32Vec;
using zentrel::entity::field_value::Vector3;

// The order matches ints_ and the round to buy_countdown columns of kStreetBrawlTicksColumns, so
// index i is the same field in the name table, the key array and the column array.
constexpr std::array<std::string_view, 5> kStreetBrawlIntFields = {
    "m_pGameRules.m_tStreetBrawl.m_iRound",
    "m_pGameRules.m_tStreetBrawl.m_eStreetBrawlState",
    "m_pGameRules.m_tStreetBrawl.m_iTeamAmberScore",
    "m_pGameRules.m_tStreetBrawl.m_iTeamSapphireScore",
    "m_pGameRules.m_tStreetBrawl.m_iLastBuyCountDown",
};
constexpr std::array<std::string_view, 3> kStreetBrawlFloatFields = {
    "m_pGameRules.m_tStreetBrawl.m_flNextStateTime",
    "m_pGameRules.m_tStreetBrawl.m_flStreetBrawlStateStartTime",
    "m_pGameRules.m_tStreetBrawl.m_flStreetBrawlTotalNonCombatTime",
};

// A cash-in runs while its start time is a positive, finite float (bit patterns 1 to the largest
// finite float); an absent field or another value kind means none runs.
bool cash_in_active(const Entity& rules, std::optional<FieldKey> key) {
  const auto* value = rules.field_value(key);
  const float* started = value == nullptr ? nullptr : value->get_if<float>();
  if (started == nullptr) return false;
  // Reading the bits as unsigned rules out zero, negatives (sign bit set), infinity and NaN with
  // one range test; for example, 1.0f is 0x3F800000, which is inside the range.
  const uint32_t bits = std::bit_cast<uint32_t>(*started);
  return bits >= 1 && bits <= 0x7F7FFFFFu;
}

// The cash-in place: a three-float vector, or the first three of a longer float list.
std::optional<std::array<float, 3>> cash_in_location(const Entity& rules, std::optional<FieldKey> key) {
  const auto* value = rules.field_value(key);
  if (value == nullptr) return std::nullopt;
  // Vector3 is tried first; a float list shorter than three gives no place, and so does any other
  // value kind.
  if (const auto* v = value->get_if<Vector3>()) return std::array{v->x, v->y, v->z};
  if (const auto* v = value->get_if<F32Vec>(); v != nullptr && v->size() >= 3)
    return std::array{(*v)[0], (*v)[1], (*v)[2]};
  return std::nullopt;
}

// The game sends (0, 0, 0) or far-off values before a place is chosen; NaN fails the bound too.
bool usable_location(const std::array<float, 3>& at) {
  if (at[0] == 0.0f && at[1] == 0.0f && at[2] == 0.0f) return false;
  for (const float v : at)
    if (!(std::fabs(v) < 1000000.0f)) return false;
  return true;
}

}  // namespace

void StreetBrawlTickTracker::resolve(const zentrel::entity::serializers::SerializerContainer& serializers) {
  const auto* rules = serializers.find(kGameRulesProxy);
  // Without the rules class, every key keeps its earlier value.
  if (rules == nullptr) return;
  // Each key is stored at the index of its name in the field table.
  for (size_t i = 0; i < int_keys_.size(); ++i) int_keys_[i] = rules->resolve_field_key(kStreetBrawlIntFields[i]);
  for (size_t i = 0; i < float_keys_.size(); ++i)
    float_keys_[i] = rules->resolve_field_key(kStreetBrawlFloatFields[i]);
}

void StreetBrawlTickTracker::reserve(size_t rows) {
  // Every column is sized alike because collect pushes to all nine together, which keeps them
  // equal in length.
  tick_.reserve(rows);
  for (auto& column : ints_) column.reserve(rows);
  for (auto& column : floats_) column.reserve(rows);
}

void StreetBrawlTickTracker::collect(int32_t tick, const Entity* rules) {
  // A tick without a rules entity adds no row.
  if (rules == nullptr) return;
  tick_.push(tick);
  // Unsigned field values are cast to int32, so a value above INT32_MAX becomes negative.
  for (size_t i = 0; i < ints_.size(); ++i) ints_[i].push(static_cast<int32_t>(rules->get_u32(int_keys_[i])));
  for (size_t i = 0; i < floats_.size(); ++i) floats_[i].push(rules->get_f32(float_keys_[i]));
}

std::vector<Column> StreetBrawlTickTracker::frame() && {
  // The && qualifier makes frame consume the tracker; the argument order must follow
  // kStreetBrawlTicksColumns.
  return named_columns<kStreetBrawlTicksColumns>(
      std::move(tick_), std::move(ints_[0]), std::move(ints_[1]), std::move(ints_[2]),
      std::move(ints_[3]), std::move(ints_[4]), std::move(floats_[0]), std::move(floats_[1]),
      std::move(floats_[2]));
}

int64_t rift_lane(float x, float y) {
  // NaN or infinite coordinates fall in no lane.
  if (!std::isfinite(x) || !std::isfinite(y)) return 0;
  // Lanes are tried in table order. For example, x = -7000 and y = 300 is 560 from -7560 and
  // within 1024 of y = 0, which gives lane 1. The centres are 15172 apart, so at most one lane can
  // match.
  for (const RiftLane& lane : kRiftLanes) {
    if (std::fabs(double{x} - double{lane.centre_x}) <= kRiftLaneReach &&
        std::fabs(double{y}) <= kRiftLaneReach)
      return lane.lane;
  }
  // A rift that never got a usable place keeps position (0, 0, 0), which is 7560 and 7612 from the
  // two centres, so it gets lane 0.
  return 0;
}

void RiftTracker::resolve(const zentrel::entity::serializers::SerializerContainer& serializers) {
  const auto* rules = serializers.find(kGameRulesProxy);
  if (rules == nullptr) return;
  // These are the keys for the cash-in start time, the scoring team and the current cash-in place.
  cash_in_started_ = rules->resolve_field_key("m_pGameRules.m_timeKothCashInStarted");
  scoring_team_ = rules->resolve_field_key("m_pGameRules.m_nKothScoringTeam");
  location_ = rules->resolve_field_key("m_pGameRules.m_vKothCashInCurrentLocation");
}

// A spawner in a slot that held none at the previous call announces the next rift, unless one
// is already running.
void RiftTracker::announce(const zentrel::playback::ParserState& state) {
  const auto& slots = state.entities.slots();
  // previous is a cursor into the ascending spawners_ list. Slots are visited in ascending order,
  // so one forward merge tests membership in linear time.
  size_t previous = 0;
  for (size_t index = 0; index < slots.size(); ++index) {
    if (!slots[index] || !is_class(*slots[index], kKothSpawner)) continue;
    const auto slot_index = static_cast<uint32_t>(index);
    // seen_ collects this call's spawners in ascending slot order, which keeps the merge valid on
    // the next call.
    seen_.push_back(slot_index);
    while (previous < spawners_.size() && spawners_[previous] < slot_index) ++previous;
    const bool known = previous < spawners_.size() && spawners_[previous] == slot_index;
    // A new spawner overwrites any earlier pending tick, so the latest unclaimed announce wins;
    // while a rift runs, new spawners arm nothing.
    if (!known && !running_) pending_announce_tick_ = state.tick;
  }
  // The swap reuses both buffers' capacity; seen_ is then cleared for the next call.
  std::swap(spawners_, seen_);
  seen_.clear();
}

void RiftTracker::finish(int32_t tick) {
  // This is called only while running_ holds a rift; the exchange moves the rift out and leaves
  // running_ empty for the next one.
  const Running rift = *std::exchange(running_, std::nullopt);
  ++rift_count_;
  // Rift numbers start at 1 and count finished rifts.
  rift_num_.push(rift_count_);
  announce_tick_.push(rift.announce_tick);
  active_tick_.push(rift.active_tick);
  capture_tick_.push(rift.capture_tick);
  // A captured rift has no expire tick; an uncaptured one expires at the tick on which the cash-in
  // went inactive.
  expire_tick_.push(rift.capture_tick ? std::nullopt : std::optional<int32_t>(tick));
  winning_team_.push(rift.winning_team);
  // The lane uses only x and y.
  lane_.push(rift_lane(rift.position[0], rift.position[1]));
  x_.push(rift.position[0]);
  y_.push(rift.position[1]);
  z_.push(rift.position[2]);
}

void RiftTracker::collect(const zentrel::playback::ParserState& state, const Entity* rules) {
  // announce runs before the rules check, so spawner slots are tracked even on ticks without a
  // rules entity.
  announce(state);
  if (rules == nullptr) return;
  const bool active = cash_in_active(*rules, cash_in_started_);
  // The team is read on every tick, because capture detection below runs whenever a rift is
  // running, active or not.
  const auto team = static_cast<int32_t>(rules->get_u32(scoring_team_));
  if (active) {
    // The opening tick claims the pending announce tick and clears it, so the next rift needs a
    // fresh spawner.
    if (!running_) {
      running_ = Running{};
      running_->announce_tick = std::exchange(pending_announce_tick_, std::nullopt);
      running_->active_tick = state.tick;
      // A rift that opens with a team already set needs the team to drop below 1 before a capture
      // can count.
      running_->team_was_unset = team < 1;
    }
    // Each active tick with a usable place overwrites position, so the row keeps the last usable
    // place.
    if (const auto at = cash_in_location(*rules, location_); at && usable_location(*at))
      running_->position = *at;
  }
  if (running_) {
    // A capture is the scoring team rising from none to a team while the rift runs.
    if (team < 1) {
      running_->team_was_unset = true;
    } else if (running_->team_was_unset && !running_->capture_tick) {
      running_->capture_tick = state.tick;
      running_->winning_team = team;
    }
  }
  // Closing runs after capture detection, so a capture on the closing tick is still recorded, and
  // that row gets no expire tick.
  if (!active && running_) finish(state.tick);
}

std::vector<Column> RiftTracker::frame() && {
  // The argument order must follow kRiftColumns.
  return named_columns<kRiftColumns>(std::move(rift_num_), std::move(announce_tick_),
                                     std::move(active_tick_), std::move(capture_tick_),
                                     std::move(expire_tick_), std::move(winning_team_),
                                     std::move(lane_), std::move(x_), std::move(y_), std::move(z_));
}

}  // namespace vesk::datasets
