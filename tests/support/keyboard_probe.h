#pragma once

// The keyboard as a program outside the module under test sees it: the keys in the BIOS buffer
// and the flag byte.

#include <cstdint>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/machine/regs.h"

namespace support {

// The keys in the BIOS buffer, taken as INT 16h 00h reads them (AH scan code, AL character).
inline std::vector<uint16_t> BiosKeys() {
  std::vector<uint16_t> keys;
  while (true) {
    platform::Regs in, out;
    in.ax = 0x0100;
    platform::Interrupt(0x16, in, out);
    if (out.zero()) break;
    in.ax = 0x0000;
    platform::Interrupt(0x16, in, out);
    keys.push_back(out.ax);
  }
  return keys;
}

// The shift and lock flags at 0040:0017h.
inline uint8_t BiosFlags() {
  return platform::PeekByte({0x0017, platform::Machine::kBiosDataSegment});
}

}  // namespace support
