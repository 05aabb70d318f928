#pragma once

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

// The shown screen as a front end keeps it, in 0x00RRGGBB words, brought up to date where the
// display changed. In the modes of colour indices only the pixels whose index changed and the
// pixels of the indices whose colour changed are converted again, so a colour that no pixel shows
// changes nothing; a direct-colour picture is taken whole when the display's generation moves.
// Nothing here is SDL's.
class ScreenPicture {
 public:
  // Up to 16 rectangles of damage; more become the one round them all.
  static constexpr size_t kMaxRects = 16;

  // Brings the picture up to what `display` shows; false when nothing it shows changed.
  bool Update(const Display& display);

  int width() const { return width_; }
  int height() const { return height_; }
  // Row by row, width() words a row.
  const uint32_t* pixels() const { return pixels_.data(); }
  // What the last Update that returned true did again: every pixel that changed lies in one of
  // these (the whole screen after a change of size).
  const std::vector<ScreenRect>& damage() const { return damage_; }
  // The last Update that returned true changed the size or took the whole picture.
  bool taken_whole() const { return taken_whole_; }

 private:
  void TakeWhole(int width, int height);
  void Mark(int y, int begin, int end);
  void MarkColourChanges();
  void ConvertMarked();
  void BuildDamage();

  IndexedScreen indexed_;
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
  std::vector<ScreenRect> damage_;
  bool taken_whole_ = false;
};

}  // namespace platform
