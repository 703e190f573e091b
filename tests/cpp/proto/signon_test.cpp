/*
 * Checks the sign-on message decoders against payloads written with ProtoWriter. It covers each
 * type's field table, decoding of every field (nested, repeated and packed ones included), the
 * result on empty input, and the exact error text for wrong wire types, cut input and bad UTF-8.
 * Each test runs wire::decode on the written bytes and inspects the result's optional members,
 * where an unwritten field stays absent. Error texts name the innermost Message.field first, then
 * each enclosing Message.field, then the reason. The borrowed CDemoSendTablesView is compared with
 * the owning CDemoSendTables on the same inputs.
 */
#include "proto/signon.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/proto_checks.h"
#include "support/proto_writer.h"

namespace vesk_proto::proto {
namespace {

using namespace vesk_test;  // ProtoWriter and the shared message-reader checks


// Each type's table goes through the shared soundness check, and the number lists then pin the
// exact field numbers, so adding or renumbering a field fails here until the list changes.
TEST(SignonFieldTables, NumbersAndNames) {
  expect_sound_table<CDemoSendTables>();
  expect_sound_table<CsvcMsgFlattenedSerializer>();
  expect_sound_table<ProtoFlattenedSerializerT>();
  expect_sound_table<ProtoFlattenedSerializerFieldT>();
  expect_sound_table<proto_flattened_serializer_field_t::PolymorphicFieldT>();
  expect_sound_table<ProtoEnumInfoT>();
  expect_sound_table<ProtoCoordSizeParamsT>();
  expect_sound_table<CDemoClassInfo>();
  expect_sound_table<c_demo_class_info::ClassT>();
  // The flattened serializer's numbers 1 to 4 match the four fields written in
  // DecodesSerializersSymbolsAndFields, where number 5 has no field and is written to show it is
  // skipped.
  EXPECT_EQ(field_numbers<CsvcMsgFlattenedSerializer>(), range(1, 4));
  EXPECT_EQ(field_numbers<ProtoFlattenedSerializerFieldT>(), range(1, 13));
  EXPECT_EQ(field_numbers<ProtoCoordSizeParamsT>(), range(1, 6));
  EXPECT_EQ(field_numbers<c_demo_class_info::ClassT>(), range(1, 3));
}

TEST(CDemoSendTables, HoldsData) {
  // Field 2 is not in the table, so the leading uint(2, 1) is skipped and only field 1 fills data;
  // the zero byte inside the payload is kept.
  auto decoded = wire::decode<CDemoSendTables>(ProtoWriter().uint(2, 1).bytes(1, {0x05, 0x0a, 0x00}).bytes());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->data, (wire::Bytes{0x05, 0x0a, 0x00}));

  // An empty buffer is a valid message: decoding succeeds and data stays absent rather than
  // present and empty.
  auto empty = wire::decode<CDemoSendTables>({});
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->data);
}

TEST(CsvcMsgFlattenedSerializer, DecodesSerializersSymbolsAndFields) {
  ProtoWriter serializer;
  // fields_index is written as a packed run {0, 1}, then a single varint 2, then another packed
  // run {3}; the decoder appends all three in wire order, giving {0, 1, 2, 3}.
  serializer.uint(1, 0).uint(2, 3).packed(3, {0, 1}).uint(3, 2).packed(3, {3});
  ProtoWriter field;
  // One field entry sets every number 1 to 13, and fields 11 and 13 each appear twice, once filled
  // and once empty, to contrast repeated elements with merged messages.
  field.uint(1, 1)
      .uint(2, 2)
      .uint(3, 10)
      .f32(4, -1.5f)
      .f32(5, 1024.0f)
      .uint(6, 4)
      .uint(7, 3)
      .uint(8, 1)
      .uint(9, 4)
      .uint(10, 5)
      .message(11, ProtoWriter().uint(1, 6).uint(2, 7))
      .message(11, ProtoWriter())
      .uint(12, 8)
      .message(13, ProtoWriter().boolean(1, true))
      .message(13, ProtoWriter());
  ProtoWriter w;
  // The two field-4 messages overlap on number 2, so the later 7 replaces 5, while 14 from the
  // first and 8 from the second both survive the merge.
  w.message(1, serializer)
      .text(2, "CBaseEntity")
      .text(2, "int32")
      .message(3, field)
      .message(3, ProtoWriter())
      .message(4, ProtoWriter().uint(1, 14).uint(2, 5))
      .message(4, ProtoWriter().uint(2, 7).uint(6, 8))
      .uint(5, 1);  // unknown
  auto decoded = wire::decode<CsvcMsgFlattenedSerializer>(w.bytes());
  ASSERT_TRUE(decoded) << decoded.error().to_string();
  const auto& m = *decoded;
  ASSERT_EQ(m.serializers.size(), 1u);
  EXPECT_EQ(m.serializers[0].serializer_name_sym, 0);
  EXPECT_EQ(m.serializers[0].serializer_version, 3);
  EXPECT_EQ(m.serializers[0].fields_index, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(m.symbols, (std::vector<std::string>{"CBaseEntity", "int32"}));
  ASSERT_EQ(m.fields_.size(), 2u);
  const auto& f = m.fields_[0];
  EXPECT_EQ(f.var_type_sym, 1);
  EXPECT_EQ(f.var_name_sym, 2);
  EXPECT_EQ(f.bit_count, 10);
  EXPECT_EQ(f.low_value, -1.5f);
  EXPECT_EQ(f.high_value, 1024.0f);
  EXPECT_EQ(f.encode_flags, 4);
  EXPECT_EQ(f.field_serializer_name_sym, 3);
  EXPECT_EQ(f.field_serializer_version, 1);
  EXPECT_EQ(f.send_node_sym, 4);
  EXPECT_EQ(f.var_encoder_sym, 5);
  // Field 11 is repeated, so its empty second occurrence becomes its own element with every member
  // absent instead of merging into the first.
  ASSERT_EQ(f.polymorphic_types.size(), 2u);
  EXPECT_EQ(f.polymorphic_types[0].polymorphic_field_serializer_name_sym, 6);
  EXPECT_EQ(f.polymorphic_types[0].polymorphic_field_serializer_version, 7);
  EXPECT_FALSE(f.polymorphic_types[1].polymorphic_field_serializer_name_sym);
  EXPECT_EQ(f.var_serializer_sym, 8);
  ASSERT_TRUE(f.var_enum_info);
  EXPECT_EQ(f.var_enum_info->is_signed_enum, true);  // the empty second occurrence merged in
  // The empty field-3 message still yields an element, with every optional absent and the repeated
  // member empty.
  const auto& bare = m.fields_[1];
  EXPECT_FALSE(bare.var_type_sym);
  EXPECT_TRUE(bare.polymorphic_types.empty());
  EXPECT_FALSE(bare.var_enum_info);
  ASSERT_TRUE(m.coord_size_params);
  EXPECT_EQ(m.coord_size_params->coord_integer_bits, 14);
  EXPECT_EQ(m.coord_size_params->coord_fractional_bits, 7);
  // Neither field-4 occurrence wrote the number behind coord_integer_bits_mp, so merging leaves it
  // absent.
  EXPECT_FALSE(m.coord_size_params->coord_integer_bits_mp);
  EXPECT_EQ(m.coord_size_params->angle_bits, 8);
}

TEST(CsvcMsgFlattenedSerializer, EmptyInput) {
  auto decoded = wire::decode<CsvcMsgFlattenedSerializer>({});
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->serializers.empty());
  EXPECT_TRUE(decoded->symbols.empty());
  EXPECT_TRUE(decoded->fields_.empty());
  EXPECT_FALSE(decoded->coord_size_params);
}

TEST(CsvcMsgFlattenedSerializer, Errors) {
  // In the packed case the run is declared one byte long and that byte 0x80 asks for another, so
  // the read stops at the run's end with delimited length exceeded although input follows. The
  // coord case declares 9 bytes where 2 remain, giving buffer underflow. The last case ends the
  // whole input on 0xff, giving invalid varint.
  expect_errors<CsvcMsgFlattenedSerializer>({
      {"low_value as varint", ProtoWriter().message(3, ProtoWriter().uint(4, 1)),
       "ProtoFlattenedSerializerFieldT.low_value: CsvcMsgFlattenedSerializer.fields: "
       "invalid wire type: Varint (expected ThirtyTwoBit)"},
      {"high_value as varint", ProtoWriter().message(3, ProtoWriter().uint(5, 1)),
       "ProtoFlattenedSerializerFieldT.high_value: CsvcMsgFlattenedSerializer.fields: "
       "invalid wire type: Varint (expected ThirtyTwoBit)"},
      {"bad polymorphic element",
       ProtoWriter().message(3, ProtoWriter().message(11, ProtoWriter().fixed32(1, 0))),
       "PolymorphicFieldT.polymorphic_field_serializer_name_sym: "
       "ProtoFlattenedSerializerFieldT.polymorphic_types: CsvcMsgFlattenedSerializer.fields: "
       "invalid wire type: ThirtyTwoBit (expected Varint)"},
      {"bad enum info", ProtoWriter().message(3, ProtoWriter().message(13, ProtoWriter().text(1, "x"))),
       "ProtoEnumInfoT.is_signed_enum: ProtoFlattenedSerializerFieldT.var_enum_info: "
       "CsvcMsgFlattenedSerializer.fields: invalid wire type: LengthDelimited (expected Varint)"},
      {"symbol not UTF-8", ProtoWriter().text(2, "\xc3"),
       "CsvcMsgFlattenedSerializer.symbols: invalid string value: data is not UTF-8 encoded"},
      {"symbol as varint", ProtoWriter().uint(2, 1),
       "CsvcMsgFlattenedSerializer.symbols: invalid wire type: Varint (expected LengthDelimited)"},
      {"packed index crosses its run",
       ProtoWriter().message(1, ProtoWriter().key(3, 2).varint(1).raw({0x80}).uint(1, 1)),
       "ProtoFlattenedSerializerT.fields_index: CsvcMsgFlattenedSerializer.serializers: "
       "delimited length exceeded"},
      {"index as fixed32", ProtoWriter().message(1, ProtoWriter().fixed32(3, 1)),
       "ProtoFlattenedSerializerT.fields_index: CsvcMsgFlattenedSerializer.serializers: invalid wire type: "
       "ThirtyTwoBit (expected Varint)"},
      {"coord params cut", ProtoWriter().key(4, 2).varint(9).uint(1, 1),
       "CsvcMsgFlattenedSerializer.coord_size_params: buffer underflow"},
      {"coord params field cut", ProtoWriter().message(4, ProtoWriter().key(6, 0).raw({0xff})),
       "ProtoCoordSizeParamsT.angle_bits: CsvcMsgFlattenedSerializer.coord_size_params: invalid varint"},
  });
}

TEST(CDemoSendTables, Errors) {
  // A declared length of 3 with a single byte after it reports buffer underflow, not a short
  // value.
  expect_errors<CDemoSendTables>({
      {"data as varint", ProtoWriter().uint(1, 0),
       "CDemoSendTables.data: invalid wire type: Varint (expected LengthDelimited)"},
      {"data cut", ProtoWriter().key(1, 2).varint(3).raw({1}), "CDemoSendTables.data: buffer underflow"},
  });
}

// The borrowed form reads the same bytes, and fails with the same texts, as the owning one.
TEST(CDemoSendTablesView, BorrowsWhatTheOwningFormCopies) {
  // The inputs cover a skipped unknown field, a repeated field 1 where only the last occurrence is
  // kept, a present but empty field, and an empty buffer.
  const std::vector<uint8_t> inputs[] = {
      ProtoWriter().uint(2, 1).bytes(1, wire::Bytes{0x05, 0x0a, 0x00}).bytes(),
      ProtoWriter().bytes(1, wire::Bytes{1}).bytes(1, wire::Bytes{2, 3}).bytes(),  // the last occurrence wins
      ProtoWriter().bytes(1, wire::Bytes{}).bytes(),
      {},
  };
  for (const auto& in : inputs) {
    const auto owned = wire::decode<CDemoSendTables>(in);
    const auto viewed = wire::decode<CDemoSendTablesView>(in);
    ASSERT_TRUE(owned && viewed);
    ASSERT_EQ(owned->data.has_value(), viewed->data.has_value());
    if (!owned->data) continue;
    // Content must match the owning copy byte for byte, and a non-empty view must point inside the
    // input buffer, which shows it borrows; an empty view's pointer is not checked.
    EXPECT_EQ(*owned->data, wire::Bytes(viewed->data->begin(), viewed->data->end()));
    EXPECT_TRUE(viewed->data->empty() || (viewed->data->data() >= in.data() &&
                                          viewed->data->data() < in.data() + in.size()));
  }
  // The view reports errors under the CDemoSendTables name, so its texts are the same strings as
  // the owning form's.
  expect_errors<CDemoSendTablesView>({
      {"data as varint", ProtoWriter().uint(1, 0),
       "CDemoSendTables.data: invalid wire type: Varint (expected LengthDelimited)"},
      {"data cut", ProtoWriter().key(1, 2).varint(3).raw({1}), "CDemoSendTables.data: buffer underflow"},
  });
}

TEST(CDemoClassInfo, DecodesClassesInOrder) {
  ProtoWriter w;
  // The third, empty class message still adds an element, so classes keep their wire order and
  // count even when a class has no fields.
  w.message(1, ProtoWriter().uint(1, 0).text(2, "CWorld").text(3, "DT_World"))
      .message(1, ProtoWriter().sint_plain(1, -7).text(2, "CCitadelPlayerPawn"))
      .message(1, ProtoWriter());
  auto decoded = wire::decode<CDemoClassInfo>(w.bytes());
  ASSERT_TRUE(decoded) << decoded.error().to_string();
  ASSERT_EQ(decoded->classes.size(), 3u);
  EXPECT_EQ(decoded->classes[0].class_id, 0);
  EXPECT_EQ(decoded->classes[0].network_name, "CWorld");
  EXPECT_EQ(decoded->classes[0].table_name, "DT_World");
  EXPECT_EQ(decoded->classes[1].class_id, -7);  // ten-byte negative varint
  EXPECT_EQ(decoded->classes[1].network_name, "CCitadelPlayerPawn");
  EXPECT_FALSE(decoded->classes[1].table_name);
  EXPECT_FALSE(decoded->classes[2].class_id);
  EXPECT_FALSE(decoded->classes[2].network_name);

  auto empty = wire::decode<CDemoClassInfo>({});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->classes.empty());
}

TEST(CDemoClassInfo, Errors) {
  // In the last case the class message is declared one byte long and holds only the key 0x08; its
  // varint value bytes lie past that end, so the read reports delimited length exceeded instead of
  // consuming them.
  expect_errors<CDemoClassInfo>({
      {"name not UTF-8", ProtoWriter().message(1, ProtoWriter().text(2, "\xed\xa0\x80")),
       "ClassT.network_name: CDemoClassInfo.classes: invalid string value: data is not UTF-8 encoded"},
      {"class id as fixed64", ProtoWriter().message(1, ProtoWriter().fixed64(1, 0)),
       "ClassT.class_id: CDemoClassInfo.classes: invalid wire type: SixtyFourBit (expected Varint)"},
      {"classes as varint", ProtoWriter().uint(1, 1),
       "CDemoClassInfo.classes: invalid wire type: Varint (expected LengthDelimited)"},
      {"class crosses its end", ProtoWriter().key(1, 2).varint(1).raw({0x08, 0x81, 0x01}),
       "CDemoClassInfo.classes: delimited length exceeded"},
  });
}

}  // namespace
}  // namespace vesk_proto::proto
