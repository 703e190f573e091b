// Shared checks of the message-reader tests: error tables with their exact texts, and the
// soundness of a message's field table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "proto/wire/message.h"
#include "support/proto_writer.h"

namespace vesk_test {

struct ErrorCase {
  const char* name;
  ProtoWriter bytes;
  const char* text;  // the error text after "failed to decode Protobuf message: "
};

template <class M>
void expect_errors(const std::vector<ErrorCase>& cases) {
  for (const auto& c : cases) {
    auto decoded = vesk_proto::wire::decode<M>(c.bytes.bytes());
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_EQ(decoded.error().to_string(), std::string("failed to decode Protobuf message: ") + c.text)
        << c.name;
  }
}

// The numbers of a message's field table, in table order.
template <class M>
std::vector<uint32_t> field_numbers() {
  std::vector<uint32_t> out;
  for (const auto& d : M::fields()) out.push_back(d.number);
  return out;
}

// Strictly ascending numbers (so none twice) and distinct field names.
template <class M>
void expect_sound_table() {
  const auto numbers = field_numbers<M>();
  for (size_t i = 1; i < numbers.size(); ++i) EXPECT_LT(numbers[i - 1], numbers[i]) << M::kName;
  std::set<std::string> names;
  for (const auto& d : M::fields()) EXPECT_TRUE(names.insert(d.name).second) << M::kName << "." << d.name;
}

// first, first + 1, ..., last
inline std::vector<uint32_t> range(uint32_t first, uint32_t last) {
  std::vector<uint32_t> out;
  for (uint32_t n = first; n <= last; ++n) out.push_back(n);
  return out;
}

}  // namespace vesk_test
