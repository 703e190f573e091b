"""A written demo frames correctly: header, command framing, bodies, packets, entity records."""

import struct

import pytest

from demo_writer import MAGIC, TEST_MAGIC, Scenario, TableFormat, snappy
from demo_writer.schema import SVC_CREATE_STRING_TABLE
from writer_readback import BitReader, field, net_messages, proto_fields, read_paths


def _varint(data: bytes, pos: int) -> tuple[int, int]:
    value, shift = 0, 0
    while True:
        b = data[pos]
        pos += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if b < 0x80:
            return value, pos


def read_demo(data: bytes):
    """Header offsets and the commands (offset, kind, compressed, tick, body as stored)."""
    file_info, spawn_groups = struct.unpack_from("<II", data, 8)
    pos, commands = 16, []
    while pos < len(data):
        start = pos
        kind, pos = _varint(data, pos)
        tick, pos = _varint(data, pos)
        size, pos = _varint(data, pos)
        tick = tick - (1 << 32) if tick >= 1 << 31 else tick
        commands.append((start, kind & ~0x40, bool(kind & 0x40), tick, data[pos:pos + size]))
        pos += size
    assert pos == len(data)
    return data[:8], file_info, spawn_groups, commands


def sample(**options) -> Scenario:
    s = Scenario(**options)
    ctrl = s.create("CCitadelPlayerController", {"m_steamID": 76561198000000001,
                                                 "m_PlayerDataGlobal.m_nHeroID": 6}, index=1)
    pawn = s.create("CCitadelPlayerPawn", {"m_iHealth": 600,
                                           "m_CCitadelHeroComponent.m_spawnedHero.m_nHeroID": 6})
    s.update(ctrl, {"m_hPawn": pawn.handle})
    s.create("CCitadelGameRulesProxy", {"m_pGameRules.m_eGameMode": 1})
    s.at(10)
    s.update(pawn, {"m_iHealth": 550})
    s.modifier({"serial_number": 1, "modifier_subclass": 99, "parent": pawn.handle})
    s.user_message(319, {"entindex_victim": pawn.index, "entindex_attacker": 5})
    s.at(20)
    s.leave(pawn)
    s.user_message(346, {"winning_team": 2}, wrapped=False)
    s.at(30)
    s.delete(pawn)
    return s


def test_sample_frames(tmp_path):
    path = sample().write(tmp_path / "sample.dem")
    magic, file_info, spawn_groups, commands = read_demo(path.read_bytes())
    assert (magic, spawn_groups) == (MAGIC, 0)
    assert [(kind, tick) for _, kind, _, tick, _ in commands] == [
        (1, -1), (4, -1), (5, -1), (8, -1), (3, -1), (7, 0), (7, 10), (7, 20), (7, 30), (0, 30),
        (2, 30)]
    assert file_info == commands[-1][0]
    header, info = commands[0][4], commands[-1][4]
    assert (field(header, 13), field(header, 5)) == (6000, b"street_test")
    assert field(info, 2) == 30 and struct.unpack("<f", field(info, 1))[0] == pytest.approx(0.5)
    packets = {tick: net_messages(field(body, 3)) for _, kind, _, tick, body in commands if kind in (7, 8)}
    assert [t for t, _ in packets[-1]] == [40, 44, 44]
    assert [t for t, _ in packets[0]] == [55]
    assert [t for t, _ in packets[10]] == [45, 55, 72]
    assert [t for t, _ in packets[20]] == [55, 346]
    wrapped = packets[10][2][1]
    assert field(wrapped, 1) == 319 and field(field(wrapped, 2), 1) == 2


def test_sample_entity_records():
    s = sample()
    _, _, _, commands = read_demo(s.to_bytes())
    classes = {field(c, 2).decode(): field(c, 1) for n, c in proto_fields(commands[2][4]) if n == 1}
    assert classes == s.class_ids() and list(classes) == sorted(classes)
    entities = dict(net_messages(field(commands[5][4], 3)))[55]
    assert field(entities, 2) == 3  # the update of the controller joined its creation
    r = BitReader(field(entities, 7))
    assert (r.ubitvar(), r.bits(2)) == (1, 0b10)  # index -1 + 1 + 1, a creation
    bits = max(1, (len(classes) - 1).bit_length())
    assert (r.bits(bits), r.bits(17), r.uvarint()) == (classes["CCitadelPlayerController"], 1, 0)
    names = ["m_steamID", "m_hPawn", "m_PlayerDataGlobal.m_nHeroID"]
    assert read_paths(r) == [s.path("CCitadelPlayerController", n) for n in names]
    # A fixed64 steam id, then varints: the pawn's handle (index 2, serial 1) and the hero id.
    assert (r.bits(64), r.uvarint(), r.uvarint()) == (76561198000000001, 2 | 1 << 14, 6)


def test_compressed_bodies_match():
    plain, packed = (read_demo(sample(compress=z).to_bytes())[3] for z in (False, True))
    assert [c[2] for c in packed] == [k != 0 for _, k, _, _, _ in packed]
    assert [snappy.decompress_literals(c[4]) if c[2] else c[4] for c in packed] == [c[4] for c in plain]


def test_magic_offsets_and_full_packet():
    s = Scenario(magic=TEST_MAGIC, spawn_groups=True)
    s.baseline("CNPC_Trooper", {"m_iMaxHealth": 100})
    s.create("CNPC_Trooper", {"m_iHealth": 80}, index=7)
    s.full_packet()
    magic, _, spawn_groups, commands = read_demo(s.to_bytes())
    assert magic == TEST_MAGIC
    assert [c[1] for c in commands if c[0] == spawn_groups] == [15]
    assert [c[1] for c in commands][-4:] == [7, 13, 0, 2]
    signon = net_messages(field(commands[3][4], 3))
    baselines = signon[1][1]
    assert (signon[1][0], field(baselines, 1), field(baselines, 2)) == (
        SVC_CREATE_STRING_TABLE, b"instancebaseline", 1)
    full = commands[-3][4]
    tables = [field(t, 1) for n, t in proto_fields(field(full, 1)) if n == 1]
    assert tables == [b"instancebaseline", b"ActiveModifiers"]
    created = dict(net_messages(field(field(full, 2), 3)))[55]
    assert field(created, 2) == 1


def test_more_tables_and_pvs_bits():
    s = Scenario(pvs_bits=True)
    s.add_table("userinfo", TableFormat(user_data_fixed_size=True, user_data_size=4,
                                        user_data_size_bits=17))
    s.string_entry("userinfo", 0, "a", b"\x01\x02\x03")
    s.at(3)
    s.string_entry("userinfo", 5, None, b"\xff\xff\xff")
    _, _, _, commands = read_demo(s.to_bytes())
    update = dict(net_messages(field(commands[5][4], 3)))[45]
    assert (field(update, 1), field(update, 2)) == (2, 1)
    r = BitReader(field(update, 3))
    assert (r.bits(1), r.uvarint(), r.bits(1), r.bits(1), r.bits(17)) == (0, 4, 0, 1, 0x1FFFF)


def test_send_tables_nest_first_and_share_fields():
    _, _, _, commands = read_demo(Scenario().to_bytes())
    data = field(commands[1][4], 1)
    size, start = _varint(data, 0)
    flat = data[start:]
    assert size == len(flat)
    symbols = [v.decode() for n, v in proto_fields(flat) if n == 2]
    serializers = [v for n, v in proto_fields(flat) if n == 1]
    fields = [v for n, v in proto_fields(flat) if n == 3]
    names = [symbols[field(v, 1)] for v in serializers]
    assert len(names) == len(set(names))
    for position, serializer in enumerate(serializers):
        for i in (v for n, v in proto_fields(serializer) if n == 3):
            nested = field(fields[i], 7)
            if nested is not None:  # nested serializers come first: the decoder looks back
                assert names.index(symbols[nested]) < position
    health = [f for f in fields if symbols[field(f, 2)] == "m_iHealth"]
    assert len(health) == 1  # one definition shared by every class with health


def test_events_and_compressed_tables():
    s = Scenario(classes=[])
    s.tables[1].fmt = TableFormat(flags=1, compress_user_data=True, data_compressed=True)
    s.game_event_list({7: ("player_death", ["userid", "attacker"])})
    s.modifier({"serial_number": 3, "duration": 2.5}, key="mod")
    s.at(1)
    s.legacy_event(7, [{"val_short": 2}, {"val_short": 3}])
    _, _, _, commands = read_demo(s.to_bytes())
    signon = net_messages(field(commands[3][4], 3))
    assert [t for t, _ in signon] == [40, 44, 44, 205]
    create = signon[2][1]
    assert (field(create, 9), field(create, 2)) == (1, 1)
    r = BitReader(snappy.decompress_literals(field(create, 7)))
    assert (r.bits(1), r.bits(1), r.bits(1)) == (1, 1, 0)  # next index, a key, no history
    assert bytes(r.bits(8) for _ in range(4)) == b"mod\0"
    assert (r.bits(1), r.bits(1)) == (1, 1)  # user data, compressed
    block = bytes(r.bits(8) for _ in range(r.ubitvar()))
    assert snappy.decompress_literals(block) == bytes.fromhex("1803") + b"\x45" + bytes.fromhex("00002040")
    event = dict(net_messages(field(commands[5][4], 3)))[207]
    assert field(event, 2) == 7 and [n for n, _ in proto_fields(event)] == [2, 3, 3]
