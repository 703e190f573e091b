// The urn dataset: pick-ups, drops and deliveries of the urn, read from the urn modifiers on the
// players' pawns, and the delivery points switching on and off.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "core/datasets/columns.h"
#include "core/datasets/pawn_heroes.h"
#include "core/datasets/schema.h"
#include "core/trackers/position.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::datasets {

// Hero rows carry team 0 and trigger rows carry hero 0, so each row fills only one of the two
// columns.
inline constexpr std::array kUrnColumns = {
    ColumnSpec{"tick", Dtype::Int32},     ColumnSpec{"event", Dtype::String},
    ColumnSpec{"hero_id", Dtype::Int64},  ColumnSpec{"team_num", Dtype::Int64},
    ColumnSpec{"x", Dtype::Float32},      ColumnSpec{"y", Dtype::Float32},
    ColumnSpec{"z", Dtype::Float32},
};

// Compared for equality with a decoded entry's ability_subclass.
inline constexpr uint32_t kUrnCarryAbility = 0x9647F913;     // `ability_subclass` while carrying
// Compared for equality with a decoded entry's modifier_subclass.
inline constexpr uint32_t kUrnDeliveredModifier = 0xC9FDB663;  // `modifier_subclass` on delivery
// A hero's deliveries closer together than this many ticks are one delivery.
inline constexpr int32_t kReturnedDebounceTicks = 65;
// Used both to look up the trigger's serializer in resolve and to pick out trigger entities in
// deliveries.
inline constexpr std::string_view kReturnTrigger = "CCitadelIdolReturnTrigger";

// Call resolve once, then collect for each tick, then frame() once on an rvalue, after which the
// buffers are moved out.
class UrnTracker {
 public:
  void resolve(const zentrel::entity::serializers::SerializerContainer& serializers);
  void collect(const zentrel::playback::ParserState& state, const PawnHeroes& heroes);
  std::vector<Column> frame() &&;

 private:
  void modifiers(const zentrel::playback::ParserState& state, const PawnHeroes& heroes);
  void deliveries(const zentrel::playback::ParserState& state);
  void drop(const zentrel::playback::ParserState& state, const PawnHeroes& heroes, int64_t hero);
  std::array<float, 3> pawn_position(const zentrel::playback::ParserState& state,
                                     std::optional<int32_t> index) const;
  void add_row(int32_t tick, std::string_view event, int64_t hero, int64_t team,
               const std::array<float, 3>& position);

  // These stay default until resolve finds the pawn and trigger serializers.
  position::AxisKeys pawn_cells_, pawn_offsets_, trigger_cells_, trigger_offsets_;
  std::optional<FieldKey> disabled_, team_;

  // The table entry index mapped to the serial of the urn modifier last seen there.
  absl::flat_hash_map<uint32_t, uint32_t> entry_serials_;
  // The serial of each carrying modifier mapped to its hero. A serial leaves this map on removal
  // or when its entry is reused.
  absl::flat_hash_map<uint32_t, int64_t> carried_;
  // The number of carrying modifiers per hero. A row is emitted only when it goes from 0 up, or
  // falls back to 0.
  absl::flat_hash_map<int64_t, int32_t> carry_counts_;
  // Serials already counted as deliveries, so repeated updates of a modifier return only once.
  absl::flat_hash_set<uint32_t> delivered_;
  // The tick of each hero's last emitted "returned" row.
  absl::flat_hash_map<int64_t, int32_t> last_returned_;
  struct Delivery {
    bool disabled;
    int64_t team;
  };
  // The last disabled flag and team seen for each trigger entity index.
  absl::flat_hash_map<int32_t, Delivery> deliveries_;

  Values<int32_t> tick_;
  Strings event_;
  Values<int64_t> hero_id_, team_num_;
  Values<float> x_, y_, z_;
};

}  // namespace vesk::datasets
