#pragma once

#include <cstdint>
#include <ctime>

#include "platform/machine/clock.h"

namespace platform {

// The window front end's clock: real time since the machine started. Emulated I/O costs nothing
// here; waiting sleeps until the time asked for, no less and as little more as the kernel allows,
// so that an idle program polls at its steady pace without spinning a core.
class WallClock final : public Clock {
 public:
  WallClock();
  uint64_t NowUs() const override;
  void Charge(uint64_t) override {}
  void WaitUntil(uint64_t us) override;

 private:
  timespec start_{};
};

}  // namespace platform
