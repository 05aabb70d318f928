#pragma once

#include <cstdint>

#include "platform/host/paced_clock.h"
#include "platform/host/web/page_link.h"

namespace platform::web {

// The page's real time and sleeps, in the program's worker: the browser's monotonic clock, and
// sleeps that wait on the link's input word, so that an event the page sends ends them at once.
class WebTimer final : public HostTimer {
 public:
  explicit WebTimer(PageLink& link) : link_(link) {}
  uint64_t NowUs() const override;
  bool SleepUntil(uint64_t until_us) override;
  // The page's events wait in the ring until taken.
  bool InputArrived() const override { return link_.EventsWaiting(); }
  bool InputMayWait() override { return link_.EventsWaiting(); }
  bool InputQueued() const override { return link_.EventsWaiting(); }

 private:
  PageLink& link_;
};

// The link of this page's program, in the memory the page shares with it.
PageLink& ThePageLink();

}  // namespace platform::web
