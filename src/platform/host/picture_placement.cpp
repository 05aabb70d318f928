/*
 * Fits a screen mode's 4:3 area into an output and maps output pixels back to screen pixels, all
 * in integers. PlacePicture takes its proportions from LogicalSizeFor, and the rectangle it
 * returns is the one OutputToScreen needs. No state is kept between calls.
 */
#include "platform/host/picture_placement.h"

#include <algorithm>

namespace platform {
namespace {

// The area of a screen whose size is not known yet.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

}  // namespace

LogicalSize LogicalSizeFor(int screen_width, int screen_height) {
  if (screen_width <= 0 || screen_height <= 0) return {kDefaultWidth, kDefaultHeight};
  // Width 320 gives 240. Width 1 would give 0, which PlacePicture would then divide by, hence the
  // minimum of 1.
  return {screen_width, std::max(1, screen_width * 3 / 4)};
}

PictureRect PlacePicture(int output_width, int output_height, int screen_width, int screen_height,
                         bool whole_multiples) {
  if (output_width <= 0 || output_height <= 0) return {};
  const LogicalSize area = LogicalSizeFor(screen_width, screen_height);
  const int64_t lw = area.width, lh = area.height, ow = output_width, oh = output_height;
  if (whole_multiples) {
    // A 640 x 480 area in 1920 x 1080 gives min(3, 2) = 2: 1280 x 960 at (320, 60). Zero falls
    // through to shrinking.
    const int64_t n = std::min(ow / lw, oh / lh);
    if (n >= 1) {
      return {static_cast<int>((ow - n * lw) / 2), static_cast<int>((oh - n * lh) / 2),
              static_cast<int>(n * lw), static_cast<int>(n * lh)};
    }
  }
  // Cross-multiplied, so the aspect ratios compare without rounding.
  if (ow * lh >= oh * lw) {
    // Wider than the tube: full height, bars left and right.
    const int w = static_cast<int>((oh * lw + lh / 2) / lh);
    return {(output_width - w) / 2, 0, w, output_height};
  }
  const int h = static_cast<int>((ow * lh + lw / 2) / lw);
  return {0, (output_height - h) / 2, output_width, h};
}

ScreenPoint OutputToScreen(int output_x, int output_y, const PictureRect& picture,
                           int screen_width, int screen_height) {
  auto along = [](int at, int start, int length, int pixels) {
    if (length <= 0 || pixels <= 0) return 0;
    const int64_t inside = std::clamp<int64_t>(at - start, 0, length - 1);
    return static_cast<int>(inside * pixels / length);
  };
  return {static_cast<int16_t>(along(output_x, picture.x, picture.width, screen_width)),
          static_cast<int16_t>(along(output_y, picture.y, picture.height, screen_height))};
}

}  // namespace platform
