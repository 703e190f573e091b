// Decoding the modifier-state masks of player pawns into state names for one pass. Each distinct
// word list is decoded once and shared by every row that shows it (masks repeat tick after tick
// and across players).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/player_states/mask_keys.h"
#include "core/player_states/state_catalog.h"
#include "zentrel/entity/entity.h"
#include "zentrel/entity/serializers.h"

namespace vesk::player_states {

// One decoded mask.
struct DecodedStates {
  std::vector<SharedName> names;  // the named set bits' names, ascending byte-wise
  std::vector<uint32_t> unknown;  // the set bits without a name, ascending
};

using SharedStates = std::shared_ptr<const DecodedStates>;

class Reader {
 public:
  // Keys of `CCitadelPlayerController` and `CCitadelPlayerPawn` in `serializers`; whatever does
  // not resolve stays absent. `catalog` must outlive the reader.
  Reader(const zentrel::entity::serializers::SerializerContainer& serializers,
         const StateCatalog& catalog);

  // Mask 0 (enabled-predicted), 1 (enabled) or 2 (disabled) of `pawn`, decoded; none without a
  // pawn, without the mask's keys or when its words cannot be read.
  SharedStates mask(size_t index, const zentrel::entity::entities::Entity* pawn);

  // Controller keys, read by the pass itself.
  std::optional<FieldKey> steam_id_key;
  std::optional<FieldKey> hero_id_key;
  std::optional<FieldKey> hero_pawn_key;
  std::optional<FieldKey> pawn_key;

  size_t cached_masks() const { return cache_.size(); }

 private:
  SharedStates decode() const;

  std::array<std::optional<MaskKeys>, 3> masks_;
  const StateCatalog& catalog_;
  std::vector<uint32_t> words_;  // reused for every read
  absl::flat_hash_map<std::vector<uint32_t>, SharedStates> cache_;
};

}  // namespace vesk::player_states
