/*
 * Renders the pieces of the reader's messages: a double as the shortest text that reads back to
 * it, a byte string in quotes with escapes, and the line and column of a byte offset. Each
 * function builds a fresh std::string and keeps no state.
 */
#include "core/json/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace vesk::json {

std::string float_text(double value) {
  // Non-finite values get fixed words instead of digits. An infinity keeps its sign and NaN does
  // not.
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
  std::string out = std::signbit(value) ? "-" : "";
  // Both zeros return here, so -0.0 keeps the sign set just above.
  if (value == 0) return out + "0.0";

  // Shortest round-trip digits d1 d2 ... dn and the decimal exponent of d1.
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                 std::chars_format::scientific);
  if (ec != std::errc()) return out + "0.0";
  const std::string_view text(buffer, static_cast<size_t>(end - buffer));
  const size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  // from_chars accepts no leading '+', so it is skipped: to_chars writes 1e300 as "1e+300", which
  // gives exponent 300.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  // For example, 1e15 has point 16 and gives 1000000000000000.0, while 1e16 has point 17 and falls
  // to the exponent form 1e16.
  if (point >= length && point <= 16) {
    out += digits;
    out.append(static_cast<size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<size_t>(point));
    out += '.';
    out += digits.substr(static_cast<size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
  return out;
}

std::string quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  // Bytes are read as unsigned so that bytes from 0x80 up are copied unchanged instead of testing
  // below 0x20.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xf];
          out += '}';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string position_suffix(std::string_view source, size_t index) {
  index = std::min(index, source.size());
  const std::string_view read = source.substr(0, index);
  const size_t line = 1 + static_cast<size_t>(std::count(read.begin(), read.end(), '\n'));
  const size_t last_newline = read.rfind('\n');
  const size_t column = last_newline == std::string_view::npos ? index : index - last_newline - 1;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace vesk::json
