// Declared column lists: every dataset states its columns once, as (name, dtype, nullable) rows,
// and builds its frame's columns from that list. The buffer types are checked against the
// declared dtypes when the dataset compiles, so a list and its buffers cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/datasets/columns.h"

namespace vesk::datasets {

enum class Dtype : uint8_t { Boolean, Int32, Int64, UInt32, UInt64, Float32, String, ListInt64 };

// The Polars name of a dtype, as Python shows it ("Int32", "List(Int64)").
std::string_view dtype_name(Dtype dtype);

struct ColumnSpec {
  std::string_view name;
  Dtype dtype;
  bool nullable = false;
};

template <class B>
struct DtypeOf;
template <> struct DtypeOf<Bools> { static constexpr Dtype value = Dtype::Boolean; };
template <> struct DtypeOf<Values<int32_t>> { static constexpr Dtype value = Dtype::Int32; };
template <> struct DtypeOf<Values<int64_t>> { static constexpr Dtype value = Dtype::Int64; };
template <> struct DtypeOf<Values<uint32_t>> { static constexpr Dtype value = Dtype::UInt32; };
template <> struct DtypeOf<Values<uint64_t>> { static constexpr Dtype value = Dtype::UInt64; };
template <> struct DtypeOf<Values<float>> { static constexpr Dtype value = Dtype::Float32; };
template <> struct DtypeOf<Strings> { static constexpr Dtype value = Dtype::String; };
template <> struct DtypeOf<Lists<Values<int64_t>>> { static constexpr Dtype value = Dtype::ListInt64; };

namespace detail {
template <const auto& Specs, class... B, size_t... I>
consteval bool buffers_match(std::index_sequence<I...>) {
  return ((DtypeOf<std::remove_cvref_t<B>>::value == Specs[I].dtype) && ...);
}
}  // namespace detail

// The named columns of a frame, in declared order, from one buffer per declared column.
template <const auto& Specs, class... B>
std::vector<Column> named_columns(B&&... buffers) {
  static_assert(sizeof...(B) == Specs.size(), "one buffer per declared column");
  static_assert(detail::buffers_match<Specs, B...>(std::index_sequence_for<B...>{}),
                "buffer types follow the declared dtypes");
  std::vector<Column> columns;
  columns.reserve(sizeof...(B));
  size_t i = 0;
  (columns.emplace_back(std::string(Specs[i++].name), std::move(buffers)), ...);
  return columns;
}

}  // namespace vesk::datasets
