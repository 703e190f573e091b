/*
 * Builds JSON text by appending to one std::string. key writes the separating comma unless `first`
 * is set, so callers must mark each object's first member themselves. hero_stats chains these
 * writers into a single object holding "values", "contributions" and "metadata", and nothing here
 * keeps state between calls.
 */
#include "core/hero_stats/stat_json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vesk::hero_stats::stat_json {

void integer(std::string& out, int64_t value) { out += std::to_string(value); }
void unsigned_integer(std::string& out, uint64_t value) { out += std::to_string(value); }

void key(std::string& out, std::string_view name, bool first) {
  if (!first) out += ',';
  out += '"';
  out += name;
  out += "\":";
}

void optional_number(std::string& out, const std::optional<double>& value) {
  if (value) {
    number(out, *value);
  } else {
    out += "null";
  }
}

// Writes the shortest round-trip digits from to_chars in positional form for exponents -5 through
// 15, and in exponent form otherwise. Examples: 1234.5 gives "1234.5", 100 gives "100.0" and
// 0.00125 gives "0.00125". 1e20 gives "1e+20", -0.0 gives "-0.0", and NaN or infinity gives null.
void number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (std::signbit(value)) out += '-';
  value = std::fabs(value);
  if (value == 0) {
    out += "0.0";
    return;
  }
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<size_t>(end - buffer));
  const size_t e = text.find('e');
  std::string digits;
  for (const char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int d = std::atoi(std::string(text.substr(e + 1)).c_str());
  const int length = static_cast<int>(digits.size());
  // With d + 1 integer digits, a short mantissa is padded with zeros; for 100 that is digits "1",
  // d 2, giving "1" + "00" + ".0".
  if (d >= 0 && d <= 15) {
    if (length <= d + 1) {
      out += digits;
      out.append(static_cast<size_t>(d + 1 - length), '0');
      out += ".0";
    } else {
      out += digits.substr(0, static_cast<size_t>(d + 1));
      out += '.';
      out += digits.substr(static_cast<size_t>(d + 1));
    }
  } else if (d < 0 && d >= -5) {
    out += "0.";
    out.append(static_cast<size_t>(-d - 1), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += d < 0 ? "e-" : "e+";
    out += std::to_string(d < 0 ? -d : d);
  }
}

void text(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const unsigned char c : value) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void versions(std::string& out, std::string_view data_version, std::string_view snapshot_version,
              std::string_view source_commit, bool first) {
  key(out, "data_version", first);
  text(out, data_version);
  key(out, "snapshot_version");
  text(out, snapshot_version);
  key(out, "source_commit");
  text(out, source_commit);
}

void ruleset(std::string& out, std::string_view stat, std::string_view id, uint32_t version,
             std::string_view documented_on) {
  key(out, "stat", true);
  text(out, stat);
  key(out, "id");
  text(out, id);
  key(out, "version");
  unsigned_integer(out, version);
  key(out, "documented_on");
  text(out, documented_on);
}

// Writes one object: "values" from the rows, "contributions" from the recorded inputs, and
// "metadata" with the mode, the versions and the rulesets. Only "values" passes true as the first
// member; every later member gets its leading comma.
std::string hero_stats(const StatResult& result) {
  std::string out = "{";
  array(out, "values", true, result.rows, [](std::string& o, const StatRow& row) {
    subject(o, row);
    key(o, "stat");
    text(o, hero_stat_name(row.stat));
    outcome(o, row);
  });
  array(out, "contributions", false, result.contributions, [](std::string& o, const Contribution& c) {
    subject(o, c);
    key(o, "stat");
    text(o, hero_stat_name(c.stat));
    key(o, "input");
    text(o, c.input);
    key(o, "kind");
    text(o, c.kind);
    key(o, "value");
    number(o, c.value);
    key(o, "source");
    text(o, c.source);
    key(o, "definition_path");
    text(o, c.definition_path);
    key(o, "modifier_serial");
    optional_integer(o, c.modifier_serial);
  });
  out += ",\"metadata\":{";
  key(out, "mode", true);
  text(out, stat_mode_name(result.mode));
  versions(out, result.data_version, result.snapshot_version, result.source_commit, false);
  array(out, "rulesets", false, result.rulesets, [](std::string& o, const Rule& rule) {
    ruleset(o, hero_stat_name(rule.stat), rule.id, rule.version, rule.documented_on);
  });
  out += "}}";
  return out;
}

}  // namespace vesk::hero_stats::stat_json
