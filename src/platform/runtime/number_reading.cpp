#include "platform/runtime/number_reading.h"

#include <charconv>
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
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                      std::chars_format::fixed);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    value = whole_digits ? std::numeric_limits<double>::max() : 0.0;
  }
  return negative ? -value : value;
}

}  // namespace platform
