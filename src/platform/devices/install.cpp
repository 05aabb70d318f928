#include "platform/machine/machine.h"

namespace platform {

// Order matters where one device builds on another (the video BIOS on the VGA card).
void InstallDevices(Machine& machine) {
  (void)machine;
}

}  // namespace platform
