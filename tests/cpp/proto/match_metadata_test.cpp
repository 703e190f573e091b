/*
 * Tests the decoder for post-match metadata. ProtoWriter builds nested protobuf bytes,
 * decode_metadata turns them into CMsgMatchMetaDataContents, and each test checks the resulting
 * MatchInfo tree or the exact error text. The builder helpers compose a record outward: nest,
 * metadata and metadata_with_player wrap a body in the envelopes above it. The tests cover several
 * value rules: varint truncation, merging of repeated singular messages, packed and unpacked runs
 * of one field, and skipped numbers of every wire type. They also cover error paths that list each
 * enclosing field and one nesting budget shared by nested messages and skipped unknown data.
 */
#include "proto/match_metadata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "support/proto_writer.h"

namespace vesk_proto::proto {
namespace {

using vesk_test::ProtoWriter;
using namespace c_msg_match_meta_data_contents;

using Bytes = std::vector<uint8_t>;

// Every test here decodes from the top-level contents message. ProtoWriter values are passed to
// this function directly, so they convert implicitly to Bytes.
wire::Result<CMsgMatchMetaDataContents> decode_metadata(const Bytes& bytes) {
  return wire::decode<CMsgMatchMetaDataContents>(bytes);
}

// The metadata envelope around one `MatchInfo` body.
ProtoWriter metadata(const ProtoWriter& match_info) {
  // Field 2 of the contents is match_info. A message under field 1 is skipped, as
  // PostMatchDetailsCarriesTheRecordAsBytes shows.
  return ProtoWriter().message(2, match_info);
}
// The metadata envelope around a match with one player.
ProtoWriter metadata_with_player(const ProtoWriter& player) {
  // Field 4 of MatchInfo is players, so this yields exactly one player entry.
  return metadata(ProtoWriter().message(4, player));
}

// A packed run of floats (wire type length-delimited).
ProtoWriter& packed_floats(ProtoWriter& w, uint32_t field, std::initializer_list<float> values) {
  // Each value adds exactly four bytes copied from its in-memory representation. For example,
  // {1.0f, 2.0f} gives an 8-byte body written as one length-delimited field.
  Bytes body;
  for (float v : values) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    body.insert(body.end(), b, b + 4);
  }
  return w.bytes(field, body);
}

// Builds one player that touches most Players fields: a death, two items, two stat snapshots,
// equipped hero items, a buff, a rank record and tracked stats. DecodesAFullRecord checks these
// values.
ProtoWriter first_player() {
  ProtoWriter death;
  // In a death, field 1 is game_time_s, field 2 is the float time_to_kill_s and field 9 is
  // killer_player_slot.
  death.uint(1, 300).f32(2, 2.5f).uint(5, 99).uint(9, 1);  // field 5 is not read
  // Field 10 is death_pos, with x, y and z in fields 1 to 3, and field 12 is death_duration_s.
  // killer_pos is never written, so it must stay absent.
  death.message(10, ProtoWriter().f32(1, 1.5f).f32(2, -2.0f).f32(3, 3.25f)).uint(12, 20);

  ProtoWriter early_snapshot;
  // Snapshot fields 1, 2 and 8 are time_stamp_s, net_worth and gold_boss_orb.
  early_snapshot.uint(1, 180).uint(2, 3000).uint(8, 11);
  // Field 40 is gold_sources. Its fields 1 to 5 land in source, kills, damage, gold and gold_orbs.
  early_snapshot.message(40,
                         ProtoWriter().uint(1, 1).uint(2, 2).uint(3, 900).uint(4, 500).uint(5, 50));
  // The second gold source has only source and gold, so its gold_orbs must come back absent.
  early_snapshot.message(40, ProtoWriter().uint(1, 2).uint(4, 300));
  // Field 41 is custom_user_stats, with value in field 2 and id in field 3.
  early_snapshot.message(41, ProtoWriter().uint(2, 9).uint(3, 3));
  ProtoWriter late_snapshot;
  // Field 51 is headshot_kills and also the highest number PlayerStats reads.
  late_snapshot.uint(1, 360).uint(2, 6000).uint(8, 77).uint(51, 2).uint(52, 1);  // 52 is skipped

  ProtoWriter inner_item;
  inner_item.uint(4, 56);
  ProtoWriter item;
  // The id 2^40 + 1 needs more than 32 bits, so it checks that id keeps all 64.
  item.uint(1, (1ull << 40) + 1).uint(4, 55).uint(10, 1);  // 10 is skipped
  // The attribute has value 2 in field 2 and raw bytes in field 3.
  item.message(12, ProtoWriter().uint(1, 1).uint(2, 2).bytes(3, {0, 1}));
  // interior_item holds a nested item, here with def_index 56 and no interior item of its own.
  item.message(13, inner_item);
  item.message(18, ProtoWriter().uint(1, 7).uint(2, 3));
  // original_id is written after field 18, so fields arriving out of numeric order must still
  // decode.
  item.uint(16, 1ull << 41);
  ProtoWriter hero_data;
  // In hero_data, hero_xp is field 1 and hero_equips is field 2, whose own field 1 is the items
  // list.
  hero_data.uint(1, 1234).message(2, ProtoWriter().message(1, item));

  ProtoWriter buff;
  // pickup_times_s arrives as a packed run {100, 200} and then one unpacked 300. The decoder
  // concatenates both forms into {100, 200, 300}.
  buff.text(1, "speed").uint(2, 10).boolean(3, true).packed(4, {100, 200}).uint(4, 300);
  packed_floats(buff, 5, {0.5f});

  ProtoWriter p;
  // player_slot is written as 0, so it decodes as present with value 0, unlike fields that are
  // left out.
  p.uint(1, 1001).uint(2, 0).message(3, death);
  p.message(4, ProtoWriter().uint(1, 60).uint(2, 111));
  // The second item omits field 1, so its game_time_s stays absent.
  p.message(4, ProtoWriter().uint(2, 222).uint(4, 400));
  // Two snapshots in field 5 are kept in wire order as stats[0] and stats[1].
  p.message(5, early_snapshot).message(5, late_snapshot);
  p.uint(6, 0).uint(8, 3).uint(9, 1).uint(10, 4).uint(11, 12000).uint(12, 7).uint(13, 50);
  p.uint(14, 5).uint(17, 1).uint(18, 20).uint(26, 2);
  // Packed floats {1, 2} followed by a lone fixed32 3 under the same field 21 merge into
  // stats_type_stat {1, 2, 3}.
  packed_floats(p, 21, {1.0f, 2.0f}).f32(21, 3.0f);
  p.message(25, hero_data);
  p.message(27, ProtoWriter().uint(1, 5).uint(2, 6).uint(3, 2));
  p.message(30, buff);
  // This hero_xp_rewards entry has an xp_grant whose reason is 2, in field 3.
  p.message(31, ProtoWriter().message(1, ProtoWriter().uint(1, 7).uint(2, 100).uint(3, 2)));
  // player_rank_data holds initial_display_rank 81 and consumed_demotion_protection in field 8.
  p.message(32, ProtoWriter().uint(1, 81).uint(5, 4).boolean(8, true));  // 5 is skipped
  p.message(48, ProtoWriter().uint(1, 1).uint(2, 10));
  // Two tracked stats are appended in order. The second has id 2 and value 20.
  p.message(48, ProtoWriter().uint(1, 2).uint(2, 20));
  p.fixed64(40, 0);  // skipped
  return p;
}

// A sparse player with slot 1, team 1 and one snapshot carrying gold source 3. With no field 25
// written, its hero_data stays absent.
ProtoWriter second_player() {
  ProtoWriter p;
  p.uint(1, 1002).uint(2, 1).uint(6, 1).uint(12, 13);
  p.message(5, ProtoWriter().uint(1, 180).message(40, ProtoWriter().uint(1, 3).uint(4, 42)));
  return p;
}

ProtoWriter damage_matrix() {
  ProtoWriter to_target;
  to_target.uint(1, 1).packed(2, {10, 25});
  ProtoWriter source;
  // damage_to_players goes in field 2 and source_details_index 1 in field 4.
  source.uint(1, 5).message(2, to_target).uint(4, 1);  // field 1 is skipped
  ProtoWriter m;
  m.message(1, ProtoWriter().uint(1, 0).message(2, source));
  // The second dealer's source sets only field 4, to 0. Its index is therefore present as 0, and
  // damage_to_players is empty.
  m.message(1, ProtoWriter().uint(1, 1).message(2, ProtoWriter().uint(4, 0)));
  // sample_time_s is a packed {60, 120} then a lone 180, decoded as {60, 120, 180}.
  m.packed(2, {60, 120}).uint(2, 180);
  // source_details holds stat_type packed as {0, 1} and source_name as two repeated strings kept
  // in order.
  m.message(3, ProtoWriter().packed(1, {0, 1}).text(2, "Weapon").text(2, "heal_item"));
  return m;
}

ProtoWriter paths() {
  ProtoWriter path;
  // x_min is field 2 and x_max is field 4, leaving y_min (field 3) absent. x_pos is packed in
  // field 6, and y_pos is never written.
  path.uint(1, 0).f32(2, -100.0f).f32(4, 100.0f).packed(6, {1, 2}).uint(8, 3);  // 8 is skipped
  // move_type is written by sint_plain as a plain negative varint and must read back as -1.
  path.packed(9, {100, 90}).uint(10, 1).sint_plain(11, -1);
  ProtoWriter p;
  // The paths envelope sets version 2, interval_s 0.5 as fixed32 and x_resolution 1024, leaving
  // y_resolution absent. The path goes in field 5.
  p.uint(1, 2).f32(2, 0.5f).uint(3, 1024).message(5, path);
  return p;
}

// The whole MatchInfo body used by DecodesAFullRecord, mixing known fields with skipped numbers of
// several wire types.
ProtoWriter full_match_info() {
  ProtoWriter mi;
  // duration_s 1800, match_outcome 0 and winning_team 1, then both players in order.
  mi.uint(1, 1800).uint(2, 0).uint(3, 1).message(4, first_player()).message(4, second_player());
  // match_id needs 34 bits: (1 << 33) + 42.
  mi.uint(6, (1ull << 33) + 42).fixed64(7, 5).uint(9, 1);  // 7 is skipped
  // One objective with damage totals, timings, team_objective_id 3, team 1 and
  // player_spirit_damage 300. legacy_objective_id is not among the written numbers, so it stays
  // absent.
  mi.message(11, ProtoWriter().uint(2, 900).uint(3, 1).uint(4, 1000).uint(6, 2000).uint(8, 850)
                     .uint(9, 3).uint(10, 1).uint(11, 300));
  mi.message(12, paths()).message(13, damage_matrix());
  mi.message(14, ProtoWriter().uint(1, 100).uint(2, 30).uint(3, 2));
  mi.message(15, ProtoWriter().text(1, "stat").uint(2, 9));
  mi.message(16, ProtoWriter().uint(1, 44).uint(2, 3));
  // objectives_mask_team0 holds a 40-bit value that must be kept whole.
  mi.uint(17, 0xffffffffffull);
  mi.message(19, ProtoWriter().uint(1, 1).uint(2, 1).uint(3, 1200));
  // team_score again mixes a packed {3, 4} with a lone 5.
  mi.boolean(20, true).packed(28, {3, 4}).uint(28, 5);
  mi.message(29, ProtoWriter().uint(1, 7).uint(2, 70));
  mi.message(30, ProtoWriter().uint(1, 0).message(2, ProtoWriter().uint(1, 8).uint(2, 80)));
  // A start/end group pair under field 31. MatchInfo skips the pair together with its contents.
  mi.start_group(31).uint(1, 1).end_group(31);  // skipped
  mi.message(33, ProtoWriter().uint(1, 120).uint(2, 0));
  mi.message(37,
             ProtoWriter().uint(1, 5).bytes(2, {0xde, 0xad}).uint(3, 1ull << 50).boolean(4, true));
  return mi;
}

TEST(MatchMetadata, DecodesAFullRecord) {
  // Field 1 of the contents is not read, so the text there is skipped. match_info comes only from
  // field 2.
  const ProtoWriter bytes = ProtoWriter().text(1, "ignored").message(2, full_match_info());
  auto decoded = decode_metadata(bytes);
  ASSERT_TRUE(decoded) << decoded.error().to_string();
  ASSERT_TRUE(decoded->match_info);
  const MatchInfo& mi = *decoded->match_info;

  EXPECT_EQ(mi.duration_s, 1800u);
  EXPECT_EQ(mi.match_outcome, 0);
  EXPECT_EQ(mi.winning_team, 1);
  EXPECT_EQ(mi.match_id, (1ull << 33) + 42);
  EXPECT_EQ(mi.game_mode, 1);
  // start_time and match_mode were never written, so they are absent rather than zero.
  EXPECT_FALSE(mi.start_time);
  EXPECT_FALSE(mi.match_mode);
  EXPECT_EQ(mi.objectives_mask_team0, 0xffffffffffull);
  EXPECT_EQ(mi.is_high_skill_range_parties, true);
  EXPECT_EQ(mi.team_score, (std::vector<uint32_t>{3, 4, 5}));

  ASSERT_EQ(mi.players.size(), 2u);
  const Players& a = mi.players[0];
  EXPECT_EQ(a.account_id, 1001u);
  EXPECT_EQ(a.player_slot, 0u);
  EXPECT_EQ(a.team, 0);
  EXPECT_EQ(a.hero_id, 7u);
  EXPECT_EQ(a.kills, 3u);
  EXPECT_EQ(a.net_worth, 12000u);
  EXPECT_EQ(a.last_hits, 50u);
  EXPECT_EQ(a.assigned_lane, 1u);
  EXPECT_EQ(a.rewards_eligible, true);
  EXPECT_FALSE(a.ability_points);
  EXPECT_EQ(a.stats_type_stat, (std::vector<float>{1.0f, 2.0f, 3.0f}));

  ASSERT_EQ(a.death_details.size(), 1u);
  const Deaths& death = a.death_details[0];
  EXPECT_EQ(death.game_time_s, 300u);
  EXPECT_EQ(death.time_to_kill_s, 2.5f);
  EXPECT_EQ(death.killer_player_slot, 1u);
  ASSERT_TRUE(death.death_pos);
  EXPECT_EQ(death.death_pos->x, 1.5f);
  EXPECT_EQ(death.death_pos->y, -2.0f);
  EXPECT_EQ(death.death_pos->z, 3.25f);
  EXPECT_FALSE(death.killer_pos);
  EXPECT_EQ(death.death_duration_s, 20u);

  ASSERT_EQ(a.items.size(), 2u);
  EXPECT_EQ(a.items[0].item_id, 111u);
  EXPECT_EQ(a.items[1].sold_time_s, 400u);
  EXPECT_FALSE(a.items[1].game_time_s);

  ASSERT_EQ(a.stats.size(), 2u);
  const PlayerStats& early = a.stats[0];
  EXPECT_EQ(early.time_stamp_s, 180u);
  EXPECT_EQ(early.net_worth, 3000u);
  EXPECT_EQ(early.gold_boss_orb, 11u);
  ASSERT_EQ(early.gold_sources.size(), 2u);
  EXPECT_EQ(early.gold_sources[0].source, 1);
  EXPECT_EQ(early.gold_sources[0].kills, 2u);
  EXPECT_EQ(early.gold_sources[0].damage, 900u);
  EXPECT_EQ(early.gold_sources[0].gold, 500u);
  EXPECT_EQ(early.gold_sources[0].gold_orbs, 50u);
  EXPECT_EQ(early.gold_sources[1].source, 2);
  EXPECT_FALSE(early.gold_sources[1].gold_orbs);
  ASSERT_EQ(early.custom_user_stats.size(), 1u);
  EXPECT_EQ(early.custom_user_stats[0].value, 9u);
  EXPECT_EQ(early.custom_user_stats[0].id, 3u);
  EXPECT_EQ(a.stats[1].time_stamp_s, 360u);
  EXPECT_EQ(a.stats[1].headshot_kills, 2u);
  EXPECT_TRUE(a.stats[1].gold_sources.empty());

  ASSERT_TRUE(a.hero_data);
  EXPECT_EQ(a.hero_data->hero_xp, 1234u);
  ASSERT_TRUE(a.hero_data->hero_equips);
  ASSERT_EQ(a.hero_data->hero_equips->items.size(), 1u);
  const CsoEconItem& item = a.hero_data->hero_equips->items[0];
  EXPECT_EQ(item.id, (1ull << 40) + 1);
  EXPECT_EQ(item.def_index, 55u);
  EXPECT_EQ(item.original_id, 1ull << 41);
  ASSERT_EQ(item.attribute.size(), 1u);
  EXPECT_EQ(item.attribute[0].value, 2u);
  EXPECT_EQ(item.attribute[0].value_bytes, (Bytes{0, 1}));
  ASSERT_TRUE(item.interior_item);
  EXPECT_EQ(item.interior_item->def_index, 56u);
  EXPECT_FALSE(item.interior_item->interior_item);
  ASSERT_EQ(item.equipped_state.size(), 1u);
  EXPECT_EQ(item.equipped_state[0].new_class, 7u);
  EXPECT_EQ(item.equipped_state[0].new_slot, 3u);

  ASSERT_EQ(a.power_up_buffs.size(), 1u);
  EXPECT_EQ(a.power_up_buffs[0].type, "speed");
  EXPECT_EQ(a.power_up_buffs[0].is_permanent, true);
  EXPECT_EQ(a.power_up_buffs[0].pickup_times_s, (std::vector<uint32_t>{100, 200, 300}));
  EXPECT_EQ(a.power_up_buffs[0].pickup_stat_values, (std::vector<float>{0.5f}));
  ASSERT_EQ(a.accolades.size(), 1u);
  EXPECT_EQ(a.accolades[0].accolade_threshold_achieved, 2u);
  ASSERT_EQ(a.hero_xp_rewards.size(), 1u);
  ASSERT_TRUE(a.hero_xp_rewards[0].xp_grant);
  EXPECT_EQ(a.hero_xp_rewards[0].xp_grant->reason, 2);
  ASSERT_TRUE(a.player_rank_data);
  EXPECT_EQ(a.player_rank_data->initial_display_rank, 81u);
  EXPECT_EQ(a.player_rank_data->consumed_demotion_protection, true);
  ASSERT_EQ(a.player_tracked_stats.size(), 2u);
  EXPECT_EQ(a.player_tracked_stats[1].tracked_stat_id, 2u);
  EXPECT_EQ(a.player_tracked_stats[1].tracked_stat_value, 20u);

  const Players& b = mi.players[1];
  EXPECT_EQ(b.player_slot, 1u);
  EXPECT_EQ(b.team, 1);
  ASSERT_EQ(b.stats.size(), 1u);
  ASSERT_EQ(b.stats[0].gold_sources.size(), 1u);
  EXPECT_EQ(b.stats[0].gold_sources[0].source, 3);
  EXPECT_FALSE(b.hero_data);

  ASSERT_EQ(mi.objectives.size(), 1u);
  EXPECT_EQ(mi.objectives[0].destroyed_time_s, 900u);
  EXPECT_FALSE(mi.objectives[0].legacy_objective_id);
  EXPECT_EQ(mi.objectives[0].creep_damage, 1000u);
  EXPECT_EQ(mi.objectives[0].player_damage, 2000u);
  EXPECT_EQ(mi.objectives[0].first_damage_time_s, 850u);
  EXPECT_EQ(mi.objectives[0].team_objective_id, 3);
  EXPECT_EQ(mi.objectives[0].team, 1);
  EXPECT_EQ(mi.objectives[0].player_spirit_damage, 300u);

  ASSERT_TRUE(mi.damage_matrix);
  const CMsgMatchPlayerDamageMatrix& dm = *mi.damage_matrix;
  EXPECT_EQ(dm.sample_time_s, (std::vector<uint32_t>{60, 120, 180}));
  ASSERT_EQ(dm.damage_dealers.size(), 2u);
  EXPECT_EQ(dm.damage_dealers[0].dealer_player_slot, 0u);
  ASSERT_EQ(dm.damage_dealers[0].damage_sources.size(), 1u);
  const auto& source = dm.damage_dealers[0].damage_sources[0];
  EXPECT_EQ(source.source_details_index, 1u);
  ASSERT_EQ(source.damage_to_players.size(), 1u);
  EXPECT_EQ(source.damage_to_players[0].target_player_slot, 1u);
  EXPECT_EQ(source.damage_to_players[0].damage, (std::vector<uint32_t>{10, 25}));
  // A source whose only field was 0 still has that index present.
  EXPECT_EQ(dm.damage_dealers[1].damage_sources[0].source_details_index, 0u);
  EXPECT_TRUE(dm.damage_dealers[1].damage_sources[0].damage_to_players.empty());
  ASSERT_TRUE(dm.source_details);
  EXPECT_EQ(dm.source_details->stat_type, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(dm.source_details->source_name, (std::vector<std::string>{"Weapon", "heal_item"}));

  ASSERT_TRUE(mi.match_paths);
  EXPECT_EQ(mi.match_paths->version, 2u);
  EXPECT_EQ(mi.match_paths->interval_s, 0.5f);
  EXPECT_EQ(mi.match_paths->x_resolution, 1024u);
  EXPECT_FALSE(mi.match_paths->y_resolution);
  ASSERT_EQ(mi.match_paths->paths.size(), 1u);
  const auto& path = mi.match_paths->paths[0];
  EXPECT_EQ(path.player_slot, 0u);
  EXPECT_EQ(path.x_min, -100.0f);
  EXPECT_FALSE(path.y_min);
  EXPECT_EQ(path.x_max, 100.0f);
  EXPECT_EQ(path.x_pos, (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(path.y_pos.empty());
  EXPECT_EQ(path.health, (std::vector<uint32_t>{100, 90}));
  EXPECT_EQ(path.combat_type, (std::vector<int32_t>{1}));
  EXPECT_EQ(path.move_type, (std::vector<int32_t>{-1}));

  ASSERT_EQ(mi.match_pauses.size(), 1u);
  EXPECT_EQ(mi.match_pauses[0].pause_duration_s, 30u);
  ASSERT_EQ(mi.custom_user_stats.size(), 1u);
  EXPECT_EQ(mi.custom_user_stats[0].name, "stat");
  ASSERT_EQ(mi.watched_death_replays.size(), 1u);
  EXPECT_EQ(mi.watched_death_replays[0].player_slot, 3u);
  ASSERT_EQ(mi.mid_boss.size(), 1u);
  EXPECT_EQ(mi.mid_boss[0].destroyed_time_s, 1200u);
  ASSERT_EQ(mi.match_tracked_stats.size(), 1u);
  EXPECT_EQ(mi.match_tracked_stats[0].tracked_stat_value, 70u);
  ASSERT_EQ(mi.teams.size(), 1u);
  ASSERT_EQ(mi.teams[0].team_tracked_stats.size(), 1u);
  EXPECT_EQ(mi.teams[0].team_tracked_stats[0].tracked_stat_id, 8u);
  ASSERT_EQ(mi.street_brawl_rounds.size(), 1u);
  EXPECT_EQ(mi.street_brawl_rounds[0].round_duration_s, 120u);
  ASSERT_EQ(mi.extra_messages.size(), 1u);
  EXPECT_EQ(mi.extra_messages[0].contents, (Bytes{0xde, 0xad}));
  EXPECT_EQ(mi.extra_messages[0].msg_key, 1ull << 50);
  EXPECT_EQ(mi.extra_messages[0].is_compressed, true);

  // A decoded record is a plain value: a copy carries the boxed inner item along.
  const MatchInfo copy = mi;
  const CsoEconItem& copied = copy.players[0].hero_data->hero_equips->items[0];
  ASSERT_TRUE(copied.interior_item);
  // Different addresses show the copy owns a separate interior item rather than pointing at the
  // original's.
  EXPECT_NE(&*copied.interior_item, &*item.interior_item);
  EXPECT_EQ(copied.interior_item->def_index, 56u);
}

// match_details is kept as opaque bytes identical to the input and has to be decoded in a second
// step.
TEST(MatchMetadata, PostMatchDetailsCarriesTheRecordAsBytes) {
  // A minimal contents record whose match_info has only duration_s 60.
  const Bytes inner = metadata(ProtoWriter().uint(1, 60));
  auto details = wire::decode<CCitadelUserMsgPostMatchDetails>(
      ProtoWriter().bytes(1, inner).uint(2, 9).bytes());
  ASSERT_TRUE(details) << details.error().to_string();
  ASSERT_TRUE(details->match_details);
  EXPECT_EQ(*details->match_details, inner);
  auto contents = decode_metadata(*details->match_details);
  ASSERT_TRUE(contents) << contents.error().to_string();
  EXPECT_EQ(contents->match_info->duration_s, 60u);

  // A message under field 1 is skipped, so match_info is absent even though a MatchInfo-shaped
  // body was given.
  auto under_field_1 = decode_metadata(ProtoWriter().message(1, ProtoWriter().uint(1, 5)));
  ASSERT_TRUE(under_field_1);
  EXPECT_FALSE(under_field_1->match_info);

  // Present but empty match_details. Decoding those zero bytes yields a contents record without
  // match_info.
  auto empty = wire::decode<CCitadelUserMsgPostMatchDetails>(ProtoWriter().bytes(1, {}).bytes());
  ASSERT_TRUE(empty);
  ASSERT_TRUE(empty->match_details);
  auto no_record = decode_metadata(*empty->match_details);
  ASSERT_TRUE(no_record);
  EXPECT_FALSE(no_record->match_info);
}

// `leaf` inside messages nested along `fields`, outermost first: nest({3, 10}, x) puts x in
// field 10 of a message that is field 3 of the result.
ProtoWriter nest(std::initializer_list<uint32_t> fields, const ProtoWriter& leaf) {
  ProtoWriter inner = leaf;
  // Walks the list backwards so the leaf is wrapped first. An empty list returns the leaf
  // unchanged.
  for (auto it = std::rbegin(fields); it != std::rend(fields); ++it) {
    inner = ProtoWriter().message(*it, inner);
  }
  return inner;
}

// One ValueRules case: a label, the input bytes and the check run on the decoded MatchInfo.
struct ValueCase {
  const char* name;
  Bytes bytes;
  std::function<void(const MatchInfo&)> check;
};

TEST(MatchMetadata, ValueRules) {
  // hero_equips (field 2) holding one item (field 1) with def_index 1. It is appended raw into a
  // hero_data body below.
  const ProtoWriter equips_a = nest({2, 1}, ProtoWriter().uint(4, 1));
  const ProtoWriter equips_b = nest({2, 1}, ProtoWriter().uint(4, 2));
  // Each matrix has one sample time plus source details with one stat_type and one name, so the
  // merged result shows whether both survive.
  const ProtoWriter matrix_a =
      ProtoWriter().uint(2, 1).message(3, ProtoWriter().uint(1, 4).text(2, "A"));
  const ProtoWriter matrix_b =
      ProtoWriter().uint(2, 2).message(3, ProtoWriter().uint(1, 5).text(2, "b"));
  // Each case must decode and contain match_info. A scalar keeps its last occurrence, and a varint
  // is cut to the field's width: (1 << 32) + 5 becomes 5. Repeating a singular message merges the
  // occurrences field by field instead of replacing the first.
  const ValueCase cases[] = {
      {"32-bit varint keeps its low bits", metadata(ProtoWriter().uint(1, (1ull << 32) + 5)),
       [](const auto& m) { EXPECT_EQ(m.duration_s, 5u); }},
      {"bool is any non-zero varint", metadata(ProtoWriter().uint(27, 2)),
       [](const auto& m) { EXPECT_EQ(m.not_scored, true); }},
      {"skipped numbers of every wire type",
       metadata(ProtoWriter().f32(7, 1.0f).text(31, "x").uint(38, 1).fixed64(40, 1).uint(1, 9)),
       [](const auto& m) { EXPECT_EQ(m.duration_s, 9u); }},
      {"last snapshot time wins",
       metadata_with_player(nest({5}, ProtoWriter().uint(1, 10).uint(1, 20))),
       [](const auto& m) { EXPECT_EQ(m.players[0].stats[0].time_stamp_s, 20u); }},
      {"two match_info occurrences merge",
       ProtoWriter()
           .message(2, ProtoWriter().uint(1, 10).uint(2, 1).packed(28, {1}))
           .message(2, ProtoWriter().uint(1, 20).uint(28, 2)),
       [](const auto& m) {
         // The later duration_s wins.
         EXPECT_EQ(m.duration_s, 20u);
         // match_outcome appears only in the first occurrence and survives the merge.
         EXPECT_EQ(m.match_outcome, 1);
         // The packed 1 from the first occurrence and the lone 2 from the second are concatenated.
         EXPECT_EQ(m.team_score, (std::vector<uint32_t>{1, 2}));
       }},
      {"two damage_matrix occurrences merge",
       metadata(ProtoWriter().message(13, matrix_a).message(13, matrix_b)),
       [](const auto& m) {
         const auto& dm = *m.damage_matrix;
         EXPECT_EQ(dm.sample_time_s, (std::vector<uint32_t>{1, 2}));
         // The two source_details messages merge as well, concatenating their repeated fields.
         EXPECT_EQ(dm.source_details->stat_type, (std::vector<int32_t>{4, 5}));
         EXPECT_EQ(dm.source_details->source_name, (std::vector<std::string>{"A", "b"}));
       }},
      {"negative stat_type as a ten-byte varint",
       metadata(nest({13, 3}, ProtoWriter().sint_plain(1, -3))),
       [](const auto& m) {
         // sint_plain writes -3 as a ten-byte varint, and cutting it to 32 bits gives back -3.
         EXPECT_EQ(m.damage_matrix->source_details->stat_type, (std::vector<int32_t>{-3}));
       }},
      {"empty matrix and paths", metadata(ProtoWriter().bytes(12, {}).bytes(13, {})),
       [](const auto& m) {
         // A zero-length body still makes the optional message present.
         ASSERT_TRUE(m.damage_matrix);
         EXPECT_TRUE(m.damage_matrix->damage_dealers.empty());
         // The empty matrix has nothing inside, so its nested optional message stays absent.
         EXPECT_FALSE(m.damage_matrix->source_details);
         ASSERT_TRUE(m.match_paths);
         EXPECT_TRUE(m.match_paths->paths.empty());
       }},
      {"empty player has nothing present", metadata(ProtoWriter().bytes(4, {})),
       [](const auto& m) {
         // An empty player body still appends one entry.
         ASSERT_EQ(m.players.size(), 1u);
         const Players& p = m.players[0];
         EXPECT_FALSE(p.account_id);
         EXPECT_FALSE(p.hero_data);
         EXPECT_TRUE(p.stats.empty());
       }},
      {"empty snapshot and tracked stat",
       metadata_with_player(ProtoWriter().bytes(5, {}).bytes(48, {})),
       [](const auto& m) {
         const Players& p = m.players[0];
         ASSERT_EQ(p.stats.size(), 1u);
         // The empty snapshot is appended with no fields set.
         EXPECT_FALSE(p.stats[0].time_stamp_s);
         ASSERT_EQ(p.player_tracked_stats.size(), 1u);
         EXPECT_FALSE(p.player_tracked_stats[0].tracked_stat_id);
       }},
      {"custom stat field 1 is skipped",
       metadata_with_player(nest({5, 41}, ProtoWriter().uint(1, 7).uint(3, 9))),
       [](const auto& m) {
         const auto& stat = m.players[0].stats[0].custom_user_stats[0];
         // Field 1 of a custom stat is not read, so value stays absent and id comes from field 3.
         EXPECT_FALSE(stat.value);
         EXPECT_EQ(stat.id, 9u);
       }},
      {"skipped player numbers",
       metadata_with_player(
           ProtoWriter().uint(7, 1).text(16, "x").f32(24, 1).uint(34, 1).uint(47, 1).uint(49, 1)
               .uint(1, 4)),
       [](const auto& m) { EXPECT_EQ(m.players[0].account_id, 4u); }},
      {"two hero_data occurrences merge",
       metadata_with_player(ProtoWriter()
                                .message(25, ProtoWriter().uint(1, 1).raw(equips_a))
                                .message(25, ProtoWriter().uint(1, 2).raw(equips_b))),
       [](const auto& m) {
         const auto& hero = *m.players[0].hero_data;
         // hero_xp takes the second value. hero_equips from both occurrences merge, concatenating
         // their items.
         EXPECT_EQ(hero.hero_xp, 2u);
         ASSERT_EQ(hero.hero_equips->items.size(), 2u);
         EXPECT_EQ(hero.hero_equips->items[0].def_index, 1u);
         EXPECT_EQ(hero.hero_equips->items[1].def_index, 2u);
       }},
      {"two death_pos occurrences merge",
       metadata_with_player(
           nest({3}, ProtoWriter()
                         .message(10, ProtoWriter().f32(1, 1.0f))
                         .message(10, ProtoWriter().f32(2, 2.0f).f32(3, 3.0f).f32(4, 4.0f)))),
       [](const auto& m) {
         const auto& pos = *m.players[0].death_details[0].death_pos;
         // x comes from the first occurrence, y and z from the second. Field 4 is past Position's
         // three fields and is skipped.
         EXPECT_EQ(pos.x, 1.0f);
         EXPECT_EQ(pos.y, 2.0f);
         EXPECT_EQ(pos.z, 3.0f);
       }},
  };
  // SCOPED_TRACE labels any failure with the case name. A failed decode ends the test before the
  // check runs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_metadata(c.bytes);
    ASSERT_TRUE(decoded) << decoded.error().to_string();
    ASSERT_TRUE(decoded->match_info);
    c.check(*decoded->match_info);
  }
}

// `depth` nested unknown groups (field 40) inside a player.
ProtoWriter nested_groups(int depth) {
  // Field 40 is skipped inside Players, so these groups exercise skipping nested unknown groups.
  // Each group level counts against the same nesting budget that nested messages use.
  ProtoWriter w;
  for (int i = 0; i < depth; ++i) w.start_group(40);
  for (int i = 0; i < depth; ++i) w.end_group(40);
  return w;
}

// One failure case: a label, the input bytes and the exact expected error text.
struct FailureCase {
  const char* name;
  Bytes bytes;
  const char* error;
};

TEST(MatchMetadata, FailuresNameTheirPath) {
  // Each error starts with a fixed prefix, then lists the failing field first and each enclosing
  // field outward to match_info. Tag 0x0d is field 1 with wire type 5 (1 << 3 | 5), a float that
  // needs four bytes. When the whole input ends after two of them, Position.x reports a buffer
  // underflow. When more bytes follow the three-byte death_pos body, the read would cross that
  // message's end, so death_pos reports that its delimited length was exceeded.
  const FailureCase cases[] = {
      {"float cut by the end of the input",
       metadata_with_player(nest({3, 10}, ProtoWriter().raw({0x0d, 1, 2}))),
       "failed to decode Protobuf message: Position.x: Deaths.death_pos: Players.death_details: "
       "MatchInfo.players: CMsgMatchMetaDataContents.match_info: buffer underflow"},
      {"float running past its message",
       metadata_with_player(nest({3}, nest({10}, ProtoWriter().raw({0x0d, 1, 2})).uint(1, 1))),
       "failed to decode Protobuf message: Deaths.death_pos: Players.death_details: "
       "MatchInfo.players: CMsgMatchMetaDataContents.match_info: delimited length exceeded"},
      {"second death cut short",
       metadata_with_player(
           nest({3}, ProtoWriter().uint(1, 5)).key(3, 2).varint(9).raw({0x08, 0x01})),
       "failed to decode Protobuf message: Players.death_details: MatchInfo.players: "
       "CMsgMatchMetaDataContents.match_info: buffer underflow"},
      {"third gold source cut inside a varint",
       metadata_with_player(nest({5}, ProtoWriter()
                                          .message(40, ProtoWriter().uint(4, 1))
                                          .message(40, ProtoWriter().uint(4, 2))
                                          .message(40, ProtoWriter().raw({0x20, 0x80})))),
       "failed to decode Protobuf message: GoldSource.gold: PlayerStats.gold_sources: "
       "Players.stats: MatchInfo.players: CMsgMatchMetaDataContents.match_info: invalid varint"},
      {"time_to_kill_s as a varint", metadata_with_player(nest({3}, ProtoWriter().uint(2, 1))),
       "failed to decode Protobuf message: Deaths.time_to_kill_s: Players.death_details: "
       "MatchInfo.players: CMsgMatchMetaDataContents.match_info: invalid wire type: Varint "
       "(expected ThirtyTwoBit)"},
      {"account_id length-delimited", metadata_with_player(ProtoWriter().text(1, "x")),
       "failed to decode Protobuf message: Players.account_id: MatchInfo.players: "
       "CMsgMatchMetaDataContents.match_info: invalid wire type: LengthDelimited "
       "(expected Varint)"},
      {"gold_sources as a varint", metadata_with_player(nest({5}, ProtoWriter().uint(40, 1))),
       "failed to decode Protobuf message: PlayerStats.gold_sources: Players.stats: "
       "MatchInfo.players: CMsgMatchMetaDataContents.match_info: invalid wire type: Varint "
       "(expected LengthDelimited)"},
      {"objective team as fixed32", metadata(nest({11}, ProtoWriter().fixed32(10, 1))),
       "failed to decode Protobuf message: Objective.team: MatchInfo.objectives: "
       "CMsgMatchMetaDataContents.match_info: invalid wire type: ThirtyTwoBit (expected Varint)"},
      {"team tracked stat as fixed64", metadata(nest({30, 2}, ProtoWriter().fixed64(2, 1))),
       "failed to decode Protobuf message: CMsgTrackedStat.tracked_stat_value: "
       "Teams.team_tracked_stats: MatchInfo.teams: CMsgMatchMetaDataContents.match_info: "
       "invalid wire type: SixtyFourBit (expected Varint)"},
      {"damage value as fixed32", metadata(nest({13, 1, 2, 2}, ProtoWriter().fixed32(2, 1))),
       "failed to decode Protobuf message: DamageToPlayer.damage: "
       "DamageSource.damage_to_players: DamageDealer.damage_sources: "
       "CMsgMatchPlayerDamageMatrix.damage_dealers: MatchInfo.damage_matrix: "
       "CMsgMatchMetaDataContents.match_info: invalid wire type: ThirtyTwoBit (expected Varint)"},
      {"path bound as a varint", metadata(nest({12, 5}, ProtoWriter().uint(3, 1))),
       "failed to decode Protobuf message: Path.y_min: CMsgMatchPlayerPathsData.paths: "
       "MatchInfo.match_paths: CMsgMatchMetaDataContents.match_info: invalid wire type: Varint "
       "(expected ThirtyTwoBit)"},
      {"buff type not UTF-8",
       metadata_with_player(nest({30}, ProtoWriter().bytes(1, {0xc3, 0x28}))),
       "failed to decode Protobuf message: PowerUpBuff.type: Players.power_up_buffs: "
       "MatchInfo.players: CMsgMatchMetaDataContents.match_info: invalid string value: data is "
       "not UTF-8 encoded"},
      {"source name not UTF-8", metadata(nest({13, 3}, ProtoWriter().bytes(2, {0xff}))),
       "failed to decode Protobuf message: SourceDetails.source_name: "
       "CMsgMatchPlayerDamageMatrix.source_details: MatchInfo.damage_matrix: "
       "CMsgMatchMetaDataContents.match_info: invalid string value: data is not UTF-8 encoded"},
      {"custom stat name not UTF-8",
       metadata(nest({15}, ProtoWriter().bytes(1, {0xed, 0xa0, 0x80}))),
       "failed to decode Protobuf message: CustomUserStatInfo.name: MatchInfo.custom_user_stats: "
       "CMsgMatchMetaDataContents.match_info: invalid string value: data is not UTF-8 encoded"},
      {"attribute value as fixed32",
       metadata_with_player(nest({25, 2, 1, 12}, ProtoWriter().f32(2, 1))),
       "failed to decode Protobuf message: CsoEconItemAttribute.value: CsoEconItem.attribute: "
       "CMsgEquippedItemList.items: CMsgPlayerHeroData.hero_equips: Players.hero_data: "
       "MatchInfo.players: CMsgMatchMetaDataContents.match_info: invalid wire type: ThirtyTwoBit "
       "(expected Varint)"},
      {"grant reason as text", metadata_with_player(nest({31, 1}, ProtoWriter().text(3, ""))),
       "failed to decode Protobuf message: CMsgHeroXpGrant.reason: HeroXpReward.xp_grant: "
       "Players.hero_xp_rewards: MatchInfo.players: CMsgMatchMetaDataContents.match_info: "
       "invalid wire type: LengthDelimited (expected Varint)"},
      {"unknown groups nested past the budget", metadata_with_player(nested_groups(99)),
       "failed to decode Protobuf message: MatchInfo.players: "
       "CMsgMatchMetaDataContents.match_info: recursion limit reached"},
      {"field number 0 inside an extra block", metadata(nest({37}, ProtoWriter().raw({0x00}))),
       "failed to decode Protobuf message: MatchInfo.extra_messages: "
       "CMsgMatchMetaDataContents.match_info: invalid tag value: 0"},
  };
  // Each case must fail. With no SCOPED_TRACE here, the label is streamed into both assertion
  // messages.
  for (const auto& c : cases) {
    auto decoded = decode_metadata(c.bytes);
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_EQ(decoded.error().to_string(), c.error) << c.name;
  }
}

// 98 nested groups fit the budget, and decoding then resumes in the same player to read account_id
// 6. With 99 groups it fails with a recursion limit error.
TEST(MatchMetadata, UnknownGroupsWithinTheBudgetAreSkipped) {
  auto decoded = decode_metadata(metadata_with_player(nested_groups(98).uint(1, 6)));
  ASSERT_TRUE(decoded) << decoded.error().to_string();
  EXPECT_EQ(decoded->match_info->players[0].account_id, 6u);
}

// An equipped item whose `interior_item` chain is `levels` deep, the innermost item holding `tail`.
ProtoWriter item_chain(int levels, const ProtoWriter& tail) {
  // Wraps from the inside out. With levels 3, the outer item has def_index 0 and holds item 1,
  // which holds item 2, which holds tail. The chain sits under hero_data, hero_equips and items.
  ProtoWriter item = tail;
  for (int i = levels - 1; i >= 0; --i) {
    item = ProtoWriter().uint(4, static_cast<uint64_t>(i)).message(13, item);
  }
  return metadata_with_player(nest({25, 2, 1}, item));
}

TEST(MatchMetadata, InteriorItemChainWithinTheBudget) {
  // 95 interior links below the first item, ending in a tail item with def_index 95, still fit the
  // budget.
  auto decoded = decode_metadata(item_chain(95, ProtoWriter().uint(4, 95)));
  ASSERT_TRUE(decoded) << decoded.error().to_string();
  const CsoEconItem* item = &decoded->match_info->players[0].hero_data->hero_equips->items[0];
  int depth = 0;
  // Walks the chain. Each item's def_index equals its depth, as item_chain assigned it.
  while (item->interior_item) {
    EXPECT_EQ(item->def_index, static_cast<uint32_t>(depth));
    item = &*item->interior_item;
    ++depth;
  }
  EXPECT_EQ(depth, 95);
  EXPECT_EQ(item->def_index, 95u);
}

TEST(MatchMetadata, InteriorItemChainPastTheBudget) {
  std::string levels;
  // The expected path repeats the interior_item step once per link, innermost first, ahead of the
  // fixed outer path.
  for (int i = 0; i < 96; ++i) levels += "CsoEconItem.interior_item: ";
  const std::string outer =
      "CMsgEquippedItemList.items: CMsgPlayerHeroData.hero_equips: Players.hero_data: "
      "MatchInfo.players: CMsgMatchMetaDataContents.match_info: recursion limit reached";

  // One more link than in InteriorItemChainWithinTheBudget exceeds the budget.
  auto too_deep = decode_metadata(item_chain(96, ProtoWriter()));
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().to_string(), "failed to decode Protobuf message: " + levels + outer);

  // The innermost item of a full chain has no level left for any nested message or unknown field.
  std::string inner95;
  for (int i = 0; i < 95; ++i) inner95 += "CsoEconItem.interior_item: ";
  // At the deepest allowed item, a nested attribute or equipped_state fails even when empty.
  // Skipping the unknown varint field 10 fails too, and its error adds no field name of its own. A
  // known scalar such as field 4 still decodes at that depth.
  const struct {
    const char* name;
    ProtoWriter tail;
    std::string error;
  } cases[] = {
      {"attribute", ProtoWriter().bytes(12, {}),
       "failed to decode Protobuf message: CsoEconItem.attribute: " + inner95 + outer},
      {"equipped_state", ProtoWriter().bytes(18, {}),
       "failed to decode Protobuf message: CsoEconItem.equipped_state: " + inner95 + outer},
      {"unknown field", ProtoWriter().uint(10, 1),
       "failed to decode Protobuf message: " + inner95 + outer},
  };
  for (const auto& c : cases) {
    auto decoded = decode_metadata(item_chain(95, c.tail));
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_EQ(decoded.error().to_string(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace vesk_proto::proto
