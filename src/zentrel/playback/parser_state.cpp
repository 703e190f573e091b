#include "zentrel/playback/parser_state.h"

#include <charconv>
#include <cmath>

namespace zentrel::playback {

using error::Error;
using vesk::util::unexpected;

namespace {

// Shortest round-trip decimal without exponent; inf, -inf and NaN spelled out.
std::string float_text(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[128];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

}  // namespace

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
  if (!(interval > 0.0f) || !std::isfinite(interval))
    return unexpected(Error::parse("invalid tick interval " + float_text(interval)));
  state.tick_interval = interval;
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
