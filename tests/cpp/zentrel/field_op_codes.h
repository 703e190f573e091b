// The Huffman code of every field-path operation, read off the process-wide tree by walking it:
// leaf id (the operation) to its code as "0"/"1" characters in reading order. Tests check the
// codes against the known table; the benchmark writes streams with them.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "zentrel/entity/field_path.h"

namespace vesk_test {

inline std::map<size_t, std::string> field_op_codes() {
  const auto& tree = zentrel::entity::field_path::fieldop_hierarchy();
  std::map<size_t, std::string> codes;
  std::vector<std::pair<size_t, std::string>> stack = {{tree.root, ""}};
  while (!stack.empty()) {
    auto [node, code] = stack.back();
    stack.pop_back();
    if (tree.nodes[node].is_leaf()) {
      codes[node] = code;
    } else {
      stack.push_back({tree.nodes[node].left, code + "0"});
      stack.push_back({tree.nodes[node].right, code + "1"});
    }
  }
  return codes;
}

}  // namespace vesk_test
