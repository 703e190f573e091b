/*
 * Decides how many keyframe segments a replay uses and where each one starts and ends. An
 * environment request, parsed strictly, overrides the processor count.
 */
#include "core/snapshots/segments.h"

#include <cstdlib>
#include <sched.h>

namespace vesk::snapshots {

namespace {

// Processors this process may run on, or 0 when unknown.
uint64_t available_parallelism() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts only the processors this process may use, unlike
  // hardware_concurrency, which is the fallback and may return 0.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<uint64_t>(count);
  }
  return std::thread::hardware_concurrency();
}

// Rejects overlong forms, surrogates and code points above 0x10FFFF: the bytes C0 80 decode to 0,
// which is below 0x80, so they fail.
bool is_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07;
    } else {
      return false;
    }
    // All of the lead byte's continuation bytes must lie inside the text.
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::optional<uint64_t> parse_segment_count(std::optional<std::string_view> text) {
  if (!text || !is_utf8(*text)) return std::nullopt;
  std::string_view digits = *text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    // The bound is checked before the multiply, so a value that would exceed the uint64_t maximum
    // returns none instead of wrapping.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  // A request for 0 segments counts as one segment.
  return value == 0 ? 1 : value;
}

uint64_t parallel_segments() {
  const char* raw = std::getenv(kTickSegmentsVariable);
  const auto text = raw ? std::optional<std::string_view>(raw) : std::nullopt;
  if (const auto requested = parse_segment_count(text)) return *requested;
  const uint64_t cores = available_parallelism();
  return cores == 0 ? 1 : cores;
}

std::vector<SegmentRange> segment_ranges(const std::vector<Keyframe>& keyframes, uint64_t n) {
  const uint64_t c = keyframes.size();
  std::vector<SegmentRange> ranges;
  ranges.reserve(n);
  for (uint64_t i = 0; i < n; ++i) {
    SegmentRange range;
    // With 10 keyframes and n = 3, ranges 1 and 2 start at keyframes 3 and 6, and ranges 0 and 1
    // end at the ticks of those keyframes. The last range keeps the default, no end.
    if (i > 0) range.start = keyframes[i * c / n].first;
    if (i + 1 < n) range.end_tick = keyframes[(i + 1) * c / n].second;
    ranges.push_back(range);
  }
  return ranges;
}

}  // namespace vesk::snapshots
