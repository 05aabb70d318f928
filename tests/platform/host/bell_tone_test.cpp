// The console bell's tone, as the window queues it and the page plays it.
#include "platform/host/bell_tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace platform {
namespace {

TEST(BellTone, IsASquareWaveRampedInAndOut) {
  const int rate = 48000;
  std::vector<int16_t> tone = BellTone(rate);
  ASSERT_EQ(tone.size(), size_t(rate * kBellMs / 1000));
  const int ramp = rate * kBellRampMs / 1000;
  EXPECT_EQ(tone.front(), 0);
  EXPECT_EQ(tone.back(), 0);
  int peak = 0, sign_changes = 0;
  for (size_t i = 0; i < tone.size(); ++i) {
    int edge = static_cast<int>(std::min(i, tone.size() - 1 - i));
    // No jump louder than the ramp allows at either end.
    EXPECT_LE(std::abs(tone[i]), kBellAmplitude * std::min(edge, ramp) / ramp + 1) << i;
    peak = std::max(peak, std::abs(int{tone[i]}));
    if (i > 0 && (tone[i] > 0) != (tone[i - 1] > 0) && tone[i] != 0 && tone[i - 1] != 0) {
      ++sign_changes;
    }
  }
  EXPECT_EQ(peak, kBellAmplitude);
  // Two edges per period of the tone.
  EXPECT_NEAR(sign_changes, 2.0 * kBellHz * kBellMs / 1000, 3);
}

}  // namespace
}  // namespace platform
