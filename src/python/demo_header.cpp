/*
 * Turns the parser's file header, file info and start-of-match game rules into the `HeaderFacts` a
 * `Demo` keeps. `read_header_facts` reads these three in that order. It checks that each required
 * optional field is present before dereferencing it, and the first missing field or core error
 * ends the read. The tick rate is derived from playback ticks and seconds, with guards for zero,
 * negative, NaN and out-of-range values.
 */
#include "python/demo_header.h"

#include <cmath>
#include <limits>

#include "core/demo/game_rules.h"
#include "python/to_py_err.h"

namespace vesk::python {

vesk::util::Expected<void, PyErrSpec> check_file_header(const std::optional<int32_t>& build_num,
                                                        const std::optional<std::string>& map_name) {
  if (!build_num) {
    return vesk::util::unexpected(PyErrSpec{demo_header_error, "missing build number in file header"});
  }
  if (!map_name) {
    return vesk::util::unexpected(PyErrSpec{demo_header_error, "missing map name in file header"});
  }
  return {};
}

vesk::util::Expected<void, PyErrSpec> check_file_info(const std::optional<int32_t>& playback_ticks,
                                                      const std::optional<float>& playback_time) {
  if (!playback_ticks) {
    return vesk::util::unexpected(PyErrSpec{demo_info_error, "missing playback ticks in file info"});
  }
  if (!playback_time) {
    return vesk::util::unexpected(PyErrSpec{demo_info_error, "missing playback time in file info"});
  }
  return {};
}

int32_t tick_rate_of(int32_t total_ticks, float total_seconds) {
  // Written as a negated comparison so that NaN seconds also give 0, as zero and negative seconds
  // do.
  if (!(total_seconds > 0.0F)) return 0;
  // For example, 216000 ticks over 3600.0 seconds rounds to 60.
  float rate = std::round(static_cast<float>(total_ticks) / total_seconds);
  if (std::isnan(rate)) return 0;
  // Casting an out-of-range float to int32 is undefined, so large results saturate first. For
  // example, 2147483647 ticks over 0.5 seconds gives INT32_MAX.
  if (rate >= 2147483648.0F) return std::numeric_limits<int32_t>::max();
  if (rate <= -2147483648.0F) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(rate);
}

vesk::util::Expected<HeaderFacts, PyErrSpec> read_header_facts(
    const vesk::demo::parser::Parser& parser) {
  using vesk::demo::parser::Parser;
  auto header = Parser::file_header(parser.data());
  if (!header) return vesk::util::unexpected(to_py_err(header.error()));
  VESK_TRY(check_file_header(header->build_num, header->map_name));
  auto info = Parser::file_info(parser.data());
  if (!info) return vesk::util::unexpected(to_py_err(info.error()));
  VESK_TRY(check_file_info(info->playback_ticks, info->playback_time));

  HeaderFacts facts;
  facts.map_name = *header->map_name;
  facts.build = *header->build_num;
  facts.total_ticks = *info->playback_ticks;
  facts.total_seconds = *info->playback_time;
  facts.tick_rate = tick_rate_of(facts.total_ticks, facts.total_seconds);

  // The game mode read here is what `load_datasets` compares with 4 for its street-brawl gate.
  auto rules = vesk::demo::game_rules::read_start_game_rules(parser);
  if (!rules) return vesk::util::unexpected(to_py_err(rules.error()));
  facts.match_id = rules->match_id;
  facts.game_mode = rules->game_mode;
  return facts;
}

}  // namespace vesk::python
