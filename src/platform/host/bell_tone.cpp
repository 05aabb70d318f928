#include "platform/host/bell_tone.h"

#include <algorithm>

namespace platform {

std::vector<int16_t> BellTone(int sample_rate) {
  const int samples = sample_rate * kBellMs / 1000;
  const int ramp = std::max(1, sample_rate * kBellRampMs / 1000);
  std::vector<int16_t> tone(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    // The speaker's square wave: high for the first half of each period.
    bool high = (static_cast<int64_t>(i) * 2 * kBellHz / sample_rate) % 2 == 0;
    int edge = std::min(i, samples - 1 - i);
    double gain = edge < ramp ? static_cast<double>(edge) / ramp : 1.0;
    tone[i] = static_cast<int16_t>((high ? 1 : -1) * kBellAmplitude * gain);
  }
  return tone;
}

}  // namespace platform
