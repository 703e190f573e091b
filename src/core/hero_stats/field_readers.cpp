/*
 * Reads numeric and handle fields of replay entities by name for the stat inputs. `value_of` is
 * the single lookup path. The readers build on it in layers: `field` widens any numeric kind,
 * `required` also demands a finite value, and `id` and `vector_length` further demand a whole
 * number within a limit. `handle_field` and `hero_pawn` turn integer fields into links to other
 * live entities.
 */
#include "core/hero_stats/field_readers.h"

#include "zentrel/entity/saturating_cast.h"

#include <cmath>
#include <string>

namespace vesk::hero_stats::inputs {
namespace {

using zentrel::entity::field_value::FieldValue;

// Any missing link, whether no class name, an unknown serializer or an unresolved name, gives
// null, which the callers treat as a missing value.
const FieldValue* value_of(const ParserState& state, const Entity& entity, std::string_view name) {
  if (!entity.class_name) return nullptr;
  const auto* serializer = state.serializers.find(*entity.class_name);
  if (serializer == nullptr) return nullptr;
  const auto key = serializer->resolve_field_key(name);
  if (!key) return nullptr;
  return entity.field_value(key);
}

CalculationError message(std::string_view prefix, std::string_view name) {
  std::string text(prefix);
  text += name;
  return CalculationError::message(std::move(text));
}

// Passes whole numbers in 0..max: 3.0 passes, while 3.5 and -1 fail. NaN fails the equality test,
// and infinity fails the upper bound.
bool whole_within(double x, double max) { return x == std::trunc(x) && x >= 0 && x <= max; }

}  // namespace

std::optional<double> field(const ParserState& state, const Entity& entity, std::string_view name) {
  const FieldValue* v = value_of(state, entity, name);
  if (v == nullptr) return std::nullopt;
  if (const auto* x = v->get_if<int32_t>()) return static_cast<double>(*x);
  if (const auto* x = v->get_if<int64_t>()) return static_cast<double>(*x);
  if (const auto* x = v->get_if<uint32_t>()) return static_cast<double>(*x);
  // Integers above 2^53 round to the nearest representable double.
  if (const auto* x = v->get_if<uint64_t>()) return static_cast<double>(*x);
  if (const auto* x = v->get_if<float>()) return static_cast<double>(*x);
  return std::nullopt;
}

CalculationResult<double> required(const ParserState& state, const Entity& entity, std::string_view name) {
  const auto value = field(state, entity, name);
  if (!value || !std::isfinite(*value)) return util::unexpected(message("missing replay field ", name));
  return *value;
}

CalculationResult<uint32_t> id(const ParserState& state, const Entity& entity, std::string_view name) {
  VESK_TRY_ASSIGN(const double value, required(state, entity, name));
  // The check makes the cast below exact, because the value is whole and fits in an unsigned
  // 32-bit integer.
  if (!whole_within(value, 4294967295.0)) return util::unexpected(message("invalid ID in ", name));
  return static_cast<uint32_t>(value);
}

CalculationResult<uint32_t> vector_length(const ParserState& state, const Entity& entity,
                                          std::string_view name) {
  VESK_TRY_ASSIGN(const double value, required(state, entity, name));
  if (!whole_within(value, kMaxVectorLength)) {
    return util::unexpected(message("invalid vector length for ", name));
  }
  return static_cast<uint32_t>(value);
}

CalculationResult<uint32_t> count(const ParserState& state, const Entity& controller) {
  return vector_length(state, controller, "m_PlayerDataGlobal.m_vecStatViewerModifierValues");
}

CalculationResult<int64_t> hero_id(const ParserState& state, const Entity& controller) {
  VESK_TRY_ASSIGN(const double value, required(state, controller, "m_PlayerDataGlobal.m_nHeroID"));
  // A non-integral hero ID is truncated rather than rejected.
  return zentrel::entity::saturating_cast<int64_t>(value);
}

std::optional<uint64_t> steam_id(const ParserState& state, const Entity& controller) {
  const FieldValue* v = value_of(state, controller, "m_steamID");
  if (v == nullptr) return std::nullopt;
  const auto* id = v->get_if<uint64_t>();
  // A zero ID counts as absent, just like a value of another kind.
  if (id == nullptr || *id == 0) return std::nullopt;
  return *id;
}

const Entity* handle_entity(const ParserState& state, uint32_t handle) {
  // For example, handle 0x4005 names the entity at index 5.
  return state.entities.get(handle & 0x3FFF);
}

std::optional<uint32_t> handle_field(const ParserState& state, const Entity& entity, std::string_view name) {
  const FieldValue* v = value_of(state, entity, name);
  if (v == nullptr) return std::nullopt;
  // Conversion to unsigned keeps the low 32 bits, so -1 becomes 0xFFFFFFFF, whose index part is
  // 0x3FFF.
  if (const auto* x = v->get_if<int32_t>()) return static_cast<uint32_t>(*x);
  if (const auto* x = v->get_if<uint32_t>()) return *x;
  if (const auto* x = v->get_if<int64_t>()) return static_cast<uint32_t>(*x);
  if (const auto* x = v->get_if<uint64_t>()) return static_cast<uint32_t>(*x);
  return std::nullopt;
}

const Entity* hero_pawn(const ParserState& state, const Entity& controller) {
  // `m_hHeroPawn` is tried first. When it is missing or names no live entity, `m_hPawn` is tried.
  for (const char* name : {"m_hHeroPawn", "m_hPawn"}) {
    if (const auto handle = handle_field(state, controller, name)) {
      if (const Entity* pawn = handle_entity(state, *handle)) return pawn;
    }
  }
  return nullptr;
}

}  // namespace vesk::hero_stats::inputs
