#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// The console bell as the front ends sound it: the PC speaker's tone at the frequency the BIOS
// beeps with, short, its volume ramped in and out so that it neither clicks nor sounds harsh.
inline constexpr int kBellHz = 896;
inline constexpr int kBellMs = 120;
inline constexpr int kBellRampMs = 5;
inline constexpr int16_t kBellAmplitude = 6000;

// One tone as signed 16-bit mono samples at sample_rate.
std::vector<int16_t> BellTone(int sample_rate);

}  // namespace platform
