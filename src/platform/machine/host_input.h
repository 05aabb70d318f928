#pragma once

#include <cstdint>

namespace platform {

// Input the host hands the devices: a key into the BIOS buffer, a code at port 60h, the shift and
// lock flags, the mouse. What a recording of the run keeps.
struct HostInput {
  enum class Kind : uint8_t { kBiosKey, kPortCode, kShiftFlags, kMouse };
  Kind kind = Kind::kBiosKey;
  uint8_t scan_code = 0;  // kBiosKey
  uint8_t character = 0;  // kBiosKey
  uint8_t code = 0;       // kPortCode, kShiftFlags
  int16_t x = 0;          // kMouse, with y and buttons
  int16_t y = 0;
  uint16_t buttons = 0;
};

}  // namespace platform
