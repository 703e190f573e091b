/*
 * Validates a member name as an unsigned 32-bit integer written in JSON number syntax, walking the
 * sign, integer, fraction and exponent parts by hand and reporting the first fault with a message
 * and a byte offset. Numbers that are well formed but no u32 are classified the way a JSON number
 * of that form would be: fractions, exponents and over-large integers as floating point, negatives
 * as invalid integers.
 */
#include "core/json/number_key.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "core/json/text.h"

namespace vesk::json {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

KeyFault invalid_number(size_t i) { return KeyFault{"invalid number", i + 1}; }

// Parses the whole number as a double only to show it in the message; a value beyond double range
// gives the out-of-range fault instead. Either fault points at the end of the number.
KeyFault float_key(std::string_view number) {
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec == std::errc::result_out_of_range) return KeyFault{"number out of range", number.size()};
  return KeyFault{"invalid type: floating point `" + float_text(value) + "`, expected u32",
                  number.size()};
}

}  // namespace

std::optional<KeyFault> check_number_key(std::string_view raw) {
  if (raw.empty() || !(is_digit(raw[0]) || raw[0] == '-')) {
    return KeyFault{"invalid value: expected key to be a number in quotes", 0};
  }
  size_t i = 0;
  const bool negative = raw[0] == '-';
  if (negative) ++i;
  // The byte after the number (the closing quote when the name ends) is read before the fault
  // is known, hence the offsets one past the offending byte.
  if (i == raw.size() || !is_digit(raw[i])) return invalid_number(i);
  const size_t integer_start = i;
  // A leading zero may not be followed by another digit: "012" fails with offset 2.
  if (raw[i] == '0') {
    ++i;
    if (i < raw.size() && is_digit(raw[i])) return invalid_number(i);
  } else {
    while (i < raw.size() && is_digit(raw[i])) ++i;
  }
  const size_t integer_end = i;
  bool is_float = false;
  if (i < raw.size() && raw[i] == '.') {
    is_float = true;
    ++i;
    if (i == raw.size() || !is_digit(raw[i])) return invalid_number(i);
    while (i < raw.size() && is_digit(raw[i])) ++i;
  }
  if (i < raw.size() && (raw[i] == 'e' || raw[i] == 'E')) {
    is_float = true;
    ++i;
    if (i < raw.size() && (raw[i] == '+' || raw[i] == '-')) ++i;
    if (i == raw.size() || !is_digit(raw[i])) return invalid_number(i);
    while (i < raw.size() && is_digit(raw[i])) ++i;
  }
  const std::string_view number = raw.substr(0, i);
  // A fraction or exponent makes this a float fault even when more bytes follow, e.g. "1.5x".
  if (is_float) return float_key(number);

  const std::string_view digits = raw.substr(integer_start, integer_end - integer_start);
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  // Integers beyond 64 bits are read as floats, like every JSON number of that size.
  if (ec != std::errc()) return float_key(number);
  if (negative) {
    // -0 counts as a float, as the reader treats a -0 value, and a magnitude above 2^63 does not
    // fit a signed 64-bit integer, so it reads as a float too.
    if (magnitude == 0) return float_key(number);
    if (magnitude > uint64_t{1} << 63) return float_key(number);
    return KeyFault{"invalid value: integer `" + std::string(number) + "`, expected u32", i};
  }
  if (magnitude > std::numeric_limits<uint32_t>::max()) {
    return KeyFault{"invalid value: integer `" + std::string(number) + "`, expected u32", i};
  }
  // A valid u32 followed by any other byte, e.g. "12a", points one past that byte: offset 3.
  if (i < raw.size()) return KeyFault{"expected `\"`", i + 1};
  return std::nullopt;
}

}  // namespace vesk::json
