#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/machine/machine.h"
#include "svga/svga.h"
#include "svga/svga_fixture.h"
#include "video/video.h"

namespace svga {
namespace {

constexpr uint8_t kBackground = 255;

class Images : public svga_test::SvgaTest {
 protected:
  void SetUp() override {
    SetMode640x480();
    video::ClearPage(kBackground);
    // 10 x 10, the row in the high nibble and the column in the low one.
    image_ = MakeImage(10, 10, [](int x, int y) { return static_cast<uint8_t>(y << 4 | x); });
  }

  struct Box {
    int left = 640, top = 480, right = -1, bottom = -1;
  };
  Box Drawn() {
    Box b;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (Pixel(x, y) == kBackground) continue;
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
    }
    return b;
  }
  int Row(int x, int y) { return Pixel(x, y) >> 4; }
  int Column(int x, int y) { return Pixel(x, y) & 15; }

  platform::FarPtr image_;
};

TEST_F(Images, GrabThenDrawRestoresTheRectangle) {
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) Pixel(200 + x, 50 + y) = static_cast<uint8_t>(x * 7 + y);
  }
  platform::FarPtr grabbed = *machine().Allocate(4 + 30 * 20);
  GrabImage(200, 50, 229, 69, grabbed);
  EXPECT_EQ(platform::PeekWord(grabbed), 29);
  EXPECT_EQ(platform::PeekWord(grabbed + 2), 19);
  video::ClearPage(0);
  DrawImage(200, 50, grabbed);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) ASSERT_EQ(Pixel(200 + x, 50 + y), uint8_t(x * 7 + y));
  }
  EXPECT_EQ(Pixel(230, 50), 0);
}

TEST_F(Images, RotatedByZeroCoversTheCornersRoundedToEven) {
  DrawImageRotated(100, 100, 0, 1.0f, image_);
  Box b = Drawn();
  // Offsets of +-4.5 round to 96 and 104; the far edges are the triangles' own.
  EXPECT_EQ(b.left, 96);
  EXPECT_EQ(b.top, 96);
  EXPECT_LE(b.right, 104);
  EXPECT_LE(b.bottom, 104);
  EXPECT_GE(b.right, 103);
  EXPECT_GE(b.bottom, 103);
  // Upright: image (0, 0) at the top left, rows down and columns across.
  EXPECT_EQ(Pixel(96, 96), 0x00);
  for (int x = 96; x < 104; ++x) EXPECT_EQ(Row(x, 96), 0);
  for (int y = 96; y < 104; ++y) EXPECT_EQ(Column(96, y), 0);
  EXPECT_GE(Column(103, 100), 8);
  EXPECT_GE(Row(100, 103), 8);
}

// The two textured triangles as the layer draws them when called with these corners directly.
struct Triangles {
  int16_t s[2][6];  // screen corners
  int16_t t[2][6];  // image positions
};

TEST_F(Images, UnturnedDrawsAreExactlyTheirTwoTriangles) {
  struct Case {
    const char* name;
    void (*draw)(platform::FarPtr image);
    Triangles want;
  } cases[] = {
      // Corners at +-4.5 from the centre, rounded to even; the image runs over its full 10 x 10.
      {"rotated",
       [](platform::FarPtr image) { DrawImageRotated(100, 100, 0, 1.0f, image); },
       {{{96, 96, 96, 104, 104, 104}, {96, 96, 104, 96, 104, 104}},
        {{0, 0, 0, 10, 10, 10}, {0, 0, 10, 0, 10, 10}}}},
      // The rectangle stays 9 apart; at scale 2 the image positions are 4.5 +- 2.25, rounded.
      {"in the box",
       [](platform::FarPtr image) { DrawImageRotatedInBox(300, 200, 0, 2.0f, image); },
       {{{300, 200, 300, 209, 309, 209}, {300, 200, 309, 200, 309, 209}},
        {{2, 2, 2, 7, 7, 7}, {2, 2, 7, 2, 7, 7}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    video::ClearPage(kBackground);
    c.draw(image_);
    const std::vector<uint8_t> drawn = card().vram();
    video::ClearPage(kBackground);
    for (int i = 0; i < 2; ++i) {
      const int16_t* s = c.want.s[i];
      const int16_t* t = c.want.t[i];
      video::FillTexturedTriangle(s[0], s[1], s[2], s[3], s[4], s[5], t[0], t[1], t[2], t[3], t[4],
                                  t[5], image_);
    }
    EXPECT_TRUE(drawn == card().vram());
  }
}

TEST_F(Images, RotatedByNinetyTurnsTheRightEdgeToTheTop) {
  DrawImageRotated(100, 100, 90, 1.0f, image_);
  Box b = Drawn();
  EXPECT_GE(b.left, 96);
  EXPECT_GE(b.top, 96);
  EXPECT_LE(b.right, 104);
  EXPECT_LE(b.bottom, 104);
  // Counterclockwise: the last column along the top, the first row down the left side.
  for (int x = b.left; x < b.right; ++x) EXPECT_GE(Column(x, b.top), 8) << x;
  for (int y = b.top; y < b.bottom; ++y) EXPECT_LE(Row(b.left, y), 1) << y;
  EXPECT_LE(Column(b.left + 1, b.bottom - 1), 1);
}

TEST_F(Images, ScaledToNothingCollapsesIntoTheCentre) {
  DrawImageRotated(100, 100, 30, 0.0f, image_);
  Box b = Drawn();
  EXPECT_TRUE(b.right < 0 || (b.left == 100 && b.right == 100 && b.top == 100 && b.bottom == 100));
}

TEST_F(Images, InTheBoxUnturnedDrawsTheImageAsItIs) {
  DrawImageRotatedInBox(300, 200, 0, 1.0f, image_);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) ASSERT_EQ(Pixel(300 + x, 200 + y), y << 4 | x) << x << "," << y;
  }
  Box b = Drawn();
  EXPECT_EQ(b.left, 300);
  EXPECT_EQ(b.top, 200);
  EXPECT_LE(b.right, 309);
  EXPECT_LE(b.bottom, 209);
}

TEST_F(Images, InTheBoxTinyOrNegativeScalesDrawNothing) {
  for (float scale : {0.008f, 0.0f, -2.0f}) {
    DrawImageRotatedInBox(300, 200, 45, scale, image_);
    EXPECT_LT(Drawn().right, 0) << scale;
  }
}

TEST_F(Images, InTheBoxMagnifiedAboutTheCentre) {
  DrawImageRotatedInBox(300, 200, 0, 2.0f, image_);
  // Twice as large: the rectangle shows the middle of the image, row and column 2 at the corner.
  EXPECT_EQ(Row(300, 200), 2);
  EXPECT_EQ(Column(300, 200), 2);
  EXPECT_EQ(Column(302, 200), 3);
  Box b = Drawn();
  EXPECT_EQ(b.left, 300);
  EXPECT_LE(b.right, 309);
}

}  // namespace
}  // namespace svga
