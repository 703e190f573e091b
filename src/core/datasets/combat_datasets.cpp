/*
 * Turns the HeroKilled, Damage and ImportantAbilityUsed messages of a pass into kill, damage and
 * ability columns. Kills keep their decode result and get hero ids from the PawnHeroes map only in
 * kills_frame. Damage rows read both hero ids from the pawn entities when added, and ability uses
 * go straight into their columns. A kept decode failure surfaces when its frame is built,
 * replacing that whole frame with its error text.
 */
#include "core/datasets/combat_datasets.h"

#include "core/trackers/entity_ids.h"
#include "proto/wire/message.h"

namespace vesk::datasets {

namespace {

namespace proto = vesk_proto::proto;
using zentrel::entity::entities::Entity;

// The hero of a Damage message's pawn at the end of the message's tick; 0 for anything else.
int64_t pawn_hero(const zentrel::playback::ParserState& state, std::optional<int32_t> index,
                  std::optional<FieldKey> pawn_hero_key) {
  // Any missing piece gives 0: no entity index, an unresolved hero key, no usable entity, an
  // entity that is not a player pawn, or an unreadable hero field.
  if (!index || !pawn_hero_key) return 0;
  const Entity* pawn = usable_entity(state, *index);
  if (pawn == nullptr || !is_class(*pawn, kPlayerPawn)) return 0;
  return trackers::read_id64(*pawn, pawn_hero_key).value_or(0);
}

}  // namespace

std::string_view melee_type(uint64_t flags) {
  const bool heavy = (flags >> 33) & 1u;
  const bool light = (flags >> 34) & 1u;
  // Both bits or neither fall to "other": flags with bits 33 and 34 both set give "other", bit 33
  // alone gives "heavy".
  if (heavy && !light) return "heavy";
  if (light && !heavy) return "light";
  return "other";
}

void CombatRows::add_kill(std::span<const uint8_t> payload, int32_t tick) {
  // The decode result is stored even when it failed, so kills_frame can report the failure instead
  // of losing the row.
  kills.push_back(RawKill{vesk_proto::wire::decode<CCitadelUserMsgHeroKilled>(payload), tick});
}

void CombatRows::add_damage(util::Expected<CCitadelUserMessageDamage, DecodeError> message,
                            int32_t tick, const zentrel::playback::ParserState& state,
                            std::optional<FieldKey> pawn_hero_key) {
  RawDamage raw{std::move(message), tick};
  // Hero ids stay 0 for a failed decode; the failure itself is kept for damage_frame.
  if (raw.message) {
    raw.victim_hero_id = pawn_hero(state, raw.message->entindex_victim, pawn_hero_key);
    raw.attacker_hero_id = pawn_hero(state, raw.message->entindex_attacker, pawn_hero_key);
  }
  damage.push_back(std::move(raw));
}

void CombatRows::add_ability_use(std::span<const uint8_t> payload, int32_t tick,
                                 const PawnHeroes& heroes) {
  auto message = vesk_proto::wire::decode<proto::CCitadelUserMessageImportantAbilityUsed>(payload);
  // An undecodable ability message is dropped without a row or an error.
  if (!message) return;
  int64_t hero = 0;
  // An absent player field or the value 0xFFFFFF leaves hero 0; otherwise the handle is reduced to
  // an entity index for the lookup.
  if (message->player && *message->player != 0xFFFFFF)
    hero = heroes.hero_or_zero(trackers::handle_index(static_cast<uint32_t>(*message->player)));
  ability_tick.push(tick);
  ability_hero_id.push(hero);
  ability_name.push(message->ability_name ? std::string_view(*message->ability_name) : "");
}

util::Expected<std::vector<Column>, std::string> CombatRows::kills_frame(const PawnHeroes& heroes) && {
  Values<int32_t> tick;
  Values<int64_t> victim;
  Values<int64_t> attacker;
  Lists<Values<int64_t>> assisters;
  tick.reserve(kills.size());
  victim.reserve(kills.size());
  attacker.reserve(kills.size());
  for (const RawKill& kill : kills) {
    // One undecodable kill fails the whole frame, even after good rows.
    if (!kill.message)
      return util::unexpected("Failed to decode HeroKilled event: " + kill.message.error().to_string());
    const CCitadelUserMsgHeroKilled& m = *kill.message;
    tick.push(kill.tick);
    // A missing victim or attacker index is passed to hero_or_zero as -1.
    victim.push(heroes.hero_or_zero(m.entindex_victim.value_or(-1)));
    attacker.push(heroes.hero_or_zero(m.entindex_attacker.value_or(-1)));
    for (const int32_t index : m.entindex_assisters) {
      // Assisters without a known hero are left out, so the list can be shorter than
      // entindex_assisters; close_row still gives every kill a row, empty when none remain.
      if (const auto hero = heroes.find(index)) assisters.values().push(*hero);
    }
    assisters.close_row();
  }
  return named_columns<kKillsColumns>(std::move(tick), std::move(victim), std::move(attacker),
                                      std::move(assisters));
}

util::Expected<std::vector<Column>, std::string> CombatRows::damage_frame() && {
  Values<int32_t> tick, amount, victim_health_new, hitgroup_id, victim_entity_id, damage_type,
      citadel_type, victim_shield_new, victim_shield_max, server_tick;
  Values<float> pre_damage, crit_damage, damage_absorbed;
  Values<int64_t> victim_hero_id, attacker_hero_id;
  Values<uint32_t> attacker_class, victim_class, ability_id;
  Values<uint64_t> damage_flags;
  Bools is_melee;
  Strings melee;
  const size_t rows = damage.size();
  for (auto* column : {&tick, &amount, &victim_health_new, &hitgroup_id, &victim_entity_id,
                       &damage_type, &citadel_type, &victim_shield_new, &victim_shield_max,
                       &server_tick})
    column->reserve(rows);
  for (auto* column : {&pre_damage, &crit_damage, &damage_absorbed}) column->reserve(rows);
  victim_hero_id.reserve(rows);
  attacker_hero_id.reserve(rows);
  for (auto* column : {&attacker_class, &victim_class, &ability_id}) column->reserve(rows);
  damage_flags.reserve(rows);
  melee.reserve(rows);

  for (const RawDamage& raw : damage) {
    if (!raw.message)
      return util::unexpected("Failed to decode Damage event: " + raw.message.error().to_string());
    const CCitadelUserMessageDamage& m = *raw.message;
    const uint64_t flags = m.flags.value_or(0);
    const int32_t citadel = m.citadel_type.value_or(0);
    tick.push(raw.tick);
    amount.push(m.damage.value_or(0));
    pre_damage.push(m.pre_damage.value_or(0.0f));
    victim_hero_id.push(raw.victim_hero_id);
    attacker_hero_id.push(raw.attacker_hero_id);
    victim_health_new.push(m.victim_health_new.value_or(0));
    hitgroup_id.push(m.hitgroup_id.value_or(0));
    crit_damage.push(m.crit_damage.value_or(0.0f));
    attacker_class.push(static_cast<uint32_t>(m.attacker_class.value_or(0)));
    victim_class.push(static_cast<uint32_t>(m.victim_class.value_or(0)));
    victim_entity_id.push(m.entindex_victim.value_or(-1));
    ability_id.push(static_cast<uint32_t>(m.ability_id.value_or(0)));
    damage_type.push(m.type.value_or(0));
    citadel_type.push(citadel);
    damage_flags.push(flags);
    // Citadel type 3 makes is_melee true and takes melee_type from the flag bits; every other row
    // gets a null melee_type.
    is_melee.push(citadel == 3);
    if (citadel == 3) {
      melee.push(melee_type(flags));
    } else {
      melee.push_null();
    }
    // These four fields are pushed without a default, unlike those above, and their column specs
    // are the nullable ones.
    damage_absorbed.push(m.damage_absorbed);
    victim_shield_new.push(m.victim_shield_new);
    victim_shield_max.push(m.victim_shield_max);
    server_tick.push(m.server_tick);
  }
  return named_columns<kDamageColumns>(
      std::move(tick), std::move(amount), std::move(pre_damage), std::move(victim_hero_id),
      std::move(attacker_hero_id), std::move(victim_health_new), std::move(hitgroup_id),
      std::move(crit_damage), std::move(attacker_class), std::move(victim_class),
      std::move(victim_entity_id), std::move(ability_id), std::move(damage_type),
      std::move(citadel_type), std::move(damage_flags), std::move(is_melee), std::move(melee),
      std::move(damage_absorbed), std::move(victim_shield_new), std::move(victim_shield_max),
      std::move(server_tick));
}

std::vector<Column> CombatRows::abilities_frame() && {
  // The ability columns were filled as messages arrived; a name that failed the UTF-8 check is
  // reported only when the column is exported.
  return named_columns<kAbilitiesColumns>(std::move(ability_tick), std::move(ability_hero_id),
                                          std::move(ability_name));
}

}  // namespace vesk::datasets
