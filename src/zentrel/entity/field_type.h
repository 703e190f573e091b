// A field's type text as the send tables give it (e.g. "CNetworkUtlVectorBase< CHandle< X > >"),
// parsed once per field definition when serializers are installed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zentrel::entity::serializers {

// At most one of the three forms (pointer, fixed array, generic) is filled in; a plain name
// fills none. Nested generics form a chain that is copied and released without recursion, so
// a type text nested a million levels deep cannot exhaust the stack.
struct FieldType {
  std::string base;                    // trimmed of white space
  std::unique_ptr<FieldType> generic;  // the parsed generic argument, if any
  bool pointer = false;                // the text ended with "*"
  std::optional<uint64_t> count;       // fixed array with a numeric count
  std::optional<std::string> count_name;  // fixed array with a non-numeric count (may be empty)

  FieldType() = default;
  FieldType(const FieldType& other);
  FieldType& operator=(const FieldType& other);
  FieldType(FieldType&&) noexcept = default;
  FieldType& operator=(FieldType&&) noexcept = default;
  ~FieldType();

  bool operator==(const FieldType& other) const;
};

// Never fails: "X*" is a pointer, "X[N]" a fixed array, "X<Y>" (last ">" after the first "<")
// a generic, anything else a plain name.
FieldType parse_type(std::string_view text);

// The outermost form of a type text, shared by parse_type and the decoder choice.
struct TypeForm {
  enum class Kind { Plain, Pointer, Array, Generic };
  Kind kind = Kind::Plain;
  std::string_view base;   // trimmed
  std::string_view inner;  // trimmed count text (Array) or generic argument (Generic)
};
// Splits a type text and then, level by level, the sub-texts it yields (each a view into the
// same text, never growing at either end). The searches for "[", "<" and ">" resume where the
// previous level's ended, so a whole chain of nested levels costs time linear in the text.
class TypeTextSplitter {
 public:
  explicit TypeTextSplitter(std::string_view whole) : whole_(whole) {}
  // `t` must be trimmed and lie inside the text, within the sub-text of the previous call.
  TypeForm split(std::string_view t);

 private:
  // First position at or after `from` of `c`, reusing the previous answer when still valid.
  size_t next_of(char c, size_t& cache, size_t from);

  std::string_view whole_;
  size_t bracket_ = 0, open_ = 0;  // cached first "[" and "<" (npos: none further)
  size_t close_ = std::string_view::npos;  // cached last ">" (or npos)
  bool fresh_ = true;
};

// Trims Unicode white space (UTF-8) from both ends.
std::string_view trim_type_text(std::string_view text);
// An unsigned decimal count: digits with an optional leading "+", no overflow.
std::optional<uint64_t> parse_count(std::string_view text);

}  // namespace zentrel::entity::serializers
