// Typed reads of entity fields by dotted name for the stat calculations. Every read finds the
// serializer of the entity's class, resolves the name anew and looks the key up: stat reads happen
// for a few players at a few ticks, so no key cache is kept. Numbers are the four integer kinds
// (signed or unsigned as stored) and 32-bit floats, widened to 64-bit floats; any other kind, an
// unknown class, an unresolved name or a missing value counts as missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/hero_stats/vocabulary.h"
#include "zentrel/entity/entity.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::hero_stats::inputs {

using zentrel::entity::entities::Entity;
using zentrel::playback::ParserState;

// The largest vector length a replay field may give.
inline constexpr double kMaxVectorLength = 65536;

// The numeric value, finite or not, or nothing.
std::optional<double> field(const ParserState& state, const Entity& entity, std::string_view name);
// The numeric value when present and finite, else "missing replay field {}".
CalculationResult<double> required(const ParserState& state, const Entity& entity, std::string_view name);
// `required`, integral and within 0..=4294967295, else "invalid ID in {}".
CalculationResult<uint32_t> id(const ParserState& state, const Entity& entity, std::string_view name);
// `required`, integral and within 0..=65536, else "invalid vector length for {}".
CalculationResult<uint32_t> vector_length(const ParserState& state, const Entity& entity,
                                          std::string_view name);
// The controller's stat-viewer slot count (a vector length).
CalculationResult<uint32_t> count(const ParserState& state, const Entity& controller);
// The controller's "m_PlayerDataGlobal.m_nHeroID" (`required`) truncated toward zero; values beyond
// the signed 64-bit range saturate at its ends, so no replay value makes the conversion undefined.
CalculationResult<int64_t> hero_id(const ParserState& state, const Entity& controller);
// The controller's "m_steamID" when it is an unsigned 64-bit value other than 0.
std::optional<uint64_t> steam_id(const ParserState& state, const Entity& controller);

// The live entity a handle names (index in the low 14 bits), or null.
const Entity* handle_entity(const ParserState& state, uint32_t handle);
// A handle read from an integer value (the 64-bit kinds cut to their low 32 bits).
std::optional<uint32_t> handle_field(const ParserState& state, const Entity& entity, std::string_view name);
// The controller's "m_hHeroPawn" entity, else its "m_hPawn" entity, when live; else null.
const Entity* hero_pawn(const ParserState& state, const Entity& controller);

}  // namespace vesk::hero_stats::inputs
