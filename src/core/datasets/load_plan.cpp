/*
 * Turns a request into a LoadPlan. needed_kinds widens the requested kinds to their load groups
 * and drops the cached ones. plan_load then walks the kKindNeeds table, joining the message ids
 * and entity classes of every needed row, and puts the pass in message mode if any needed row
 * reads messages. needs_messages and the two any_ queries read the same table and bitset.
 */
#include "core/datasets/load_plan.h"

#include <initializer_list>
#include <string_view>

#include "core/datasets/game_facts.h"
#include "proto/message_ids.h"

namespace vesk::datasets {

namespace {

using Id = vesk_proto::proto::CitadelUserMessageIds;
using vesk_proto::proto::user_message_id;

constexpr std::string_view kPawn = "CCitadelPlayerPawn";
constexpr std::string_view kController = "CCitadelPlayerController";
constexpr std::string_view kGameRules = "CCitadelGameRulesProxy";

// This is one table row. The kinds absent from the table (player_ticks, world_ticks and troopers)
// add no messages or classes.
struct KindNeeds {
  Dataset kind;
  std::initializer_list<Id> messages;
  std::initializer_list<std::string_view> classes;
  bool with_messages;
};

// One row per load-pass kind: the messages it reads, the entity classes it reads, its mode.
const KindNeeds kKindNeeds[] = {
    {Dataset::abilities, {Id::k_EUserMsg_ImportantAbilityUsed}, {kPawn}, true},
    {Dataset::ability_upgrades, {}, {kController}, false},
    {Dataset::ability_ticks, {}, {kPawn}, false},  // and every ability class, found per demo
    {Dataset::chat, {Id::k_EUserMsg_ChatMsg}, {kController}, true},
    {Dataset::mid_boss,
     {Id::k_EUserMsg_MidBossSpawned, Id::k_EUserMsg_BossKilled, Id::k_EUserMsg_RejuvStatus},
     {kPawn},
     true},
    {Dataset::objectives,
     {},
     {"CNPC_Boss_Tier2", "CNPC_Boss_Tier3", "CNPC_BarrackBoss", "CNPC_MidBoss",
      "CCitadel_Destroyable_Building"},
     false},
    {Dataset::kills, {Id::k_EUserMsg_HeroKilled}, {kPawn}, true},
    {Dataset::damage, {Id::k_EUserMsg_Damage}, {kPawn}, true},
    {Dataset::flex_slots, {Id::k_EUserMsg_FlexSlotUnlocked}, {}, true},
    {Dataset::item_purchases, {Id::k_EUserMsg_AbilitiesChanged}, {kController}, true},
    {Dataset::neutrals, {}, {"CNPC_TrooperNeutral"}, false},
    {Dataset::breakables, {}, {"CCitadel_BreakableProp"}, false},
    {Dataset::sinners_sacrifice,
     {Id::k_EUserMsg_Damage},
     {kPawn, "CNPC_Neutral_SinnersSacrifice", "CNPC_Neutral_SinnersSacrifice_Hideout"},
     true},
    {Dataset::stat_modifier_events, {}, {kController}, false},
    {Dataset::active_modifiers, {}, {kGameRules, kPawn, kController}, false},
    {Dataset::urn, {}, {kPawn, "CCitadelIdolReturnTrigger"}, false},
    {Dataset::rift, {}, {kGameRules, "CCitadelItemKothSpawner"}, false},
    {Dataset::street_brawl_ticks, {}, {kGameRules}, false},
    {Dataset::street_brawl_rounds, {Id::k_EUserMsg_StreetBrawlScoring}, {}, true},
};

const KindNeeds* needs_of(Dataset kind) {
  for (const KindNeeds& row : kKindNeeds)
    if (row.kind == kind) return &row;
  // A kind without a row, such as a snapshot kind, gives nullptr.
  return nullptr;
}

}  // namespace

bool needs_messages(Dataset kind) {
  const KindNeeds* row = needs_of(kind);
  // Returns false for kinds with no row.
  return row != nullptr && row->with_messages;
}

bool LoadPlan::any_load_pass_kind() const {
  for (size_t i = 0; i < kDatasetCount; ++i)
    if (needed.test(i) && !is_snapshot_kind(static_cast<Dataset>(i))) return true;
  return false;
}

bool LoadPlan::any_snapshot_kind() const {
  return needs(Dataset::player_ticks) || needs(Dataset::world_ticks) || needs(Dataset::troopers);
}

Needed needed_kinds(std::span<const Dataset> requested, const Needed& cached) {
  Needed wanted;
  const auto group = [&](std::initializer_list<Dataset> kinds) {
    for (Dataset kind : kinds) wanted.set(slot(kind));
  };
  for (Dataset kind : requested) {
    // Example: requesting chat alone sets ability_upgrades, item_purchases and chat; if
    // item_purchases is cached, the result is ability_upgrades and chat.
    if (kind == Dataset::kills || kind == Dataset::abilities) {
      group({Dataset::kills, Dataset::abilities});
    } else if (kind == Dataset::ability_upgrades || kind == Dataset::item_purchases ||
               kind == Dataset::chat) {
      group({Dataset::ability_upgrades, Dataset::item_purchases, Dataset::chat});
    } else {
      wanted.set(slot(kind));
    }
  }
  // Cached kinds are removed only after grouping, so a cached group member is not reloaded even
  // though its partners are.
  return wanted & ~cached;
}

LoadPlan plan_load(const Needed& needed, bool always_events_scanned) {
  LoadPlan plan;
  plan.needed = needed;
  if (!always_events_scanned) {
    // These two types are added whatever the needed kinds are; they never change with_messages.
    plan.event_types.insert(GameFacts::kGameOverType);
    plan.event_types.insert(GameFacts::kBannedHeroesType);
  }
  for (const KindNeeds& row : kKindNeeds) {
    if (!plan.needs(row.kind)) continue;
    // user_message_id turns each enumerated id into the integer message type held in event_types.
    for (Id id : row.messages) plan.event_types.insert(user_message_id(id));
    for (std::string_view name : row.classes) plan.entity_classes.emplace(name);
    // One needed row with messages puts the whole pass in message mode.
    plan.with_messages = plan.with_messages || row.with_messages;
  }
  return plan;
}

}  // namespace vesk::datasets
