#include "platform/devices/display_timing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace {

struct Mode {
  const char* name;
  CardMode mode;
};

CardMode Scan(uint16_t height, bool seventy_hz) {
  CardMode m;
  m.height = height;
  m.vga_timing_70hz = seventy_hz;
  return m;
}

std::vector<Mode> Modes() {
  return {
      {"70 Hz, 400 lines", Scan(400, true)},       {"70 Hz, 350 lines", Scan(350, true)},
      {"70 Hz, 200 lines twice", Scan(200, true)}, {"60 Hz, 480 lines", Scan(480, false)},
      {"60 Hz, 200 lines twice", Scan(200, false)}, {"60 Hz, 768 lines", Scan(768, false)},
      {"60 Hz, 1200 lines", Scan(1200, false)},
  };
}

using Steps = std::array<PortBus::Step, PortBus::kStatusSteps>;

// The register's steps from `now` are what it reads at each microsecond: a value up to its step's
// end, another one there.
void ExpectStepsRead(const DisplayTiming& timing, uint64_t now, const Steps& steps,
                     const std::string& what) {
  uint64_t from = now;
  for (size_t k = 0; k < steps.size(); ++k) {
    ASSERT_GT(steps[k].until_us, from) << what << ", step " << k;
    for (uint64_t us = from; us < steps[k].until_us; ++us) {
      ASSERT_EQ(timing.StatusAt(us), steps[k].value) << what << ", step " << k << " at " << us;
    }
    ASSERT_NE(timing.StatusAt(steps[k].until_us), steps[k].value) << what << ", step " << k;
    from = steps[k].until_us;
  }
}

// The walk through the frame remembers where the last call left it; wherever the next call
// comes (at the last step's end, as the machine asks, a little after it, before it, frames
// later), the steps are those a new walk finds.
TEST(DisplayTimingTest, StepsAreWhatTheRegisterReadsWhereverTheWalkStood) {
  for (const Mode& m : Modes()) {
    DisplayTiming walked(m.mode);
    struct Call {
      bool after_last;  // `us` after the end of the last call's steps, else at `us`
      uint64_t us;
    };
    std::vector<Call> calls;
    for (uint64_t start : {0ull, 7ull, 14'267ull, 16'683ull, 1'000'003ull, 987'654'321ull}) {
      calls.push_back({false, start});
      calls.push_back({true, 0});
      calls.push_back({true, 5});
      calls.push_back({false, start + 3});       // back into the first call's steps
      calls.push_back({false, start + 40'000});  // two frames and more on
    }
    uint64_t last_end = 0;
    for (const Call& call : calls) {
      const uint64_t now = call.after_last ? last_end + call.us : call.us;
      const std::string what = std::string(m.name) + ", call at " + std::to_string(now);
      Steps steps, fresh_steps;
      walked.Steps(now, steps);
      DisplayTiming fresh(m.mode);
      fresh.Steps(now, fresh_steps);
      for (size_t k = 0; k < steps.size(); ++k) {
        ASSERT_EQ(steps[k].until_us, fresh_steps[k].until_us) << what << ", step " << k;
        ASSERT_EQ(steps[k].value, fresh_steps[k].value) << what << ", step " << k;
      }
      ExpectStepsRead(walked, now, steps, what);
      last_end = steps.back().until_us;
    }
  }
}

// The next retrace begins at the first microsecond after `now` at which bit 3 rises.
TEST(DisplayTimingTest, NextRetraceIsTheNextRiseOfTheRetraceBit) {
  constexpr uint8_t kRetrace = DisplayTiming::kVerticalRetrace;
  for (const Mode& m : Modes()) {
    const DisplayTiming timing(m.mode);
    // Two frames and a bit from an odd moment, every 97 microseconds: inside and outside the
    // retrace and at its ends.
    for (uint64_t now = 50'001; now < 50'001 + 35'000; now += 97) {
      const uint64_t next = timing.NextRetraceUs(now);
      ASSERT_GT(next, now) << m.name;
      ASSERT_TRUE(timing.StatusAt(next) & kRetrace) << m.name << " from " << now;
      ASSERT_FALSE(timing.StatusAt(next - 1) & kRetrace) << m.name << " from " << now;
      for (uint64_t us = now + 1; us < next; ++us) {
        ASSERT_FALSE((timing.StatusAt(us) & kRetrace) && !(timing.StatusAt(us - 1) & kRetrace))
            << m.name << ": a retrace begins at " << us << ", before " << next;
      }
    }
  }
}

}  // namespace
}  // namespace platform
