#pragma once

// The screen as a program outside the module under test sees it: the BIOS mode and pixels, and
// the DAC entries through the ports.

#include <cstdint>
#include <ostream>

#include "platform/machine/machine.h"
#include "platform/machine/regs.h"

namespace support {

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

// A DAC entry, 6 bits a component.
struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
inline void PrintTo(const Rgb& c, std::ostream* out) {
  *out << "{" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << "}";
}

// DAC entry `index` read back through the ports.
inline Rgb Dac(uint8_t index) {
  platform::PortOut(0x3C7, index);
  Rgb c;
  c.r = platform::PortIn(0x3C9);
  c.g = platform::PortIn(0x3C9);
  c.b = platform::PortIn(0x3C9);
  return c;
}

// DAC entry `index` set through the ports.
inline void SetDac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  platform::PortOut(0x3C8, index);
  platform::PortOut(0x3C9, r);
  platform::PortOut(0x3C9, g);
  platform::PortOut(0x3C9, b);
}

}  // namespace support
