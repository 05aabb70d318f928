#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "platform/devices/pc.h"
#include "platform/machine/machine.h"
#include "platform/runtime/random.h"

namespace platform {
namespace {

std::vector<float> Draws(int count) {
  std::vector<float> v;
  for (int i = 0; i < count; ++i) v.push_back(Rnd());
  return v;
}

TEST(RuntimeRandom, UniformInZeroToOneAndExactInSinglePrecision) {
  ScopedPc m;
  constexpr int kCount = 200000;
  std::array<int, 10> buckets{};
  double sum = 0;
  for (float r : Draws(kCount)) {
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
    float scaled = r * 16777216.0f;
    ASSERT_EQ(scaled, std::floor(scaled));  // a multiple of 2^-24
    ++buckets[static_cast<int>(r * 10)];
    sum += r;
  }
  for (int b : buckets) EXPECT_NEAR(b, kCount / 10, kCount / 100);
  EXPECT_NEAR(sum / kCount, 0.5, 0.005);
}

TEST(RuntimeRandom, AReseedFixesTheSequence) {
  ScopedPc m;
  std::vector<float> unseeded = Draws(5);
  Randomize(123456789);
  std::vector<float> a = Draws(100);
  Draws(37);
  Randomize(123456789);
  EXPECT_EQ(Draws(100), a);
  Randomize(123456790);
  EXPECT_NE(Draws(100), a);
  Randomize(-0.0);
  std::vector<float> zero = Draws(10);
  Randomize(0);
  EXPECT_EQ(Draws(10), zero);
  Randomize(43200.5);  // a time of day with its fraction
  EXPECT_NE(Draws(10), zero);

  // A program that never reseeds sees the same numbers on every run.
  ScopedPc again;
  EXPECT_EQ(Draws(5), unseeded);
}

TEST(RuntimeRandom, NeighbouringSeedsStartFarApart) {
  // The star field reseeds from the timer after every star, so consecutive seeds must not give
  // similar first draws.
  ScopedPc m;
  std::array<int, 10> buckets{};
  for (int seed = 1000000; seed < 1002000; ++seed) {
    Randomize(seed);
    ++buckets[static_cast<int>(Rnd() * 10)];
  }
  for (int b : buckets) EXPECT_GT(b, 120);
}

}  // namespace
}  // namespace platform
