/*
 * Resolves the clock's field keys once against the serializers, then derives game time per tick
 * from the entity slots. It takes the largest tick base among player controllers, preferring those
 * that own a player pawn, and the paused-tick count of the first game-rules proxy. It then scales
 * both by the tick interval. Until resolve has run against the recording's serializers, every key
 * is absent and the time is none.
 */
#include "core/trackers/modifier_clock.h"

#include <cmath>
#include <string_view>

#include "core/trackers/game_rules_proxy.h"

namespace vesk::modifier_state {

namespace {

using zentrel::entity::field_value::FieldValue;

constexpr std::string_view kController = "CCitadelPlayerController";
constexpr std::string_view kPlayerPawn = "CCitadelPlayerPawn";
constexpr uint32_t kHandleIndexMask = 0x3FFF;  // entity handles keep the index in the low 14 bits

bool is_class(const Entity& e, std::string_view name) { return e.class_name && *e.class_name == name; }

// A tick count as an unsigned 32-bit number; negative or wider values and other kinds count as
// missing.
std::optional<uint32_t> accepted_count(const FieldValue* v) {
  if (!v) return std::nullopt;
  // Only counts within 0..UINT32_MAX are kept. An int32 -1 or a uint64 4294967296 reads as
  // missing, so that controller is skipped instead of getting a wrapped tick base.
  if (const auto* x = v->get_if<int32_t>()) return *x >= 0 ? std::optional<uint32_t>(*x) : std::nullopt;
  if (const auto* x = v->get_if<uint32_t>()) return *x;
  if (const auto* x = v->get_if<int64_t>())
    return *x >= 0 && *x <= int64_t{UINT32_MAX} ? std::optional<uint32_t>(static_cast<uint32_t>(*x))
                                                : std::nullopt;
  if (const auto* x = v->get_if<uint64_t>())
    return *x <= UINT32_MAX ? std::optional<uint32_t>(static_cast<uint32_t>(*x)) : std::nullopt;
  return std::nullopt;
}

bool names_player_pawn(std::optional<uint32_t> handle, std::span<const std::optional<Entity>> slots) {
  if (!handle) return false;
  // A handle whose index lies past the last slot, names an empty slot or names another class does
  // not count as a pawn.
  const uint32_t index = *handle & kHandleIndexMask;
  return index < slots.size() && slots[index] && is_class(*slots[index], kPlayerPawn);
}

}  // namespace

ModifierClock ModifierClock::resolve(const zentrel::entity::serializers::SerializerContainer& serializers) {
  ModifierClock clock;
  if (const auto* controller = serializers.find(kController)) {
    clock.tick_base = controller->resolve_field_key("m_nTickBase");
    clock.hero_pawn = controller->resolve_field_key("m_hHeroPawn");
    clock.pawn = controller->resolve_field_key("m_hPawn");
  }
  if (const auto* rules = serializers.find(trackers::kGameRulesProxy))
    clock.total_paused_ticks = rules->resolve_field_key("m_pGameRules.m_nTotalPausedTicks");
  return clock;
}

bool ModifierClock::owns_player_pawn(const Entity& controller,
                                     std::span<const std::optional<Entity>> slots) const {
  // The hero-pawn handle is tried first; the plain pawn handle matters only when that fails.
  if (hero_pawn && names_player_pawn(controller.get_handle(hero_pawn), slots)) return true;
  return pawn && names_player_pawn(controller.get_handle(pawn), slots);
}

std::optional<float> ModifierClock::game_time(const zentrel::playback::ParserState& state) const {
  return time_from_entities(state.entities.slots(), state.tick_interval);
}

std::optional<float> ModifierClock::time_from_entities(std::span<const std::optional<Entity>> slots,
                                                       float tick_interval) const {
  if (slots.empty() || !tick_base) return std::nullopt;

  // Recordings may network the tick base only on the recorder's own controller, which owns no
  // pawn: without a pawn owner's tick base, the largest of any player controller stands in.
  std::optional<uint32_t> owner_base, any_base;
  for (const auto& slot : slots) {
    if (!slot || !is_class(*slot, kController)) continue;
    const auto count = accepted_count(slot->field_value(tick_base));
    if (!count) continue;
    // Both maxima are tracked in one pass. The ownership check runs only when the count could
    // raise owner_base.
    if (!any_base || *count > *any_base) any_base = count;
    if ((!owner_base || *count > *owner_base) && owns_player_pawn(*slot, slots)) owner_base = count;
  }
  const std::optional<uint32_t> base = owner_base ? owner_base : any_base;
  if (!base) return std::nullopt;

  const Entity* rules = trackers::game_rules_proxy(slots);
  if (!rules) return std::nullopt;
  const auto paused = rules->get_u64(total_paused_ticks);
  if (!paused || *paused > UINT32_MAX) return std::nullopt;

  // Rejects zero, negative, NaN and infinite intervals. NaN fails the > 0 test because every
  // comparison with NaN is false.
  if (!(tick_interval > 0.0f) || !std::isfinite(tick_interval)) return std::nullopt;
  const float base_ticks = static_cast<float>(*base);
  const float paused_ticks = static_cast<float>(*paused);
  // Example: tick base 6400, 640 paused ticks and an interval of 1/64 s give 100 - 10 = 90 s.
  // Paused ticks above the tick base give a negative time, which is returned as it is.
  const float elapsed = tick_interval * base_ticks;
  const float pause = tick_interval * paused_ticks;
  const float time = elapsed - pause;
  if (!std::isfinite(time)) return std::nullopt;
  return time;
}

}  // namespace vesk::modifier_state
