"""Field numbers and forms of every message the writer produces: name -> {field: (number, form)}.

A form is a scalar type ("int32", "uint64", "bool", "float", "string", "bytes", "sint32", ...),
another message of this table, or either prefixed with "repeated " (one field per element) or
"packed " (one packed run). Nested messages keep their schema namespace in the name.
"""


def _table(spec: str) -> dict:
    """Parses lines of "number name form" into an ordered field table."""
    out = {}
    for line in spec.strip().splitlines():
        number, name, form = line.split(None, 2)
        out[name] = (int(number), form)
    return out


_VEC = "CMsgVector"

MESSAGES = {
    # Demo commands.
    "CDemoFileHeader": _table("""
        1 demo_file_stamp string
        2 patch_version int32
        3 server_name string
        4 client_name string
        5 map_name string
        6 game_directory string
        7 fullpackets_version int32
        8 allow_clientside_entities bool
        9 allow_clientside_particles bool
        10 addons string
        11 demo_version_name string
        12 demo_version_guid string
        13 build_num int32
        14 game string
        15 server_start_tick int32"""),
    "CDemoFileInfo": _table("""
        1 playback_time float
        2 playback_ticks int32
        3 playback_frames int32
        4 game_info CGameInfo"""),
    "CGameInfo": _table("""
        4 dota c_game_info::CDotaGameInfo
        5 cs c_game_info::CcsGameInfo"""),
    "c_game_info::CcsGameInfo": _table("1 round_start_ticks repeated int32"),
    "c_game_info::CDotaGameInfo": _table("""
        1 match_id uint64
        2 game_mode int32
        3 game_winner int32
        4 player_info repeated c_game_info::c_dota_game_info::CPlayerInfo
        5 leagueid int32
        6 picks_bans repeated c_game_info::c_dota_game_info::CHeroSelectEvent
        7 radiant_team_id int32
        8 dire_team_id int32
        9 radiant_team_tag string
        10 dire_team_tag string
        11 end_time int32"""),
    "c_game_info::c_dota_game_info::CPlayerInfo": _table("""
        1 hero_name string
        2 player_name string
        3 is_fake_client bool
        4 steamid uint64
        5 game_team int32"""),
    "c_game_info::c_dota_game_info::CHeroSelectEvent": _table("""
        1 is_pick bool
        2 team int32
        3 hero_id int32"""),
    "CDemoPacket": _table("3 data bytes"),
    "CDemoFullPacket": _table("""
        1 string_table CDemoStringTables
        2 packet CDemoPacket"""),
    "CDemoStringTables": _table("1 tables repeated c_demo_string_tables::TableT"),
    "c_demo_string_tables::TableT": _table("""
        1 table_name string
        2 items repeated c_demo_string_tables::ItemsT
        3 items_clientside repeated c_demo_string_tables::ItemsT
        4 table_flags int32"""),
    "c_demo_string_tables::ItemsT": _table("""
        1 str string
        2 data bytes"""),
    # Sign-on.
    "CDemoSendTables": _table("1 data bytes"),
    "CsvcMsgFlattenedSerializer": _table("""
        1 serializers repeated ProtoFlattenedSerializerT
        2 symbols repeated string
        3 fields repeated ProtoFlattenedSerializerFieldT
        4 coord_size_params ProtoCoordSizeParamsT"""),
    "ProtoFlattenedSerializerT": _table("""
        1 serializer_name_sym int32
        2 serializer_version int32
        3 fields_index repeated int32"""),
    "ProtoFlattenedSerializerFieldT": _table("""
        1 var_type_sym int32
        2 var_name_sym int32
        3 bit_count int32
        4 low_value float
        5 high_value float
        6 encode_flags int32
        7 field_serializer_name_sym int32
        8 field_serializer_version int32
        9 send_node_sym int32
        10 var_encoder_sym int32
        11 polymorphic_types repeated PolymorphicFieldT
        12 var_serializer_sym int32
        13 var_enum_info ProtoEnumInfoT"""),
    "PolymorphicFieldT": _table("""
        1 polymorphic_field_serializer_name_sym int32
        2 polymorphic_field_serializer_version int32"""),
    "ProtoEnumInfoT": _table("1 is_signed_enum bool"),
    "ProtoCoordSizeParamsT": _table("""
        1 coord_integer_bits int32
        2 coord_fractional_bits int32
        3 coord_integer_bits_mp int32
        4 coord_fractional_bits_mp int32
        5 normal_fractional_bits int32
        6 angle_bits int32"""),
    "CDemoClassInfo": _table("1 classes repeated c_demo_class_info::ClassT"),
    "c_demo_class_info::ClassT": _table("""
        1 class_id int32
        2 network_name string
        3 table_name string"""),
    # Net messages of packets.
    "CsvcMsgServerInfo": _table("""
        1 protocol int32
        2 server_count int32
        3 is_dedicated bool
        4 is_hltv bool
        6 c_os int32
        10 max_clients int32
        11 max_classes int32
        12 player_slot int32
        13 tick_interval float
        14 game_dir string
        15 map_name string
        16 sky_name string
        17 host_name string
        18 addon_name string
        19 game_session_config CsvcMsgGameSessionConfiguration
        20 game_session_manifest bytes"""),
    "CsvcMsgGameSessionConfiguration": _table("""
        1 is_multiplayer bool
        2 is_loadsavegame bool
        3 is_background_map bool
        4 is_headless bool
        5 min_client_limit int32
        6 max_client_limit int32
        7 max_clients int32
        8 tick_interval float
        9 hostname string
        10 savegamename string
        11 s1_mapname string
        12 gamemode string
        13 server_ip_address string
        14 data bytes
        15 is_localonly bool
        16 is_transition bool
        17 previouslevel string
        18 landmarkname string
        19 no_steam_server bool
        20 quantized_float_encoder_aliases repeated QuantizedFloatEncoderAliasT
        21 max_coord float"""),
    "QuantizedFloatEncoderAliasT": _table("""
        1 name string
        2 bit_count int32
        3 encode_flags int32
        4 min_value float
        5 max_value float
        6 validate bool"""),
    "CsvcMsgCreateStringTable": _table("""
        1 name string
        2 num_entries int32
        3 user_data_fixed_size bool
        4 user_data_size int32
        5 user_data_size_bits int32
        6 flags int32
        7 string_data bytes
        8 uncompressed_size int32
        9 data_compressed bool
        10 using_varint_bitcounts bool"""),
    "CsvcMsgUpdateStringTable": _table("""
        1 table_id int32
        2 num_changed_entries int32
        3 string_data bytes"""),
    "CsvcMsgPacketEntities": _table("""
        1 max_entries int32
        2 updated_entries int32
        3 legacy_is_delta bool
        4 update_baseline bool
        5 baseline int32
        6 delta_from int32
        7 entity_data bytes
        8 pending_full_frame bool
        9 active_spawngroup_handle uint32
        10 max_spawngroup_creationsequence uint32
        11 last_cmd_number_executed uint32
        12 server_tick uint32
        13 serialized_entities bytes
        15 alternate_baselines repeated csvc_msg_packet_entities::AlternateBaselineT
        16 has_pvs_vis_bits_deprecated uint32
        17 last_cmd_number_recv_delta sint32
        19 non_transmitted_entities csvc_msg_packet_entities::NonTransmittedEntitiesT
        20 cq_starved_command_ticks uint32
        21 cq_discarded_command_ticks uint32
        22 cmd_recv_status packed sint32
        23 outofpvs_entity_updates csvc_msg_packet_entities::OutofpvsEntityUpdatesT
        999 dev_padding bytes"""),
    "csvc_msg_packet_entities::AlternateBaselineT": _table("""
        1 entity_index int32
        2 baseline_index int32"""),
    "csvc_msg_packet_entities::NonTransmittedEntitiesT": _table("""
        1 header_count int32
        2 data bytes"""),
    "csvc_msg_packet_entities::OutofpvsEntityUpdatesT": _table("""
        1 count int32
        2 data bytes"""),
    # Legacy game events and the user-message wrapper.
    "CMsgSource1LegacyGameEventList": _table(
        "1 descriptors repeated c_msg_source1_legacy_game_event_list::DescriptorT"),
    "c_msg_source1_legacy_game_event_list::DescriptorT": _table("""
        1 eventid int32
        2 name string
        3 keys repeated c_msg_source1_legacy_game_event_list::KeyT"""),
    "c_msg_source1_legacy_game_event_list::KeyT": _table("""
        1 type int32
        2 name string"""),
    "CMsgSource1LegacyGameEvent": _table("""
        1 event_name string
        2 eventid int32
        3 keys repeated c_msg_source1_legacy_game_event::KeyT
        4 server_tick int32
        5 passthrough int32"""),
    "c_msg_source1_legacy_game_event::KeyT": _table("""
        1 type int32
        2 val_string string
        3 val_float float
        4 val_long int32
        5 val_short int32
        6 val_byte int32
        7 val_bool bool
        8 val_uint64 uint64"""),
    "CsvcMsgUserMessage": _table("""
        1 msg_type int32
        2 msg_data bytes
        3 passthrough int32"""),
    # Game user messages.
    "CCitadelUserMessageDamage": _table(f"""
        1 damage int32
        2 pre_damage_deprecated int32
        3 type int32
        4 citadel_type int32
        5 origin {_VEC}
        6 entindex_victim int32
        7 entindex_inflictor int32
        8 entindex_attacker int32
        9 entindex_ability int32
        10 damage_absorbed_deprecated int32
        11 victim_health_max int32
        12 victim_health_new int32
        13 flags uint64
        14 ability_id uint32
        15 attacker_class uint32
        16 victim_class uint32
        17 victim_shield_max int32
        18 victim_shield_new int32
        19 hits int32
        20 health_lost int32
        21 hitgroup_id int32
        22 entindex_attacking_object int32
        23 damage_direction {_VEC}
        24 is_secondary_stat bool
        25 effectiveness float
        26 crit_damage float
        27 pre_damage float
        28 damage_absorbed float
        29 server_tick int32
        31 attacker_subclass uint32"""),
    "CCitadelUserMsgAbilitiesChanged": _table("""
        1 purchaser_player_slot int32
        2 ability_id uint32
        3 change int32"""),
    "CCitadelUserMsgChatMsg": _table("""
        1 player_slot int32
        2 text string
        3 all_chat bool
        4 lane_color int32"""),
    "CCitadelUserMsgHeroKilled": _table("""
        1 entindex_victim int32
        2 entindex_inflictor int32
        3 entindex_attacker int32
        4 entindex_assisters repeated int32
        5 entindex_scorer int32
        6 respawn_reason int32
        7 victim_team_number int32
        8 killfeed_gold int32
        9 killer_ability_id int32"""),
    "CCitadelUserMsgPostMatchDetails": _table("1 match_details bytes"),
    "CCitadelUserMessageGameOver": _table("""
        1 winning_team int32
        2 just_a_test bool"""),
    "CCitadelUserMsgBossKilled": _table(f"""
        1 objective_team int32
        2 objective_mask_change int32
        3 entity_killed int32
        4 entity_killed_class int32
        5 entity_killer int32
        6 gametime float
        7 bosses_remaining int32
        8 entity_position {_VEC}
        9 killfeed_gold int32
        10 killer_ability_id int32"""),
    "CCitadelUserMsgRejuvStatus": _table("""
        1 killing_team int32
        2 player_pawn int32
        3 user_team int32
        4 event_type int32"""),
    "CCitadelUserMsgFlexSlotUnlocked": _table("""
        1 team_number int32
        2 flexslot_unlocked int32"""),
    "CCitadelUserMsgStreetBrawlScoring": _table("""
        1 scoring_team int32
        2 just_a_test int32
        3 sapphire_score int32
        4 amber_score int32"""),
    "CCitadelUserMessageImportantAbilityUsed": _table("""
        1 player int32
        2 caster int32
        3 ability_name string"""),
    "CCitadelUserMsgBannedHeroes": _table("1 banned_hero_ids repeated uint32"),
    # Modifier-table entries.
    "CMsgVector": _table("""
        1 x float
        2 y float
        3 z float
        4 w float"""),
    "CModifierTableEntry": _table("\n".join(
        [
            "1 entry_type int32", "2 parent int32", "3 serial_number uint32",
            "4 modifier_subclass uint32", "5 stack_count int32", "6 max_stack_count int32",
            "7 last_applied_time float", "8 duration float", "9 caster int32", "10 ability int32",
            "11 aura_provider_serial_number uint32", "12 aura_provider_ehandle int32",
            "13 ability_subclass uint32", "14 in_aura_range bool", "15 creation_time float",
            "16 attributes int32",
        ]
        + [f"{20 + i} bool{i + 1} bool" for i in range(4)]
        + [f"{25 + i} int{i + 1} int32" for i in range(4)]
        + [f"{30 + i} float{i + 1} float" for i in range(4)]
        + [f"{35 + i} uint{i + 1} uint64" for i in range(4)]
        + [f"{40 + i} vec{i + 1} {_VEC}" for i in range(4)]
        + [f"{45 + i} string{i + 1} string" for i in range(4)]
        + [f"{49 + i} float{5 + i} float" for i in range(12)]
    )),
}

# Game user-message ids and the message each carries.
USER_MESSAGES = {
    300: "CCitadelUserMessageDamage",
    309: "CCitadelUserMsgAbilitiesChanged",
    314: "CCitadelUserMsgChatMsg",
    316: "CCitadelUserMsgPostMatchDetails",
    319: "CCitadelUserMsgHeroKilled",
    346: "CCitadelUserMessageGameOver",
    347: "CCitadelUserMsgBossKilled",
    350: "CCitadelUserMsgRejuvStatus",
    356: "CCitadelUserMsgFlexSlotUnlocked",
    362: "CCitadelUserMsgStreetBrawlScoring",
    365: "CCitadelUserMessageImportantAbilityUsed",
    366: "CCitadelUserMsgBannedHeroes",
}

# Demo command kinds (the kind varint without the compression bit 0x40).
DEM_STOP, DEM_FILE_HEADER, DEM_FILE_INFO, DEM_SYNC_TICK = 0, 1, 2, 3
DEM_SEND_TABLES, DEM_CLASS_INFO, DEM_PACKET, DEM_SIGNON_PACKET = 4, 5, 7, 8
DEM_FULL_PACKET, DEM_SPAWN_GROUPS = 13, 15
COMPRESSED_FLAG = 0x40

# Net message types inside packets.
SVC_SERVER_INFO, SVC_CREATE_STRING_TABLE, SVC_UPDATE_STRING_TABLE = 40, 44, 45
SVC_PACKET_ENTITIES, SVC_USER_MESSAGE = 55, 72
GE_SOURCE1_LEGACY_GAME_EVENT_LIST, GE_SOURCE1_LEGACY_GAME_EVENT = 205, 207

# The post-match metadata lives in its own table file; it reuses the line parser above.
from .schema_post_match import POST_MATCH_MESSAGES  # noqa: E402

MESSAGES.update(POST_MATCH_MESSAGES)
