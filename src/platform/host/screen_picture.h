#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "platform/machine/display.h"

namespace platform {

// A rectangle of screen pixels.
struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// The shown screen as a front end keeps it, one 32-bit word a pixel, brought up to date where the
// display changed. In the modes of colour indices only the pixels whose index changed and the
// pixels of the indices whose colour changed are converted again, so a colour that no pixel shows
// changes nothing; a direct-colour picture is taken whole when the display's generation moves.
// The window and the web page both keep one.
class ScreenPicture {
 public:
  // Up to 16 rectangles of damage; more become the one round them all.
  static constexpr size_t kMaxRects = 16;

  // How a pixel's word holds its colour.
  enum class Order : uint8_t {
    kXrgb,  // 0x00RRGGBB, as SDL's RGB888 textures and surfaces take them
    kRgba,  // the bytes R, G, B, 255 in memory, as a browser's ImageData holds them
  };

  explicit ScreenPicture(Order order = Order::kXrgb) : order_(order) {}

  // Brings the picture up to what `display` shows; false when nothing it shows changed.
  bool Update(Display& display);

  int width() const { return width_; }
  int height() const { return height_; }
  // Row by row, width() words a row, in the picture's Order.
  const uint32_t* pixels() const { return pixels_.data(); }
  // What the last Update that returned true did again: every pixel that changed lies in one of
  // these (the whole screen after a change of size).
  const std::vector<ScreenRect>& damage() const { return damage_; }
  // The last Update that returned true changed the size or took the whole picture.
  bool taken_whole() const { return taken_whole_; }

 private:
  uint32_t Word(uint32_t xrgb) const;
  void TakeWhole(int width, int height);
  void NoteRowIndices(int y);
  void Mark(int y, int begin, int end);
  void MarkColourChanges();
  void ConvertMarked();
  void BuildDamage();

  Order order_;
  IndexedScreen indexed_;
  // Each index's colour as a pixel's word.
  std::array<uint32_t, 256> words_{};
  ScreenChanges changes_;
  bool indexed_valid_ = false;
  ScreenImage rgb_;
  bool have_generation_ = false;
  uint64_t generation_ = 0;

  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
  // The span of each row to convert again; begin >= end: none.
  std::vector<int> row_begin_;
  std::vector<int> row_end_;
  // The indices each row shows.
  std::vector<std::bitset<256>> row_indices_;
  std::vector<ScreenRect> damage_;
  bool taken_whole_ = false;
};

}  // namespace platform
