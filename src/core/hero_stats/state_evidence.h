// Which modifier states a player pawn shows: the word-wise OR of its three state masks under
// m_pModifierProp (enabled-predicted, enabled, disabled), each a fixed array of 32-bit words. Bit n
// of the evidence is word n / 32, bit n % 32. The stat calculations read it to tell whether a
// state-bound modifier's enabling states are on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "zentrel/entity/entity.h"
#include "zentrel/entity/field_path.h"
#include "zentrel/entity/serializers.h"

namespace vesk::hero_stats {

using zentrel::entity::field_path::FieldKey;

// The keys of every word of one mask array, in word order (1 to 256 of them).
struct MaskWordKeys {
  std::vector<FieldKey> words;

  // None unless the name resolves to a fixed array of 1 to 256 elements whose key leaves room for
  // the element index.
  static std::optional<MaskWordKeys> resolve(const zentrel::entity::serializers::Serializer& serializer,
                                             std::string_view name);
  // Appends one word per key; false at the first word that is absent, not an integer, negative or
  // above 4294967295.
  bool read(const zentrel::entity::entities::Entity& entity, std::vector<uint32_t>& out) const;
};

struct StateEvidenceKeys {
  std::array<MaskWordKeys, 3> masks;  // enabled-predicted, enabled, disabled

  // None as soon as one of the three masks does not resolve on the pawn serializer.
  static std::optional<StateEvidenceKeys> resolve(const zentrel::entity::serializers::Serializer& pawn);
  // The OR of the three masks, as long as the longest; none when any mask cannot be read.
  std::optional<std::vector<uint32_t>> read(const zentrel::entity::entities::Entity& pawn) const;
};

}  // namespace vesk::hero_stats
