#include "platform/host/paced_clock.h"

#include <algorithm>

namespace platform {

PacedClock::PacedClock(HostTimer& timer, Speed speed)
    : timer_(timer), speed_(speed), origin_(timer.NowUs()) {
  if (speed_ == Speed::kHost) FollowRealTime();
  SawReal(0);
}

uint64_t PacedClock::RealWithoutLongLag() {
  uint64_t real = Real();
  if (real > now_ + kMaxLagUs) {
    origin_ += real - now_;
    real = now_;
  }
  SawReal(real);
  return real;
}

void PacedClock::Resume(uint64_t since) {
  origin_ += timer_.NowUs() - since;
  SawReal(Real());
}

bool PacedClock::Pace() {
  if (speed_ == Speed::kHost || now_ < next_look_) return false;
  next_look_ = now_ + kLookUs;
  const uint64_t real = RealWithoutLongLag();
  if (now_ < real + kLeadUs) return false;
  // Whole steps: what is left of the lead is under one, and the next look sees to it.
  const uint64_t sleep = (now_ - real) / kLeadUs * kLeadUs;
  return timer_.SleepUntil(origin_ + real + sleep);
}

bool PacedClock::HoldTo(uint64_t us) {
  if (speed_ == Speed::kHost) return false;
  const uint64_t real = RealWithoutLongLag();
  if (us <= real) return false;
  return timer_.SleepUntil(origin_ + us);
}

bool PacedClock::WaitLong(uint64_t us) {
  if (speed_ == Speed::kHost) {
    if (us <= Real()) return false;
    timer_.SleepUntil(origin_ + us);
    return true;
  }
  // A wait that ends before the lead past the last look at real time was a jump (WaitUntil).
  if (us <= now_) return false;
  const uint64_t real = RealWithoutLongLag();
  if (us >= real + kLeadUs) {
    // As Pace does, whole steps of the lead; the wait's end is less than one ahead of real time then.
    const uint64_t sleep = (us - real) / kLeadUs * kLeadUs;
    if (timer_.SleepUntil(origin_ + real + sleep)) {
      // Cut short by input: where real time is, and a microsecond on at least, so that what the
      // input brings comes at a moment of its own.
      now_ = std::min(us, std::max(now_ + 1, Real()));
      return true;
    }
    now_ = us;
    return true;
  }
  now_ = us;
  return false;
}

}  // namespace platform
