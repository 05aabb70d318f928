#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/machine/display.h"
#include "platform/machine/machine.h"

namespace platform {

// How the card turns memory into a picture.
//  kText:     character and attribute words in the text memory at B800h.
//  kCga4:     2 bits per pixel in the text memory, even lines at B800:0000, odd at B800:2000.
//  kPlanar16: the 16-colour modes 10h and 12h. Not modelled as bit planes: one colour index per
//             pixel in a store of the card's own that only the BIOS draws into.
//  kPacked8:  one byte per pixel in video memory (mode 13h and the 8-bit VESA modes).
//  kDirect:   15, 16, 24 or 32 bits per pixel in video memory, colour fields as in the VBE block.
enum class Scanout { kText, kCga4, kPlanar16, kPacked8, kDirect };

// A colour field layout of a direct-colour mode, as in the VBE mode block.
struct ColourMasks {
  uint8_t red_size = 0, red_pos = 0, green_size = 0, green_pos = 0, blue_size = 0, blue_pos = 0;
  uint8_t reserved_size = 0, reserved_pos = 0;
};

// The geometry of a mode the BIOS sets on the card.
struct CardMode {
  Scanout scanout = Scanout::kText;
  uint16_t width = 640;   // pixels (text: columns x 8)
  uint16_t height = 400;  // pixels (text: rows x character height)
  uint8_t bits_per_pixel = 4;
  uint16_t bytes_per_line = 160;
  uint8_t char_height = 16;  // glyph rows of the text cells (and of the BIOS teletype)
  ColourMasks masks;
  bool vga_timing_70hz = true;  // 70 Hz with 400 (or 350) lines, else 60 Hz
};

// The emulated SVGA card: DAC, input status, video memory and its 64 KB window at A000h, the text
// memory at B800h; it is also the monitor the front ends show.
class VgaCard final : public Device, public Display {
 public:
  static constexpr uint32_t kWindowBase = 0xA0000;
  static constexpr uint32_t kWindowSize = 0x10000;
  static constexpr uint32_t kTextBase = 0xB8000;
  static constexpr uint32_t kTextSize = 0x8000;
  static constexpr uint16_t kPlanarWidth = 640, kPlanarHeight = 480;

  explicit VgaCard(Machine& machine);
  VgaCard(const VgaCard&) = delete;
  VgaCard& operator=(const VgaCard&) = delete;

  // What a BIOS mode set does to the card: new geometry, the default palette and pixel mask, window
  // and display start at 0, memory cleared unless `clear` is false.
  void SetMode(const CardMode& mode, bool clear);
  const CardMode& mode() const { return mode_; }

  uint32_t vram_bytes() const { return static_cast<uint32_t>(vram_.size()); }
  uint32_t granularity_bytes() const { return granularity_kb_ * 1024; }
  uint16_t granularity_kb() const { return granularity_kb_; }
  // Whoever takes video memory this way may write anywhere in it.
  std::vector<uint8_t>& vram() {
    all_dirty_ = true;
    return vram_;
  }
  const std::vector<uint8_t>& vram() const { return vram_; }
  std::array<uint8_t, kTextSize>& text() { return text_; }
  const std::array<uint8_t, kTextSize>& text() const { return text_; }
  std::vector<uint8_t>& planar() { return planar_; }

  // The window at A000h shows video memory from position x granularity. False when the position
  // lies beyond video memory (nothing changes then).
  bool SetWindow(uint16_t position);
  uint16_t window() const { return window_; }

  // The logical line length in bytes; the picture is shown from the display start.
  void SetBytesPerLine(uint16_t bytes) {
    mode_.bytes_per_line = bytes;
    ++changes_;
  }
  void SetDisplayStart(uint16_t x, uint16_t y);
  uint16_t start_x() const { return start_x_; }
  uint16_t start_y() const { return start_y_; }

  // A colour index drawn by the BIOS at pixel (x, y) of the screen at video memory offset 0, in the
  // current mode's format. Direct-colour modes take the index's DAC colour.
  void PutPixel(uint32_t x, uint32_t y, uint8_t colour, bool xor_mode = false);
  uint8_t GetPixel(uint32_t x, uint32_t y) const;
  // The segment [x, x + w) of scan line src_y copied to line dst_y (the BIOS scrolling).
  void CopyPixels(uint32_t x, uint32_t w, uint32_t dst_y, uint32_t src_y);

  // DAC and input status, as the ports show them.
  uint8_t DacComponent(uint8_t index, int component) const { return dac_[index][component]; }
  uint8_t pixel_mask() const { return pixel_mask_; }
  uint8_t InputStatus() const { return InputStatusAt(machine_.NowUs()); }
  // What port 3DAh reads at a time of the machine clock, in the current mode.
  uint8_t InputStatusAt(uint64_t now_us) const;
  // The start of the next vertical retrace after `now_us`.
  uint64_t NextRetraceUs(uint64_t now_us) const;

  // Display.
  void RenderInto(ScreenImage& image) const override;
  uint64_t Generation() const override;
  bool GraphicsModeSeen() const override { return graphics_seen_; }
  bool UpdateIndexed(IndexedScreen& screen, ScreenChanges& changes) const override;

 private:
  struct Timing {
    uint64_t line_ns = 0;
    uint32_t total_lines = 0, active_lines = 0, retrace_start = 0, retrace_lines = 0;
    uint64_t active_ns = 0;  // visible part of a line
    uint64_t frame_ns() const { return line_ns * total_lines; }
  };

  void LoadDefaultPalette();
  // The card's two ranges of the memory map as the mode decodes them, and the window alone.
  bool TextRange() const;
  void MapMemory();
  void MapWindow();
  // What was written through the window since the last look, noted in dirty_.
  void TakeWindowWrites() const;
  void MarkDirty(uint64_t offset, uint64_t size) const;
  bool AnyDirty(uint64_t offset, uint64_t size) const;
  Timing ModeTiming() const;
  uint8_t ReadPort(uint16_t port);
  void WritePort(uint16_t port, uint8_t value);
  std::array<uint8_t, 3> Rgb(uint8_t index) const;
  uint32_t DirectColour(uint8_t index) const;
  uint64_t ShownMemoryHash() const;
  // The indexed picture's rows from each kind of memory, compared with what `screen` holds.
  void UpdatePackedRows(IndexedScreen& screen, ScreenChanges& changes, bool fresh) const;
  void UpdatePlanarRows(IndexedScreen& screen, ScreenChanges& changes, bool fresh) const;
  void UpdateCgaRows(IndexedScreen& screen, ScreenChanges& changes, bool fresh) const;
  void UpdateTextRows(IndexedScreen& screen, ScreenChanges& changes, bool fresh) const;

  Machine& machine_;
  uint16_t granularity_kb_ = 64;
  std::vector<uint8_t> vram_;
  std::array<uint8_t, kTextSize> text_{};
  std::vector<uint8_t> planar_;
  CardMode mode_;
  Timing timing_;
  uint16_t window_ = 0;
  // Where the window's pages lead in video memory (kNever: not mapped there).
  uint64_t mapped_base_ = kNever;
  // The 4 KB pages of video memory that may differ from what the kept copy of UpdateIndexed
  // (the copy with keeper_) was made from; all of them with all_dirty_. What the copy was made of:
  // the display start and line length, the visible size.
  static constexpr uint32_t kDirtyPage = 0x1000;
  mutable std::vector<uint8_t> dirty_;
  mutable bool all_dirty_ = true;
  mutable uint64_t keeper_ = 0;
  struct Shown {
    uint64_t start = 0;
    uint32_t bytes_per_line = 0, width = 0, height = 0;
    bool operator==(const Shown&) const = default;
  };
  mutable Shown shown_;
  uint16_t start_x_ = 0, start_y_ = 0;
  bool graphics_seen_ = false;

  std::array<std::array<uint8_t, 3>, 256> dac_{};
  uint8_t pixel_mask_ = 0xFF;
  uint8_t write_index_ = 0, write_component_ = 0;
  std::array<uint8_t, 3> write_latch_{};
  uint8_t read_index_ = 0, read_component_ = 0;
  bool dac_reading_ = false;  // the DAC state port 3C7h: the last index was set for reading
  // The frame as port 3DAh reads it: each step from its offset into the frame to the next one's
  // (the last to the frame's end). The port's reads walk it, the frame that began at
  // scan_frame_ns_ at step scan_step_, so that a read at the next edge is a step on.
  struct ScanStep {
    uint64_t offset_ns;
    uint8_t status;
  };
  std::vector<ScanStep> scan_;
  uint64_t scan_frame_ns_ = 0;
  size_t scan_step_ = 0;
  uint8_t StatusAtNs(uint64_t t) const;  // t from the frame's start
  void BuildScan();
  // What port 3DAh reads from now_us on, a step for each of its values (out.size() of them); the
  // scan's position stays at the start of the step after them.
  void ScanSteps(uint64_t now_us, std::span<Machine::PortStep> out);

  uint64_t changes_ = 0;  // DAC, mode, window, start: the part of Generation not in memory
};

}  // namespace platform
