#include "platform/host/sdl/sdl_clock.h"

#include <sys/prctl.h>

#include <cerrno>

namespace platform {
namespace {

constexpr int64_t kNsPerUs = 1000;
constexpr int64_t kNsPerS = 1'000'000'000;
// The kernel may wake a sleeper this late to batch timers; its default of 50 us is half an idle
// pace, which would slow the polls of an idle program by a third.
constexpr unsigned long kTimerSlackNs = 1000;
// Far beyond any wait a program makes, and safe from overflow in nanoseconds.
constexpr uint64_t kLatestUs = uint64_t{1} << 50;

}  // namespace

WallClock::WallClock() {
  prctl(PR_SET_TIMERSLACK, kTimerSlackNs, 0, 0, 0);
  clock_gettime(CLOCK_MONOTONIC, &start_);
}

uint64_t WallClock::NowUs() const {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  int64_t ns = (now.tv_sec - start_.tv_sec) * kNsPerS + (now.tv_nsec - start_.tv_nsec);
  return static_cast<uint64_t>(ns / kNsPerUs);
}

void WallClock::WaitUntil(uint64_t us) {
  if (us > kLatestUs) us = kLatestUs;
  // An absolute deadline: one gone by returns at once, and a signal that interrupts the sleep
  // does not shift it.
  int64_t ns = start_.tv_nsec + static_cast<int64_t>(us) * kNsPerUs;
  timespec deadline;
  deadline.tv_sec = start_.tv_sec + ns / kNsPerS;
  deadline.tv_nsec = ns % kNsPerS;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace platform
