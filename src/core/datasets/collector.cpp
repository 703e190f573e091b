/*
 * Drives the per-tick dataset trackers and message handlers from one CollectorState.
 * collect_event_tick and collect_entity_tick both run track_entities. track_entities resolves
 * field keys on its first call and then runs the entity trackers in a fixed order.
 * collect_event_tick then routes each game event by message type to the combat, player, match or
 * fact collectors. Only the datasets the state needs do any work. After the pass, finish_pass
 * settles the sinners_sacrifice tracker, and take_frame moves one dataset's columns out.
 */
#include "core/datasets/collector.h"

#include "core/trackers/game_rules_proxy.h"
#include "core/trackers/heroes.h"

#include "proto/message_ids.h"
#include "proto/wire/message.h"

namespace vesk::datasets {

namespace {

namespace proto = vesk_proto::proto;
using Id = proto::CitadelUserMessageIds;
using proto::user_message_id;
using zentrel::entity::entities::Entity;

// True when at least one listed dataset is requested; an empty list gives false.
bool any_of(const CollectorState& state, std::initializer_list<Dataset> kinds) {
  for (Dataset kind : kinds)
    if (state.needs(kind)) return true;
  return false;
}

// These datasets attribute rows to heroes through pawns, so requesting any one of them turns on
// pawn hero tracking and its key.
bool needs_pawn_heroes(const CollectorState& state) {
  return any_of(state, {Dataset::abilities, Dataset::kills, Dataset::damage,
                        Dataset::sinners_sacrifice, Dataset::active_modifiers, Dataset::urn,
                        Dataset::ability_ticks});
}

// The key table, walked once per pass from top to bottom; a class without serializer or a field
// that does not resolve leaves its keys absent.
void resolve_keys(CollectorState& state, const ParserState& parser_state) {
  const auto& serializers = parser_state.serializers;
  CollectorKeys& keys = state.keys;
  if (needs_pawn_heroes(state)) {
    // The pawn hero key is resolved only when a pawn-hero dataset is requested and the pawn class
    // has a serializer.
    if (const auto* pawn = serializers.find(kPlayerPawn)) keys.pawn_hero_id = heroes::resolve_pawn_hero_id_key(*pawn);
  }
  const auto* controller = serializers.find(kPlayerController);
  // Item purchases and chat both read the hero id and steam id from the controller.
  if (controller != nullptr && any_of(state, {Dataset::item_purchases, Dataset::chat})) {
    keys.controller_hero_id = controller->resolve_field_key("m_PlayerDataGlobal.m_nHeroID");
    keys.controller_steam_id = controller->resolve_field_key("m_steamID");
  }
  if (controller != nullptr && state.needs(Dataset::ability_upgrades)) {
    // The hero id key is resolved here only if the purchase and chat block above did not already
    // resolve it.
    if (!keys.controller_hero_id)
      keys.controller_hero_id = controller->resolve_field_key("m_PlayerDataGlobal.m_nHeroID");
    keys.upgrade_slots = UpgradeSlotKeys::resolve(*controller);
  }
  if (controller != nullptr && state.needs(Dataset::stat_modifier_events)) {
    // Same reuse of the hero id key as for upgrades, then the stat viewer keys.
    if (!keys.controller_hero_id)
      keys.controller_hero_id = controller->resolve_field_key("m_PlayerDataGlobal.m_nHeroID");
    keys.stat_viewer = resolve_stat_viewer_keys(*controller);
  }
  // The world datasets' blocks, in the order of their trackers; each resolves on its own classes.
  if (!serializers.serializers().empty()) {
    // The world trackers resolve only when serializers exist. keys_resolved is still set below
    // either way, so this block runs only on the first call.
    if (state.needs(Dataset::objectives)) state.objectives.resolve(serializers);
    if (state.needs(Dataset::neutrals)) state.neutrals.resolve(serializers);
    if (state.needs(Dataset::breakables)) state.breakables.resolve(serializers);
    if (state.needs(Dataset::sinners_sacrifice)) state.sinners_sacrifice.resolve(serializers);
    if (state.needs(Dataset::street_brawl_ticks)) state.street_brawl_ticks.resolve(serializers);
    if (state.needs(Dataset::rift)) state.rift.resolve(serializers);
  }
  // These two resolve whether or not any serializer is present.
  if (state.needs(Dataset::active_modifiers)) state.active_modifiers.resolve(serializers);
  if (state.needs(Dataset::urn)) state.urn.resolve(serializers);
  // track_entities calls resolve_keys only while this flag is unset.
  state.keys_resolved = true;
}

// The entity trackers, in their fixed order; both collectors run exactly these.
void track_entities(CollectorState& state, const ParserState& parser_state) {
  const bool sinners = state.needs(Dataset::sinners_sacrifice);
  // The sacrifice tracker's flush runs first on each tick, with the current tick, before keys are
  // resolved or any other tracker runs.
  if (sinners) state.sinners_sacrifice.flush_unclaimed(parser_state.tick);
  // Keys are resolved on the first call, using the serializers the parser holds at that point.
  if (!state.keys_resolved) resolve_keys(state, parser_state);
  // The game-rules trackers look at the game-rules entity at every call.
  const bool brawl = state.needs(Dataset::street_brawl_ticks);
  const bool rift = state.needs(Dataset::rift);
  // The game-rules entity is looked up once and shared by both trackers, and only when at least
  // one of them is on.
  const Entity* rules = brawl || rift ? trackers::game_rules_proxy(parser_state.entities.slots()) : nullptr;
  if (brawl) state.street_brawl_ticks.collect(parser_state.tick, rules);
  if (rift) state.rift.collect(parser_state, rules);
  // Pawn heroes are updated before the trackers and message handlers that read them, such as
  // ability_ticks, urn, damage and ability uses.
  if (needs_pawn_heroes(state)) state.pawn_heroes.update(parser_state, state.keys.pawn_hero_id);
  // Trackers of touched entities cost nothing in a tick that touched none.
  const bool touched = !parser_state.entities.touched().empty();
  // Upgrades use the controller hero key and slot keys resolved above; collect returns at once
  // when the hero key is absent.
  if (touched && state.needs(Dataset::ability_upgrades))
    state.ability_upgrades.collect(parser_state, state.keys.controller_hero_id,
                                   state.keys.upgrade_slots);
  if (touched && state.needs(Dataset::objectives)) state.objectives.collect(parser_state);
  // Stat modifier events also need the stat modifier types input; without it the tracker is never
  // called.
  if (touched && state.needs(Dataset::stat_modifier_events) && state.inputs.stat_modifier_types)
    state.stat_modifiers.collect(parser_state, state.keys.controller_hero_id, state.keys.stat_viewer,
                                 *state.inputs.stat_modifier_types);
  // The modifier table changes without entities: this tracker runs at every call.
  if (state.needs(Dataset::active_modifiers))
    state.active_modifiers.collect(parser_state, state.pawn_heroes);
  if (touched && state.needs(Dataset::ability_ticks))
    state.ability_ticks.collect(parser_state, state.pawn_heroes);
  // The urn tracker runs on every call, whether or not anything was touched.
  if (state.needs(Dataset::urn)) state.urn.collect(parser_state, state.pawn_heroes);
  if (touched && state.needs(Dataset::neutrals)) state.neutrals.collect(parser_state);
  // Breakables run on every call because they read the change list, which can hold leaves and
  // deletions in a tick that touched nothing.
  if (state.needs(Dataset::breakables)) state.breakables.collect(parser_state);
  // Deletions come without touched entities: this tracker runs at every call.
  if (sinners) state.sinners_sacrifice.collect(parser_state);
}

constexpr int32_t kDamage = proto::CCitadelUserMessageDamage::kId;
constexpr int32_t kHeroKilled = proto::CCitadelUserMsgHeroKilled::kId;
constexpr int32_t kFlexSlot = proto::CCitadelUserMsgFlexSlotUnlocked::kId;
constexpr int32_t kAbilityUsed = proto::CCitadelUserMessageImportantAbilityUsed::kId;
constexpr int32_t kAbilitiesChanged = proto::CCitadelUserMsgAbilitiesChanged::kId;
constexpr int32_t kChat = proto::CCitadelUserMsgChatMsg::kId;
constexpr int32_t kBossKilled = proto::CCitadelUserMsgBossKilled::kId;
// The mid-boss spawn id is taken from the id enum, unlike the ids next to it, which come from
// message classes.
constexpr int32_t kMidBossSpawned = user_message_id(Id::k_EUserMsg_MidBossSpawned);
constexpr int32_t kRejuvStatus = proto::CCitadelUserMsgRejuvStatus::kId;
constexpr int32_t kStreetBrawlScoring = proto::CCitadelUserMsgStreetBrawlScoring::kId;

void message_step(CollectorState& state, const ParserState& parser_state,
                  std::span<const GameEvent> events) {
  // Events are handled in their given order. Each type reaches at most one branch, and types not
  // listed are ignored.
  for (const GameEvent& event : events) {
    const int32_t type = event.message_type;
    const std::span<const uint8_t> payload = event.payload;
    if (type == kHeroKilled) {
      if (state.needs(Dataset::kills)) state.combat.add_kill(payload, event.tick);
    } else if (type == kDamage) {
      // A damage message is decoded once and shared by the damage and sinners_sacrifice datasets.
      if (!any_of(state, {Dataset::damage, Dataset::sinners_sacrifice})) continue;
      auto message = vesk_proto::wire::decode<proto::CCitadelUserMessageDamage>(payload);
      // Only the first decode failure is kept, and only when sinners_sacrifice is requested;
      // finish_pass reports it.
      if (!message && state.needs(Dataset::sinners_sacrifice) && !state.damage_failure)
        state.damage_failure = "Failed to decode Damage event: " + message.error().to_string();
      if (message && state.needs(Dataset::sinners_sacrifice))
        state.sinners_sacrifice.add_damage(*message, event.tick, parser_state, state.pawn_heroes);
      // The damage dataset receives the result even when decoding failed. It is moved in last,
      // after sinners_sacrifice has read it.
      if (state.needs(Dataset::damage))
        state.combat.add_damage(std::move(message), event.tick, parser_state,
                                state.keys.pawn_hero_id);
    } else if (type == GameFacts::kGameOverType || type == GameFacts::kBannedHeroesType) {
      // Game-over and banned-heroes events are always recorded, whatever datasets are requested.
      state.facts.add(type, payload, event.tick);
    } else if (type == kFlexSlot) {
      if (state.needs(Dataset::flex_slots)) state.player_messages.add_flex_slot(payload, event.tick);
    } else if (type == kAbilityUsed) {
      if (state.needs(Dataset::abilities))
        state.combat.add_ability_use(payload, event.tick, state.pawn_heroes);
    } else if (type == kAbilitiesChanged) {
      if (state.needs(Dataset::item_purchases)) {
        const ControllerKeys keys{state.keys.controller_hero_id, state.keys.controller_steam_id};
        // The directory is passed as a view into state.inputs, so that string must outlive the
        // call.
        std::optional<std::string_view> directory;
        if (state.inputs.game_directory) directory = *state.inputs.game_directory;
        state.player_messages.add_item_change(payload, event.tick, parser_state, keys, directory);
      }
    } else if (type == kChat) {
      if (state.needs(Dataset::chat)) {
        const ControllerKeys keys{state.keys.controller_hero_id, state.keys.controller_steam_id};
        state.player_messages.add_chat(payload, event.tick, parser_state, keys);
      }
    } else if (type == kBossKilled || type == kMidBossSpawned || type == kRejuvStatus) {
      // Boss killed, mid-boss spawned and rejuv status share one handler, which receives the type
      // to tell them apart.
      if (state.needs(Dataset::mid_boss)) state.match_messages.add_mid_boss(type, payload, event.tick);
    } else if (type == kStreetBrawlScoring) {
      if (state.needs(Dataset::street_brawl_rounds))
        state.match_messages.add_street_brawl_scoring(payload, event.tick);
    }
  }
}

FrameColumns message_frame(util::Expected<std::vector<Column>, std::string> built) {
  // A build error string becomes a MessageError; on success the columns are moved out.
  if (!built) return util::unexpected(MessageError{std::move(built).error()});
  return std::move(*built);
}

}  // namespace

void collect_event_tick(CollectorState& state, const ParserState& parser_state,
                        std::span<const GameEvent> events) {
  // Entities are tracked before messages, so the message handlers see this tick's pawn heroes and
  // resolved keys.
  track_entities(state, parser_state);
  message_step(state, parser_state, events);
}

// Ticks without events still run the same entity trackers.
void collect_entity_tick(CollectorState& state, const ParserState& parser_state) {
  track_entities(state, parser_state);
}

std::optional<MessageError> finish_pass(CollectorState& state) {
  if (state.needs(Dataset::sinners_sacrifice)) {
    // finish runs before the damage failure check, so the tracker is finished even when the pass
    // reports an error.
    state.sinners_sacrifice.finish();
    if (state.damage_failure) return MessageError{*state.damage_failure};
  }
  return std::nullopt;
}

// Each case moves out the collector behind one dataset. A dataset kind not listed gives none.
std::optional<FrameColumns> take_frame(CollectorState& state, Dataset kind) {
  switch (kind) {
    // Kills and damage can fail when built, so their result passes through message_frame; the
    // other cases return columns directly.
    case Dataset::kills: return message_frame(std::move(state.combat).kills_frame(state.pawn_heroes));
    case Dataset::damage: return message_frame(std::move(state.combat).damage_frame());
    case Dataset::abilities: return std::move(state.combat).abilities_frame();
    case Dataset::flex_slots: return std::move(state.player_messages).flex_slots_frame();
    case Dataset::item_purchases: return std::move(state.player_messages).item_purchases_frame();
    case Dataset::chat: return std::move(state.player_messages).chat_frame();
    case Dataset::mid_boss: return std::move(state.match_messages).mid_boss_frame();
    case Dataset::street_brawl_rounds:
      return std::move(state.match_messages).street_brawl_rounds_frame();
    case Dataset::ability_upgrades: return std::move(state.ability_upgrades).frame();
    case Dataset::ability_ticks: return std::move(state.ability_ticks).frame();
    case Dataset::objectives: return std::move(state.objectives).frame();
    case Dataset::neutrals: return std::move(state.neutrals).frame();
    case Dataset::active_modifiers: return std::move(state.active_modifiers).frame();
    case Dataset::urn: return std::move(state.urn).frame();
    // Breakables take their subclass names from the state's inputs.
    case Dataset::breakables: return std::move(state.breakables).frame(state.inputs.breakable_names);
    case Dataset::sinners_sacrifice: return std::move(state.sinners_sacrifice).frame();
    case Dataset::stat_modifier_events: return std::move(state.stat_modifiers).frame();
    case Dataset::rift: return std::move(state.rift).frame();
    case Dataset::street_brawl_ticks: return std::move(state.street_brawl_ticks).frame();
    default: return std::nullopt;
  }
}

}  // namespace vesk::datasets
