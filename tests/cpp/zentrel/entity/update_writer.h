// Test-side writer of entity-update records: field-path operations by name (their Huffman codes
// come from the process-wide tree) followed by the values, on top of the test bit writer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zentrel/bit_writer.h"
#include "zentrel/entity/field_path.h"

namespace vesk_test {

// The code (reading order) of the named field-path operation.
inline std::string field_op_code(std::string_view name) {
  namespace fp = zentrel::entity::field_path;
  const auto& tree = fp::fieldop_hierarchy();
  size_t leaf = 0;
  while (fp::field_ops()[leaf].name != name) ++leaf;
  std::vector<std::pair<size_t, std::string>> stack = {{tree.root, ""}};
  while (!stack.empty()) {
    auto [node, code] = stack.back();
    stack.pop_back();
    if (node == leaf) return code;
    if (!tree.nodes[node].is_leaf()) {
      stack.push_back({tree.nodes[node].left, code + "0"});
      stack.push_back({tree.nodes[node].right, code + "1"});
    }
  }
  return {};
}

// Paths 0 .. n-1 (each one plus_one from the start path), then the finishing operation; the
// values follow.
inline BitWriter& first_paths(BitWriter& w, size_t n) {
  static const std::string plus_one = field_op_code("plus_one");
  static const std::string finish = field_op_code("field_path_encode_finish");
  for (size_t i = 0; i < n; ++i) w.code(plus_one);
  return w.code(finish);
}

}  // namespace vesk_test
