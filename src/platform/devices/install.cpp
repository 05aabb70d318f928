#include "platform/devices/dos.h"
#include "platform/devices/game_port.h"
#include "platform/devices/keyboard_bios.h"
#include "platform/devices/timer.h"
#include "platform/machine/machine.h"

namespace platform {

// Order matters where one device builds on another (the video BIOS on the VGA card).
void InstallDevices(Machine& machine) {
  machine.Install(std::make_unique<KeyboardBios>(machine));
  machine.Install(std::make_unique<Timer>(machine));
  machine.Install(std::make_unique<GamePort>(machine));
  machine.Install(std::make_unique<Dos>(machine));
}

}  // namespace platform
