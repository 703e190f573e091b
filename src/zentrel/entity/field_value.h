// One decoded entity field value. Entities hold one per field and replace them every tick, so
// the value is a compact tagged union (24 bytes): numbers, small vectors and angles inline, and
// only strings/binary blocks and float lists own a heap buffer.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>

namespace zentrel::entity::field_value {

// An owned heap array of trivially copyable elements: a pointer and a length, copied deeply.
template <class T>
class OwnedArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  OwnedArray() = default;
  explicit OwnedArray(size_t size) : data_(size ? new T[size]() : nullptr), size_(size) {}
  explicit OwnedArray(std::span<const T> items) : OwnedArray(items.size()) {
    if (size_) std::memcpy(data_.get(), items.data(), size_ * sizeof(T));
  }
  OwnedArray(const OwnedArray& other) : OwnedArray(other.view()) {}
  OwnedArray& operator=(const OwnedArray& other) {
    if (this != &other) *this = OwnedArray(other);
    return *this;
  }
  OwnedArray(OwnedArray&& other) noexcept
      : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}
  OwnedArray& operator=(OwnedArray&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  std::span<T> span() { return {data_.get(), size_}; }
  std::span<const T> view() const { return {data_.get(), size_}; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

  bool operator==(const OwnedArray& other) const {
    return size_ == other.size_ && std::equal(view().begin(), view().end(), other.view().begin());
  }

 private:
  std::unique_ptr<T[]> data_;
  size_t size_ = 0;
};

// Strings are the raw bytes that were sent, unchecked for encoding.
using Bytes = OwnedArray<uint8_t>;
using F32Vec = OwnedArray<float>;

struct Vector2 {
  float x = 0, y = 0;
  bool operator==(const Vector2&) const = default;
};
struct Vector3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vector3&) const = default;
};
struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
  bool operator==(const Vector4&) const = default;
};
struct QAngle {
  float pitch = 0, yaw = 0, roll = 0;
  bool operator==(const QAngle&) const = default;
};

class FieldValue {
 public:
  // The kinds in their fixed order; kind() is the index of the payload in Variant.
  enum class Kind : uint8_t { Bool, I32, I64, U32, U64, F32, Bytes, Vector2, Vector3, Vector4, F32Vec, QAngle };
  using Variant = std::variant<bool, int32_t, int64_t, uint32_t, uint64_t, float, Bytes, Vector2,
                               Vector3, Vector4, F32Vec, QAngle>;

  FieldValue() { u_.b = false; }
  // From exactly one payload type: FieldValue(int32_t{-1}) is an I32, FieldValue(uint64_t{1}) a U64.
  template <class T>
    requires(std::same_as<std::remove_cvref_t<T>, bool> || std::same_as<std::remove_cvref_t<T>, int32_t> ||
             std::same_as<std::remove_cvref_t<T>, int64_t> || std::same_as<std::remove_cvref_t<T>, uint32_t> ||
             std::same_as<std::remove_cvref_t<T>, uint64_t> || std::same_as<std::remove_cvref_t<T>, float> ||
             std::same_as<std::remove_cvref_t<T>, Bytes> || std::same_as<std::remove_cvref_t<T>, Vector2> ||
             std::same_as<std::remove_cvref_t<T>, Vector3> || std::same_as<std::remove_cvref_t<T>, Vector4> ||
             std::same_as<std::remove_cvref_t<T>, F32Vec> || std::same_as<std::remove_cvref_t<T>, QAngle>)
  explicit FieldValue(T&& payload) : kind_(kind_of<std::remove_cvref_t<T>>()) {
    using U = std::remove_cvref_t<T>;
    std::construct_at(&payload_ref<U>(u_), std::forward<T>(payload));
  }

  // Values without a heap buffer (all but Bytes and F32Vec) are copied as their raw payload
  // bytes: entities start as copies of their class baseline, so this is the common copy.
  FieldValue(const FieldValue& other) : kind_(other.kind_) {
    if (owning(kind_)) [[unlikely]]
      copy_owning(other);
    else
      std::memcpy(static_cast<void*>(&u_), static_cast<const void*>(&other.u_), sizeof u_);
  }
  // A moved-from Bytes/F32Vec value stays of its kind, empty.
  FieldValue(FieldValue&& other) noexcept : kind_(other.kind_) {
    if (owning(kind_)) [[unlikely]]
      move_owning(std::move(other));
    else
      std::memcpy(static_cast<void*>(&u_), static_cast<const void*>(&other.u_), sizeof u_);
  }
  FieldValue& operator=(const FieldValue& other) {
    if (this == &other) return *this;
    if (!owning(kind_) && !owning(other.kind_)) [[likely]] {
      kind_ = other.kind_;
      std::memcpy(static_cast<void*>(&u_), static_cast<const void*>(&other.u_), sizeof u_);
      return *this;
    }
    FieldValue copy(other);  // made before this value is dropped: a failed copy changes nothing
    return *this = std::move(copy);
  }
  FieldValue& operator=(FieldValue&& other) noexcept {
    if (this == &other) return *this;
    destroy();
    kind_ = other.kind_;
    if (owning(kind_)) [[unlikely]]
      move_owning(std::move(other));
    else
      std::memcpy(static_cast<void*>(&u_), static_cast<const void*>(&other.u_), sizeof u_);
    return *this;
  }
  ~FieldValue() { destroy(); }

  Kind kind() const { return kind_; }
  template <class T>
  bool is() const {
    return kind_ == kind_of<T>();
  }
  // The payload when the value is of that type, else null.
  template <class T>
  const T* get_if() const {
    return kind_ == kind_of<T>() ? &payload_ref<T>(u_) : nullptr;
  }
  // A copy of the value as a std::variant (for visiting in tools and tests).
  Variant variant() const {
    return visit_payload<Variant>([](const auto& p) {
      return Variant(std::in_place_type<std::remove_cvref_t<decltype(p)>>, p);
    });
  }

  // Replaces the value by a payload of a type held inline, in place when it already holds one.
  template <class T>
    requires std::is_trivially_copyable_v<T>
  void set(const T& payload) {
    if (kind_ != kind_of<T>()) [[unlikely]] {
      destroy();
      kind_ = kind_of<T>();
    }
    std::construct_at(&payload_ref<T>(u_), payload);
  }

  // Same kind and equal payloads (floats compare as numbers: NaN differs from itself).
  bool operator==(const FieldValue& other) const {
    if (kind_ != other.kind_) return false;
    return visit_payload<bool>([&other](const auto& p) {
      return p == payload_ref<std::remove_cvref_t<decltype(p)>>(other.u_);
    });
  }

 private:
  // One member per kind; the inline members are trivially copyable, so a value that holds one
  // is copied with its raw bytes (the union is an implicit-lifetime aggregate).
  union Payload {
    Payload() {}
    ~Payload() {}
    bool b;
    int32_t i32;
    int64_t i64;
    uint32_t u32;
    uint64_t u64;
    float f32;
    Bytes bytes;
    Vector2 vector2;
    Vector3 vector3;
    Vector4 vector4;
    F32Vec f32vec;
    QAngle qangle;
  };

  template <class T>
  static constexpr Kind kind_of() {
    if constexpr (std::same_as<T, bool>) return Kind::Bool;
    else if constexpr (std::same_as<T, int32_t>) return Kind::I32;
    else if constexpr (std::same_as<T, int64_t>) return Kind::I64;
    else if constexpr (std::same_as<T, uint32_t>) return Kind::U32;
    else if constexpr (std::same_as<T, uint64_t>) return Kind::U64;
    else if constexpr (std::same_as<T, float>) return Kind::F32;
    else if constexpr (std::same_as<T, Bytes>) return Kind::Bytes;
    else if constexpr (std::same_as<T, Vector2>) return Kind::Vector2;
    else if constexpr (std::same_as<T, Vector3>) return Kind::Vector3;
    else if constexpr (std::same_as<T, Vector4>) return Kind::Vector4;
    else if constexpr (std::same_as<T, F32Vec>) return Kind::F32Vec;
    else if constexpr (std::same_as<T, QAngle>) return Kind::QAngle;
    else static_assert(sizeof(T) == 0, "not a field value payload type");
  }

  template <class T, class P>
  static constexpr auto& payload_ref(P& u) {
    if constexpr (std::same_as<T, bool>) return u.b;
    else if constexpr (std::same_as<T, int32_t>) return u.i32;
    else if constexpr (std::same_as<T, int64_t>) return u.i64;
    else if constexpr (std::same_as<T, uint32_t>) return u.u32;
    else if constexpr (std::same_as<T, uint64_t>) return u.u64;
    else if constexpr (std::same_as<T, float>) return u.f32;
    else if constexpr (std::same_as<T, Bytes>) return u.bytes;
    else if constexpr (std::same_as<T, Vector2>) return u.vector2;
    else if constexpr (std::same_as<T, Vector3>) return u.vector3;
    else if constexpr (std::same_as<T, Vector4>) return u.vector4;
    else if constexpr (std::same_as<T, F32Vec>) return u.f32vec;
    else if constexpr (std::same_as<T, QAngle>) return u.qangle;
  }

  // Calls f with the payload the kind names: the one switch from kind to member.
  template <class R, class F>
  R visit_payload(F&& f) const {
    switch (kind_) {
      case Kind::Bool: return f(u_.b);
      case Kind::I32: return f(u_.i32);
      case Kind::I64: return f(u_.i64);
      case Kind::U32: return f(u_.u32);
      case Kind::U64: return f(u_.u64);
      case Kind::F32: return f(u_.f32);
      case Kind::Bytes: return f(u_.bytes);
      case Kind::Vector2: return f(u_.vector2);
      case Kind::Vector3: return f(u_.vector3);
      case Kind::Vector4: return f(u_.vector4);
      case Kind::F32Vec: return f(u_.f32vec);
      case Kind::QAngle: return f(u_.qangle);
    }
    return f(u_.b);  // not reached: kind_ is always one of the kinds above
  }

  static constexpr bool owning(Kind k) { return k == Kind::Bytes || k == Kind::F32Vec; }

  void copy_owning(const FieldValue& other) {
    if (kind_ == Kind::Bytes)
      std::construct_at(&u_.bytes, other.u_.bytes);
    else
      std::construct_at(&u_.f32vec, other.u_.f32vec);
  }
  void move_owning(FieldValue&& other) {
    if (kind_ == Kind::Bytes)
      std::construct_at(&u_.bytes, std::move(other.u_.bytes));
    else
      std::construct_at(&u_.f32vec, std::move(other.u_.f32vec));
  }
  // Ends the payload's lifetime; only the two heap-owning kinds have anything to release.
  void destroy() {
    if (kind_ == Kind::Bytes) [[unlikely]]
      std::destroy_at(&u_.bytes);
    else if (kind_ == Kind::F32Vec) [[unlikely]]
      std::destroy_at(&u_.f32vec);
  }

  Payload u_;
  Kind kind_ = Kind::Bool;
};

static_assert(std::is_trivially_copyable_v<Vector4> && std::is_trivially_copyable_v<QAngle>);
static_assert(sizeof(FieldValue) <= 24, "entities keep one value per field: keep it compact");

}  // namespace zentrel::entity::field_value
