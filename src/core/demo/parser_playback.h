// The segment and stat-tick drivers of the demo parser: a fresh playback session per call, its
// segment loop specialised for the caller's visitor.
#pragma once

#include <limits>
#include <utility>

#include "core/demo/parser.h"
#include "zentrel/playback/demo_parser.h"
#include "zentrel/playback/session.h"

namespace vesk::demo::parser {

template <SegmentVisitor Visitor>
Result<void> Parser::decode_segment(std::optional<uint64_t> start, int32_t end_tick,
                                    const EntityClassSet* entity_classes, Visitor&& visit) const {
  VESK_TRY_ASSIGN(const auto demo, zentrel::playback::DemoParser::open(data_));
  VESK_TRY_ASSIGN(const Prepared* prepared, this->prepared());
  VESK_TRY_ASSIGN(auto session, prepared->session(demo));
  std::optional<uint64_t> from;
  if (start) {
    // Saturating, so that an offset near the top cannot wrap into the valid range.
    constexpr uint64_t kTop = std::numeric_limits<uint64_t>::max();
    const uint64_t header = zentrel::demo::stream::kHeaderSize;
    from = *start > kTop - header ? kTop : *start + header;
  }
  return session.decode_segment(from, end_tick, entity_classes, visit);
}

template <StatTickVisitor Visitor>
Result<void> Parser::decode_stat_ticks(int32_t end_tick, const EntityClassSet* entity_classes,
                                       Visitor&& visit) const {
  VESK_TRY_ASSIGN(const Prepared* prepared, this->prepared());
  VESK_TRY_ASSIGN(const auto demo, zentrel::playback::DemoParser::open(data_));
  VESK_TRY_ASSIGN(auto session, prepared->session(demo));
  return session.try_decode_segment(std::nullopt, end_tick, entity_classes,
                                    [&](const ParserState& state) -> Result<void> {
                                      return visit(state);
                                    });
}

}  // namespace vesk::demo::parser
