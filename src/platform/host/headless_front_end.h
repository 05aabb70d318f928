#pragma once

#include <cstdint>
#include <string_view>

#include "platform/host/input_script.h"
#include "platform/machine/clock.h"
#include "platform/machine/front_end.h"

namespace platform {

// No window and no sound: the virtual clock, input from a script, console text on standard
// output. The same script always gives the same run.
class HeadlessFrontEnd final : public FrontEnd {
 public:
  explicit HeadlessFrontEnd(InputScript script = {}) : player_(std::move(script)) {}

  Clock& clock() override { return clock_; }
  void Service(Machine& machine) override { player_.Deliver(machine, clock_.NowUs()); }
  uint64_t NextEventUs() const override;
  uint64_t NextServiceUs() const override { return player_.NextEventUs(); }
  // Once the script is spent and its grace time has passed, a program waiting for input ends
  // the run with status 3.
  void WaitingForInput(Machine& machine) override;
  void FirstKeyboardRead(Machine& machine) override;
  // The bell reaches standard output as the console's own BEL, for a terminal to sound.
  void Bell() override;
  void ConsoleText(std::string_view text) override;

  uint64_t bells() const { return bells_; }
  const InputPlayer& player() const { return player_; }

 private:
  VirtualClock clock_;
  InputPlayer player_;
  uint64_t bells_ = 0;
};

}  // namespace platform
