import struct

import pytest

from demo_writer import ProtoWriter, encode
from demo_writer.proto import varint_bytes
from demo_writer.schema import MESSAGES


@pytest.mark.parametrize("value, encoded", [
    (0, "00"), (127, "7f"), (128, "8001"), (300, "ac02"),
    (-1, "ffffffffffffffffff01"),  # a negative int32 goes out as ten bytes
    (2**64 - 1, "ffffffffffffffffff01"),
])
def test_varint(value, encoded):
    assert varint_bytes(value).hex() == encoded


@pytest.mark.parametrize("build, encoded", [
    (lambda w: w.uint(1, 150), "089601"),
    (lambda w: w.sint(17, -2), "8801" "03"),
    (lambda w: w.sint(17, 1), "8801" "02"),
    (lambda w: w.boolean(7, True), "3801"),
    (lambda w: w.float(13, 1.0), "6d" + struct.pack("<f", 1.0).hex()),
    (lambda w: w.fixed64(2, 1), "11" "0100000000000000"),
    (lambda w: w.double(1, 0.5), "09" + struct.pack("<d", 0.5).hex()),
    (lambda w: w.text(2, "ab"), "12026162"),
    (lambda w: w.packed(1, [1, 2, 300]), "0a04" "0102ac02"),
    (lambda w: w.packed(22, [-1, 1, 2], sint=True), "b20103" "010204"),
    (lambda w: w.start_group(5).uint(1, 1).end_group(5), "2b" "0801" "2c"),
])
def test_proto_writer_forms(build, encoded):
    assert bytes(build(ProtoWriter())).hex() == encoded


def test_encode_by_schema():
    body = encode("CCitadelUserMsgHeroKilled", entindex_victim=3, entindex_assisters=[1, -2])
    assert body == bytes(ProtoWriter().uint(1, 3).uint(4, 1).uint(4, -2))
    nested = encode("CDemoFullPacket", packet={"data": b"\x01"})
    assert nested == bytes(ProtoWriter().message(2, ProtoWriter().bytes(3, b"\x01")))
    vec = encode("CModifierTableEntry", serial_number=7, vec1={"x": 1.0}, float16=2.0)
    assert vec == bytes(ProtoWriter().uint(3, 7).message(40, ProtoWriter().float(1, 1.0))
                        .float(60, 2.0))
    assert encode("CCitadelUserMsgBannedHeroes") == b""


def test_unknown_field_is_refused():
    with pytest.raises(KeyError):
        encode("CDemoFileHeader", build_number=1)


# Spot checks of field numbers against the message tables they come from.
@pytest.mark.parametrize("message, name, number", [
    ("CDemoFileHeader", "build_num", 13), ("CDemoFileHeader", "server_start_tick", 15),
    ("CDemoFileInfo", "playback_ticks", 2), ("CDemoPacket", "data", 3),
    ("ProtoFlattenedSerializerFieldT", "var_encoder_sym", 10),
    ("ProtoFlattenedSerializerFieldT", "polymorphic_types", 11),
    ("CsvcMsgServerInfo", "tick_interval", 13), ("CsvcMsgCreateStringTable", "using_varint_bitcounts", 10),
    ("CsvcMsgPacketEntities", "has_pvs_vis_bits_deprecated", 16),
    ("CsvcMsgPacketEntities", "dev_padding", 999), ("CsvcMsgUserMessage", "msg_data", 2),
    ("CCitadelUserMessageDamage", "attacker_subclass", 31), ("CModifierTableEntry", "float5", 49),
    ("CModifierTableEntry", "string4", 48), ("CModifierTableEntry", "uint1", 35),
])
def test_field_numbers(message, name, number):
    assert MESSAGES[message][name][0] == number


def test_every_nested_message_is_declared():
    for fields in MESSAGES.values():
        for _, form in fields.values():
            base = form.split(" ")[-1]
            assert base in MESSAGES or base in {
                "int32", "int64", "uint32", "uint64", "bool", "float", "double", "string",
                "bytes", "sint32", "sint64", "fixed32", "fixed64"}, form
