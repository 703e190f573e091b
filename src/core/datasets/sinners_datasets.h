// The sinners_sacrifice dataset: the Sinner's Sacrifice machines' life, "spawned" when a machine
// is first seen, "hit" for each hit it takes and "reset" when its health goes back up. Hits come
// from the Damage messages that name a machine as victim; a health decrease that no Damage
// message of its tick claims is still a hit, without attacker, emitted once the tick is over.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "core/datasets/columns.h"
#include "core/datasets/objective_datasets.h"
#include "core/datasets/pawn_heroes.h"
#include "core/datasets/schema.h"
#include "proto/user_messages.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::datasets {

inline constexpr std::array kSinnersSacrificeColumns = {
    ColumnSpec{"tick", Dtype::Int32},          ColumnSpec{"event", Dtype::String},
    ColumnSpec{"entity_id", Dtype::Int32},     ColumnSpec{"entity_serial", Dtype::UInt32},
    ColumnSpec{"attacker_hero_id", Dtype::Int64}, ColumnSpec{"damage", Dtype::Int32},
    ColumnSpec{"health", Dtype::Int64},        ColumnSpec{"max_health", Dtype::Int64},
    ColumnSpec{"team_num", Dtype::Int64},      ColumnSpec{"x", Dtype::Float32},
    ColumnSpec{"y", Dtype::Float32},           ColumnSpec{"z", Dtype::Float32},
};

// The two machine classes; each is read with the keys of its own serializer.
inline constexpr std::array<std::string_view, 2> kSinnersSacrificeClasses = {
    "CNPC_Neutral_SinnersSacrifice", "CNPC_Neutral_SinnersSacrifice_Hideout"};

class SinnersSacrificeTracker {
 public:
  void resolve(const zentrel::entity::serializers::SerializerContainer& serializers);
  // First thing in a call: the decreases of an earlier tick that no message claimed.
  void flush_unclaimed(int32_t tick);
  // The entity part: removals, then the machines touched in the tick.
  void collect(const zentrel::playback::ParserState& state);
  // The message part, for each decoded Damage message of the tick in queue order.
  void add_damage(const vesk_proto::proto::CCitadelUserMessageDamage& message, int32_t tick,
                  const zentrel::playback::ParserState& state, const PawnHeroes& heroes);
  // After the pass: whatever is still unclaimed.
  void finish();
  std::vector<Column> frame() &&;

 private:
  using EntityId = zentrel::entity::entities::EntityId;
  struct State {
    int64_t health, max_health, team;
    std::array<float, 3> position;
  };
  struct Pending {
    int32_t damage;
    State state;
  };
  // The machine class of an entity: its index in the class list, or none.
  std::optional<size_t> machine_class(const zentrel::entity::entities::Entity& entity) const;
  std::optional<EntityId> victim(const zentrel::playback::ParserState& state,
                                 std::optional<int32_t> index) const;
  void drain_pending();
  void add_row(int32_t tick, std::string_view event, EntityId id, int64_t attacker, int32_t damage,
               const State& state);

  std::array<UnitKeys, kSinnersSacrificeClasses.size()> keys_;
  absl::flat_hash_map<EntityId, State> states_;
  absl::flat_hash_map<EntityId, Pending> pending_;
  std::optional<int32_t> pending_tick_;

  Values<int32_t> tick_;
  Strings event_;
  Values<int32_t> entity_id_;
  Values<uint32_t> serial_;
  Values<int64_t> attacker_;
  Values<int32_t> damage_;
  Values<int64_t> health_, max_health_, team_;
  Values<float> x_, y_, z_;
};

}  // namespace vesk::datasets
