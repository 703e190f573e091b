/*
 * Implements the per-tick reset of the replay state and the context methods that change it: the
 * tick interval, checked and then written to both the state and the decoding context, and the
 * serializer and class tables, which are built first and only then swapped in. A float formatter
 * spells rejected intervals in the error text.
 */
#include "zentrel/playback/parser_state.h"

#include <charconv>
#include <cmath>

namespace zentrel::playback {

using error::Error;
using vesk::util::unexpected;

namespace {

// Shortest round-trip decimal without exponent; inf, -inf and NaN spelled out.
std::string float_text(float v) {
  // Handled first because their text has no exponent part for the split below to find.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // The shortest round-trip digits, then written out without the exponent (1e20 as
  // 100000000000000000000, not the float's exact value 100000002004087734272).
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string text(buf, r.ptr);
  const size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  const int exponent = std::stoi(text.substr(e + 1));
  const bool negative = mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits.push_back(c);
  // digits d0 d1 ... with the decimal point after position exponent + 1.
  const int point = exponent + 1;
  std::string out;
  // Worked example: 0.05f prints as "5e-02", giving digits "5", exponent -2 and point -1, so this
  // branch builds "0." + "0" + "5" = "0.05"; "-2.5e+00" gives digits "25", point 1 and "-2.5".
  if (point <= 0) {
    out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    // Whole numbers: "1e+20" has digits "1" and point 21, so 20 zeros are appended.
    out = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
  }
  return negative ? "-" + out : out;
}

}  // namespace

// The replay loop calls this after visiting a finished tick, so the visitor still sees that tick's
// change lists before they are emptied.
void ParserState::clear_tick_changes() {
  string_tables.clear_changes();
  entities.clear_tick_changes();
}

CommandContext::CommandContext(ParserState& state, const DecodeLimits& limits,
                               const entity::entities::EntityClassSet* entity_classes)
    : state(state),
      decode(entity::field_decoder::FieldDecodeContext::with_limits(limits, state.tick_interval)),
      limits(limits),
      entity_classes(entity_classes) {}

Result<void> CommandContext::set_tick_interval(float interval) {
  // The negated comparison also rejects NaN, which compares false with 0; zero and negatives fail
  // it too, and isfinite rejects +inf.
  if (!(interval > 0.0f) || !std::isfinite(interval))
    return unexpected(Error::parse("invalid tick interval " + float_text(interval)));
  state.tick_interval = interval;
  // The decoding context took the interval at construction, so it is written here as well to keep
  // later field decoding on the new value.
  decode.tick_interval = interval;
  return {};
}

Result<void> CommandContext::install_serializers(
    entity::serializers::FlattenedSerializer flattened,
    const entity::field_decoder::FieldDecoderConfig& config) {
  VESK_TRY_ASSIGN(auto container, entity::serializers::SerializerContainer::build(
                                      std::move(flattened), config, limits));
  state.serializers = std::move(container);
  state.serializers_installed = true;
  return {};
}

Result<void> CommandContext::install_class_info(std::vector<entity::class_info::ClassEntry> entries) {
  VESK_TRY_ASSIGN(auto info, entity::class_info::ClassInfo::build(std::move(entries), limits));
  state.class_info = std::move(info);
  state.class_info_installed = true;
  return {};
}

}  // namespace zentrel::playback
