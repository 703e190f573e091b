// Float-to-integer conversion without undefined behaviour: out-of-range values clamp to the
// integer type's bounds and NaN gives 0 (a plain static_cast is undefined for both).
#pragma once

#include <limits>
#include <type_traits>

namespace zentrel::entity {

template <class Int, class Float>
constexpr Int saturating_cast(Float value) {
  static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Float>);
  using Limits = std::numeric_limits<Int>;
  // Both bounds are powers of two (or 0), so they are exact in any floating type.
  constexpr Float lowest = static_cast<Float>(Limits::min());
  constexpr Float past_max = static_cast<Float>(Int{1} << (Limits::digits - 1)) * Float{2};
  if (value != value) return 0;
  if (value >= past_max) return Limits::max();
  if (value <= lowest) return Limits::min();
  return static_cast<Int>(value);
}

}  // namespace zentrel::entity
