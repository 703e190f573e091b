// The game's user messages that the event datasets decode from queued event payloads, chosen by
// message-type id (CitadelUserMessageIds). The post-match details message (316) lives with the
// post-match metadata.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/message_ids.h"
#include "proto/modifier_entry.h"
#include "proto/wire/message.h"

namespace vesk_proto::proto {

// 300: one damage event. Number 30 is skipped.
struct CCitadelUserMessageDamage {
  std::optional<int32_t> damage;
  // The old integer form at number 2 and the float pre_damage at 27 are separate members. A reader
  // must choose between them and check each one's presence.
  std::optional<int32_t> pre_damage_deprecated;
  std::optional<int32_t> type;          // engine damage type
  std::optional<int32_t> citadel_type;  // game damage type
  // Every component of a CMsgVector is optional, so a payload may carry a partial position, for
  // example x and y without z.
  std::optional<CMsgVector> origin;
  std::optional<int32_t> entindex_victim;
  std::optional<int32_t> entindex_inflictor;
  std::optional<int32_t> entindex_attacker;
  std::optional<int32_t> entindex_ability;
  // Like pre_damage, the old integer form at 10 and the float damage_absorbed at 28 coexist as
  // separate members.
  std::optional<int32_t> damage_absorbed_deprecated;
  std::optional<int32_t> victim_health_max;
  std::optional<int32_t> victim_health_new;
  // This is the only 64-bit member of the message.
  std::optional<uint64_t> flags;
  std::optional<int32_t> ability_id;
  std::optional<int32_t> attacker_class;
  std::optional<int32_t> victim_class;
  std::optional<int32_t> victim_shield_max;
  std::optional<int32_t> victim_shield_new;
  std::optional<int32_t> hits;
  std::optional<int32_t> health_lost;
  std::optional<int32_t> hitgroup_id;
  std::optional<int32_t> entindex_attacking_object;
  std::optional<CMsgVector> damage_direction;
  std::optional<bool> is_secondary_stat;
  std::optional<float> effectiveness;
  std::optional<float> crit_damage;
  std::optional<float> pre_damage;
  std::optional<float> damage_absorbed;
  // Field 29. Number 30 has no member, so attacker_subclass takes 31.
  std::optional<int32_t> server_tick;
  std::optional<int32_t> attacker_subclass;

  // Unlike CMsgVector and CModifierTableEntry, the message structs in this file declare no
  // operator==. Comparing two decoded messages therefore needs explicit field-by-field code.
  static constexpr const char* kName = "CCitadelUserMessageDamage";
  // Computed in a constant expression by user_message_id from the enum entry. Payloads are chosen
  // by this value, so naming the wrong entry would send another message's payloads to this table.
  static constexpr int32_t kId = user_message_id(CitadelUserMessageIds::k_EUserMsg_Damage);
  static constexpr auto fields() {
    using M = CCitadelUserMessageDamage;
    using wire::field;
    // Numbers 1 to 29, then 31. origin and damage_direction decode as nested CMsgVector messages.
    return wire::table(
        field<1, &M::damage>("damage"), field<2, &M::pre_damage_deprecated>("pre_damage_deprecated"),
        field<3, &M::type>("type"), field<4, &M::citadel_type>("citadel_type"),
        field<5, &M::origin>("origin"), field<6, &M::entindex_victim>("entindex_victim"),
        field<7, &M::entindex_inflictor>("entindex_inflictor"),
        field<8, &M::entindex_attacker>("entindex_attacker"),
        field<9, &M::entindex_ability>("entindex_ability"),
        field<10, &M::damage_absorbed_deprecated>("damage_absorbed_deprecated"),
        field<11, &M::victim_health_max>("victim_health_max"),
        field<12, &M::victim_health_new>("victim_health_new"), field<13, &M::flags>("flags"),
        field<14, &M::ability_id>("ability_id"), field<15, &M::attacker_class>("attacker_class"),
        field<16, &M::victim_class>("victim_class"), field<17, &M::victim_shield_max>("victim_shield_max"),
        field<18, &M::victim_shield_new>("victim_shield_new"), field<19, &M::hits>("hits"),
        field<20, &M::health_lost>("health_lost"), field<21, &M::hitgroup_id>("hitgroup_id"),
        field<22, &M::entindex_attacking_object>("entindex_attacking_object"),
        field<23, &M::damage_direction>("damage_direction"),
        field<24, &M::is_secondary_stat>("is_secondary_stat"), field<25, &M::effectiveness>("effectiveness"),
        field<26, &M::crit_damage>("crit_damage"), field<27, &M::pre_damage>("pre_damage"),
        field<28, &M::damage_absorbed>("damage_absorbed"), field<29, &M::server_tick>("server_tick"),
        field<31, &M::attacker_subclass>("attacker_subclass"));
  }
};

// 309.
struct CCitadelUserMsgAbilitiesChanged {
  std::optional<int32_t> purchaser_player_slot;
  std::optional<int32_t> ability_id;
  // Held as a raw int32. The kinds of change are not restricted by anything in this struct.
  std::optional<int32_t> change;  // kind of change

  static constexpr const char* kName = "CCitadelUserMsgAbilitiesChanged";
  static constexpr int32_t kId = user_message_id(CitadelUserMessageIds::k_EUserMsg_AbilitiesChanged);
  static constexpr auto fields() {
    using M = CCitadelUserMsgAbilitiesChanged;
    return wire::table(wire::field<1, &M::purchaser_player_slot>("purchaser_player_slot"),
                       wire::field<2, &M::ability_id>("ability_id"), wire::field<3, &M::change>("change"));
  }
};

// 314.
struct CCitadelUserMsgChatMsg {
  std::optional<int32_t> player_slot;
  // An optional string: an empty text and an absent field are different values.
  std::optional<std::string> text;
  std::optional<bool> all_chat;
  std::optional<int32_t> lane_color;

  static constexpr const char* kName = "CCitadelUserMsgChatMsg";
  static constexpr int32_t kId = user_message_id(CitadelUserMessageIds::k_EUserMsg_ChatMsg);
  static constexpr auto fields() {
    using M = CCitadelUserMsgChatMsg;
    return wire::table(wire::field<1, &M::player_slot>("player_slot"), wire::field<2, &M::text>("text"),
                       wire::field<3, &M::all_chat>("all_chat"),
                       wire::field<4, &M::lane_color>("lane_color"));
  }
};

// 319.
struct CCitadelUserMsgHeroKilled {
  std::optional<int32_t> entindex_victim;
  std::optional<int32_t> entindex_inflictor;
  std::optional<int32_t> entindex_attacker;
  // A repeated field, so absence and an empty list look alike. A kill with no assisters cannot be
  // told from one whose sender omitted the field, unlike the optional members around it.
  std::vector<int32_t> entindex_assisters;
  std::optional<int32_t> entindex_scorer;
  std::optional<int32_t> respawn_reason;
  std::optional<int32_t> victim_team_number;
  std::optional<int32_t> killfeed_gold;
  std::optional<int32_t> killer_ability_id;

  static constexpr const char* kName = "CCitadelUserMsgHeroKilled";
  static constexpr int32_t kId = user_message_id(CitadelUserMessageIds::k_EUserMsg_HeroKilled);
  static constexpr auto fields() {
    using M = CCitadelUserMsgHeroKilled;
    using wire::field;
    // Numbers 1 to 9, with no gaps.
    return wire::table(field<1, &M::entindex_victim>("entindex_victim"),
                       field<2, &M::entindex_inflictor>("entindex_inflictor"),
                       field<3, &M::entindex_attacker>("entindex_attacker"),
                       field<4, &M::entindex_assisters>("entindex_assisters"),
                       field<5, &M::entindex_scorer>("entindex_scorer"),
                       field<6, &M::respawn_reason>("respawn_reason"),
                       field<7, &M::victim_team_number>("victim_team_number"),
                       field<8, &M::killfeed_gold>("killfeed_gold"),
                       field<9, &M::killer_ability_id>("killer_ability_id"));
  }
};

// 346.
struct CCitadelUserMessageGameOver {
  std::optional<int32_t> winning_team;
  // Kept as an optional bool, so a missing flag stays distinct from false.
  std::optional<bool> just_a_test;

  static constexpr const char* kName = "CCitadelUserMessageGameOver";
  static constexpr int32_t kId = user_message_id(CitadelUserMessageIds::k_EUserMsg_GameOver);
  static constexpr auto fields() {
    return wire::table(wire::field<1, &CCitadelUserMessageGameOver::winning_team>("winning_team"),
                       wire::field<2, &CCitadelUserMessageGameOver::just_a_test>("just_a_test"));
  }
};

// 347.
struct CCitadelUserMsgBossKilled {
  std::optional<int32_t> objective_team;
  std::optional<int32_t> objective_mask_change;
  std::optional<int32_t> entity_killed;
  std::optional<int32_t> entity_killed_class;
  std::optional<int32_t> entity_killer;
  // The only float member. The other numeric members are int32.
  std::optional<float> gametime;
  std::optional<int32_t> bosses_remaining;
  // A nested CMsgVector whose components can each be absent.
  std::optional<CMsgVector> entity_position;
  std::optional<int32_t> killfeed_gold;
  std::optional<int32_t> killer_ability_id;

  static constexpr const char* kName = "CCitadelUserMsgBossKilled";
  static constexpr int32_t kId = user_message_id(CitadelUserMessageIds::k_EUserMsg_BossKilled);
  static constexpr auto fields() {
    using M = CCitadelUserMsgBossKilled;
    using wire::field;
    // Numbers 1 to 10, with no gaps.
    return wire::table(field<1, &M::objective_team>("objective_team"),
                       field<2, &M::objective_mask_change>("objective_mask_change"),
                       field<3, &M::entity_killed>("entity_killed"),
                       field<4, &M::entity_killed_class>("entity_killed_class"),
                       field<5, &M::entity_killer>("entity_killer"), field<6, &M::gametime>("gametime"),
                       field<7, &M::bosses_remaining>("bosses_remaining"),
                       field<8, &M::entity_position>("entity_position"),
                       field<9, &M::killfeed_gold>("killfeed_gold"),
                       field<10, &M::killer_ability_id>("killer_ability_id"));
  }
};

// 350. `killing_team` and `player_pawn` are checked as varints and not read.
struct CCitadelUserMsgRejuvStatus {
  // Declared uint32, unlike user_team and event_type, which are int32.
  std::optional<uint32_t> killing_team;
  std::optional<uint32_t> player_pawn;
  std::optional<int32_t> user_team;
  std::optional<int32_t> event_type;

  static constexpr const char* kName = "CCitadelUserMsgRejuvStatus";
  static constexpr int32_t kId = user_message_id(CitadelUserMessageIds::k_EUserMsg_RejuvStatus);
  static constexpr auto fields() {
    using M = CCitadelUserMsgRejuvStatus;
    // Numbers 1 to 4, with no gaps.
    return wire::table(wire::field<1, &M::killing_team>("killing_team"),
                       wire::field<2, &M::player_pawn>("player_pawn"),
                       wire::field<3, &M::user_team>("user_team"),
                       wire::field<4, &M::event_type>("event_type"));
  }
};

// 356.
struct CCitadelUserMsgFlexSlotUnlocked {
  std::optional<int32_t> team_number;
  std::optional<int32_t> flexslot_unlocked;

  static constexpr const char* kName = "CCitadelUserMsgFlexSlotUnlocked";
  static constexpr int32_t kId = user_message_id(CitadelUserMessageIds::k_EUserMsg_FlexSlotUnlocked);
  static constexpr auto fields() {
    using M = CCitadelUserMsgFlexSlotUnlocked;
    // Numbers 1 and 2. Both members are optional int32.
    return wire::table(wire::field<1, &M::team_number>("team_number"),
                       wire::field<2, &M::flexslot_unlocked>("flexslot_unlocked"));
  }
};

// 362. `just_a_test` is checked as a varint and not read.
struct CCitadelUserMsgStreetBrawlScoring {
  std::optional<int32_t> scoring_team;
  std::optional<bool> just_a_test;
  // Each team's score is a separate optional member, so one can be present without the other.
  std::optional<int32_t> sapphire_score;
  std::optional<int32_t> amber_score;

  static constexpr const char* kName = "CCitadelUserMsgStreetBrawlScoring";
  static constexpr int32_t kId = user_message_id(CitadelUserMessageIds::k_EUserMsg_StreetBrawlScoring);
  static constexpr auto fields() {
    using M = CCitadelUserMsgStreetBrawlScoring;
    // Numbers 1 to 4, with no gaps.
    return wire::table(wire::field<1, &M::scoring_team>("scoring_team"),
                       wire::field<2, &M::just_a_test>("just_a_test"),
                       wire::field<3, &M::sapphire_score>("sapphire_score"),
                       wire::field<4, &M::amber_score>("amber_score"));
  }
};

// 365.
struct CCitadelUserMessageImportantAbilityUsed {
  std::optional<int32_t> player;
  std::optional<int32_t> caster;
  // The ability is carried by name as a string, not by numeric id as in the damage and kill
  // messages.
  std::optional<std::string> ability_name;

  static constexpr const char* kName = "CCitadelUserMessageImportantAbilityUsed";
  static constexpr int32_t kId = user_message_id(CitadelUserMessageIds::k_EUserMsg_ImportantAbilityUsed);
  static constexpr auto fields() {
    using M = CCitadelUserMessageImportantAbilityUsed;
    return wire::table(wire::field<1, &M::player>("player"), wire::field<2, &M::caster>("caster"),
                       wire::field<3, &M::ability_name>("ability_name"));
  }
};

// 366.
struct CCitadelUserMsgBannedHeroes {
  // A repeated field: an empty vector means no banned heroes or an absent field.
  std::vector<uint32_t> banned_hero_ids;

  static constexpr const char* kName = "CCitadelUserMsgBannedHeroes";
  static constexpr int32_t kId = user_message_id(CitadelUserMessageIds::k_EUserMsg_BannedHeroes);
  static constexpr auto fields() {
    // A single repeated field at number 1.
    return wire::table(wire::field<1, &CCitadelUserMsgBannedHeroes::banned_hero_ids>("banned_hero_ids"));
  }
};

}  // namespace vesk_proto::proto
