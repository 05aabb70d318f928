#pragma once

#include <cstdint>

#include "platform/devices/card_mode.h"
#include "platform/devices/vga_dac.h"
#include "platform/devices/video_memory.h"
#include "platform/machine/display.h"

namespace platform {

// What the card shows: the mode's picture from the display start, made from the stores through
// the DAC; as RGB, as the colour indices a front end keeps, and as a hash of the memory it is
// made from.
class ScanOut {
 public:
  // A new mode shows from the start of memory.
  void SetMode(const CardMode& mode) {
    mode_ = mode;
    start_x_ = start_y_ = 0;
  }
  const CardMode& mode() const { return mode_; }
  // The logical line length in bytes.
  void SetBytesPerLine(uint16_t bytes) { mode_.bytes_per_line = bytes; }
  void SetDisplayStart(uint16_t x, uint16_t y) {
    start_x_ = x;
    start_y_ = y;
  }
  uint16_t start_x() const { return start_x_; }
  uint16_t start_y() const { return start_y_; }

  void RenderInto(const VideoMemory& memory, const VgaDac& dac, ScreenImage& image) const;
  // A hash of the memory the picture is made from, so that writes straight into it show.
  uint64_t MemoryHash(const VideoMemory& memory) const;
  // Display::UpdateIndexed. In the 256-colour modes the rows compared are those on pages of video
  // memory marked since the copy's last look; this takes the window's writes into the marks and
  // clears the marks of the pages the copy now holds. One copy at a time is followed so: any
  // other is compared whole.
  bool UpdateIndexed(VideoMemory& memory, const VgaDac& dac, IndexedScreen& screen,
                     ScreenChanges& changes);

 private:
  // The indexed picture's rows from each kind of memory, compared with what `screen` holds.
  void UpdatePackedRows(VideoMemory& memory, IndexedScreen& screen, ScreenChanges& changes,
                        bool fresh);
  void UpdatePlanarRows(const VideoMemory& memory, IndexedScreen& screen, ScreenChanges& changes,
                        bool fresh) const;
  void UpdateCgaRows(const VideoMemory& memory, IndexedScreen& screen, ScreenChanges& changes,
                     bool fresh) const;
  void UpdateTextRows(const VideoMemory& memory, IndexedScreen& screen, ScreenChanges& changes,
                      bool fresh) const;

  CardMode mode_;
  uint16_t start_x_ = 0, start_y_ = 0;
  // The copy the marks follow (the copy with keeper_), and what it was made of: the display
  // start and line length, the visible size.
  uint64_t keeper_ = 0;
  struct Shown {
    uint64_t start = 0;
    uint32_t bytes_per_line = 0, width = 0, height = 0;
    bool operator==(const Shown&) const = default;
  };
  Shown shown_;
};

}  // namespace platform
