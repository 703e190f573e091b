// In-memory pawns with modifier-state masks: serializers whose mask arrays have chosen lengths,
// and entities whose mask words are stored as chosen value kinds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/trackers/entity_fixture.h"
#include "zentrel/entity/field_path.h"
#include "zentrel/entity/field_metadata.h"

namespace vesk_test::state_fixture {

using namespace vesk_test::game_fixture;
using zentrel::entity::field_decoder::FieldMetadata;
using zentrel::entity::field_decoder::FieldSpecial;

// A field "name" declared as a fixed array of `length` 32-bit words.
inline SharedField word_array(std::string name, size_t length) {
  const FieldMetadata word{Decoder(Decoder::Kind::U64), std::nullopt};
  auto element = SerializerField::make(name, "uint32", word);
  auto nested = std::make_shared<const Serializer>(Serializer::fixed_array(element, length));
  return SerializerField::make(name, "uint32[" + std::to_string(length) + "]",
                               {Decoder(Decoder::Kind::U64), FieldSpecial{FieldSpecial::FixedArray{length}}},
                               std::move(nested));
}

// `CCitadelPlayerPawn` with the three masks under m_pModifierProp, of the given lengths (a
// length of 0 leaves that mask out).
inline std::shared_ptr<const Serializer> pawn_with_masks(size_t predicted, size_t enabled, size_t disabled) {
  std::vector<SharedField> masks{plain("m_nFiller")};
  if (predicted) masks.push_back(word_array("m_bvEnabledPredictedStateMask", predicted));
  if (enabled) masks.push_back(word_array("m_bvEnabledStateMask", enabled));
  if (disabled) masks.push_back(word_array("m_bvDisabledStateMask", disabled));
  return serializer("CCitadelPlayerPawn",
                    {plain("m_iHealth"), plain("m_pModifierProp", serializer("CModifierProperty", masks))});
}

// The controller fields the player-state pass reads.
inline std::shared_ptr<const Serializer> state_controller() {
  const auto data = serializer("PlayerDataGlobal_t", {plain("m_iLevel"), plain("m_nHeroID")});
  return serializer("CCitadelPlayerController",
                    {plain("m_iszPlayerName"), plain("m_steamID"), plain("m_hPawn"),
                     plain("m_hHeroPawn"), plain("m_PlayerDataGlobal", data)});
}

// The key of element i of the array field `array` (dotted): its path with i appended, packed by
// the decoder's own packing.
inline zentrel::entity::field_path::FieldKey element_key(const Serializer& s, const std::string& array,
                                                         size_t i) {
  std::vector<std::string_view> parts;
  std::string_view rest = array;
  for (size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1))
    parts.push_back(rest.substr(0, dot));
  parts.push_back(rest);
  auto path = s.resolve_parts(parts, 0);
  EXPECT_TRUE(path) << array;
  if (!path) return 0;
  EXPECT_TRUE(path->push(static_cast<uint32_t>(i)));
  return path->key();
}

// Sets word i of mask `field` (below m_pModifierProp) to `value`.
inline void set_word(Entity& entity, const Serializer& pawn, const std::string& field, size_t i,
                     FieldValue value) {
  entity.fields[element_key(pawn, "m_pModifierProp." + field, i)] = std::move(value);
}

inline void set_words(Entity& entity, const Serializer& pawn, const std::string& field,
                      const std::vector<uint32_t>& words) {
  for (size_t i = 0; i < words.size(); ++i) set_word(entity, pawn, field, i, FieldValue(words[i]));
}

}  // namespace vesk_test::state_fixture
