#pragma once

#include <array>
#include <cstdint>

namespace platform {

// The DAC behind ports 3C6h..3C9h: 256 colour entries of 6 bits a component, and the pixel mask
// that picks the entry a colour index shows.
class VgaDac {
 public:
  static constexpr uint16_t kPixelMaskPort = 0x3C6;
  static constexpr uint16_t kReadIndexPort = 0x3C7;
  static constexpr uint16_t kWriteIndexPort = 0x3C8;
  static constexpr uint16_t kDataPort = 0x3C9;

  VgaDac() { Reset(); }

  // What a mode set does: the BIOS default palette, every bit of the pixel mask. The index
  // registers stay.
  void Reset();

  // The ports as a program sees them; other ports read FFh and ignore writes.
  uint8_t ReadPort(uint16_t port);
  void WritePort(uint16_t port, uint8_t value);

  uint8_t Component(uint8_t index, int component) const { return entries_[index][component]; }
  uint8_t pixel_mask() const { return pixel_mask_; }
  // What colour index `index` shows, 8 bits a component.
  std::array<uint8_t, 3> Rgb(uint8_t index) const {
    const auto& c = entries_[index & pixel_mask_];
    return {Expand6(c[0]), Expand6(c[1]), Expand6(c[2])};
  }
  // Counts every change of what an index may show: an entry taken, a mask written, a reset.
  uint64_t changes() const { return changes_; }

 private:
  static uint8_t Expand6(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }

  std::array<std::array<uint8_t, 3>, 256> entries_{};
  uint8_t pixel_mask_ = 0xFF;
  uint8_t write_index_ = 0, write_component_ = 0;
  std::array<uint8_t, 3> write_latch_{};
  uint8_t read_index_ = 0, read_component_ = 0;
  bool reading_ = false;  // the DAC state port 3C7h: the last index was set for reading
  uint64_t changes_ = 0;
};

}  // namespace platform
