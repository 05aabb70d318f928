// Where the shown screen goes in the window's or the page's output, and the way back from a point
// of the output to a screen pixel.
#include "platform/host/picture_placement.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(PicturePlacement, EveryModeFillsAFourByThreeTube) {
  struct Case {
    int w, h, logical_w, logical_h;
  } cases[] = {{320, 200, 320, 240}, {640, 350, 640, 480},   {640, 400, 640, 480},
               {640, 480, 640, 480}, {1024, 768, 1024, 768}, {1280, 1024, 1280, 960}};
  for (const Case& c : cases) {
    LogicalSize logical = LogicalSizeFor(c.w, c.h);
    EXPECT_EQ(logical.width, c.logical_w) << c.w << "x" << c.h;
    EXPECT_EQ(logical.height, c.logical_h) << c.w << "x" << c.h;
  }
}

TEST(PicturePlacement, ThePictureIsTheLargestFourByThreeAreaOrWholeMultipleThatFits) {
  struct Case {
    int output_w, output_h, screen_w, screen_h;
    bool whole;
    PictureRect picture;
  } cases[] = {
      {1280, 960, 640, 480, false, {0, 0, 1280, 960}},
      {1600, 1200, 640, 480, false, {0, 0, 1600, 1200}},
      {1920, 1080, 640, 480, false, {240, 0, 1440, 1080}},  // fullscreen on a wide display
      {1366, 768, 640, 480, false, {171, 0, 1024, 768}},
      {1280, 1024, 640, 480, false, {0, 32, 1280, 960}},   // bars above and below
      {1000, 480, 320, 200, false, {180, 0, 640, 480}},
      {641, 479, 640, 350, false, {1, 0, 639, 479}},       // rounded to the nearest pixel
      {1920, 1080, 640, 480, true, {320, 60, 1280, 960}},  // 2 x, not 2.25 x
      {1600, 1200, 640, 480, true, {160, 120, 1280, 960}},
      {1600, 1200, 320, 200, true, {0, 0, 1600, 1200}},    // 5 x its 320 x 240 tube
      {1920, 1200, 640, 350, true, {320, 120, 1280, 960}},
      {1000, 700, 640, 480, true, {180, 110, 640, 480}},
      {640, 480, 640, 480, true, {0, 0, 640, 480}},
      {400, 300, 640, 480, true, {0, 0, 400, 300}},        // not even 1 x fits: shrunk
      {0, 0, 640, 480, true, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    PictureRect p = PlacePicture(c.output_w, c.output_h, c.screen_w, c.screen_h, c.whole);
    EXPECT_EQ(p, c.picture) << c.screen_w << "x" << c.screen_h << " in " << c.output_w << "x"
                            << c.output_h << (c.whole ? " whole" : "") << ": " << p.x << ","
                            << p.y << " " << p.width << "x" << p.height;
  }
}

TEST(PicturePlacement, OutputPixelsBecomeScreenPixelsInsideTheScreen) {
  struct Case {
    int ox, oy;
    PictureRect picture;
    int w, h, x, y;
  } cases[] = {
      {200, 240, {0, 0, 640, 480}, 320, 200, 100, 100},
      {639, 479, {0, 0, 640, 480}, 320, 200, 319, 199},
      {-5, -7, {0, 0, 640, 480}, 320, 200, 0, 0},
      {580, 288, {180, 0, 640, 480}, 320, 200, 200, 120},  // beside the bars
      {10, 479, {180, 0, 640, 480}, 320, 200, 0, 199},     // in a bar: the nearest edge
      {999, 0, {180, 0, 640, 480}, 320, 200, 319, 0},
      {601, 481, {0, 0, 1280, 960}, 640, 480, 300, 240},
      {320, 60, {320, 60, 1280, 960}, 640, 480, 0, 0},
      {1599, 1019, {320, 60, 1280, 960}, 640, 480, 639, 479},
      {300, 240, {0, 0, 640, 480}, 640, 350, 300, 175},
      {0, 479, {0, 0, 640, 480}, 640, 350, 0, 349},
  };
  for (const Case& c : cases) {
    ScreenPoint p = OutputToScreen(c.ox, c.oy, c.picture, c.w, c.h);
    EXPECT_EQ(p.x, c.x) << c.ox << "," << c.oy << " on " << c.w << "x" << c.h;
    EXPECT_EQ(p.y, c.y) << c.ox << "," << c.oy << " on " << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace platform
