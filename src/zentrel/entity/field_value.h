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

  FieldValue() = default;  // Bool false
  // From exactly one payload type: FieldValue(int32_t{-1}) is an I32, FieldValue(uint64_t{1}) a U64.
  template <class T>
    requires(std::same_as<std::remove_cvref_t<T>, bool> || std::same_as<std::remove_cvref_t<T>, int32_t> ||
             std::same_as<std::remove_cvref_t<T>, int64_t> || std::same_as<std::remove_cvref_t<T>, uint32_t> ||
             std::same_as<std::remove_cvref_t<T>, uint64_t> || std::same_as<std::remove_cvref_t<T>, float> ||
             std::same_as<std::remove_cvref_t<T>, Bytes> || std::same_as<std::remove_cvref_t<T>, Vector2> ||
             std::same_as<std::remove_cvref_t<T>, Vector3> || std::same_as<std::remove_cvref_t<T>, Vector4> ||
             std::same_as<std::remove_cvref_t<T>, F32Vec> || std::same_as<std::remove_cvref_t<T>, QAngle>)
  explicit FieldValue(T&& payload) : v_(std::in_place_type<std::remove_cvref_t<T>>, std::forward<T>(payload)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(v_);
  }
  // The payload when the value is of that type, else null.
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&v_);
  }
  const Variant& variant() const { return v_; }

  // Replaces the value by a payload of a type held inline, in place when it already holds one.
  template <class T>
    requires std::is_trivially_copyable_v<T>
  void set(const T& payload) {
    if (T* p = std::get_if<T>(&v_)) [[likely]]
      *p = payload;
    else
      v_.template emplace<T>(payload);
  }

  bool operator==(const FieldValue&) const = default;

 private:
  Variant v_;
};

static_assert(sizeof(FieldValue) <= 24, "entities keep one value per field: keep it compact");

}  // namespace zentrel::entity::field_value
