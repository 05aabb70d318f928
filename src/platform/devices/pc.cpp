#include "platform/devices/pc.h"

#include "platform/devices/dos.h"
#include "platform/devices/ems_driver.h"
#include "platform/devices/game_port.h"
#include "platform/devices/keyboard_bios.h"
#include "platform/devices/mouse_driver.h"
#include "platform/devices/timer.h"
#include "platform/devices/video_bios.h"
#include "platform/devices/xms_driver.h"

namespace platform {

// Order matters where one device builds on another (the video BIOS on the VGA card).
void InstallDevices(Machine& machine) {
  InstallVideo(machine);
  machine.Install(std::make_unique<KeyboardBios>(machine));
  machine.Install(std::make_unique<Timer>(machine));
  machine.Install(std::make_unique<GamePort>(machine));
  machine.Install(std::make_unique<Dos>(machine));
  InstallMouseDriver(machine);
  InstallEmsDriver(machine);
  // Last: it hooks INT 2Fh in front of whoever serves the rest of the multiplex interrupt.
  InstallXmsDriver(machine);
  // What the BIOS and the drivers wrote while they set up was done before the program started.
  machine.memory().TakeTraffic();
}

}  // namespace platform
