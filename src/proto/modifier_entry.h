// One active modifier as the server stores it in the user data of an "ActiveModifiers" string-table
// entry, and the schema's four-float vector that it and several user messages carry.
//
// Both are plain values: a copy is a deep copy (texts and vectors included), and == compares every
// field with its presence, floats as IEEE numbers (NaN never equal, +0 == -0), which is what the
// modifier trackers compare entries and vectors by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "proto/wire/message.h"

namespace vesk_proto::proto {

// A repeated occurrence merges component by component: those the later occurrence carries
// replace, the others stay (the runtime's nested-message merge).
struct CMsgVector {
  std::optional<float> x;
  std::optional<float> y;
  std::optional<float> z;
  std::optional<float> w;

  bool operator==(const CMsgVector&) const = default;

  static constexpr const char* kName = "CMsgVector";
  static constexpr auto fields() {
    return wire::table(wire::field<1, &CMsgVector::x>("x"), wire::field<2, &CMsgVector::y>("y"),
                       wire::field<3, &CMsgVector::z>("z"), wire::field<4, &CMsgVector::w>("w"));
  }
};

// Numbers 17, 18, 19, 24, 29, 34, 39, 44 and above 60 are no field and are skipped.
struct CModifierTableEntry {
  std::optional<int32_t> entry_type;  // 2 marks a removal
  std::optional<int32_t> parent;      // entity handle
  std::optional<uint32_t> serial_number;
  std::optional<uint32_t> modifier_subclass;
  std::optional<int32_t> stack_count;
  std::optional<int32_t> max_stack_count;
  std::optional<float> last_applied_time;
  std::optional<float> duration;
  std::optional<int32_t> caster;
  std::optional<int32_t> ability;
  std::optional<uint32_t> aura_provider_serial_number;
  std::optional<int32_t> aura_provider_ehandle;
  std::optional<uint32_t> ability_subclass;
  std::optional<bool> in_aura_range;
  std::optional<float> creation_time;
  std::optional<int32_t> attributes;
  std::optional<bool> bool1;
  std::optional<bool> bool2;
  std::optional<bool> bool3;
  std::optional<bool> bool4;
  std::optional<int32_t> int1;
  std::optional<int32_t> int2;
  std::optional<int32_t> int3;
  std::optional<int32_t> int4;
  std::optional<float> float1;
  std::optional<float> float2;
  std::optional<float> float3;
  std::optional<float> float4;
  std::optional<uint64_t> uint1;
  std::optional<uint64_t> uint2;
  std::optional<uint64_t> uint3;
  std::optional<uint64_t> uint4;
  std::optional<CMsgVector> vec1;
  std::optional<CMsgVector> vec2;
  std::optional<CMsgVector> vec3;
  std::optional<CMsgVector> vec4;
  std::optional<std::string> string1;
  std::optional<std::string> string2;
  std::optional<std::string> string3;
  std::optional<std::string> string4;
  std::optional<float> float5;
  std::optional<float> float6;
  std::optional<float> float7;
  std::optional<float> float8;
  std::optional<float> float9;
  std::optional<float> float10;
  std::optional<float> float11;
  std::optional<float> float12;
  std::optional<float> float13;
  std::optional<float> float14;
  std::optional<float> float15;
  std::optional<float> float16;

  bool operator==(const CModifierTableEntry&) const = default;

  static constexpr const char* kName = "CModifierTableEntry";
  static constexpr auto fields() {
    using M = CModifierTableEntry;
    using wire::field;
    return wire::table(
        field<1, &M::entry_type>("entry_type"), field<2, &M::parent>("parent"),
        field<3, &M::serial_number>("serial_number"), field<4, &M::modifier_subclass>("modifier_subclass"),
        field<5, &M::stack_count>("stack_count"), field<6, &M::max_stack_count>("max_stack_count"),
        field<7, &M::last_applied_time>("last_applied_time"), field<8, &M::duration>("duration"),
        field<9, &M::caster>("caster"), field<10, &M::ability>("ability"),
        field<11, &M::aura_provider_serial_number>("aura_provider_serial_number"),
        field<12, &M::aura_provider_ehandle>("aura_provider_ehandle"),
        field<13, &M::ability_subclass>("ability_subclass"), field<14, &M::in_aura_range>("in_aura_range"),
        field<15, &M::creation_time>("creation_time"), field<16, &M::attributes>("attributes"),
        field<20, &M::bool1>("bool1"), field<21, &M::bool2>("bool2"), field<22, &M::bool3>("bool3"),
        field<23, &M::bool4>("bool4"), field<25, &M::int1>("int1"), field<26, &M::int2>("int2"),
        field<27, &M::int3>("int3"), field<28, &M::int4>("int4"), field<30, &M::float1>("float1"),
        field<31, &M::float2>("float2"), field<32, &M::float3>("float3"), field<33, &M::float4>("float4"),
        field<35, &M::uint1>("uint1"), field<36, &M::uint2>("uint2"), field<37, &M::uint3>("uint3"),
        field<38, &M::uint4>("uint4"), field<40, &M::vec1>("vec1"), field<41, &M::vec2>("vec2"),
        field<42, &M::vec3>("vec3"), field<43, &M::vec4>("vec4"), field<45, &M::string1>("string1"),
        field<46, &M::string2>("string2"), field<47, &M::string3>("string3"),
        field<48, &M::string4>("string4"), field<49, &M::float5>("float5"), field<50, &M::float6>("float6"),
        field<51, &M::float7>("float7"), field<52, &M::float8>("float8"), field<53, &M::float9>("float9"),
        field<54, &M::float10>("float10"), field<55, &M::float11>("float11"),
        field<56, &M::float12>("float12"), field<57, &M::float13>("float13"),
        field<58, &M::float14>("float14"), field<59, &M::float15>("float15"),
        field<60, &M::float16>("float16"));
  }
};

}  // namespace vesk_proto::proto
