#include "platform/devices/game_port.h"

namespace platform {

GamePort::GamePort(Machine& machine) {
  // Open inputs: once fired, the axis timers never time out (docs/QUIRKS.md).
  machine.ports().Map(
      kPort, [this](uint16_t) -> uint8_t { return triggered_ ? 0xFF : 0xF0; },
      [this](uint16_t, uint8_t) { triggered_ = true; });
}

}  // namespace platform
