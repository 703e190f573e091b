// Column buffers: the typed rows that the passes append to (no interpreter needed), each able to
// move itself into an Arrow array description. The frame layer of the Python module turns those
// descriptions into Polars series; everything here is plain C++ so collectors can fill it anywhere.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "util/expected.h"

namespace vesk::datasets {

static_assert(std::endian::native == std::endian::little, "Arrow buffers are written little-endian");

// One Arrow array ready for export: its format, buffers (each kept alive by `owners`) and child
// arrays. Built by the column buffers below; turned into the C structs by frames.cpp.
struct ExportNode {
  const char* format = "";
  int64_t length = 0;
  int64_t null_count = 0;
  std::vector<const void*> buffers;
  std::vector<std::shared_ptr<void>> owners;
  std::vector<ExportNode> children;
};

// Arrow accepts no null pointer for a buffer that a consumer may read, even an empty one.
alignas(64) inline constexpr uint8_t kEmptyBuffer[64] = {};

// Moves a vector into shared ownership and returns its data pointer (never null).
template <class T>
const void* keep_buffer(ExportNode& node, std::vector<T>&& buffer) {
  auto owned = std::make_shared<std::vector<T>>(std::move(buffer));
  const void* data = owned->empty() ? static_cast<const void*>(kEmptyBuffer) : owned->data();
  node.owners.push_back(std::move(owned));
  return data;
}

// A validity bitmap (bit i set: row i present); it stays unallocated until the first null.
class Validity {
 public:
  void push(bool valid) {
    if (!valid && nulls_ == 0) bits_.assign((length_ + 7) / 8, 0xFF);  // every earlier row present
    if (nulls_ != 0 || !valid) {
      if (length_ % 8 == 0) bits_.push_back(0xFF);
      if (!valid) {
        bits_[length_ / 8] &= static_cast<uint8_t>(~(1u << (length_ % 8)));
        ++nulls_;
      }
    }
    ++length_;
  }
  size_t null_count() const { return nulls_; }

  // Buffer 0 of every array: null when no row is null.
  void into_export(ExportNode& node) && {
    node.null_count = static_cast<int64_t>(nulls_);
    node.buffers.push_back(nulls_ == 0 ? nullptr : keep_buffer(node, std::move(bits_)));
  }

 private:
  std::vector<uint8_t> bits_;
  size_t length_ = 0;
  size_t nulls_ = 0;
};

template <class T>
struct ArrowFormat;
template <> struct ArrowFormat<int8_t> { static constexpr const char* value = "c"; };
template <> struct ArrowFormat<uint8_t> { static constexpr const char* value = "C"; };
template <> struct ArrowFormat<int16_t> { static constexpr const char* value = "s"; };
template <> struct ArrowFormat<uint16_t> { static constexpr const char* value = "S"; };
template <> struct ArrowFormat<int32_t> { static constexpr const char* value = "i"; };
template <> struct ArrowFormat<uint32_t> { static constexpr const char* value = "I"; };
template <> struct ArrowFormat<int64_t> { static constexpr const char* value = "l"; };
template <> struct ArrowFormat<uint64_t> { static constexpr const char* value = "L"; };
template <> struct ArrowFormat<float> { static constexpr const char* value = "f"; };
template <> struct ArrowFormat<double> { static constexpr const char* value = "g"; };

template <class T>
concept ArrowNumber = requires { ArrowFormat<T>::value; };

// A column of numbers (Int8 to Int64, UInt8 to UInt64, Float32, Float64).
template <ArrowNumber T>
class Values {
 public:
  using value_type = T;

  void reserve(size_t rows) { values_.reserve(rows); }
  void push(T value) {
    values_.push_back(value);
    validity_.push(true);
  }
  void push_null() {
    values_.push_back(T{});
    validity_.push(false);
  }
  void push(std::optional<T> value) { value ? push(*value) : push_null(); }
  size_t size() const { return values_.size(); }
  // The values pushed so far, for a collector that learns some of them only later.
  std::span<T> values() { return values_; }
  std::span<const T> values() const { return values_; }

  std::optional<std::string> into_export(ExportNode& node) && {
    node.format = ArrowFormat<T>::value;
    node.length = static_cast<int64_t>(values_.size());
    std::move(validity_).into_export(node);
    node.buffers.push_back(keep_buffer(node, std::move(values_)));
    return std::nullopt;
  }

 private:
  std::vector<T> values_;
  Validity validity_;
};

// A Boolean column, bit-packed as Arrow stores it.
class Bools {
 public:
  using value_type = bool;

  void reserve(size_t rows) { bits_.reserve((rows + 7) / 8); }
  void push(bool value) {
    append(value);
    validity_.push(true);
  }
  void push_null() {
    append(false);
    validity_.push(false);
  }
  void push(std::optional<bool> value) { value ? push(*value) : push_null(); }
  size_t size() const { return length_; }

  std::optional<std::string> into_export(ExportNode& node) &&;

 private:
  void append(bool value) {
    if (length_ % 8 == 0) bits_.push_back(0);
    if (value) bits_[length_ / 8] |= static_cast<uint8_t>(1u << (length_ % 8));
    ++length_;
  }

  std::vector<uint8_t> bits_;
  size_t length_ = 0;
  Validity validity_;
};

// True when `text` is well-formed UTF-8 (Polars trusts the bytes it imports).
bool is_valid_utf8(std::string_view text);

// A UTF-8 string column in Arrow's string-view layout: strings of up to 12 bytes live inside
// their 16-byte view, longer ones in data buffers that the views point into.
class Strings {
 public:
  using value_type = std::string;

  void reserve(size_t rows) { views_.reserve(rows); }
  // `text` must be valid UTF-8; otherwise the frame cannot be built and reports why.
  void push(std::string_view text);
  void push(const std::string& text) { push(std::string_view(text)); }
  void push(const char* text) { push(std::string_view(text)); }
  void push_null();
  void push(const std::optional<std::string>& text) { text ? push(*text) : push_null(); }
  size_t size() const { return views_.size(); }

  std::optional<std::string> into_export(ExportNode& node) &&;

 private:
  struct View {
    uint32_t length;
    uint8_t data[12];  // the string itself, or its first 4 bytes, buffer index and offset
  };
  std::vector<View> views_;
  std::vector<std::vector<uint8_t>> buffers_;
  Validity validity_;
  std::optional<std::string> error_;
};

// A list column (Arrow large list): each row a list of `Child` values, or null.
template <class Child>
class Lists {
 public:
  using value_type = std::vector<typename Child::value_type>;

  // Appends one row holding every item of `items`.
  template <std::ranges::input_range R>
  void push(const R& items) {
    for (const auto& item : items) values_.push(item);
    close_row();
  }
  void push_null() {
    offsets_.push_back(offsets_.back());
    validity_.push(false);
  }
  // Building a row item by item: push into `values()`, then `close_row()`.
  Child& values() { return values_; }
  void close_row() {
    offsets_.push_back(static_cast<int64_t>(values_.size()));
    validity_.push(true);
  }
  size_t size() const { return offsets_.size() - 1; }

  std::optional<std::string> into_export(ExportNode& node) && {
    node.format = "+L";
    node.length = static_cast<int64_t>(size());
    std::move(validity_).into_export(node);
    node.buffers.push_back(keep_buffer(node, std::move(offsets_)));
    node.children.emplace_back();
    return std::move(values_).into_export(node.children.back());
  }

 private:
  Child values_;
  std::vector<int64_t> offsets_{0};
  Validity validity_;
};

template <class B>
concept ColumnBuffer = requires(B&& buffer, ExportNode& node) {
  { std::move(buffer).into_export(node) } -> std::same_as<std::optional<std::string>>;
  { buffer.size() } -> std::convertible_to<size_t>;
};

// A named column of any of the buffer kinds above.
class Column {
 public:
  template <ColumnBuffer B>
  Column(std::string name, B&& buffer)
      : name_(std::move(name)), data_(std::make_unique<Data<std::remove_cvref_t<B>>>(std::move(buffer))) {}

  const std::string& name() const { return name_; }
  size_t size() const { return data_->size(); }
  // Moves the buffers into an export tree; fails with the reason when the column cannot be
  // exported (text that is not UTF-8, a string too long for a view).
  vesk::util::Expected<ExportNode, std::string> into_export() &&;

 private:
  struct DataBase {
    virtual ~DataBase() = default;
    virtual size_t size() const = 0;
    virtual std::optional<std::string> into_export(ExportNode& node) = 0;
  };
  template <class B>
  struct Data final : DataBase {
    explicit Data(B&& b) : buffer(std::move(b)) {}
    size_t size() const override { return buffer.size(); }
    std::optional<std::string> into_export(ExportNode& node) override {
      return std::move(buffer).into_export(node);
    }
    B buffer;
  };

  std::string name_;
  std::unique_ptr<DataBase> data_;
};

}  // namespace vesk::datasets
