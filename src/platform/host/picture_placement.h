#pragma once

#include <cstdint>

namespace platform {

// Where the shown screen goes in a front end's output, the window's or the page's: the same rules
// for both, so that a player sees the same picture in either.
//
// A monitor of the 4:3 kind the system was made for shows every mode on the same 4:3 tube: the
// picture's area is the mode's width by three quarters of it, and the picture is stretched to
// fill it (320 x 200 and 640 x 350 get their CRT's tall pixels).
struct LogicalSize {
  int width = 0;
  int height = 0;
};
LogicalSize LogicalSizeFor(int screen_width, int screen_height);

// Where the picture goes in the output (the window's, the page's picture area), in output pixels;
// the rest is black.
struct PictureRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PictureRect&) const = default;
};

// The screen's 4:3 area (LogicalSizeFor) as large as the output allows, centred, with bars on the
// two sides that are left over. With whole_multiples (--integer-scale), the largest whole multiple
// of that area that fits, bars all round; an output smaller than the area itself gets it shrunk.
PictureRect PlacePicture(int output_width, int output_height, int screen_width, int screen_height,
                         bool whole_multiples);

// A pixel of the output to a pixel of the screen, clamped to it (the bars count as the nearest
// edge).
struct ScreenPoint {
  int16_t x = 0;
  int16_t y = 0;
};
ScreenPoint OutputToScreen(int output_x, int output_y, const PictureRect& picture,
                           int screen_width, int screen_height);

}  // namespace platform
