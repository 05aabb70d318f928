#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace platform {

// A real number rounded to a whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4,
// -2.5 -> -2). Worked on the magnitude so that the fraction is exact for every double.
inline double RoundHalfEven(double v) {
  if (!std::isfinite(v)) return v;
  double magnitude = std::fabs(v);
  double whole = std::floor(magnitude);
  double fraction = magnitude - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return std::copysign(whole, v);
}

// Every conversion of a real number to an integer: the nearest, halves to even, as the integer
// type the caller stores. A value beyond that type's range is held at its nearest end, and NaN
// gives 0: the language would stop with "Overflow", a run-time error nothing handles.
template <typename Int = int16_t>
inline Int nearest(double v) {
  static_assert(std::is_integral_v<Int> && sizeof(Int) <= 4);
  if (std::isnan(v)) return 0;
  double r = RoundHalfEven(v);
  constexpr double kLow = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double kHigh = static_cast<double>(std::numeric_limits<Int>::max());
  if (r <= kLow) return std::numeric_limits<Int>::min();
  if (r >= kHigh) return std::numeric_limits<Int>::max();
  return static_cast<Int>(r);
}

// Single-precision values round the same way: every float is exactly a double.
template <typename Int = int16_t>
inline Int nearest(float v) {
  return nearest<Int>(static_cast<double>(v));
}

// The whole part of a value, towards minus infinity (-2.5 -> -3), stored with the same range
// rule as nearest().
template <typename Int = int16_t>
inline Int WholePart(double v) {
  return nearest<Int>(std::floor(v));
}

}  // namespace platform
