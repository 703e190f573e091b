// Sign-on messages: the send tables (command 4), whose data carries the flattened serializers of
// every network class, and the class information (command 5). Fields the decoder does not use
// are decoded and held all the same, so a malformed one fails its message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/wire/message.h"

namespace vesk_proto::proto {

// `data` is a varint (value unused) followed by one CsvcMsgFlattenedSerializer. `Data` is
// wire::Bytes, or wire::ByteView for send tables read while their command body lives.
template <class Data>
struct BasicCDemoSendTables {
  // This is the only member. With Data = wire::ByteView it points into the command body, so the
  // view form must be decoded or copied before that body is released.
  std::optional<Data> data;

  // Shared by the owning and view instantiations, as with the entity message.
  static constexpr const char* kName = "CDemoSendTables";
  static constexpr auto fields() {
    return wire::table(wire::field<1, &BasicCDemoSendTables::data>("data"));
  }
};
using CDemoSendTables = BasicCDemoSendTables<wire::Bytes>;
using CDemoSendTablesView = BasicCDemoSendTables<wire::ByteView>;

namespace proto_flattened_serializer_field_t {

// Element of ProtoFlattenedSerializerFieldT::polymorphic_types (field 11). It pairs a serializer
// name symbol with a version number.
struct PolymorphicFieldT {
  std::optional<int32_t> polymorphic_field_serializer_name_sym;
  std::optional<int32_t> polymorphic_field_serializer_version;

  static constexpr const char* kName = "PolymorphicFieldT";
  static constexpr auto fields() {
    using M = PolymorphicFieldT;
    return wire::table(
        wire::field<1, &M::polymorphic_field_serializer_name_sym>("polymorphic_field_serializer_name_sym"),
        wire::field<2, &M::polymorphic_field_serializer_version>("polymorphic_field_serializer_version"));
  }
};

}  // namespace proto_flattened_serializer_field_t

// Held as ProtoFlattenedSerializerFieldT::var_enum_info (field 13). The single optional bool makes
// absent distinct from false.
struct ProtoEnumInfoT {
  std::optional<bool> is_signed_enum;

  static constexpr const char* kName = "ProtoEnumInfoT";
  static constexpr auto fields() {
    return wire::table(wire::field<1, &ProtoEnumInfoT::is_signed_enum>("is_signed_enum"));
  }
};

// One field definition; the `_sym` members index CsvcMsgFlattenedSerializer::symbols.
struct ProtoFlattenedSerializerFieldT {
  // Symbol indices are plain int32 values. Nothing in this struct bounds them by symbols.size() or
  // rejects negatives, so the consumer has to check them before indexing.
  std::optional<int32_t> var_type_sym;
  std::optional<int32_t> var_name_sym;
  std::optional<int32_t> bit_count;
  std::optional<float> low_value;
  std::optional<float> high_value;
  std::optional<int32_t> encode_flags;
  std::optional<int32_t> field_serializer_name_sym;
  std::optional<int32_t> field_serializer_version;
  std::optional<int32_t> send_node_sym;
  std::optional<int32_t> var_encoder_sym;
  // Repeated: an empty vector means the field carried no polymorphic types or was absent.
  std::vector<proto_flattened_serializer_field_t::PolymorphicFieldT> polymorphic_types;
  std::optional<int32_t> var_serializer_sym;
  std::optional<ProtoEnumInfoT> var_enum_info;

  static constexpr const char* kName = "ProtoFlattenedSerializerFieldT";
  static constexpr auto fields() {
    using M = ProtoFlattenedSerializerFieldT;
    using wire::field;
    // Numbers 1 to 13 with no gaps. Fields 7 and 8 name and version a nested serializer in the
    // same way as ProtoFlattenedSerializerT's fields 1 and 2.
    return wire::table(field<1, &M::var_type_sym>("var_type_sym"), field<2, &M::var_name_sym>("var_name_sym"),
                       field<3, &M::bit_count>("bit_count"), field<4, &M::low_value>("low_value"),
                       field<5, &M::high_value>("high_value"), field<6, &M::encode_flags>("encode_flags"),
                       field<7, &M::field_serializer_name_sym>("field_serializer_name_sym"),
                       field<8, &M::field_serializer_version>("field_serializer_version"),
                       field<9, &M::send_node_sym>("send_node_sym"),
                       field<10, &M::var_encoder_sym>("var_encoder_sym"),
                       field<11, &M::polymorphic_types>("polymorphic_types"),
                       field<12, &M::var_serializer_sym>("var_serializer_sym"),
                       field<13, &M::var_enum_info>("var_enum_info"));
  }
};

// One serializer: its name and the positions of its fields in CsvcMsgFlattenedSerializer::fields.
struct ProtoFlattenedSerializerT {
  std::optional<int32_t> serializer_name_sym;
  std::optional<int32_t> serializer_version;
  // Each entry is a position in CsvcMsgFlattenedSerializer::fields_. For example, fields_index {0,
  // 3} names fields_[0] and fields_[3]. The entries are raw int32 values and are not range-checked
  // here.
  std::vector<int32_t> fields_index;

  static constexpr const char* kName = "ProtoFlattenedSerializerT";
  static constexpr auto fields() {
    using M = ProtoFlattenedSerializerT;
    return wire::table(wire::field<1, &M::serializer_name_sym>("serializer_name_sym"),
                       wire::field<2, &M::serializer_version>("serializer_version"),
                       wire::field<3, &M::fields_index>("fields_index"));
  }
};

// Held as the optional CsvcMsgFlattenedSerializer::coord_size_params (field 4). All six members
// are independent optional ints.
struct ProtoCoordSizeParamsT {
  std::optional<int32_t> coord_integer_bits;
  std::optional<int32_t> coord_fractional_bits;
  std::optional<int32_t> coord_integer_bits_mp;
  std::optional<int32_t> coord_fractional_bits_mp;
  std::optional<int32_t> normal_fractional_bits;
  std::optional<int32_t> angle_bits;

  static constexpr const char* kName = "ProtoCoordSizeParamsT";
  static constexpr auto fields() {
    using M = ProtoCoordSizeParamsT;
    using wire::field;
    return wire::table(field<1, &M::coord_integer_bits>("coord_integer_bits"),
                       field<2, &M::coord_fractional_bits>("coord_fractional_bits"),
                       field<3, &M::coord_integer_bits_mp>("coord_integer_bits_mp"),
                       field<4, &M::coord_fractional_bits_mp>("coord_fractional_bits_mp"),
                       field<5, &M::normal_fractional_bits>("normal_fractional_bits"),
                       field<6, &M::angle_bits>("angle_bits"));
  }
};

// The whole schema in one message. Serializers refer to fields_ by position, and fields and
// serializers refer to symbols by position. All three vectors must therefore come from the same
// decoded message to mean anything.
struct CsvcMsgFlattenedSerializer {
  std::vector<ProtoFlattenedSerializerT> serializers;
  std::vector<std::string> symbols;
  // Renaming this member must keep the "fields" string in the table below, since that string, not
  // the member name, is the schema name bound to number 3.
  std::vector<ProtoFlattenedSerializerFieldT> fields_;  // schema field "fields" (fields() is the table)
  std::optional<ProtoCoordSizeParamsT> coord_size_params;

  static constexpr const char* kName = "CsvcMsgFlattenedSerializer";
  static constexpr auto fields() {
    using M = CsvcMsgFlattenedSerializer;
    // Numbers 1 to 4. Field 3 is bound to fields_ under the schema name "fields".
    return wire::table(wire::field<1, &M::serializers>("serializers"), wire::field<2, &M::symbols>("symbols"),
                       wire::field<3, &M::fields_>("fields"),
                       wire::field<4, &M::coord_size_params>("coord_size_params"));
  }
};

namespace c_demo_class_info {

// One network class; the network name is the class name used everywhere.
struct ClassT {
  // Optional: an entry without class_id still decodes and leaves the member empty.
  std::optional<int32_t> class_id;
  std::optional<std::string> network_name;
  std::optional<std::string> table_name;

  static constexpr const char* kName = "ClassT";
  static constexpr auto fields() {
    return wire::table(wire::field<1, &ClassT::class_id>("class_id"),
                       wire::field<2, &ClassT::network_name>("network_name"),
                       wire::field<3, &ClassT::table_name>("table_name"));
  }
};

}  // namespace c_demo_class_info

// Command 5. Elements are stored as they are decoded, so duplicate class_id values stay as
// separate entries and are neither merged nor rejected here.
struct CDemoClassInfo {
  std::vector<c_demo_class_info::ClassT> classes;

  static constexpr const char* kName = "CDemoClassInfo";
  static constexpr auto fields() { return wire::table(wire::field<1, &CDemoClassInfo::classes>("classes")); }
};

}  // namespace vesk_proto::proto
