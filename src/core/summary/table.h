// A small column table for the post-match summary: named, typed columns built without the
// interpreter lock, and the few frame operations the summary needs (filter, rename, select and a
// stable multi-key sort with nulls first). The Python module hands each column to the frame layer
// as it stands.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/expected.h"

namespace vesk::summary {

template <class T>
using Nullable = std::vector<std::optional<T>>;

// Every column kind a summary table holds; a plain vector is a column without nulls.
using ColumnValues = std::variant<std::vector<uint32_t>, Nullable<uint32_t>, std::vector<int32_t>,
                                  Nullable<int32_t>, Nullable<uint64_t>, std::vector<bool>,
                                  std::vector<std::string>, Nullable<std::string>>;

struct NamedColumn {
  std::string name;
  ColumnValues values;

  size_t size() const;
};

// A table operation that the table's shape refuses (a missing column, a column of another kind,
// a repeated name), as its text.
using TableResult = vesk::util::Expected<void, std::string>;

class Table {
 public:
  // Appends a column; every column of a table has the same length.
  void add(std::string name, ColumnValues values);

  const std::vector<NamedColumn>& columns() const { return columns_; }
  std::vector<NamedColumn>&& into_columns() && { return std::move(columns_); }
  size_t height() const { return columns_.empty() ? 0 : columns_.front().size(); }

  // The values of column `name` when it holds kind `V`.
  template <class V>
  vesk::util::Expected<const V*, std::string> get(std::string_view name) const {
    const NamedColumn* column = find(name);
    if (column == nullptr) return vesk::util::unexpected(not_found(name));
    const V* values = std::get_if<V>(&column->values);
    if (values == nullptr) return vesk::util::unexpected("column \"" + std::string(name) + "\" has another type");
    return values;
  }

  // The rows whose `keep` entry is true, in order.
  Table filter(const std::vector<bool>& keep) const;
  TableResult rename(std::string_view from, std::string name);
  // The named columns, in the given order.
  vesk::util::Expected<Table, std::string> select(std::span<const std::string_view> names) const;
  // Ascending on every key in turn, nulls before values; rows that tie keep their order.
  TableResult sort_by(std::span<const std::string_view> keys);

 private:
  const NamedColumn* find(std::string_view name) const;
  static std::string not_found(std::string_view name);

  std::vector<NamedColumn> columns_;
};

}  // namespace vesk::summary
