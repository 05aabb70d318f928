// The trace's numbers where the library has no floating-point to_chars (the web build): the text
// made with printf is to_chars's own, checked here against it.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "game/trace_internal.h"

namespace game {
namespace {

template <typename T>
std::string ToChars(T v) {
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, result.ptr);
}

template <typename T>
void ExpectSameAsToChars(const std::vector<T>& values) {
  for (T v : values) {
    for (T signed_v : {v, -v}) {
      EXPECT_EQ(ShortestByPrintf(signed_v), ToChars(signed_v));
    }
  }
}

TEST(TraceText, PrintfsShortestTextIsToCharsOwn) {
  // What the trace holds (positions in half steps, flags), the edges of plain and exponent
  // forms and where they tie, and the extremes.
  const std::vector<double> doubles = {
      0.0, 2, 2.5, 12.75, 0.1, 1.0 / 3, 100, 1e15, 1e16, 1e21, 1e22, 123456789012345680.0,
      1e-4, 1.5e-4, 1e-5, 0.001, 123e-7, 5e-324, std::numeric_limits<double>::max(),
      std::numeric_limits<double>::min(), 9007199254740993.0, 0.30000000000000004};
  const std::vector<float> floats = {0.0f, 1.0f, 0.1f, 2.5f, 1e7f, 1e8f, 1.5e10f, 1e-5f, 3.4e38f,
                                     1.17549435e-38f, 1.4e-45f, 16777217.0f, 0.3f};
  ExpectSameAsToChars(doubles);
  ExpectSameAsToChars(floats);
  // And values of every size, drawn from all bit patterns.
  std::mt19937_64 random(7);
  std::vector<double> drawn_doubles;
  std::vector<float> drawn_floats;
  while (drawn_doubles.size() < 20000) {
    const uint64_t bits = random();
    double d;
    float f;
    std::memcpy(&d, &bits, sizeof d);
    const auto low = static_cast<uint32_t>(bits);
    std::memcpy(&f, &low, sizeof f);
    if (std::isfinite(d)) drawn_doubles.push_back(std::fabs(d));
    if (std::isfinite(f)) drawn_floats.push_back(std::fabs(f));
  }
  ExpectSameAsToChars(drawn_doubles);
  ExpectSameAsToChars(drawn_floats);
}

}  // namespace
}  // namespace game
