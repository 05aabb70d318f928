#pragma once

// Test helpers for the VGA module: the BIOS mode, pixels and DAC entries as the BIOS and the
// ports show them, apart from the module's own code.

#include <cstdint>

#include "platform/machine/machine.h"

namespace vga_test {

inline void SetMode(uint8_t mode) {
  platform::Regs r;
  r.ax = mode;
  platform::Interrupt(0x10, r, r);
}

// Through the BIOS, which reaches every graphics mode's picture.
inline uint8_t GetPixel(int32_t x, int32_t y) {
  platform::Regs r;
  r.set_ah(0x0D);
  r.cx = static_cast<uint16_t>(x);
  r.dx = static_cast<uint16_t>(y);
  platform::Interrupt(0x10, r, r);
  return r.al();
}

inline void PutPixel(int32_t x, int32_t y, uint8_t colour) {
  platform::Regs r;
  r.set_ah(0x0C);
  r.set_al(colour);
  r.cx = static_cast<uint16_t>(x);
  r.dx = static_cast<uint16_t>(y);
  platform::Interrupt(0x10, r, r);
}

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// DAC entry `index` read back through the ports.
inline Rgb Dac(uint8_t index) {
  platform::PortOut(0x3C7, index);
  Rgb c;
  c.r = platform::PortIn(0x3C9);
  c.g = platform::PortIn(0x3C9);
  c.b = platform::PortIn(0x3C9);
  return c;
}

}  // namespace vga_test
