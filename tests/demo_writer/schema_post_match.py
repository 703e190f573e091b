"""Field numbers and forms of the post-match metadata that user message 316 carries as bytes:
the envelope `CMsgMatchMetaDataContents`, the match record `MatchInfo`, its players with their
stats snapshots and gold sources, the objectives and the damage matrix. Records the summary never
reads are left out (a test that wants them passes ready bytes for the field)."""

from .schema import _table

_NS = "c_msg_match_meta_data_contents::"
_DM = "c_msg_match_player_damage_matrix::"

POST_MATCH_MESSAGES = {
    "CMsgMatchMetaDataContents": _table(f"2 match_info {_NS}MatchInfo"),
    f"{_NS}MatchInfo": _table(f"""
        1 duration_s uint32
        2 match_outcome int32
        3 winning_team int32
        4 players repeated {_NS}Players
        5 start_time uint32
        6 match_id uint64
        8 legacy_objectives_mask uint32
        9 game_mode int32
        10 match_mode int32
        11 objectives repeated {_NS}Objective
        13 damage_matrix CMsgMatchPlayerDamageMatrix"""),
    f"{_NS}Players": _table(f"""
        1 account_id uint32
        2 player_slot uint32
        5 stats repeated {_NS}PlayerStats
        6 team int32
        8 kills uint32
        9 deaths uint32
        10 assists uint32
        11 net_worth uint32
        12 hero_id uint32
        13 last_hits uint32
        14 denies uint32
        15 ability_points uint32
        17 assigned_lane uint32
        18 level uint32"""),
    f"{_NS}PlayerStats": _table(f"""
        1 time_stamp_s uint32
        2 net_worth uint32
        3 gold_player uint32
        4 gold_player_orbs uint32
        5 gold_lane_creep_orbs uint32
        6 gold_neutral_creep_orbs uint32
        7 gold_boss uint32
        8 gold_boss_orb uint32
        9 gold_treasure uint32
        10 gold_denied uint32
        11 gold_death_loss uint32
        12 gold_lane_creep uint32
        13 gold_neutral_creep uint32
        14 kills uint32
        15 deaths uint32
        16 assists uint32
        17 creep_kills uint32
        18 neutral_kills uint32
        19 possible_creeps uint32
        20 creep_damage uint32
        21 player_damage uint32
        22 neutral_damage uint32
        23 boss_damage uint32
        24 denies uint32
        25 player_healing uint32
        26 ability_points uint32
        27 self_healing uint32
        28 player_damage_taken uint32
        29 max_health uint32
        30 weapon_power uint32
        31 tech_power uint32
        32 shots_hit uint32
        33 shots_missed uint32
        34 damage_absorbed uint32
        35 absorption_provided uint32
        36 hero_bullets_hit uint32
        37 hero_bullets_hit_crit uint32
        38 heal_prevented uint32
        39 heal_lost uint32
        40 gold_sources repeated {_NS}GoldSource
        42 damage_mitigated uint32
        43 level uint32
        44 player_barriering uint32
        45 teammate_healing uint32
        46 teammate_barriering uint32
        47 self_damage uint32
        48 bullet_kills uint32
        49 melee_kills uint32
        50 ability_kills uint32
        51 headshot_kills uint32"""),
    f"{_NS}GoldSource": _table("""
        1 source int32
        2 kills uint32
        3 damage uint32
        4 gold uint32
        5 gold_orbs uint32"""),
    f"{_NS}Objective": _table("""
        1 legacy_objective_id int32
        2 destroyed_time_s uint32
        4 creep_damage uint32
        5 creep_damage_mitigated uint32
        6 player_damage uint32
        7 player_damage_mitigated uint32
        8 first_damage_time_s uint32
        9 team_objective_id int32
        10 team int32
        11 player_spirit_damage uint32"""),
    "CMsgMatchPlayerDamageMatrix": _table(f"""
        1 damage_dealers repeated {_DM}DamageDealer
        2 sample_time_s repeated uint32
        3 source_details {_DM}SourceDetails"""),
    f"{_DM}DamageDealer": _table(f"""
        1 dealer_player_slot uint32
        2 damage_sources repeated {_DM}DamageSource"""),
    f"{_DM}DamageSource": _table(f"""
        2 damage_to_players repeated {_DM}DamageToPlayer
        4 source_details_index uint32"""),
    f"{_DM}DamageToPlayer": _table("""
        1 target_player_slot uint32
        2 damage packed uint32"""),
    f"{_DM}SourceDetails": _table("""
        1 stat_type repeated int32
        2 source_name repeated string"""),
}
