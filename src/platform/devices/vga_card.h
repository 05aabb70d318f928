#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/devices/card_mode.h"
#include "platform/devices/display_timing.h"
#include "platform/devices/scan_out.h"
#include "platform/devices/vga_dac.h"
#include "platform/devices/video_memory.h"
#include "platform/machine/display.h"
#include "platform/machine/machine.h"

namespace platform {

// The emulated SVGA card on the machine: its DAC and input status on the ports, its stores in the
// memory map, what the BIOS draws into them; it is also the monitor the front ends show.
class VgaCard final : public Device, public Display {
 public:
  static constexpr uint32_t kWindowBase = VideoMemory::kWindowBase;
  static constexpr uint32_t kTextSize = VideoMemory::kTextSize;
  static constexpr uint16_t kPlanarWidth = VideoMemory::kPlanarWidth;

  explicit VgaCard(Machine& machine);
  VgaCard(const VgaCard&) = delete;
  VgaCard& operator=(const VgaCard&) = delete;

  // What a BIOS mode set does to the card: new geometry, the default palette and pixel mask, window
  // and display start at 0, memory cleared unless `clear` is false.
  void SetMode(const CardMode& mode, bool clear);
  const CardMode& mode() const { return scan_out_.mode(); }

  uint32_t vram_bytes() const { return memory_.vram_bytes(); }
  uint16_t granularity_kb() const { return memory_.granularity_kb(); }
  // Whoever takes video memory this way may write anywhere in it.
  std::vector<uint8_t>& vram() { return memory_.vram(); }
  const std::vector<uint8_t>& vram() const { return memory_.vram(); }
  std::array<uint8_t, kTextSize>& text() { return memory_.text(); }
  const std::array<uint8_t, kTextSize>& text() const { return memory_.text(); }
  std::vector<uint8_t>& planar() { return memory_.planar(); }

  // The window at A000h shows video memory from position x granularity. False when the position
  // lies beyond video memory (nothing changes then).
  bool SetWindow(uint16_t position) { return memory_.SetWindow(position); }
  uint16_t window() const { return memory_.window(); }

  // The logical line length in bytes; the picture is shown from the display start.
  void SetBytesPerLine(uint16_t bytes) {
    scan_out_.SetBytesPerLine(bytes);
    ++changes_;
  }
  void SetDisplayStart(uint16_t x, uint16_t y) {
    scan_out_.SetDisplayStart(x, y);
    ++changes_;
  }
  uint16_t start_x() const { return scan_out_.start_x(); }
  uint16_t start_y() const { return scan_out_.start_y(); }

  // A colour index drawn by the BIOS at pixel (x, y) of the screen at video memory offset 0, in the
  // current mode's format. Direct-colour modes take the index's DAC colour.
  void PutPixel(uint32_t x, uint32_t y, uint8_t colour, bool xor_mode = false);
  uint8_t GetPixel(uint32_t x, uint32_t y) const;
  // The segment [x, x + w) of scan line src_y copied to line dst_y (the BIOS scrolling).
  void CopyPixels(uint32_t x, uint32_t w, uint32_t dst_y, uint32_t src_y);

  // The DAC and the input status, as the ports show them.
  uint8_t DacComponent(uint8_t index, int component) const {
    return dac_.Component(index, component);
  }
  uint8_t pixel_mask() const { return dac_.pixel_mask(); }
  // What port 3DAh reads at a time of the machine clock, in the current mode.
  uint8_t InputStatusAt(uint64_t now_us) const { return timing_.StatusAt(now_us); }
  // The start of the next vertical retrace after `now_us`.
  uint64_t NextRetraceUs(uint64_t now_us) const { return timing_.NextRetraceUs(now_us); }

  // Display.
  void RenderInto(ScreenImage& image) const override { scan_out_.RenderInto(memory_, dac_, image); }
  uint64_t Generation() const override;
  bool GraphicsModeSeen() const override { return graphics_seen_; }
  // A look takes the window's writes and notes which copy it brought up to date: it changes the
  // card.
  bool UpdateIndexed(IndexedScreen& screen, ScreenChanges& changes) override {
    return scan_out_.UpdateIndexed(memory_, dac_, screen, changes);
  }

 private:
  // The card's registers, 3B0h..3DFh.
  static constexpr uint16_t kFirstPort = 0x3B0;
  static constexpr uint16_t kLastPort = 0x3DF;
  static constexpr uint16_t kInputStatusPort = 0x3DA;

  uint8_t ReadInputStatus();

  Machine& machine_;
  VideoMemory memory_;
  ScanOut scan_out_;
  VgaDac dac_;
  DisplayTiming timing_;
  bool graphics_seen_ = false;
  // Mode sets, line lengths and display starts: with the DAC's changes, the part of Generation
  // not in memory.
  uint64_t changes_ = 0;
};

}  // namespace platform
