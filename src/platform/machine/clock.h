#pragma once

#include <cstdint>
#include <limits>

namespace platform {

inline constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// The one clock behind the timer ticks, the retrace, the one-second event and the idle pace, in
// microseconds since the machine started.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t NowUs() const = 0;
  // The cost of one emulated I/O. Only a virtual clock moves for it.
  virtual void Charge(uint64_t us) = 0;
  // The program has nothing to do until `us`: a virtual clock jumps, a wall clock sleeps.
  virtual void WaitUntil(uint64_t us) = 0;
};

// Deterministic time for headless runs and tests.
class VirtualClock final : public Clock {
 public:
  uint64_t NowUs() const override { return now_; }
  void Charge(uint64_t us) override { now_ += us; }
  void WaitUntil(uint64_t us) override {
    if (us > now_) now_ = us;
  }

 private:
  uint64_t now_ = 0;
};

}  // namespace platform
