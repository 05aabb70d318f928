#pragma once

#include <cstdint>
#include <limits>

namespace platform {

inline constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// The one clock behind the timer ticks, the retrace and the one-second event, in
// microseconds since the machine started.
//
// Emulated time is a count the machine's charges move on (a look at it is a load, as every
// operation of the program looks at it); only a clock that follows real time asks its host.
class Clock {
 public:
  virtual ~Clock() = default;
  uint64_t NowUs() const { return follows_real_time_ ? RealNowUs() : now_; }
  // Emulated time passes by the cost of an operation (the machine's cost table).
  void Charge(uint64_t us) { now_ += us; }
  // The program has nothing to do until `us`: a virtual clock jumps, a front end's clock sleeps
  // until real time gets there (or host input comes). True when it slept: host input may have
  // come meanwhile.
  bool WaitUntil(uint64_t us) {
    if (us < jump_limit_us_) {
      if (us > now_) now_ = us;
      return false;
    }
    return WaitLong(us);
  }

 protected:
  // A wait to jump_limit_us_ or beyond, as the clock makes it.
  virtual bool WaitLong(uint64_t us) = 0;
  // From now on NowUs is real time (RealNowUs), and charges move nothing the program sees.
  void FollowRealTime() { follows_real_time_ = true; }
  virtual uint64_t RealNowUs() const { return now_; }

  uint64_t now_ = 0;
  // A wait that ends before this is a jump of the count: no sleep, no look at the host.
  uint64_t jump_limit_us_ = 0;

 private:
  bool follows_real_time_ = false;
};

// Deterministic time for headless runs and tests.
class VirtualClock final : public Clock {
 public:
  VirtualClock() { jump_limit_us_ = kNever; }

 private:
  bool WaitLong(uint64_t us) override {
    now_ = us;
    return false;
  }
};

}  // namespace platform
