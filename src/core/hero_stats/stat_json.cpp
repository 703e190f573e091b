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

void optional_text(std::string& out, const std::optional<std::string>& value) {
  if (value) {
    text(out, *value);
  } else {
    out += "null";
  }
}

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

std::string hero_stats(const StatResult& result) {
  std::string out = "{\"values\":[";
  for (size_t i = 0; i < result.rows.size(); ++i) {
    const StatRow& row = result.rows[i];
    if (i > 0) out += ',';
    out += '{';
    key(out, "mode", true);
    text(out, stat_mode_name(row.mode));
    key(out, "tick");
    integer(out, row.tick);
    key(out, "steam_id");
    optional_integer(out, row.steam_id);
    key(out, "hero_id");
    integer(out, row.hero_id);
    key(out, "stat");
    text(out, hero_stat_name(row.stat));
    key(out, "value");
    if (row.value) {
      number(out, *row.value);
    } else {
      out += "null";
    }
    key(out, "unit");
    text(out, row.unit);
    key(out, "ruleset");
    text(out, row.ruleset);
    key(out, "status");
    text(out, row.status);
    key(out, "diagnostic");
    if (row.diagnostic) {
      text(out, *row.diagnostic);
    } else {
      out += "null";
    }
    out += '}';
  }
  out += "],\"contributions\":[";
  for (size_t i = 0; i < result.contributions.size(); ++i) {
    const Contribution& c = result.contributions[i];
    if (i > 0) out += ',';
    out += '{';
    key(out, "mode", true);
    text(out, stat_mode_name(c.mode));
    key(out, "tick");
    integer(out, c.tick);
    key(out, "steam_id");
    optional_integer(out, c.steam_id);
    key(out, "hero_id");
    integer(out, c.hero_id);
    key(out, "stat");
    text(out, hero_stat_name(c.stat));
    key(out, "input");
    text(out, c.input);
    key(out, "kind");
    text(out, c.kind);
    key(out, "value");
    number(out, c.value);
    key(out, "source");
    text(out, c.source);
    key(out, "definition_path");
    text(out, c.definition_path);
    key(out, "modifier_serial");
    optional_integer(out, c.modifier_serial);
    out += '}';
  }
  out += "],\"metadata\":{";
  key(out, "mode", true);
  text(out, stat_mode_name(result.mode));
  key(out, "data_version");
  text(out, result.data_version);
  key(out, "snapshot_version");
  text(out, result.snapshot_version);
  key(out, "source_commit");
  text(out, result.source_commit);
  key(out, "rulesets");
  out += '[';
  for (size_t i = 0; i < result.rulesets.size(); ++i) {
    const Rule& rule = result.rulesets[i];
    if (i > 0) out += ',';
    out += '{';
    key(out, "stat", true);
    text(out, hero_stat_name(rule.stat));
    key(out, "id");
    text(out, rule.id);
    key(out, "version");
    unsigned_integer(out, rule.version);
    key(out, "documented_on");
    text(out, rule.documented_on);
    out += '}';
  }
  out += "]}}";
  return out;
}

}  // namespace vesk::hero_stats::stat_json
