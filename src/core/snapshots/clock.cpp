/*
 * Turns ticks into recording time that excludes pauses, and derives the match clock from the
 * game-over facts. Paused ticks are counted by binary search, which needs the list in ascending
 * order. pregame_seconds() is the shared base: active seconds at game over minus the replicated
 * clock at game over. game_start_tick() and tick_to_match_seconds() both offset from it. Rounding
 * and truncation saturate at the 32-bit limits instead of overflowing.
 */
#include "core/snapshots/clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk::snapshots {

uint32_t paused_before(std::span<const int32_t> paused_ticks, int32_t tick) {
  // lower_bound counts only the entries below `tick`. With paused {5, 6, 7}, tick 7 gives 2 and
  // tick 8 gives 3.
  return static_cast<uint32_t>(std::lower_bound(paused_ticks.begin(), paused_ticks.end(), tick) -
                               paused_ticks.begin());
}

int32_t active_ticks(std::span<const int32_t> paused_ticks, int32_t tick) {
  // The subtraction is done in unsigned arithmetic and cast back, and a negative result is clamped
  // to 0. For example, tick 10 with paused {5, 6, 7} gives 7.
  const auto active = static_cast<int32_t>(static_cast<uint32_t>(tick) - paused_before(paused_ticks, tick));
  return active < 0 ? 0 : active;
}

double active_seconds(std::span<const int32_t> paused_ticks, int32_t tick, int32_t tick_rate) {
  // No guard for a zero rate here; the callers in this file check tick_rate before calling.
  return static_cast<double>(active_ticks(paused_ticks, tick)) / static_cast<double>(tick_rate);
}

uint32_t whole_seconds(double seconds) {
  // Written as !(seconds > 0) so that NaN, zero and negatives all give 0.
  if (!(seconds > 0.0)) return 0;
  if (seconds >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(seconds);
}

std::string clock_text(uint32_t seconds) {
  const uint32_t rest = seconds % 60;
  // For example, 125 gives "2:05" and 3600 gives "60:00"; minutes have no upper bound.
  std::string out = std::to_string(seconds / 60);
  out += ':';
  out += static_cast<char>('0' + rest / 10);
  out += static_cast<char>('0' + rest % 10);
  return out;
}

std::string match_clock_text(double seconds) {
  // The magnitude is formatted and the sign added afterwards. For example, -65.7 gives "-1:05",
  // and -0.4 gives "-0:00".
  const std::string text = clock_text(whole_seconds(std::fabs(seconds)));
  return seconds < 0.0 ? "-" + text : text;
}

int32_t round_to_i32(double value) {
  if (std::isnan(value)) return 0;
  // std::round rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3; results are then
  // clamped to the int32 range.
  const double rounded = std::round(value);
  if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(rounded);
}

std::optional<double> pregame_seconds(const MatchClockInputs& in, std::span<const int32_t> paused) {
  if (in.tick_rate == 0 || !in.game_over_tick || !in.game_over_match_clock) return std::nullopt;
  // For example, at rate 60 with game over at tick 60000, no pauses and a clock of 900, the result
  // is 1000 - 900 = 100 seconds.
  const double p = active_seconds(paused, *in.game_over_tick, in.tick_rate) -
                   static_cast<double>(*in.game_over_match_clock);
  if (p < 0.0) return std::nullopt;
  return p;
}

std::optional<int32_t> game_start_tick(const MatchClockInputs& in, std::span<const int32_t> paused) {
  const auto p = pregame_seconds(in, paused);
  if (!p) return std::nullopt;
  // This counts active ticks: 100 s at rate 60 gives 6000, and paused ticks before the start are
  // not added back.
  return round_to_i32(*p * static_cast<double>(in.tick_rate));
}

std::optional<double> tick_to_match_seconds(const MatchClockInputs& in,
                                            std::span<const int32_t> paused, int32_t tick) {
  const auto p = pregame_seconds(in, paused);
  if (!p) return std::nullopt;
  // Continuing the example, tick 3000 gives 50 - 100 = -50 match seconds.
  return active_seconds(paused, tick, in.tick_rate) - *p;
}

std::optional<float> regulation_seconds(const MatchClockInputs& in, std::span<const int32_t> paused) {
  if (in.tick_rate == 0) return std::nullopt;
  // The replicated clock takes precedence; the tick count is used only when the replicated clock
  // is absent.
  if (in.game_over_match_clock) return *in.game_over_match_clock;
  if (!in.game_over_tick) return std::nullopt;
  return static_cast<float>(active_ticks(paused, *in.game_over_tick)) / static_cast<float>(in.tick_rate);
}

std::optional<int32_t> regulation_ticks(const MatchClockInputs& in, std::span<const int32_t> paused) {
  const auto seconds = regulation_seconds(in, paused);
  if (!seconds) return std::nullopt;
  // The product is computed in float and then rounded through the double path, which saturates at
  // the int32 limits.
  const float ticks = *seconds * static_cast<float>(in.tick_rate);
  return round_to_i32(static_cast<double>(ticks));
}

}  // namespace vesk::snapshots
