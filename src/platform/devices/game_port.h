#pragma once

#include <cstdint>

#include "platform/machine/machine.h"

namespace platform {

// The game port at 201h with no joystick plugged in.
//
// Bits 4 to 7 are the four buttons, pulled up: 1 while not pressed, so they always read 1 here.
// Bits 0 to 3 are the outputs of the four axis timers. A write to the port fires them; each
// output then stays 1 until its capacitor has charged through the joystick's potentiometer. With
// no joystick the inputs are open and the capacitors never charge, so after the first write the
// axis bits read 1 for good. Before any write they read 0: the port reads F0h at power-on and FFh
// from the first trigger on.
class GamePort : public Device {
 public:
  static constexpr uint16_t kPort = 0x201;

  explicit GamePort(Machine& machine);

 private:
  bool triggered_ = false;
};

}  // namespace platform
