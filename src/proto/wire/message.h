// Declarative messages. A message is a plain struct with a name and a field table:
//
//   struct CDemoPacket {
//     std::optional<Bytes> data;
//     static constexpr const char* kName = "CDemoPacket";
//     static constexpr auto fields() { return wire::table(wire::field<3, &CDemoPacket::data>("data")); }
//   };
//
// and `wire::decode<CDemoPacket>(bytes)` decodes it by the proto2 rules: presence through
// std::optional, the last occurrence of a scalar wins, a repeated singular message merges, repeated
// fields append (numbers packed or not), unknown fields and groups are skipped under the nesting
// budget, texts must be UTF-8, and a failure carries the (message, field) path it happened in.
//
// The value form of a field follows from its member type (int32_t is a varint 32, uint64_t a
// varint 64, float a fixed32, std::string a UTF-8 text, Bytes a byte string, ByteView one borrowed
// from the input, a struct with a field table a nested message); forms that a type cannot tell
// (zigzag, fixed-width integers) are named as the third template argument.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "proto/wire/cursor.h"
#include "util/expected.h"

namespace vesk_proto::wire {

using Bytes = std::vector<uint8_t>;
// A byte string borrowed from the decoded input, for messages used only while their bytes live.
using ByteView = std::span<const uint8_t>;

template <class T>
using Result = vesk::util::Expected<T, DecodeError>;

// A nested message that may contain itself. It stays empty until first written, so that a
// message holding itself does not build an endless chain of defaults; read while empty it shows
// a default message. Copyable like a value.
template <class M>
class Boxed {
 public:
  Boxed() = default;
  Boxed(const Boxed& other) : ptr_(other.ptr_ ? std::make_unique<M>(*other.ptr_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    if (this != &other) ptr_ = other.ptr_ ? std::make_unique<M>(*other.ptr_) : nullptr;
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  bool has_value() const { return ptr_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  M& emplace() {
    ptr_ = std::make_unique<M>();
    return *ptr_;
  }
  M& operator*() {
    if (!ptr_) ptr_ = std::make_unique<M>();
    return *ptr_;
  }
  const M& operator*() const { return ptr_ ? *ptr_ : empty(); }
  M* operator->() { return &**this; }
  const M* operator->() const { return &**this; }

 private:
  static const M& empty() {
    static const M kEmpty{};
    return kEmpty;
  }
  std::unique_ptr<M> ptr_;
};

template <class M>
concept Message = requires {
  { M::kName } -> std::convertible_to<const char*>;
  M::fields();
};

// ---- value forms -------------------------------------------------------------------------------

// Each form reads one value of its wire type. `kPackable` forms may arrive packed in a repeated field.
struct Int32 {  // varint whose low 32 bits are the value
  using Value = int32_t;
  static constexpr WireType kWire = WireType::Varint;
  static constexpr bool kPackable = true;
  static bool read(Cursor& c, Value& v, Failure& f) {
    uint64_t raw = 0;
    if (!read_varint(c, raw, f)) return false;
    v = static_cast<int32_t>(static_cast<uint32_t>(raw));
    return true;
  }
};
struct UInt32 {
  using Value = uint32_t;
  static constexpr WireType kWire = WireType::Varint;
  static constexpr bool kPackable = true;
  static bool read(Cursor& c, Value& v, Failure& f) {
    uint64_t raw = 0;
    if (!read_varint(c, raw, f)) return false;
    v = static_cast<uint32_t>(raw);
    return true;
  }
};
struct Int64 {
  using Value = int64_t;
  static constexpr WireType kWire = WireType::Varint;
  static constexpr bool kPackable = true;
  static bool read(Cursor& c, Value& v, Failure& f) {
    uint64_t raw = 0;
    if (!read_varint(c, raw, f)) return false;
    v = static_cast<int64_t>(raw);
    return true;
  }
};
struct UInt64 {
  using Value = uint64_t;
  static constexpr WireType kWire = WireType::Varint;
  static constexpr bool kPackable = true;
  static bool read(Cursor& c, Value& v, Failure& f) { return read_varint(c, v, f); }
};
struct SInt32 {  // zigzag over the low 32 bits
  using Value = int32_t;
  static constexpr WireType kWire = WireType::Varint;
  static constexpr bool kPackable = true;
  static bool read(Cursor& c, Value& v, Failure& f) {
    uint64_t raw = 0;
    if (!read_varint(c, raw, f)) return false;
    const uint32_t n = static_cast<uint32_t>(raw);
    v = static_cast<int32_t>((n >> 1) ^ (~(n & 1) + 1));
    return true;
  }
};
struct SInt64 {
  using Value = int64_t;
  static constexpr WireType kWire = WireType::Varint;
  static constexpr bool kPackable = true;
  static bool read(Cursor& c, Value& v, Failure& f) {
    uint64_t n = 0;
    if (!read_varint(c, n, f)) return false;
    v = static_cast<int64_t>((n >> 1) ^ (~(n & 1) + 1));
    return true;
  }
};
struct Bool {
  using Value = bool;
  static constexpr WireType kWire = WireType::Varint;
  static constexpr bool kPackable = true;
  static bool read(Cursor& c, Value& v, Failure& f) {
    uint64_t raw = 0;
    if (!read_varint(c, raw, f)) return false;
    v = raw != 0;
    return true;
  }
};
struct Fixed32 {
  using Value = uint32_t;
  static constexpr WireType kWire = WireType::ThirtyTwoBit;
  static constexpr bool kPackable = true;
  static bool read(Cursor& c, Value& v, Failure& f) { return read_fixed32(c, v, f); }
};
struct SFixed32 {
  using Value = int32_t;
  static constexpr WireType kWire = WireType::ThirtyTwoBit;
  static constexpr bool kPackable = true;
  static bool read(Cursor& c, Value& v, Failure& f) {
    uint32_t raw = 0;
    if (!read_fixed32(c, raw, f)) return false;
    v = static_cast<int32_t>(raw);
    return true;
  }
};
struct Float {
  using Value = float;
  static constexpr WireType kWire = WireType::ThirtyTwoBit;
  static constexpr bool kPackable = true;
  static bool read(Cursor& c, Value& v, Failure& f) {
    uint32_t raw = 0;
    if (!read_fixed32(c, raw, f)) return false;
    std::memcpy(&v, &raw, 4);
    return true;
  }
};
struct Fixed64 {
  using Value = uint64_t;
  static constexpr WireType kWire = WireType::SixtyFourBit;
  static constexpr bool kPackable = true;
  static bool read(Cursor& c, Value& v, Failure& f) { return read_fixed64(c, v, f); }
};
struct SFixed64 {
  using Value = int64_t;
  static constexpr WireType kWire = WireType::SixtyFourBit;
  static constexpr bool kPackable = true;
  static bool read(Cursor& c, Value& v, Failure& f) {
    uint64_t raw = 0;
    if (!read_fixed64(c, raw, f)) return false;
    v = static_cast<int64_t>(raw);
    return true;
  }
};
struct Double {
  using Value = double;
  static constexpr WireType kWire = WireType::SixtyFourBit;
  static constexpr bool kPackable = true;
  static bool read(Cursor& c, Value& v, Failure& f) {
    uint64_t raw = 0;
    if (!read_fixed64(c, raw, f)) return false;
    std::memcpy(&v, &raw, 8);
    return true;
  }
};
struct String {  // UTF-8 text
  using Value = std::string;
  static constexpr WireType kWire = WireType::LengthDelimited;
  static constexpr bool kPackable = false;
  static bool read(Cursor& c, Value& v, Failure& f) {
    size_t len = 0;
    if (!read_length(c, len, f)) return false;
    if (!is_valid_utf8(c.p, len)) return f.fail("invalid string value: data is not UTF-8 encoded");
    v.assign(reinterpret_cast<const char*>(c.p), len);
    c.p += len;
    return true;
  }
};
struct ByteString {
  using Value = Bytes;
  static constexpr WireType kWire = WireType::LengthDelimited;
  static constexpr bool kPackable = false;
  static bool read(Cursor& c, Value& v, Failure& f) {
    size_t len = 0;
    if (!read_length(c, len, f)) return false;
    v.assign(c.p, c.p + len);
    c.p += len;
    return true;
  }
};

struct BorrowedBytes {  // a byte string viewed in place
  using Value = ByteView;
  static constexpr WireType kWire = WireType::LengthDelimited;
  static constexpr bool kPackable = false;
  static bool read(Cursor& c, Value& v, Failure& f) {
    size_t len = 0;
    if (!read_length(c, len, f)) return false;
    v = Value(c.p, len);
    c.p += len;
    return true;
  }
};

// The form a member type implies when none is named.
template <class T>
struct DefaultForm;
template <> struct DefaultForm<int32_t> { using type = Int32; };
template <> struct DefaultForm<uint32_t> { using type = UInt32; };
template <> struct DefaultForm<int64_t> { using type = Int64; };
template <> struct DefaultForm<uint64_t> { using type = UInt64; };
template <> struct DefaultForm<bool> { using type = Bool; };
template <> struct DefaultForm<float> { using type = Float; };
template <> struct DefaultForm<double> { using type = Double; };
template <> struct DefaultForm<std::string> { using type = String; };
template <> struct DefaultForm<Bytes> { using type = ByteString; };
template <> struct DefaultForm<ByteView> { using type = BorrowedBytes; };

struct Nested {};  // marker: the member is a message with its own table

// ---- the message loop --------------------------------------------------------------------------

template <class M>
bool merge_fields(M& msg, Cursor& c, const uint8_t* limit, int budget, Failure& f);

// Merges a length-delimited nested message into `msg`.
template <class M>
bool merge_nested(M& msg, Cursor& c, WireType type, int budget, Failure& f) {
  if (!check_wire_type(type, WireType::LengthDelimited, f)) return false;
  size_t len = 0;
  if (!read_length(c, len, f)) return false;
  if (budget <= 0) return f.fail("recursion limit reached");
  return merge_fields(msg, c, c.p + len, budget - 1, f);
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsBoxed : std::false_type {};
template <class T>
struct IsBoxed<Boxed<T>> : std::true_type {};

template <class Ptr>
struct MemberTraits;
template <class Owner, class T>
struct MemberTraits<T Owner::*> {
  using owner = Owner;
  using type = T;
};

// Where an occurrence sits: its key starts at `key`, and the enclosing message ends at `limit`.
struct Occurrence {
  const uint8_t* key;
  const uint8_t* limit;
};

// Whether the `len` bytes at `p` are the key bytes at `key` (keys are one or two bytes long in
// practice: a byte loop, not a library call).
inline bool same_key(const uint8_t* p, const uint8_t* key, size_t len) {
  for (size_t i = 0; i < len; ++i)
    if (p[i] != key[i]) return false;
  return true;
}

// Reads one occurrence of a field into its member, by the member's shape.
template <class Form, class Target>
bool merge_value(Target& target, Cursor& c, WireType type, int budget, Failure& f, Occurrence at) {
  if constexpr (IsOptional<Target>::value) {
    using T = typename Target::value_type;
    if constexpr (std::is_same_v<Form, Nested>) {
      if (!target) target.emplace();
      return merge_nested(*target, c, type, budget, f);
    } else {
      if (!check_wire_type(type, Form::kWire, f)) return false;
      T value{};
      if (!Form::read(c, value, f)) return false;
      target = std::move(value);
      return true;
    }
  } else if constexpr (IsBoxed<Target>::value) {
    if (!target) target.emplace();
    return merge_nested(*target, c, type, budget, f);
  } else if constexpr (IsVector<Target>::value && !std::is_same_v<Target, Bytes>) {
    using T = typename Target::value_type;
    if constexpr (std::is_same_v<Form, Nested>) {
      target.emplace_back();
      if constexpr (IsBoxed<T>::value) {
        return merge_nested(target.back().emplace(), c, type, budget, f);
      } else {
        return merge_nested(target.back(), c, type, budget, f);
      }
    } else if constexpr (Form::kPackable) {
      if (type == WireType::LengthDelimited) {
        size_t len = 0;
        if (!read_length(c, len, f)) return false;
        const uint8_t* limit = c.p + len;
        while (c.p < limit) {
          T value{};
          if (!Form::read(c, value, f)) return false;
          target.push_back(value);
        }
        if (c.p != limit) return f.fail("delimited length exceeded");
        return true;
      }
      if (!check_wire_type(type, Form::kWire, f)) return false;
      // Unpacked: this occurrence and the run of same-key pairs right after it are read here,
      // each exactly as the message loop would read it (same bytes, same reads, same failures);
      // the loop takes over at the first other key, a pair cut short or the message end. Values
      // are appended in batches, so a run grows the vector once rather than pair by pair.
      const size_t key_len = static_cast<size_t>(c.p - at.key);
      T batch[64];
      size_t n = 0;
      bool ok = true;
      // Read through a local copy of the cursor, so that its position stays in a register.
      Cursor run = c;
      // Whether another pair of the same key follows; one-byte keys (numbers up to 15) are the
      // common case and compare without the byte loop.
      const auto same_key_follows = [&] {
        if (run.p >= at.limit) return false;
        const size_t left = static_cast<size_t>(at.limit - run.p);
        if (key_len == 1) return left > 1 && *run.p == *at.key;
        return left > key_len && same_key(run.p, at.key, key_len);
      };
      for (;;) {
        T value{};
        if (!Form::read(run, value, f)) {
          ok = false;
          break;
        }
        batch[n++] = value;
        if (!same_key_follows()) break;
        run.p += key_len;
        if (n == std::size(batch)) {
          target.insert(target.end(), batch, batch + n);
          n = 0;
        }
      }
      c = run;
      target.insert(target.end(), batch, batch + n);
      return ok;
    } else {
      if (!check_wire_type(type, Form::kWire, f)) return false;
      T value{};
      if (!Form::read(c, value, f)) return false;
      target.push_back(std::move(value));
      return true;
    }
  } else {
    // A plain member without presence (read as its default when absent).
    if (!check_wire_type(type, Form::kWire, f)) return false;
    return Form::read(c, target, f);
  }
}

template <class M>
struct FieldDesc {
  uint32_t number;
  const char* name;
  bool (*merge)(M& msg, Cursor& c, WireType type, int budget, Failure& f, Occurrence at);
};

template <class T>
struct Unbox {
  using type = T;
};
template <class T>
struct Unbox<Boxed<T>> {
  using type = T;
};
// The type of one value of a member: the T of optional<T>, vector<T> and Boxed<T>.
template <class T>
struct ElementOf {
  using type = typename Unbox<T>::type;
};
template <class T>
struct ElementOf<std::optional<T>> {
  using type = T;
};
template <class T>
struct ElementOf<std::vector<T>> {
  using type = typename Unbox<T>::type;
};
template <>
struct ElementOf<Bytes> {
  using type = Bytes;
};

template <class T>
auto form_for() {
  if constexpr (Message<T>) {
    return Nested{};
  } else {
    return typename DefaultForm<T>::type{};
  }
}

template <class T>
struct HoldsBoxed : IsBoxed<T> {};
template <class T>
struct HoldsBoxed<std::vector<T>> : IsBoxed<T> {};

// The form a member implies. A boxed member is always a nested message, decided without looking
// at the message: it may be the very message whose table is being declared, still incomplete.
template <class Target>
auto implied_form() {
  if constexpr (HoldsBoxed<Target>::value) {
    return Nested{};
  } else {
    return form_for<typename ElementOf<Target>::type>();
  }
}
template <class Target, class Form>
struct FormOf {
  using type = Form;
};
template <class Target>
struct FormOf<Target, void> {
  using type = decltype(implied_form<Target>());
};

// One row of a field table; `Form` defaults to what the member's type implies.
template <uint32_t Number, auto Member, class Form = void>
constexpr auto field(const char* name) {
  using Traits = MemberTraits<decltype(Member)>;
  using M = typename Traits::owner;
  using Target = typename Traits::type;
  using F = typename FormOf<Target, Form>::type;
  static_assert(Number > 0);
  return FieldDesc<M>{Number, name,
                      [](M& msg, Cursor& c, WireType type, int budget, Failure& f, Occurrence at) {
                        return merge_value<F>(msg.*Member, c, type, budget, f, at);
                      }};
}

template <class M, class... D>
constexpr auto table(FieldDesc<M> first, D... rest) {
  return std::array<FieldDesc<M>, 1 + sizeof...(rest)>{first, rest...};
}

// A message whose fields are all skipped (kept for its presence).
template <class M>
constexpr std::array<FieldDesc<M>, 0> empty_table() {
  return {};
}

// Field lookup by number: a direct slot table when the numbers are small (every message here),
// a scan otherwise. Built at compile time from the message's table.
template <class M>
struct FieldIndex {
  static constexpr auto kTable = M::fields();
  static constexpr uint32_t kMaxNumber = [] {
    uint32_t max = 0;
    for (const auto& d : kTable) max = d.number > max ? d.number : max;
    return max;
  }();
  static constexpr bool kDirect = kMaxNumber <= 512;
  static constexpr auto kSlots = [] {
    std::array<int16_t, kDirect ? kMaxNumber + 1 : 1> slots{};
    for (auto& s : slots) s = -1;
    if constexpr (kDirect) {
      for (size_t i = 0; i < kTable.size(); ++i) slots[kTable[i].number] = static_cast<int16_t>(i);
    }
    return slots;
  }();

  static const FieldDesc<M>* find(uint32_t number) {
    if constexpr (kDirect) {
      if (number > kMaxNumber || kSlots[number] < 0) return nullptr;
      return &kTable[static_cast<size_t>(kSlots[number])];
    } else {
      for (const auto& d : kTable) {
        if (d.number == number) return &d;
      }
      return nullptr;
    }
  }
};

template <class M>
bool merge_fields(M& msg, Cursor& c, const uint8_t* limit, int budget, Failure& f) {
  using Index = FieldIndex<M>;
  while (c.p < limit) {
    const uint8_t* const key = c.p;
    uint32_t number;
    WireType type;
    if (!read_key(c, number, type, f)) return false;
    if (const FieldDesc<M>* desc = Index::find(number)) {
      if (!desc->merge(msg, c, type, budget, f, Occurrence{key, limit})) {
        f.error->push(M::kName, desc->name);
        return false;
      }
    } else if (!skip_field(c, type, number, budget, f)) {
      return false;
    }
  }
  if (c.p != limit) return f.fail("delimited length exceeded");
  return true;
}

// Decodes one whole message from `bytes`; fails as a whole.
template <class M>
Result<M> decode(std::span<const uint8_t> bytes) {
  M msg{};
  DecodeError error;
  Failure f{&error};
  Cursor c{bytes.data(), bytes.data() + bytes.size()};
  if (!merge_fields(msg, c, c.end, kRecursionBudget, f)) return vesk::util::unexpected(std::move(error));
  return msg;
}

// Merges `bytes` into an existing message by the same rules (a later occurrence of a message).
template <class M>
Result<void> merge(M& msg, std::span<const uint8_t> bytes) {
  DecodeError error;
  Failure f{&error};
  Cursor c{bytes.data(), bytes.data() + bytes.size()};
  if (!merge_fields(msg, c, c.end, kRecursionBudget, f)) return vesk::util::unexpected(std::move(error));
  return {};
}

}  // namespace vesk_proto::wire
