// Test-side reads of summary tables: a column's values by name and kind, and the column names.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/summary/table.h"

namespace vesk::summary {

// The values of column `name`; a missing column or another kind fails the test and gives no rows.
template <class V>
V column(const Table& table, std::string_view name) {
  auto values = table.get<V>(name);
  if (!values) {
    ADD_FAILURE() << values.error();
    return {};
  }
  return **values;
}

inline std::vector<std::string> column_names(const Table& table) {
  std::vector<std::string> names;
  for (const NamedColumn& c : table.columns()) names.push_back(c.name);
  return names;
}

using U32 = std::vector<uint32_t>;
using OptU32 = Nullable<uint32_t>;
using I32 = std::vector<int32_t>;
using OptI32 = Nullable<int32_t>;
using OptU64 = Nullable<uint64_t>;
using Texts = std::vector<std::string>;
using OptTexts = Nullable<std::string>;
using Flags = std::vector<bool>;

}  // namespace vesk::summary
