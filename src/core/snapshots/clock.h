// Recording time without pauses and the on-screen match clock. The paused ticks come from the
// world rows (ascending); the match clock at game over comes from the game rules. Pure
// arithmetic: the demo object gathers the inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vesk::snapshots {

// The number of paused ticks strictly before `tick`.
uint32_t paused_before(std::span<const int32_t> paused_ticks, int32_t tick);
// `tick` minus the paused ticks before it (wrapping 32-bit), 0 when negative.
int32_t active_ticks(std::span<const int32_t> paused_ticks, int32_t tick);
// Active ticks in seconds; `tick_rate` must not be 0.
double active_seconds(std::span<const int32_t> paused_ticks, int32_t tick, int32_t tick_rate);

// Whole seconds of a value: truncated toward zero into the unsigned 32-bit range (negative and
// NaN give 0, values above the range its largest value).
uint32_t whole_seconds(double seconds);
// "m:ss" of whole seconds: minutes without leading zeros, seconds as two digits.
std::string clock_text(uint32_t seconds);
// The match clock text of signed match seconds: "-" before negative values.
std::string match_clock_text(double seconds);

// The facts the match clock derives from.
struct MatchClockInputs {
  int32_t tick_rate = 0;
  std::optional<int32_t> game_over_tick;
  std::optional<float> game_over_match_clock;  // finite and above 0 when present
};

// Recording seconds before the match clock started; none when not knowable or negative.
std::optional<double> pregame_seconds(const MatchClockInputs& in, std::span<const int32_t> paused);
// The tick at which the match clock started.
std::optional<int32_t> game_start_tick(const MatchClockInputs& in, std::span<const int32_t> paused);
// Match seconds of a tick (negative before the start).
std::optional<double> tick_to_match_seconds(const MatchClockInputs& in,
                                            std::span<const int32_t> paused, int32_t tick);
// The match clock at game over: the replicated value, else the active ticks up to game over.
std::optional<float> regulation_seconds(const MatchClockInputs& in, std::span<const int32_t> paused);
std::optional<int32_t> regulation_ticks(const MatchClockInputs& in, std::span<const int32_t> paused);

// Rounds half away from zero into the signed 32-bit range (NaN gives 0).
int32_t round_to_i32(double value);

}  // namespace vesk::snapshots
