/*
 * Implements the column table. Each operation that subsets or reorders rows first builds a list of
 * row indices, then copies every column along that list through pick_column. find is a linear scan
 * by name that rename, select, sort_by and get all use, so when two columns share a name, the
 * first one is the one found.
 */
#include "core/summary/table.h"

#include <algorithm>
#include <numeric>

namespace vesk::summary {

namespace {

// -1, 0 or 1 as `a` sorts before, with or after `b`; a null sorts before every value.
template <class T>
int compare(const T& a, const T& b) {
  // Uses only operator<, so strings compare lexicographically and false sorts before true.
  return a < b ? -1 : (b < a ? 1 : 0);
}
template <class T>
int compare(const std::optional<T>& a, const std::optional<T>& b) {
  // When either side is null, the difference of the presence flags decides: null against a value
  // gives -1, a value against null gives 1, and two nulls give 0.
  if (!a || !b) return static_cast<int>(a.has_value()) - static_cast<int>(b.has_value());
  return compare(*a, *b);
}

// The rows of `values` at `rows`, in that order.
template <class V>
V pick(const V& values, std::span<const size_t> rows) {
  V out;
  out.reserve(rows.size());
  for (size_t row : rows) out.push_back(values[row]);
  return out;
}

ColumnValues pick_column(const ColumnValues& values, std::span<const size_t> rows) {
  return std::visit([&](const auto& v) -> ColumnValues { return pick(v, rows); }, values);
}

}  // namespace

size_t NamedColumn::size() const {
  return std::visit([](const auto& v) { return v.size(); }, values);
}

void Table::add(std::string name, ColumnValues values) {
  columns_.push_back({std::move(name), std::move(values)});
}

const NamedColumn* Table::find(std::string_view name) const {
  auto it = std::find_if(columns_.begin(), columns_.end(),
                         [&](const NamedColumn& column) { return column.name == name; });
  return it == columns_.end() ? nullptr : &*it;
}

std::string Table::not_found(std::string_view name) {
  return "column \"" + std::string(name) + "\" not found";
}

Table Table::filter(const std::vector<bool>& keep) const {
  std::vector<size_t> rows;
  // Rows past the end of `keep` are dropped, and so are entries of `keep` past the height. With
  // keep {true, false} on a 4-row table, only row 0 remains.
  for (size_t row = 0; row < keep.size() && row < height(); ++row) {
    if (keep[row]) rows.push_back(row);
  }
  Table out;
  for (const NamedColumn& column : columns_) out.add(column.name, pick_column(column.values, rows));
  return out;
}

TableResult Table::rename(std::string_view from, std::string name) {
  // The clash check runs before `from` is looked up, so a clash is reported even when `from` is
  // missing. Renaming a column to its own name skips the check and succeeds if that column exists.
  if (from != name && find(name) != nullptr) {
    return vesk::util::unexpected("column \"" + name + "\" already exists");
  }
  auto it = std::find_if(columns_.begin(), columns_.end(),
                         [&](const NamedColumn& column) { return column.name == from; });
  if (it == columns_.end()) return vesk::util::unexpected(not_found(from));
  it->name = std::move(name);
  return {};
}

vesk::util::Expected<Table, std::string> Table::select(std::span<const std::string_view> names) const {
  Table out;
  for (std::string_view name : names) {
    const NamedColumn* column = find(name);
    if (column == nullptr) return vesk::util::unexpected(not_found(name));
    // Looks in the output built so far, so a name listed twice fails instead of copying the column
    // twice.
    if (out.find(name) != nullptr) {
      return vesk::util::unexpected("column \"" + std::string(name) + "\" selected twice");
    }
    out.columns_.push_back(*column);
  }
  return out;
}

TableResult Table::sort_by(std::span<const std::string_view> keys) {
  std::vector<const ColumnValues*> key_columns;
  for (std::string_view key : keys) {
    const NamedColumn* column = find(key);
    if (column == nullptr) return vesk::util::unexpected(not_found(key));
    // These pointers stay valid because columns_ is not touched until the sort has finished.
    key_columns.push_back(&column->values);
  }
  std::vector<size_t> order(height());
  std::iota(order.begin(), order.end(), size_t{0});
  // Sorts a permutation of row indices rather than the rows, then rearranges each column once.
  // stable_sort keeps tied rows in their original order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    for (const ColumnValues* key : key_columns) {
      int c = std::visit([&](const auto& v) { return compare(v[a], v[b]); }, *key);
      if (c != 0) return c < 0;
    }
    return false;
  });
  for (NamedColumn& column : columns_) column.values = pick_column(column.values, order);
  return {};
}

}  // namespace vesk::summary
