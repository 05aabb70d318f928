#pragma once

#include <cstdint>

#include "platform/host/host_options.h"
#include "platform/machine/clock.h"

namespace platform {

// Real time and sleeping as a front end's host provides them (the window's, or a test's own).
// Nothing here is SDL's: a front end brings its own way to sleep until input.
class HostTimer {
 public:
  virtual ~HostTimer() = default;
  // Monotonic real time in microseconds, from an origin of the timer's own.
  virtual uint64_t NowUs() const = 0;
  // Sleeps until real time `until_us`, or less when host input arrives first: true then.
  virtual bool SleepUntil(uint64_t until_us) = 0;

  // A sleep ended for host input that has not been polled since (cheap).
  virtual bool InputArrived() const { return false; }
  // Host input may be waiting to be polled (cheap; false when it certainly is not).
  virtual bool InputMayWait() { return false; }
  // Input is already queued on this side (after a present that waited for the window system).
  virtual bool InputQueued() const { return false; }
};

// The clock of a front end that shows the emulated PC in real time.
//
// At period speed, emulated time is the sum of the charges and waits, with no look at the wall
// clock per charge. A front end that presents pictures holds each present to its moment
// (HoldTo): it sleeps until real time reaches the emulated time of the picture, so the program
// runs a frame's worth of its time in a burst, the picture appears when it should, and the host
// wakes once a frame (on a virtual machine each wake-up costs tens of microseconds). Pace, at the
// front end's service points, is the bound in between: once emulated time has run kLeadUs or
// more ahead of real time (more than a frame: a front end that presents never gets there), it
// sleeps the lead in whole steps of kLeadUs. Sleeps end when host input comes. A lag behind real
// time (a slow stretch of the host) is made up by running on without sleeping, but a lag of more
// than kMaxLagUs (the host stalled, or is slower than the period PC) is let go: emulated time
// keeps its pace from where it is instead of racing to catch up.
//
// At host speed, charges are nothing and emulated time is real time.
//
// Either way, a wait (the program has nothing to do until then) sleeps until real time gets
// there and wakes early for host input; emulated time is then where real time is (a microsecond
// on at least), never past the end of the wait.
class PacedClock final : public Clock {
 public:
  static constexpr uint64_t kLeadUs = 20'000;
  // Emulated time between looks at the wall clock, so that a look is not a cost per operation.
  static constexpr uint64_t kLookUs = 1'000;
  static constexpr uint64_t kMaxLagUs = 50'000;

  PacedClock(HostTimer& timer, Speed speed);

  // Holds real time to emulated time (see above). False when host input cut a sleep short: the
  // caller takes the input and calls again. Cheap while no look at the wall clock is due.
  bool Pace();
  // Sleeps until real time reaches emulated time `us` (see above). False when host input cut the
  // sleep short, or nothing was to wait for.
  bool HoldTo(uint64_t us);

  // The host paused from the timer's `since` until now: that real time is taken out of the time
  // line, so that emulated time goes on from where it stood, with no lag to make up.
  void Resume(uint64_t since);

  Speed speed() const { return speed_; }
  // When Pace next looks at the wall clock (before that it does nothing); 0 at host speed.
  uint64_t NextLookUs() const { return speed_ == Speed::kHost ? 0 : next_look_; }

 private:
  // Real time on the emulated time line.
  uint64_t Real() const { return timer_.NowUs() - origin_; }
  // Lets go of a lag beyond kMaxLagUs; the real time on the emulated time line after it.
  uint64_t RealWithoutLongLag();

  HostTimer& timer_;
  Speed speed_;
  uint64_t RealNowUs() const override { return Real(); }
  bool WaitLong(uint64_t us) override;
  // Real time is at least `real` (on the emulated time line) from now on, so a wait that ends
  // less than the lead after it needs no look at the wall clock: it is a jump (the retrace's polls
  // wait a few microseconds at a time).
  void SawReal(uint64_t real) {
    if (speed_ == Speed::kPeriod) jump_limit_us_ = real + kLeadUs;
  }

  uint64_t origin_;  // the timer's time at emulated time 0, moved on by the lags let go
  uint64_t next_look_ = 0;
};

}  // namespace platform
