/*
 * Reads lists of IDs from an entity's replay vector fields: first the length field, then one
 * indexed path per position. From these, bindings walks the controller's imbuement vector and
 * pairs each entry's source item with every ability it imbues. The first unreadable field ends the
 * whole read with that field's error, and no partial result is returned.
 */
#include "core/hero_stats/abilities/bindings.h"

#include <string>

#include "core/hero_stats/field_readers.h"

namespace vesk::hero_stats::abilities {

CalculationResult<std::vector<uint32_t>> id_list(const zentrel::playback::ParserState& state,
                                                 const zentrel::entity::entities::Entity& entity,
                                                 std::string_view name) {
  // The length is read before any element, so a bad length fails before any element is read.
  VESK_TRY_ASSIGN(const uint32_t n, inputs::vector_length(state, entity, name));
  std::vector<uint32_t> ids;
  ids.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    VESK_TRY_ASSIGN(const uint32_t id, inputs::id(state, entity, std::string(name) + "." + std::to_string(i)));
    ids.push_back(id);
  }
  return ids;
}

CalculationResult<ImbueBindings> bindings(const zentrel::playback::ParserState& state,
                                          const zentrel::entity::entities::Entity& controller) {
  static constexpr std::string_view kImbuements = "m_PlayerDataGlobal.m_vecImbuements";
  VESK_TRY_ASSIGN(const uint32_t count, inputs::vector_length(state, controller, kImbuements));
  ImbueBindings out;
  for (uint32_t i = 0; i < count; ++i) {
    // For example, position 2 reads "m_PlayerDataGlobal.m_vecImbuements.2.m_SourceItemID" and the
    // ".m_vecImbuedAbilities" list beside it.
    const std::string base = std::string(kImbuements) + "." + std::to_string(i);
    VESK_TRY_ASSIGN(const uint32_t item, inputs::id(state, controller, base + ".m_SourceItemID"));
    VESK_TRY_ASSIGN(const auto abilities, id_list(state, controller, base + ".m_vecImbuedAbilities"));
    // One pair is added per imbued ability, so an imbuement with an empty ability list adds
    // nothing.
    for (const uint32_t ability : abilities) out.emplace(item, ability);
  }
  return out;
}

}  // namespace vesk::hero_stats::abilities
