// The modifier-state masks of a player pawn: three fixed arrays of 32-bit words under
// `m_pModifierProp`, bit n being bit n % 32 of word n / 32. `MaskKeys` resolves the key of every
// word of one array once per pass; `StateEvidenceKeys` reads the word-wise OR of all three, the
// evidence of which states a pawn shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zentrel/entity/field_map.h"
#include "zentrel/entity/field_path.h"
#include "zentrel/entity/serializers.h"

namespace vesk::player_states {

using zentrel::entity::entities::FieldMap;
using zentrel::entity::field_path::FieldKey;
using zentrel::entity::serializers::Serializer;

// The three mask arrays of `CCitadelPlayerPawn`, in mask order: enabled-predicted, enabled,
// disabled.
inline constexpr std::array<std::string_view, 3> kMaskFields = {
    "m_pModifierProp.m_bvEnabledPredictedStateMask",
    "m_pModifierProp.m_bvEnabledStateMask",
    "m_pModifierProp.m_bvDisabledStateMask",
};

class MaskKeys {
 public:
  // A word index must fit one key component.
  static constexpr size_t kMaxWords = 256;

  // The word keys of the fixed array `name` (dotted) of `serializer`: none when the name does not
  // resolve, leaves no room for the word index, or is not a fixed array of 1 to 256 elements.
  static std::optional<MaskKeys> resolve(const Serializer& serializer, std::string_view name);

  // Clears `words` and appends one word per key. False at the first word that is absent, not an
  // integer, negative or above 32 bits (the words read so far stay in `words`).
  bool read(const FieldMap& fields, std::vector<uint32_t>& words) const;

  std::span<const FieldKey> keys() const { return keys_; }

 private:
  explicit MaskKeys(std::vector<FieldKey> keys) : keys_(std::move(keys)) {}
  std::vector<FieldKey> keys_;
};

struct StateEvidenceKeys {
  MaskKeys enabled_predicted;
  MaskKeys enabled;
  MaskKeys disabled;

  // The three masks of the pawn serializer; none unless all three resolve.
  static std::optional<StateEvidenceKeys> resolve(const Serializer& pawn);

  // The word-wise OR of the three masks, as long as the longest; none when any cannot be read.
  std::optional<std::vector<uint32_t>> read(const FieldMap& fields) const;
};

}  // namespace vesk::player_states
