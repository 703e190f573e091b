// Shapes of typed JSON documents: which members a record has, in which declared order, which of
// them are required, and what each holds. `read` (reader.h) checks a document against its shape
// while parsing, so that duplicate members, missing members, wrong types and out-of-range
// integers are reported with the position where they occur.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vesk::json {

enum class ShapeKind : uint8_t {
  Any,            // any JSON value, kept as it is
  String,         // a JSON string
  U32,            // a JSON integer from 0 to 4294967295
  I64,            // a JSON integer in the signed 64-bit range
  Sequence,       // a JSON array whose elements have the shape `element`
  Struct,         // a record: an object of members, or an array of the members' values in order
  NumberedNames,  // an object whose member names are unsigned 32-bit numbers and values texts
};

enum class Presence : uint8_t {
  Required,  // must be given; null is a value of its own (and only `Any` accepts it)
  Optional,  // absent or null: no value
  Section,   // absent: the default; present: must have its shape; may be left off an array form
};

struct Shape;

struct Member {
  std::string_view name;
  const Shape* shape;
  Presence presence;
};

struct Shape {
  ShapeKind kind;
  // What the shape accepts, as messages name it: "u32", "a string", "struct Hero", ...
  std::string_view expected;
  // Struct: "struct Hero with 3 elements", the element count of the array form.
  std::string_view length_text = {};
  std::span<const Member> members = {};  // Struct, in declared order
  const Shape* element = nullptr;        // Sequence

  // Struct: how many elements an array form needs at least (trailing sections may be left off).
  constexpr size_t required_elements() const {
    size_t n = members.size();
    while (n > 0 && members[n - 1].presence == Presence::Section) --n;
    return n;
  }
};

inline constexpr Shape kAny{ShapeKind::Any, "any valid JSON value"};
inline constexpr Shape kString{ShapeKind::String, "a string"};
inline constexpr Shape kU32{ShapeKind::U32, "u32"};
inline constexpr Shape kI64{ShapeKind::I64, "i64"};
inline constexpr Shape kNumberedNames{ShapeKind::NumberedNames, "a map"};
inline constexpr Shape kAnySequence{ShapeKind::Sequence, "a sequence", {}, {}, &kAny};

constexpr Shape sequence_of(const Shape* element) {
  return Shape{ShapeKind::Sequence, "a sequence", {}, {}, element};
}

constexpr Shape record(std::string_view expected, std::string_view length_text,
                       std::span<const Member> members) {
  return Shape{ShapeKind::Struct, expected, length_text, members, nullptr};
}

}  // namespace vesk::json
