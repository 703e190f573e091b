/*
 * Checks the in-game user message decoders against payloads written with ProtoWriter. It covers
 * their field tables, decoding of every field, merging of a nested vector that occurs twice,
 * packed and single repeated ids, empty payloads and error text. Each test decodes with
 * wire::decode and compares optional members, and a field not in the payload stays absent. Unknown
 * numbers of several wire types are mixed among known ones to show they are skipped. Error cases
 * go through expect_errors, whose texts name the innermost field first and then each enclosing
 * Message.field.
 */
#include "proto/user_messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/proto_checks.h"
#include "support/proto_writer.h"

namespace vesk_proto::proto {
namespace {

using namespace vesk_test;  // ProtoWriter and the shared message-reader checks


TEST(UserMessagesFieldTables, NumbersAndNames) {
  expect_sound_table<CCitadelUserMessageDamage>();
  expect_sound_table<CCitadelUserMsgAbilitiesChanged>();
  expect_sound_table<CCitadelUserMsgChatMsg>();
  expect_sound_table<CCitadelUserMsgHeroKilled>();
  expect_sound_table<CCitadelUserMessageGameOver>();
  expect_sound_table<CCitadelUserMsgBossKilled>();
  expect_sound_table<CCitadelUserMsgRejuvStatus>();
  expect_sound_table<CCitadelUserMsgFlexSlotUnlocked>();
  expect_sound_table<CCitadelUserMsgStreetBrawlScoring>();
  expect_sound_table<CCitadelUserMessageImportantAbilityUsed>();
  expect_sound_table<CCitadelUserMsgBannedHeroes>();
  // Damage numbers run 1 to 29 and then 31. Number 30 has no field, which lets DecodesEveryField
  // write it to show it is skipped.
  std::vector<uint32_t> damage = range(1, 29);
  damage.push_back(31);
  EXPECT_EQ(field_numbers<CCitadelUserMessageDamage>(), damage);
  EXPECT_EQ(field_numbers<CCitadelUserMsgHeroKilled>(), range(1, 9));
  EXPECT_EQ(field_numbers<CCitadelUserMsgBossKilled>(), range(1, 10));
}

TEST(CCitadelUserMessageDamage, DecodesEveryField) {
  ProtoWriter w;
  // Every varint 32 field holds 1000 + its number.
  for (uint32_t n : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 14u, 15u, 16u, 17u, 18u, 19u, 20u, 21u,
                     22u, 29u, 31u}) {
    w.uint(n, 1000 + n);
  }
  // The remaining numbers use other wire types: 5 and 23 are nested vectors, 13 carries a value
  // above 32 bits, 24 is a bool, 25 to 28 are 32-bit floats, and 30 and 32 are unknown and
  // skipped.
  w.message(5, ProtoWriter().f32(1, 1.0f).f32(2, 2.0f).f32(3, 3.0f))
      .uint(13, 1ull << 63)
      .message(23, ProtoWriter().f32(1, -1.0f))
      .boolean(24, true)
      .f32(25, 0.5f)
      .f32(26, 12.0f)
      .f32(27, 130.5f)
      .f32(28, 4.25f)
      .text(30, "ignored")
      .fixed64(32, 0);
  auto decoded = wire::decode<CCitadelUserMessageDamage>(w.bytes());
  ASSERT_TRUE(decoded) << decoded.error().to_string();
  const auto& m = *decoded;
  // Each varint expectation follows the 1000 + number rule, for example entindex_victim is field
  // 6, so it reads 1006.
  EXPECT_EQ(m.damage, 1001);
  EXPECT_EQ(m.pre_damage_deprecated, 1002);
  EXPECT_EQ(m.type, 1003);
  EXPECT_EQ(m.citadel_type, 1004);
  EXPECT_EQ(m.entindex_victim, 1006);
  EXPECT_EQ(m.entindex_inflictor, 1007);
  EXPECT_EQ(m.entindex_attacker, 1008);
  EXPECT_EQ(m.entindex_ability, 1009);
  EXPECT_EQ(m.damage_absorbed_deprecated, 1010);
  EXPECT_EQ(m.victim_health_max, 1011);
  EXPECT_EQ(m.victim_health_new, 1012);
  EXPECT_EQ(m.ability_id, 1014);
  EXPECT_EQ(m.attacker_class, 1015);
  EXPECT_EQ(m.victim_class, 1016);
  EXPECT_EQ(m.victim_shield_max, 1017);
  EXPECT_EQ(m.victim_shield_new, 1018);
  EXPECT_EQ(m.hits, 1019);
  EXPECT_EQ(m.health_lost, 1020);
  EXPECT_EQ(m.hitgroup_id, 1021);
  EXPECT_EQ(m.entindex_attacking_object, 1022);
  EXPECT_EQ(m.server_tick, 1029);
  EXPECT_EQ(m.attacker_subclass, 1031);
  // Only three components were written to origin, so the fourth stays absent, and damage_direction
  // received only x.
  EXPECT_EQ(m.origin, (CMsgVector{1.0f, 2.0f, 3.0f, std::nullopt}));
  // flags keeps the full value 2^63, so the field holds 64 bits without truncation.
  EXPECT_EQ(m.flags, 1ull << 63);
  EXPECT_EQ(m.damage_direction, (CMsgVector{-1.0f, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(m.is_secondary_stat, true);
  EXPECT_EQ(m.effectiveness, 0.5f);
  EXPECT_EQ(m.crit_damage, 12.0f);
  EXPECT_EQ(m.pre_damage, 130.5f);
  EXPECT_EQ(m.damage_absorbed, 4.25f);
}

TEST(CCitadelUserMessageDamage, OriginOccurringTwiceMerges) {
  ProtoWriter w;
  // Both field-5 occurrences merge into one origin. x comes from the first, y is overwritten from
  // 2 to 5 by the second, and the fourth component comes from the second, while z was never
  // written. The unknown field 30 between them does not interrupt the merge.
  w.message(5, ProtoWriter().f32(1, 1.0f).f32(2, 2.0f))
      .uint(30, 9)
      .message(5, ProtoWriter().f32(2, 5.0f).f32(4, 6.0f));
  auto decoded = wire::decode<CCitadelUserMessageDamage>(w.bytes());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->origin, (CMsgVector{1.0f, 5.0f, std::nullopt, 6.0f}));
}

TEST(SmallUserMessages, DecodeTheirFields) {
  {
    auto m = wire::decode<CCitadelUserMsgAbilitiesChanged>(
        ProtoWriter().uint(1, 3).uint(2, 77).uint(3, 1).bytes());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->purchaser_player_slot, 3);
    EXPECT_EQ(m->ability_id, 77);
    EXPECT_EQ(m->change, 1);
  }
  {
    auto m = wire::decode<CCitadelUserMsgChatMsg>(
        ProtoWriter().uint(1, 4).text(2, "gg \xf0\x9f\x99\x82").uint(3, 2).uint(4, 5).bytes());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->player_slot, 4);
    EXPECT_EQ(m->text, "gg \xf0\x9f\x99\x82");
    EXPECT_EQ(m->all_chat, true);  // varint 2
    EXPECT_EQ(m->lane_color, 5);
  }
  {
    auto m = wire::decode<CCitadelUserMessageGameOver>(ProtoWriter().uint(1, 3).boolean(2, false).bytes());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->winning_team, 3);
    EXPECT_EQ(m->just_a_test, false);
  }
  {
    auto m = wire::decode<CCitadelUserMsgRejuvStatus>(
        ProtoWriter().uint(1, 2).uint(2, 16777215).uint(3, 3).uint(4, 1).bytes());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->user_team, 3);
    EXPECT_EQ(m->event_type, 1);
  }
  {
    auto m = wire::decode<CCitadelUserMsgFlexSlotUnlocked>(ProtoWriter().uint(1, 2).uint(2, 8).bytes());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->team_number, 2);
    EXPECT_EQ(m->flexslot_unlocked, 8);
  }
  {
    auto m = wire::decode<CCitadelUserMsgStreetBrawlScoring>(
        ProtoWriter().uint(1, 2).uint(2, 1).uint(3, 2).uint(4, 1).bytes());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->scoring_team, 2);
    EXPECT_EQ(m->sapphire_score, 2);
    EXPECT_EQ(m->amber_score, 1);
  }
  {
    auto m = wire::decode<CCitadelUserMessageImportantAbilityUsed>(
        ProtoWriter().uint(1, 6).uint(2, 300).text(3, "citadel_ability_ult").bytes());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->player, 6);
    EXPECT_EQ(m->caster, 300);
    EXPECT_EQ(m->ability_name, "citadel_ability_ult");
  }
}

TEST(CCitadelUserMsgHeroKilled, DecodesEveryField) {
  ProtoWriter w;
  // Field 4 mixes a packed run {13, 14} with a single varint -1, and all three end up in one
  // vector in wire order.
  w.uint(1, 10).uint(2, 11).uint(3, 12).packed(4, {13, 14}).sint_plain(4, -1);
  w.uint(5, 15).uint(6, 1).uint(7, 2).uint(8, 350).uint(9, 4000);
  auto decoded = wire::decode<CCitadelUserMsgHeroKilled>(w.bytes());
  ASSERT_TRUE(decoded) << decoded.error().to_string();
  const auto& m = *decoded;
  EXPECT_EQ(m.entindex_victim, 10);
  EXPECT_EQ(m.entindex_inflictor, 11);
  EXPECT_EQ(m.entindex_attacker, 12);
  EXPECT_EQ(m.entindex_assisters, (std::vector<int32_t>{13, 14, -1}));  // ten-byte negative varint
  EXPECT_EQ(m.entindex_scorer, 15);
  EXPECT_EQ(m.respawn_reason, 1);
  EXPECT_EQ(m.victim_team_number, 2);
  EXPECT_EQ(m.killfeed_gold, 350);
  EXPECT_EQ(m.killer_ability_id, 4000);
}

TEST(CCitadelUserMsgBossKilled, DecodesEveryField) {
  ProtoWriter w;
  // Every number 1 to 10 is written once, matching the table numbers pinned above, with a float at
  // 6 and a nested vector at 8.
  w.uint(1, 2).uint(2, 64).uint(3, 150).uint(4, 30).uint(5, 7).f32(6, 1234.5f).uint(7, 1)
      .message(8, ProtoWriter().f32(1, 10.0f).f32(2, 20.0f).f32(3, 30.0f)).uint(9, 500).uint(10, 9);
  auto decoded = wire::decode<CCitadelUserMsgBossKilled>(w.bytes());
  ASSERT_TRUE(decoded) << decoded.error().to_string();
  const auto& m = *decoded;
  EXPECT_EQ(m.objective_team, 2);
  EXPECT_EQ(m.objective_mask_change, 64);
  EXPECT_EQ(m.entity_killed, 150);
  EXPECT_EQ(m.entity_killed_class, 30);
  EXPECT_EQ(m.entity_killer, 7);
  EXPECT_EQ(m.gametime, 1234.5f);
  EXPECT_EQ(m.bosses_remaining, 1);
  EXPECT_EQ(m.entity_position, (CMsgVector{10.0f, 20.0f, 30.0f, std::nullopt}));
  EXPECT_EQ(m.killfeed_gold, 500);
  EXPECT_EQ(m.killer_ability_id, 9);
}

TEST(CCitadelUserMsgBannedHeroes, PackedAndSingleIdsInOrder) {
  auto decoded = wire::decode<CCitadelUserMsgBannedHeroes>(
      ProtoWriter().packed(1, {6, 0xFFFFFFFFu}).uint(1, 13).uint(1, 52).bytes());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->banned_hero_ids, (std::vector<uint32_t>{6, 0xFFFFFFFFu, 13, 52}));
}

// Decodes an empty payload. On failure it reports the type's kName and returns a default M, so the
// caller's field checks still run on a valid object while the failure is already recorded.
template <class M>
M decode_empty() {
  auto decoded = wire::decode<M>({});
  EXPECT_TRUE(decoded) << M::kName;
  return decoded ? *decoded : M{};
}

TEST(UserMessages, EmptyPayloadHasEveryFieldAbsent) {
  // Every message type accepts an empty payload. One or two members per type are sampled as
  // absent, and repeated members come back empty.
  EXPECT_FALSE(decode_empty<CCitadelUserMessageDamage>().damage);
  EXPECT_FALSE(decode_empty<CCitadelUserMessageDamage>().origin);
  EXPECT_FALSE(decode_empty<CCitadelUserMsgAbilitiesChanged>().ability_id);
  EXPECT_FALSE(decode_empty<CCitadelUserMsgChatMsg>().text);
  EXPECT_TRUE(decode_empty<CCitadelUserMsgHeroKilled>().entindex_assisters.empty());
  EXPECT_FALSE(decode_empty<CCitadelUserMsgHeroKilled>().entindex_victim);
  EXPECT_FALSE(decode_empty<CCitadelUserMessageGameOver>().winning_team);
  EXPECT_FALSE(decode_empty<CCitadelUserMsgBossKilled>().gametime);
  EXPECT_FALSE(decode_empty<CCitadelUserMsgRejuvStatus>().event_type);
  EXPECT_FALSE(decode_empty<CCitadelUserMsgFlexSlotUnlocked>().flexslot_unlocked);
  EXPECT_FALSE(decode_empty<CCitadelUserMsgStreetBrawlScoring>().scoring_team);
  EXPECT_FALSE(decode_empty<CCitadelUserMessageImportantAbilityUsed>().ability_name);
  EXPECT_TRUE(decode_empty<CCitadelUserMsgBannedHeroes>().banned_hero_ids.empty());
}

TEST(UserMessages, Errors) {
  // The position case announces a 32-bit float at field 3 with one byte left, giving buffer
  // underflow, and its path lists CMsgVector.z before the enclosing entity_position.
  expect_errors<CCitadelUserMsgBossKilled>({
      {"gametime as varint", ProtoWriter().uint(6, 1),
       "CCitadelUserMsgBossKilled.gametime: invalid wire type: Varint (expected ThirtyTwoBit)"},
      {"position component cut", ProtoWriter().message(8, ProtoWriter().key(3, 5).raw({0})),
       "CMsgVector.z: CCitadelUserMsgBossKilled.entity_position: buffer underflow"},
  });
  expect_errors<CCitadelUserMsgStreetBrawlScoring>({
      {"just_a_test as bytes", ProtoWriter().bytes(2, {1}),
       "CCitadelUserMsgStreetBrawlScoring.just_a_test: invalid wire type: LengthDelimited (expected Varint)"},
  });
  // The 0xff case is a varint cut on a continuation byte. The field-1 and field-2 texts tie
  // killing_team and player_pawn to those numbers.
  expect_errors<CCitadelUserMsgRejuvStatus>({
      {"player pawn cut", ProtoWriter().key(2, 0).raw({0xff}),
       "CCitadelUserMsgRejuvStatus.player_pawn: invalid varint"},
      {"killing team as fixed32", ProtoWriter().fixed32(1, 0),
       "CCitadelUserMsgRejuvStatus.killing_team: invalid wire type: ThirtyTwoBit (expected Varint)"},
  });
  // The flags case ends on two continuation bytes 0x80, which is reported as invalid varint rather
  // than buffer underflow.
  expect_errors<CCitadelUserMessageDamage>({
      {"direction as varint", ProtoWriter().uint(23, 0),
       "CCitadelUserMessageDamage.damage_direction: invalid wire type: Varint (expected LengthDelimited)"},
      {"origin component as varint", ProtoWriter().message(5, ProtoWriter().uint(1, 0)),
       "CMsgVector.x: CCitadelUserMessageDamage.origin: invalid wire type: Varint (expected ThirtyTwoBit)"},
      {"flags cut", ProtoWriter().key(13, 0).raw({0x80, 0x80}),
       "CCitadelUserMessageDamage.flags: invalid varint"},
      {"effectiveness as fixed64", ProtoWriter().fixed64(25, 0),
       "CCitadelUserMessageDamage.effectiveness: invalid wire type: SixtyFourBit (expected ThirtyTwoBit)"},
  });
  expect_errors<CCitadelUserMsgChatMsg>({
      {"text not UTF-8", ProtoWriter().text(2, "\xf4\x90\x80\x80"),
       "CCitadelUserMsgChatMsg.text: invalid string value: data is not UTF-8 encoded"},
  });
  // entindex_assisters accepts varints, packed or single, but a 32-bit fixed value is rejected
  // rather than skipped.
  expect_errors<CCitadelUserMsgHeroKilled>({
      {"assisters as fixed32", ProtoWriter().fixed32(4, 1),
       "CCitadelUserMsgHeroKilled.entindex_assisters: invalid wire type: ThirtyTwoBit (expected Varint)"},
  });
  // A packed length of 3 with one byte left reports buffer underflow.
  expect_errors<CCitadelUserMsgBannedHeroes>({
      {"packed run past the input", ProtoWriter().key(1, 2).varint(3).raw({1}),
       "CCitadelUserMsgBannedHeroes.banned_hero_ids: buffer underflow"},
  });
  expect_errors<CCitadelUserMessageImportantAbilityUsed>({
      {"name as varint", ProtoWriter().uint(3, 1),
       "CCitadelUserMessageImportantAbilityUsed.ability_name: "
       "invalid wire type: Varint (expected LengthDelimited)"},
  });
  expect_errors<CCitadelUserMsgAbilitiesChanged>({
      {"change as fixed64", ProtoWriter().fixed64(3, 1),
       "CCitadelUserMsgAbilitiesChanged.change: invalid wire type: SixtyFourBit (expected Varint)"},
  });
  // A key with no value bytes at all is reported as invalid varint.
  expect_errors<CCitadelUserMessageGameOver>({
      {"winning team cut", ProtoWriter().key(1, 0),
       "CCitadelUserMessageGameOver.winning_team: invalid varint"},
  });
  expect_errors<CCitadelUserMsgFlexSlotUnlocked>({
      {"slot as text", ProtoWriter().text(2, "1"),
       "CCitadelUserMsgFlexSlotUnlocked.flexslot_unlocked: "
       "invalid wire type: LengthDelimited (expected Varint)"},
  });
}

}  // namespace
}  // namespace vesk_proto::proto
