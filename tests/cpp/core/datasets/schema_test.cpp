/*
 * Checks that named_columns pairs built columns, in order, with the names of a constexpr
 * ColumnSpec list, and that dtype_name gives the Polars spelling of each Dtype.
 */
#include "core/datasets/schema.h"

#include <gtest/gtest.h>

namespace vesk::datasets {
namespace {

constexpr std::array kTwoColumns = {
    ColumnSpec{"tick", Dtype::Int32},
    ColumnSpec{"names", Dtype::String, true},
};

TEST(Schema, NamedColumnsFollowTheDeclaredList) {
  Values<int32_t> tick;
  Strings names;
  tick.push(5);
  names.push_null();
  // Columns are passed in the order of kTwoColumns. names holds a single null and still counts as
  // one row.
  const auto columns = named_columns<kTwoColumns>(std::move(tick), std::move(names));
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[0].name(), "tick");
  EXPECT_EQ(columns[1].name(), "names");
  EXPECT_EQ(columns[1].size(), 1u);
}

TEST(Schema, DtypeNamesArePolarsNames) {
  const std::pair<Dtype, const char*> rows[] = {
      {Dtype::Boolean, "Boolean"}, {Dtype::Int32, "Int32"},     {Dtype::Int64, "Int64"},
      {Dtype::UInt32, "UInt32"},   {Dtype::UInt64, "UInt64"},   {Dtype::Float32, "Float32"},
      {Dtype::String, "String"},   {Dtype::ListInt64, "List(Int64)"},
  };
  // ListInt64 is the only Dtype whose name differs from its enumerator's spelling.
  for (const auto& [dtype, text] : rows) EXPECT_EQ(dtype_name(dtype), text);
}

}  // namespace
}  // namespace vesk::datasets
