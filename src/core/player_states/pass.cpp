/*
 * Replays a demo and writes one row per player controller for each visited tick, holding the tick,
 * Steam ID, hero id and three state masks read through the controller's pawn.
 * collect_player_states checks the query and prepares the demo. It then either replays the whole
 * demo, or replays from a keyframe before the first requested tick up to the last one.
 * PlayerStateVisitor receives each decoded parser state, filters by tick and Steam ID, and passes
 * the rows to the sink.
 */
#include "core/player_states/pass.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace vesk::player_states {

namespace {

using zentrel::entity::entities::Entity;
using zentrel::entity::field_value::FieldValue;
using zentrel::playback::ParserState;

constexpr std::string_view kController = "CCitadelPlayerController";
constexpr std::string_view kPawn = "CCitadelPlayerPawn";
constexpr uint32_t kIndexMask = 0x3FFF;

// A hero id of at least 1 (unsigned 64-bit values are taken as signed).
std::optional<int64_t> hero_id_of(const FieldValue* value) {
  if (value == nullptr) return std::nullopt;
  int64_t id = 0;
  if (const auto* v = value->get_if<int32_t>()) {
    id = *v;
  } else if (const auto* v = value->get_if<int64_t>()) {
    id = *v;
  } else if (const auto* v = value->get_if<uint32_t>()) {
    id = *v;
  } else if (const auto* v = value->get_if<uint64_t>()) {
    // A uint64 above the int64 range converts to a negative value, so the check below refuses it.
    id = static_cast<int64_t>(*v);
  } else {
    return std::nullopt;
  }
  if (id < 1) return std::nullopt;
  return id;
}

// A Steam ID other than zero; negative values count as none.
std::optional<uint64_t> steam_id_of(const FieldValue* value) {
  if (value == nullptr) return std::nullopt;
  // Signed values must be positive and unsigned values nonzero, and other kinds give none, so no
  // row ever carries a Steam ID of 0.
  if (const auto* v = value->get_if<int32_t>()) {
    if (*v > 0) return static_cast<uint64_t>(*v);
  } else if (const auto* v = value->get_if<int64_t>()) {
    if (*v > 0) return static_cast<uint64_t>(*v);
  } else if (const auto* v = value->get_if<uint32_t>()) {
    if (*v != 0) return *v;
  } else if (const auto* v = value->get_if<uint64_t>()) {
    if (*v != 0) return *v;
  }
  return std::nullopt;
}

vesk::util::Unexpected<StateError> fail(const char* text) {
  return util::unexpected(StateError::message(text));
}
vesk::util::Unexpected<StateError> fail(error::Error error) {
  return util::unexpected(StateError(StateError::Demo{std::move(error)}));
}

}  // namespace

void PlayerStateVisitor::operator()(const ParserState& state) {
  if (ticks_ != nullptr) {
    // binary_search needs ticks_ sorted; collect_player_states sorts it and removes duplicates. A
    // tick decoded a second time is skipped, so its rows are written once and visited_ holds
    // distinct ticks.
    if (!std::binary_search(ticks_->begin(), ticks_->end(), state.tick)) return;
    if (!visited_.insert(state.tick).second) return;
  }
  // The choice of pawn field is made per class: a controller whose hero-pawn field is empty gets
  // no pawn even when its pawn field is set.
  const auto pawn_key = reader_.hero_pawn_key ? reader_.hero_pawn_key : reader_.pawn_key;
  for (const auto& slot : state.entities.slots()) {
    if (!slot || !slot->class_name || *slot->class_name != kController) continue;
    const Entity& controller = *slot;
    const auto hero_id = hero_id_of(controller.field_value(reader_.hero_id_key));
    if (!hero_id) continue;
    const auto steam_id = steam_id_of(controller.field_value(reader_.steam_id_key));
    // Without a Steam ID filter, a controller with no usable Steam ID still gets a row; with a
    // filter, it is skipped.
    if (steam_ids_ != nullptr && (!steam_id || !steam_ids_->contains(*steam_id))) continue;

    const Entity* pawn = nullptr;
    if (const auto handle = controller.get_handle(pawn_key)) {
      // Only the low 14 bits of the handle are used as the entity index. A target that is absent
      // or of another class leaves the row with no pawn.
      const Entity* target = state.entities.get(*handle & kIndexMask);
      if (target != nullptr && target->class_name && *target->class_name == kPawn) pawn = target;
    }
    PlayerStateRow row{state.tick, steam_id, *hero_id, {}};
    for (size_t i = 0; i < row.masks.size(); ++i) row.masks[i] = reader_.mask(i, pawn);
    sink_.append(row);
  }
}

StateResult<void> collect_player_states(const demo::parser::Parser& parser,
                                        const std::filesystem::path& directory,
                                        const PlayerStateQuery& query, PlayerStateSink& sink) {
  // The catalog is loaded first, so a catalog that fails to load fails even an empty query.
  VESK_TRY_ASSIGN(const StateCatalog catalog, StateCatalog::from_directory(directory));

  const absl::flat_hash_set<uint64_t>* steam_ids = query.steam_ids ? &*query.steam_ids : nullptr;
  // steam_id_of never gives 0, so a zero in the filter could never match.
  if (steam_ids != nullptr && steam_ids->contains(0))
    return fail("steam_ids must contain nonzero Steam IDs");

  std::optional<std::vector<int32_t>> ticks = query.ticks;
  if (ticks) {
    std::sort(ticks->begin(), ticks->end());
    ticks->erase(std::unique(ticks->begin(), ticks->end()), ticks->end());
    auto demo_ticks = parser.distinct_ticks();
    if (!demo_ticks) return fail(std::move(demo_ticks).error());
    for (const int32_t tick : *ticks) {
      // Each requested tick must be a tick the demo has, and negative ticks are refused in any
      // case.
      if (tick < 0 || !std::binary_search(demo_ticks->begin(), demo_ticks->end(), tick))
        return fail("requested tick is negative or absent from the demo");
    }
    // An empty tick list or an empty Steam ID set succeeds with no rows and without preparing the
    // demo.
    if (ticks->empty()) return {};
  }
  if (steam_ids != nullptr && steam_ids->empty()) return {};

  auto prepared = parser.prepared();
  if (!prepared) return fail(std::move(prepared).error());
  // A demo cut off before its sign-on ended has nothing to replay; an empty answer would pass
  // for a demo without players.
  if (!(*prepared)->index.sync_end)
    return fail("demo has no ticks after the sign-on: it ends during its sign-on");

  Reader reader((*prepared)->state.serializers, catalog);
  const zentrel::entity::entities::EntityClassSet classes{std::string(kController),
                                                           std::string(kPawn)};
  PlayerStateVisitor visit(reader, ticks ? &*ticks : nullptr, steam_ids, sink);

  if (!ticks) {
    auto replayed = parser.decode_segment(std::nullopt, std::numeric_limits<int32_t>::max(),
                                          &classes, visit);
    if (!replayed) return fail(std::move(replayed).error());
    return {};
  }

  const int32_t first = ticks->front();
  const int32_t last = ticks->back();
  auto keyframes = parser.full_packet_offsets();
  if (!keyframes) return fail(std::move(keyframes).error());
  std::optional<uint64_t> start;
  // Scanning from the back, the start is the first keyframe whose tick is strictly below the first
  // requested tick. With keyframes at ticks 0, 1000 and 2000 and a first tick of 2000, decoding
  // starts at the 1000 keyframe. If there is no such keyframe, start stays empty, as in the full
  // replay.
  for (auto it = keyframes->rbegin(); it != keyframes->rend(); ++it) {
    if (it->second < first) {
      start = it->first;
      break;
    }
  }
  // The end passed on is last + 1, which would overflow for the largest int32.
  if (last == std::numeric_limits<int32_t>::max()) return fail("tick is too large");
  auto replayed = parser.decode_segment(start, last + 1, &classes, visit);
  if (!replayed) return fail(std::move(replayed).error());
  // Every requested tick must have been visited; a smaller count means some were never decoded.
  if (visit.visited_ticks() != ticks->size()) return fail("requested ticks were not decoded");
  return {};
}

}  // namespace vesk::player_states
