/*
 * Builds display text for numbers. Integers are converted directly; reals are printed in
 * scientific form, stripped to bare digits and an exponent, and laid out plain when they fit the
 * precision, scaled otherwise.
 */
#include "platform/runtime/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/runtime/runtime_state.h"

namespace platform {
namespace {

std::string Signed(bool negative, std::string digits) {
  return (negative ? "-" : " ") + digits;
}

// `places` significant digits; the digits are rounded from the exact binary value.
std::string RealText(double v, int places, char exponent_letter) {
  ChargeService(&CostTable::number_text);
  // Also catches -0, which thus shows no minus sign.
  if (v == 0) return " 0";
  bool negative = std::signbit(v);
  if (std::isnan(v)) return " NaN";
  if (std::isinf(v)) return Signed(negative, "Inf");

  char buffer[40];
  // One digit precedes the point, hence places - 1. Rounding may carry into the exponent, so
  // digits and exponent are both read back from this text.
  std::snprintf(buffer, sizeof buffer, "%.*e", places - 1, std::fabs(v));
  // buffer: d.ddddddde[+-]xx
  std::string digits;
  const char* p = buffer;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  int exponent = std::atoi(p + 1);  // value = d.ddd x 10^exponent
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int n = static_cast<int>(digits.size());
  int point = exponent + 1;  // digits before the decimal point (negative: zeros after it)

  // Places the plain form needs. For 1.5E-7, n = 2 and point = -6 give 8, too wide for 7, so it is
  // scaled; 1E-7 needs 7 and stays plain.
  int width = point > 0 ? std::max(point, n) : n - point;
  if (width <= places) {
    if (point <= 0) return Signed(negative, "." + std::string(-point, '0') + digits);
    if (n <= point) return Signed(negative, digits + std::string(point - n, '0'));
    return Signed(negative, digits.substr(0, point) + "." + digits.substr(point));
  }

  std::string text = digits.substr(0, 1);
  if (n > 1) text += "." + digits.substr(1);
  char exponent_text[16];
  std::snprintf(exponent_text, sizeof exponent_text, "%c%c%02d", exponent_letter,
                exponent < 0 ? '-' : '+', std::abs(exponent));
  return Signed(negative, text + exponent_text);
}

}  // namespace

std::string NumberText(int16_t v) { return NumberText(static_cast<int32_t>(v)); }

std::string NumberText(int32_t v) {
  ChargeService(&CostTable::number_text);
  // Widened because the lowest int32_t has no positive counterpart in 32 bits.
  int64_t wide = v;
  return Signed(wide < 0, std::to_string(wide < 0 ? -wide : wide));
}

std::string NumberText(float v) { return RealText(v, 7, 'E'); }

std::string NumberText(double v) { return RealText(v, 16, 'D'); }

}  // namespace platform
