#include "core/datasets/dataset.h"

#include <cstdio>

namespace vesk::datasets {

std::optional<Dataset> from_str(std::string_view text) {
  for (size_t i = 0; i < kDatasetCount; ++i) {
    if (kDatasetNames[i] == text) return static_cast<Dataset>(i);
  }
  return std::nullopt;
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[12];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

namespace {

std::string quoted_list(size_t first, size_t last) {
  std::string out = "[";
  for (size_t i = first; i < last; ++i) {
    if (i != first) out += ", ";
    out += debug_quoted(kDatasetNames[i]);
  }
  return out + "]";
}

}  // namespace

std::string unknown_dataset_message(std::string_view text) {
  return "Unknown dataset: " + debug_quoted(text) + ". Valid datasets: " + quoted_list(0, 20) +
         ", street brawl: " + quoted_list(20, kDatasetCount);
}

}  // namespace vesk::datasets
