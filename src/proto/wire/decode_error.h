// The decode error of the protobuf wire runtime: a fixed description and the (message, field)
// path it happened in, innermost first.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vesk_proto::wire {

class DecodeError {
 public:
  DecodeError() = default;
  explicit DecodeError(std::string description) : description_(std::move(description)) {}

  const std::string& description() const { return description_; }
  const std::vector<std::pair<const char*, const char*>>& path() const { return path_; }
  void push(const char* message, const char* field) { path_.emplace_back(message, field); }

  // "failed to decode Protobuf message: Outer.field: Inner.field: description"
  std::string to_string() const {
    std::string out = "failed to decode Protobuf message: ";
    for (const auto& [message, field] : path_) {
      out += message;
      out += '.';
      out += field;
      out += ": ";
    }
    out += description_;
    return out;
  }

 private:
  std::string description_;
  std::vector<std::pair<const char*, const char*>> path_;
};

}  // namespace vesk_proto::wire
