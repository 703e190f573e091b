/*
 * Converts a summary table into frame-layer columns. The table is consumed, and each column's
 * value vector, whichever variant alternative it holds, is pushed item by item into the buffer
 * chosen by its item type, keeping the column's name and position.
 */
#include "core/summary/frame_columns.h"

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace vesk::summary {

namespace {

// Strips std::optional, so a nullable column picks its buffer by the type it holds.
template <class T>
struct Unwrapped {
  using type = T;
};
template <class T>
struct Unwrapped<std::optional<T>> {
  using type = T;
};

// The buffer of one column: Bools, Strings, or Values of the (unwrapped) number type.
template <class V>
auto buffer_of(V&& values) {
  using Item = typename std::remove_cvref_t<V>::value_type;
  using Plain = typename Unwrapped<Item>::type;
  if constexpr (std::is_same_v<Plain, bool>) {
    vesk::datasets::Bools buffer;
    for (bool value : values) buffer.push(value);
    return buffer;
  } else if constexpr (std::is_same_v<Plain, std::string>) {
    vesk::datasets::Strings buffer;
    buffer.reserve(values.size());
    for (const auto& value : values) buffer.push(value);
    return buffer;
  } else {
    vesk::datasets::Values<Plain> buffer;
    buffer.reserve(values.size());
    for (const auto& value : values) buffer.push(value);
    return buffer;
  }
}

}  // namespace

std::vector<vesk::datasets::Column> into_frame_columns(Table&& table) {
  std::vector<vesk::datasets::Column> columns;
  // The table is moved from, and each column name is moved into its frame column.
  for (NamedColumn& column : std::move(table).into_columns()) {
    std::visit([&](auto& values) { columns.emplace_back(std::move(column.name), buffer_of(values)); },
               column.values);
  }
  return columns;
}

}  // namespace vesk::summary
