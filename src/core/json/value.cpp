/*
 * Looks up values inside a parsed JSON value without throwing. member finds an object member by
 * name. pointer splits a path at its slashes, undoes each token's escapes, and indexes an array or
 * looks up a member depending on the value reached. Every miss gives a null pointer.
 */
#include "core/json/value.h"

#include <charconv>
#include <string>

namespace vesk::json {

const Value* member(const Value& value, std::string_view name) {
  const auto* object = value.get_ptr<const Value::object_t*>();
  // get_ptr gives null for anything but an object, so arrays, strings and nulls have no members.
  if (object == nullptr) return nullptr;
  auto it = object->find(name);
  return it == object->end() ? nullptr : &it->second;
}

Value* member(Value& value, std::string_view name) {
  auto* object = value.get_ptr<Value::object_t*>();
  if (object == nullptr) return nullptr;
  auto it = object->find(name);
  return it == object->end() ? nullptr : &it->second;
}

namespace {

// One reference token with its escapes undone; false for a "~" not followed by 0 or 1.
bool unescape(std::string_view token, std::string& out) {
  out.clear();
  for (size_t i = 0; i < token.size(); ++i) {
    if (token[i] != '~') {
      out += token[i];
      continue;
    }
    // A trailing "~", or a "~" followed by anything but 0 or 1, refuses the token. Escapes are
    // undone left to right, so "~01" becomes "~1", not "/".
    if (i + 1 == token.size()) return false;
    const char next = token[++i];
    if (next == '0') {
      out += '~';
    } else if (next == '1') {
      out += '/';
    } else {
      return false;
    }
  }
  return true;
}

const Value* index(const Value::array_t& array, std::string_view token) {
  // "0" is accepted, but "01" and "" are not. from_chars must then use up the whole token, which
  // refuses "-1" and "1a".
  if (token.empty() || (token.size() > 1 && token[0] == '0')) return nullptr;
  size_t i = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), i);
  if (ec != std::errc() || end != token.data() + token.size() || i >= array.size()) return nullptr;
  return &array[i];
}

}  // namespace

const Value* pointer(const Value& value, std::string_view path) {
  if (path.empty()) return &value;
  if (path[0] != '/') return nullptr;
  const Value* at = &value;
  std::string token;
  size_t start = 1;
  while (true) {
    const size_t slash = path.find('/', start);
    const std::string_view raw =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // For example, "/a/0" finds member "a" and then element 0 if "a" is an array. A trailing "/"
    // adds an empty token, which is looked up as the member "".
    if (!unescape(raw, token)) return nullptr;
    if (const auto* array = at->get_ptr<const Value::array_t*>()) {
      at = index(*array, token);
    } else {
      at = member(*at, token);
    }
    if (at == nullptr) return nullptr;
    if (slash == std::string_view::npos) return at;
    start = slash + 1;
  }
}

const std::string* as_string(const Value* value) {
  return value == nullptr ? nullptr : value->get_ptr<const std::string*>();
}

}  // namespace vesk::json
