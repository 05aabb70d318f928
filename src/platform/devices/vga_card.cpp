#include "platform/devices/vga_card.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {
namespace {

// A DAC colour in a direct-colour mode's fields, each its top bits.
uint32_t DirectColour(const std::array<uint8_t, 3>& rgb, const ColourMasks& m) {
  auto field = [](uint8_t v, uint8_t size, uint8_t pos) {
    return size ? (uint32_t{v} >> (8 - size)) << pos : 0u;
  };
  return field(rgb[0], m.red_size, m.red_pos) | field(rgb[1], m.green_size, m.green_pos) |
         field(rgb[2], m.blue_size, m.blue_pos);
}

}  // namespace

VgaCard::VgaCard(Machine& machine)
    : machine_(machine),
      memory_(machine.memory(), machine.config().vram_kb, machine.config().granularity_kb,
              CardMode{}.scanout),
      timing_(CardMode{}) {
  // The card's registers sit on the local bus.
  machine.ports().SetCost(kFirstPort, kLastPort, machine.costs().card_port);
  // Port 3DAh is a status register: its reads change nothing, and it holds the scan's steps.
  machine.ports().HoldValues(kInputStatusPort, {});
  for (uint16_t port : {VgaDac::kPixelMaskPort, VgaDac::kReadIndexPort, VgaDac::kWriteIndexPort,
                        VgaDac::kDataPort}) {
    machine.ports().Map(
        port, [this](uint16_t p) { return dac_.ReadPort(p); },
        [this](uint16_t p, uint8_t v) { dac_.WritePort(p, v); });
  }
  machine.ports().Map(
      kInputStatusPort, [this](uint16_t) { return ReadInputStatus(); }, [](uint16_t, uint8_t) {});
  machine.SetDisplay(this);
}

void VgaCard::SetMode(const CardMode& mode, bool clear) {
  scan_out_.SetMode(mode);
  // The scan starts again: the steps the machine holds for port 3DAh are void.
  timing_.SetMode(mode);
  machine_.ports().HoldValues(kInputStatusPort, {});
  if (mode.scanout != Scanout::kText) graphics_seen_ = true;
  dac_.Reset();
  memory_.SetMode(mode.scanout, clear);
  ++changes_;
}

// The status holds to the scan's next edge: the machine answers the reads until then, and lets
// the time of a program polling for the change run to it.
uint8_t VgaCard::ReadInputStatus() {
  std::array<PortBus::Step, PortBus::kStatusSteps> steps;
  timing_.Steps(machine_.NowUs(), steps);
  machine_.ports().HoldValues(kInputStatusPort, steps);
  return steps[0].value;
}

void VgaCard::PutPixel(uint32_t x, uint32_t y, uint8_t colour, bool xor_mode) {
  const CardMode& m = mode();
  if (x >= m.width || y >= m.height) return;
  switch (m.scanout) {
    case Scanout::kText: return;
    case Scanout::kCga4: {
      uint8_t& byte = memory_.text()[(y & 1) * 0x2000 + (y >> 1) * 80 + x / 4];
      int shift = 6 - 2 * static_cast<int>(x & 3);
      uint8_t bits = static_cast<uint8_t>((colour & 3) << shift);
      byte = xor_mode ? byte ^ bits : static_cast<uint8_t>((byte & ~(3 << shift)) | bits);
      return;
    }
    case Scanout::kPlanar16: {
      uint8_t& p = memory_.planar()[y * kPlanarWidth + x];
      p = xor_mode ? (p ^ (colour & 15)) : (colour & 15);
      return;
    }
    case Scanout::kPacked8: {
      uint64_t at = uint64_t{y} * m.bytes_per_line + x;
      if (at < vram_bytes()) *memory_.WriteSpan(at, 1) = colour;
      return;
    }
    case Scanout::kDirect: {
      uint32_t bytes = m.bytes_per_pixel();
      uint64_t at = uint64_t{y} * m.bytes_per_line + uint64_t{x} * bytes;
      if (at >= vram_bytes()) return;
      uint32_t value = DirectColour(dac_.Rgb(colour), m.masks);
      uint8_t* to = memory_.WriteSpan(at, bytes);
      for (uint32_t i = 0; i < bytes && at + i < vram_bytes(); ++i) to[i] = value >> (8 * i);
      return;
    }
  }
}

uint8_t VgaCard::GetPixel(uint32_t x, uint32_t y) const {
  const CardMode& m = mode();
  if (x >= m.width || y >= m.height) return 0;
  switch (m.scanout) {
    case Scanout::kCga4:
      return (text()[(y & 1) * 0x2000 + (y >> 1) * 80 + x / 4] >> (6 - 2 * (x & 3))) & 3;
    case Scanout::kPlanar16: return memory_.planar()[y * kPlanarWidth + x];
    case Scanout::kPacked8: {
      uint64_t at = uint64_t{y} * m.bytes_per_line + x;
      return at < vram_bytes() ? vram()[at] : 0;
    }
    default: return 0;
  }
}

void VgaCard::CopyPixels(uint32_t x, uint32_t w, uint32_t dst_y, uint32_t src_y) {
  const CardMode& m = mode();
  if (x >= m.width || dst_y >= m.height || src_y >= m.height) return;
  w = std::min<uint32_t>(w, m.width - x);
  switch (m.scanout) {
    case Scanout::kText: return;
    case Scanout::kCga4:
      for (uint32_t i = 0; i < w; ++i) PutPixel(x + i, dst_y, GetPixel(x + i, src_y));
      return;
    case Scanout::kPlanar16: {
      std::vector<uint8_t>& planar = memory_.planar();
      std::memmove(&planar[dst_y * kPlanarWidth + x], &planar[src_y * kPlanarWidth + x], w);
      return;
    }
    case Scanout::kPacked8:
    case Scanout::kDirect: {
      uint32_t bytes = m.bytes_per_pixel();
      uint64_t dst = uint64_t{dst_y} * m.bytes_per_line + uint64_t{x} * bytes;
      uint64_t src = uint64_t{src_y} * m.bytes_per_line + uint64_t{x} * bytes;
      uint64_t n = uint64_t{w} * bytes;
      if (std::max(dst, src) + n <= vram_bytes()) {
        // The source through the const store: taking vram() for writing would mark every page.
        std::memmove(memory_.WriteSpan(dst, n), std::as_const(memory_).vram().data() + src, n);
      }
      return;
    }
  }
}

uint64_t VgaCard::Generation() const {
  return ((changes_ + dac_.changes()) * 0x9E3779B97F4A7C15ull) ^ scan_out_.MemoryHash(memory_);
}

}  // namespace platform
