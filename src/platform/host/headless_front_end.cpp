#include "platform/host/headless_front_end.h"

#include <cstdio>

#include "platform/host/host_loop.h"
#include "platform/machine/machine.h"

namespace platform {

uint64_t HeadlessFrontEnd::NextEventUs() const {
  if (!player_.spent()) return player_.NextEventUs();
  // Past the deadline nothing is scheduled: an idle wait must not be held at a time gone by.
  uint64_t deadline = player_.DeadlineUs();
  return deadline > clock_.NowUs() ? deadline : kNever;
}

void HeadlessFrontEnd::WaitingForInput(Machine& machine) {
  player_.Deliver(machine, clock_.NowUs());
  if (player_.spent() && clock_.NowUs() >= player_.DeadlineUs()) {
    std::fflush(stdout);
    std::fputs("input script ended\n", stderr);
    throw HostEnd{3};
  }
}

void HeadlessFrontEnd::FirstKeyboardRead(Machine& machine) {
  player_.Start(clock_.NowUs());
  player_.Deliver(machine, clock_.NowUs());
}

void HeadlessFrontEnd::Bell() {
  ++bells_;
  ConsoleText("\a");
}

void HeadlessFrontEnd::ConsoleText(std::string_view text) { ShowConsoleText(text); }

}  // namespace platform
