#include "platform/devices/vga_dac.h"

namespace platform {

// The BIOS default: the 16 colours of the text modes, 16 greys, then nine 24-step hue circles
// (blue, magenta, red, yellow, green, cyan and back) at three intensities of three saturations
// each, and 8 blacks.
void VgaDac::Reset() {
  for (int i = 0; i < 16; ++i) {
    uint8_t low = (i & 8) ? 21 : 0;
    uint8_t high = low + 42;
    entries_[i] = {static_cast<uint8_t>((i & 4) ? high : low),
                   static_cast<uint8_t>((i & 2) ? high : low),
                   static_cast<uint8_t>((i & 1) ? high : low)};
  }
  entries_[6][1] = 21;  // brown, not dark yellow
  constexpr std::array<uint8_t, 16> kGreys = {0,  5,  8,  11, 14, 17, 20, 24,
                                              28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) entries_[16 + i] = {kGreys[i], kGreys[i], kGreys[i]};
  // The five levels of each circle, from its lowest to its highest component value.
  constexpr std::array<std::array<uint8_t, 5>, 9> kLevels = {{
      {0, 16, 31, 47, 63},
      {31, 39, 47, 55, 63},
      {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},
      {14, 17, 21, 24, 28},
      {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},
      {8, 10, 12, 14, 16},
      {11, 12, 13, 15, 16},
  }};
  int entry = 32;
  for (const auto& v : kLevels) {
    uint8_t lo = v[0], hi = v[4];
    for (int k = 0; k < 24; ++k) {
      int s = k % 4;
      std::array<uint8_t, 3> c;
      switch (k / 4) {
        case 0: c = {v[s], lo, hi}; break;       // blue to magenta: red rises
        case 1: c = {hi, lo, v[4 - s]}; break;   // magenta to red: blue falls
        case 2: c = {hi, v[s], lo}; break;       // red to yellow: green rises
        case 3: c = {v[4 - s], hi, lo}; break;   // yellow to green: red falls
        case 4: c = {lo, hi, v[s]}; break;       // green to cyan: blue rises
        default: c = {lo, v[4 - s], hi}; break;  // cyan to blue: green falls
      }
      entries_[entry++] = c;
    }
  }
  for (; entry < 256; ++entry) entries_[entry] = {0, 0, 0};
  pixel_mask_ = 0xFF;
  ++changes_;
}

uint8_t VgaDac::ReadPort(uint16_t port) {
  switch (port) {
    case kPixelMaskPort: return pixel_mask_;
    case kReadIndexPort: return reading_ ? 0x03 : 0x00;
    case kWriteIndexPort: return write_index_;
    case kDataPort: {
      uint8_t v = entries_[read_index_][read_component_];
      if (++read_component_ == 3) {
        read_component_ = 0;
        ++read_index_;
      }
      return v;
    }
    default: return 0xFF;
  }
}

void VgaDac::WritePort(uint16_t port, uint8_t value) {
  switch (port) {
    case kPixelMaskPort:
      pixel_mask_ = value;
      ++changes_;
      break;
    case kReadIndexPort:
      read_index_ = value;
      read_component_ = 0;
      reading_ = true;
      break;
    case kWriteIndexPort:
      write_index_ = value;
      write_component_ = 0;
      reading_ = false;
      break;
    case kDataPort:
      // The DAC keeps 6 bits and takes the entry whole once its blue arrives.
      write_latch_[write_component_] = value & 0x3F;
      if (++write_component_ == 3) {
        write_component_ = 0;
        entries_[write_index_++] = write_latch_;
        ++changes_;
      }
      break;
    default: break;
  }
}

}  // namespace platform
