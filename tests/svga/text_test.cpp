#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "svga/svga.h"
#include "svga/svga_fixture.h"
#include "video/video.h"

namespace svga {
namespace {

class Text : public svga_test::SvgaTest {
 protected:
  void SetUp() override {
    SetMode640x480();
    video::ClearPage(100);
  }

  // Glyph row r of code c in the ROM 8 x 16 font.
  uint8_t RomRow(uint8_t c, int r) {
    platform::Regs in, out;
    in.ax = 0x1130;
    in.bx = 0x0600;
    platform::Interrupt(0x10, in, out);
    return platform::PeekByte({static_cast<uint16_t>(out.bp + c * 16 + r), out.es});
  }

  // Checks the cell of `text`'s character i at (x0, y0): set bits `fg`, clear bits `bg`,
  // -1 meaning the page colour 100 shows.
  void ExpectCell(int x0, int y0, uint8_t c, int fg, int bg) {
    for (int r = 0; r < 16; ++r) {
      for (int i = 0; i < 8; ++i) {
        bool set = (RomRow(c, r) >> (7 - i)) & 1;
        int want = set ? fg : bg;
        if (want < 0) want = 100;
        ASSERT_EQ(Pixel(x0 + i, y0 + r), want) << "char " << int(c) << " row " << r << " col " << i;
      }
    }
  }
};

TEST_F(Text, ForegroundOverThePicture) {
  DrawText(8, 20, "AB", 15, -1);
  ExpectCell(8, 20, 'A', 15, -1);
  ExpectCell(16, 20, 'B', 15, -1);
  EXPECT_EQ(Pixel(24, 25), 100);
}

TEST_F(Text, BackgroundAroundTheLetters) {
  DrawText(0, 0, "Hi", -1, 0);
  ExpectCell(0, 0, 'H', -1, 0);
  ExpectCell(8, 0, 'i', -1, 0);
}

TEST_F(Text, StopsAtAZeroByteAndDrawsNothingForEmptyText) {
  DrawText(0, 0, std::string("X\0Y", 3), 15, 0);
  ExpectCell(0, 0, 'X', 15, 0);
  EXPECT_EQ(Pixel(8, 0), 100);
  DrawText(0, 100, "", 15, 0);
  EXPECT_EQ(Pixel(0, 100), 100);
}

TEST_F(Text, CutAtTheRightEdge) {
  DrawText(636, 0, "MM", 15, 0);
  EXPECT_EQ(Pixel(639, 0), RomRow('M', 0) & 0x10 ? 15 : 0);
  // Nothing wraps onto the next line.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(x, 1), 100);
}

TEST_F(Text, EveryCallLeavesConventionalMemoryAsItWas) {
  uint32_t free_before = machine().arena().LargestFreeBytes();
  for (int i = 0; i < 50; ++i) DrawText(0, 0, "FPS @ 35", 15, 0);
  EXPECT_EQ(machine().arena().LargestFreeBytes(), free_before);
}

// A font record: width, height, then glyph rows; code c at 4 + c x height.
std::string FontFile(uint16_t width, uint16_t height, size_t size) {
  std::string bytes(size, '\0');
  bytes[0] = static_cast<char>(width);
  bytes[1] = static_cast<char>(width >> 8);
  bytes[2] = static_cast<char>(height);
  bytes[3] = static_cast<char>(height >> 8);
  for (size_t i = 4; i < size; ++i) bytes[i] = static_cast<char>(0x80 | (i & 0x7F));
  return bytes;
}

TEST_F(Text, ALoadedFontIsUsedByEveryLaterCall) {
  dir().Write("FONT14.FNT", FontFile(10, 14, 4100));
  LoadFont("FONT14.FNT");
  EXPECT_EQ(State().CustomFontLoaded, 1);
  DrawText(0, 0, "A", 15, 0);
  for (int r = 0; r < 14; ++r) {
    uint8_t row = static_cast<uint8_t>(0x80 | ((4 + 14 * 'A' + r) & 0x7F));
    for (int i = 0; i < 10; ++i) {
      bool set = i < 8 && ((row >> (7 - i)) & 1);
      ASSERT_EQ(Pixel(i, r), set ? 15 : 0) << r << "," << i;
    }
  }
  EXPECT_EQ(Pixel(0, 14), 100);
  // Also after a new mode set, which selects the ROM font in the layer.
  SetMode640x480();
  video::ClearPage(100);
  DrawText(0, 0, "AA", 15, 0);
  EXPECT_EQ(Pixel(10, 0), 15);  // the second cell starts 10 pixels on
  EXPECT_EQ(Pixel(0, 14), 100);
}

}  // namespace
}  // namespace svga
