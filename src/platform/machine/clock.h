#pragma once

#include <cstdint>
#include <limits>

namespace platform {

inline constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// The one clock behind the timer ticks, the retrace and the one-second event, in
// microseconds since the machine started.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t NowUs() const = 0;
  // Emulated time passes by the cost of an operation (the machine's cost table).
  virtual void Charge(uint64_t us) = 0;
  // The program has nothing to do until `us`: a virtual clock jumps, a front end's clock sleeps
  // until real time gets there (or host input comes). True when it slept: host input may have
  // come meanwhile.
  virtual bool WaitUntil(uint64_t us) = 0;
};

// Deterministic time for headless runs and tests.
class VirtualClock final : public Clock {
 public:
  uint64_t NowUs() const override { return now_; }
  void Charge(uint64_t us) override { now_ += us; }
  bool WaitUntil(uint64_t us) override {
    if (us > now_) now_ = us;
    return false;
  }

 private:
  uint64_t now_ = 0;
};

}  // namespace platform
