#include "platform/host/sdl/sdl_clock.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/prctl.h>

#include <cerrno>

#if defined(MAZE_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#define MAZE_WAIT_ON_X11 1
#endif

namespace platform {
namespace {

constexpr int64_t kNsPerUs = 1000;
constexpr int64_t kNsPerS = 1'000'000'000;
// The kernel may wake a sleeper this late to batch timers; its default of 50 us would be a
// twentieth of every millisecond the clock paces.
constexpr unsigned long kTimerSlackNs = 1000;
// Far beyond any wait a program makes, and safe from overflow in nanoseconds.
constexpr uint64_t kLatestUs = uint64_t{1} << 50;

}  // namespace

SdlTimer::SdlTimer() {
  prctl(PR_SET_TIMERSLACK, kTimerSlackNs, 0, 0, 0);
  clock_gettime(CLOCK_MONOTONIC, &start_);
}

uint64_t SdlTimer::NowUs() const {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  int64_t ns = (now.tv_sec - start_.tv_sec) * kNsPerS + (now.tv_nsec - start_.tv_nsec);
  return static_cast<uint64_t>(ns / kNsPerUs);
}

void SdlTimer::Watch(SDL_Window* window) {
  window_ = window;
  x_display_ = nullptr;
  x_fd_ = -1;
#ifdef MAZE_WAIT_ON_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    x_display_ = info.info.x11.display;
    x_fd_ = ConnectionNumber(info.info.x11.display);
  }
#endif
}

// Events SDL has queued, or that Xlib has read from the connection and SDL not yet taken.
bool SdlTimer::InputQueued() const {
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
#ifdef MAZE_WAIT_ON_X11
  if (x_display_ && XEventsQueued(static_cast<::Display*>(x_display_), QueuedAlready) > 0) {
    return true;
  }
#endif
  return false;
}

bool SdlTimer::InputMayWait() {
  if (!window_) return false;
  if (x_fd_ < 0) return true;
  if (InputQueued()) return true;
  if (watched_) {
    // Whatever arrives from now on ends the next sleep at once.
    watched_ = false;
    return false;
  }
  // A look at the connection is a system call: at most one per kPollGapUs of real time, which
  // is still far quicker than a player sees (a sleep ends at once for input anyway).
  const uint64_t now = NowUs();
  if (now < last_poll_us_ + kPollGapUs) return false;
  last_poll_us_ = now;
  pollfd connection{x_fd_, POLLIN, 0};
  return poll(&connection, 1, 0) != 0;
}

void SdlTimer::ServerAnswered() {
  if (x_fd_ < 0) return;
  flush_ = false;
  last_poll_us_ = NowUs();
}

bool SdlTimer::SleepUntil(uint64_t until_us) {
  if (until_us > kLatestUs) until_us = kLatestUs;
  if (!window_) {
    SleepThrough(until_us);
    return false;
  }
  if (InputQueued()) {
    input_arrived_ = true;
    return true;
  }
  const uint64_t now = NowUs();
  if (until_us <= now) return false;
#ifdef MAZE_WAIT_ON_X11
  if (x_display_) {
    // What SDL asked of the server goes out first: the answer may be what wakes us.
    if (flush_) {
      XFlush(static_cast<::Display*>(x_display_));
      flush_ = false;
      if (InputQueued()) {
        input_arrived_ = true;
        return true;
      }
    }
    const int64_t ns = static_cast<int64_t>(until_us - now) * kNsPerUs;
    const timespec timeout{static_cast<time_t>(ns / kNsPerS), static_cast<long>(ns % kNsPerS)};
    pollfd connection{x_fd_, POLLIN, 0};
    // Readable, or a signal, which SDL turns into a quit event: either way the events are pumped.
    if (ppoll(&connection, 1, &timeout, nullptr) != 0) {
      watched_ = false;
      input_arrived_ = true;
      return true;
    }
    // Watched to its end: as good as a look at the connection now.
    watched_ = true;
    last_poll_us_ = NowUs();
    return false;
  }
#endif
  const uint64_t ms = (until_us - now) / 1000;
  if (ms > 0 && SDL_WaitEventTimeout(nullptr, static_cast<int>(ms))) {
    input_arrived_ = true;
    return true;
  }
  SleepThrough(until_us);
  return false;
}

void SdlTimer::SleepThrough(uint64_t until_us) const {
  // An absolute deadline: one gone by returns at once, and a signal that interrupts the sleep
  // does not shift it.
  int64_t ns = start_.tv_nsec + static_cast<int64_t>(until_us) * kNsPerUs;
  timespec deadline;
  deadline.tv_sec = start_.tv_sec + ns / kNsPerS;
  deadline.tv_nsec = ns % kNsPerS;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace platform
