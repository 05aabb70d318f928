#include "platform/runtime/number_reading.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/runtime/runtime_state.h"

namespace platform {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double ReadNumber(std::string_view text) {
  ChargeService(&CostTable::number_reading);
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::string number;
  bool whole_digits = false;  // a nonzero digit before the point
  bool any_digit = false;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    number += text[i];
    any_digit = true;
    whole_digits = whole_digits || text[i] != '0';
  }
  if (i < text.size() && text[i] == '.') {
    number += '.';
    for (++i; i < text.size() && IsDigit(text[i]); ++i) {
      number += text[i];
      any_digit = true;
    }
  }
  if (!any_digit) return 0.0;

  double value = 0.0;
#if __cpp_lib_to_chars >= 201611L
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                      std::chars_format::fixed);
  (void)end;
  const bool out_of_range = error == std::errc::result_out_of_range;
#else
  // The web build's library has no floating-point from_chars: strtod rounds the same, in the C
  // locale the programs keep (they never call setlocale).
  errno = 0;
  value = std::strtod(number.c_str(), nullptr);
  const bool out_of_range = errno == ERANGE;
#endif
  if (out_of_range) {
    value = whole_digits ? std::numeric_limits<double>::max() : 0.0;
  }
  return negative ? -value : value;
}

}  // namespace platform
