#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

namespace platform {

// The picture the monitor shows now, 8-bit RGB, row by row.
struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// The shown screen as colour indices and the colour of each, kept by a front end from one look
// to the next so that only what changed is done again.
struct IndexedScreen {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;           // row by row, one index a pixel
  std::array<uint32_t, 256> colours{};   // each index's colour as 0x00RRGGBB
  // The display's own note of what the picture was made from, to compare the next look with.
  uint32_t layout = 0;
  std::vector<uint8_t> source;
  // Which copy this is to the display that keeps it up to date (it follows what changed since
  // its last look at this copy; a copy it does not know is compared whole).
  uint64_t keeper = 0;
};

// Pixels [x_begin, x_end) of row y.
struct RowSpan {
  int y = 0;
  int x_begin = 0;
  int x_end = 0;
  bool operator==(const RowSpan&) const = default;
};

// What a look at the indexed screen found changed since the one before.
struct ScreenChanges {
  bool everything = false;      // a new size: every pixel and colour is new
  std::vector<RowSpan> spans;   // the pixels whose index changed, in row order
  std::bitset<256> colours;     // the indices whose colour changed
  void Clear() {
    everything = false;
    spans.clear();
    colours.reset();
  }
};

// Implemented by the emulated video card for the front ends.
class Display {
 public:
  virtual ~Display() = default;
  ScreenImage Render() const {
    ScreenImage image;
    RenderInto(image);
    return image;
  }
  // The same into a picture kept by the caller, so that presenting allocates nothing.
  virtual void RenderInto(ScreenImage& image) const = 0;
  // Changes whenever what Render would return may have changed (memory written, DAC, mode, start).
  virtual uint64_t Generation() const = 0;
  // True once a graphics mode has been set since the machine started.
  virtual bool GraphicsModeSeen() const = 0;
  // Brings `screen` up to what the monitor shows now and says in `changes` (cleared first) what
  // differs from what it held; the same picture as Render, through `screen.colours`. False, with
  // `screen` untouched, where the pixels are not colour indices (the direct-colour modes):
  // RenderInto is the way there.
  // The look changes the display's own record of what has been taken since (written pages).
  virtual bool UpdateIndexed(IndexedScreen& /*screen*/, ScreenChanges& /*changes*/) {
    return false;
  }
};

}  // namespace platform
