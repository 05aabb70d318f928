#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The numbers' standard display form, as the language converts a number to a string: a blank in
// the sign position when the number is not negative, "-" when it is; no trailing blank.
//
// Integers: the decimal digits (" 5", "-3", " 0").
// Single precision: up to 7 significant digits, rounded, trailing zeros dropped, no decimal point
// for whole values and no 0 before it below 1 (" 6.2", " .5", " 1234567"). A value whose digits
// do not fit into 7 places around the point is written scaled, with one digit before the point
// and a signed exponent of at least two digits (" 1E+07", " 1.5E-07"; 1E-7 itself is " .0000001").
// Double precision: the same with 16 digits and the exponent letter D.
// NaN and the infinities, which the language never holds, are written " NaN", " Inf", "-Inf".
std::string NumberText(int16_t v);
std::string NumberText(int32_t v);
std::string NumberText(float v);
std::string NumberText(double v);

// A number as printed to the console or a file: its display form and one trailing blank.
template <typename T>
std::string PrintedNumberText(T v) {
  return NumberText(v) + " ";
}

}  // namespace platform
