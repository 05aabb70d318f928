#pragma once

#include <cstdint>
#include <ctime>

#include "platform/host/paced_clock.h"

struct SDL_Window;

namespace platform {

// The window's real time and sleeps: the host's monotonic clock, and sleeps to an absolute
// deadline with a small timer slack. Once a window is watched, input for it ends a sleep early:
// on X11 the sleep waits on the X connection itself, to the microsecond; elsewhere in SDL's wait
// for an event, to the millisecond, and the rest of it is slept through.
class SdlTimer final : public HostTimer {
 public:
  SdlTimer();
  SdlTimer(const SdlTimer&) = delete;
  SdlTimer& operator=(const SdlTimer&) = delete;

  uint64_t NowUs() const override;
  bool SleepUntil(uint64_t until_us) override;

  // Input for this window ends sleeps from now on; nullptr: nothing does.
  void Watch(SDL_Window* window);
  // A sleep ended for input that has not been taken since (InputTaken, when events are pumped).
  bool InputArrived() const override { return input_arrived_; }
  void InputTaken() { input_arrived_ = false; }
  // False when no host input can be waiting, known without pumping events (cheap; after a
  // sleep that watched the connection to its end, without a system call), or when the
  // connection was looked at less than kPollGapUs ago.
  bool InputMayWait() override;
  // Events SDL has queued, or that Xlib has read from the connection and SDL not yet taken
  // (no system call).
  bool InputQueued() const override;
  // Requests may have been made of the window system since the last sleep: it sends them first.
  void RequestsMade() { flush_ = true; }
  // The window system has just answered a request (a present that waited for the server): what
  // was asked has gone out, and what the server sent before its answer has been read, which is
  // as good as a look at the connection now. Only on X11, where a window surface's present waits
  // so.
  void ServerAnswered();

 private:
  void SleepThrough(uint64_t until_us) const;

  static constexpr uint64_t kPollGapUs = 500;

  timespec start_{};
  uint64_t last_poll_us_ = 0;
  SDL_Window* window_ = nullptr;
  void* x_display_ = nullptr;  // Xlib's Display of the window's connection
  int x_fd_ = -1;
  bool input_arrived_ = false;
  bool watched_ = false;  // the last sleep watched the connection until it ended
  bool flush_ = true;
};

}  // namespace platform
