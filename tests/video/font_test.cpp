/*
 * Draws strings through DrawString and compares the page, pixel by pixel, with glyph bits read
 * from the BIOS font tables or with a font record built by hand. The fixture sets the mode, page
 * and ROM font before each test, and the 16-row checks depend on that font. Strings and records
 * are first copied into the machine's memory, because the drawing code takes far pointers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video/video.h"
#include "video_fixture.h"

namespace video::testing {
namespace {

class FontTest : public VideoTest {
 protected:
  void SetUp() override {
    Set640x480();
    SetActivePage(0);
    SelectRomFont(1);
  }
  platform::FarPtr Text(const std::string& s) {
    auto g = AllocateGuarded(static_cast<uint32_t>(s.size() + 1));
    // The extra byte copies the terminating zero, so an empty string still occupies one byte.
    machine().memory().CopyIn(g.at, s.c_str(), static_cast<uint32_t>(s.size() + 1));
    return g.at;
  }
  // Glyph row r of character c in the ROM table that INT 10h AX = 1130h, BH = `which` returns.
  uint8_t RomGlyphRow(uint8_t which, int height, uint8_t c, int r) {
    platform::Regs in;
    in.ax = 0x1130;
    in.set_bh(which);
    platform::Regs out = Call(0x10, in);
    // ES:BP is the table's start and glyphs lie end to end: row 3 of 'A' at height 16 is byte 65 *
    // 16 + 3 = 1043.
    return Byte({out.bp, out.es}, static_cast<uint32_t>(c * height + r));
  }
  // Bit 7 is the leftmost column, so x 0 shifts by 7 and x 7 by 0.
  bool RomBit(uint8_t c, int x, int r) { return (RomGlyphRow(0x06, 16, c, r) >> (7 - x)) & 1; }
};

TEST_F(FontTest, RomGlyphsAreDrawnInTheirSetPixelsOnly) {
  DrawString(0, 0, Text("AB"), 15, -1);
  int set = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 640; ++x) {
      // The range tests come first, so RomBit is asked only for rows 0 to 15 of the two cells.
      bool expected = y < 16 && x < 16 && RomBit(x < 8 ? 'A' : 'B', x % 8, y);
      set += expected;
      ASSERT_EQ(PagePixel(0, x, y), expected ? 15 : 0) << x << ", " << y;
    }
  }
  // Guards against a blank ROM table, with which the loop above would pass without any text drawn.
  EXPECT_GT(set, 20);

  // A hole in a black box: foreground left out, background drawn.
  FillBox(100, 100, 120, 130, 7);
  DrawString(100, 100, Text("A"), -1, 0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(PagePixel(0, 100 + x, 100 + y), RomBit('A', x, y) ? 7 : 0);
    }
  }
  EXPECT_EQ(PagePixel(0, 108, 100), 7);

  FillBox(200, 200, 220, 220, 7);
  // An empty string must neither touch a pixel nor call the video BIOS.
  uint64_t calls = machine().Calls(0x10);
  DrawString(200, 200, Text(""), 1, 2);
  EXPECT_EQ(PagePixel(0, 200, 200), 7);
  EXPECT_EQ(machine().Calls(0x10), calls);
}

TEST_F(FontTest, TextIsClippedPixelByPixelAtTheEdges) {
  DrawString(10, -4, Text("A"), 15, 1);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Glyph rows 0 to 3 fall above the page, so page row 0 shows glyph row 4 and row 11 shows
      // row 15.
      EXPECT_EQ(PagePixel(0, 10 + x, y), RomBit('A', x, y + 4) ? 15 : 1) << x << ", " << y;
    }
  }
  EXPECT_EQ(PagePixel(0, 10, 12), 0);

  // Cut at the right edge, with nothing wrapping into the next row.
  DrawString(636, 100, Text("AB"), 15, 1);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(PagePixel(0, 636 + x, 100 + y), RomBit('A', x, y) ? 15 : 1);
    }
    // Columns running past x 639 would land at the start of the following row, hence 101 + y.
    for (int x = 0; x < 16; ++x) EXPECT_EQ(PagePixel(0, x, 101 + y), 0);
  }

  // Below the page: nothing reaches page 1.
  DrawString(0, 470, Text("AB"), 15, 1);
  // Page row 479 is glyph row 479 - 470 = 9; the next row down would be page 1's first.
  EXPECT_EQ(PagePixel(0, 0, 479), RomBit('A', 0, 9) ? 15 : 1);
  for (int x = 0; x < 640; ++x) EXPECT_EQ(PagePixel(1, x, 0), 0);
}

TEST_F(FontTest, AFontRecordOfWidthTenHasClearColumnsEightAndNine) {
  // Width 10, height 2; character 'A' is all ones, the others all zeros.
  std::vector<uint8_t> record(4 + 256 * 2, 0);
  // Width and height are words at offsets 0 and 2, low byte first; the glyphs start at offset 4,
  // two bytes each here.
  record[0] = 10;
  record[2] = 2;
  record[4 + 'A' * 2] = 0xFF;
  record[4 + 'A' * 2 + 1] = 0x81;
  auto font = AllocateGuarded(static_cast<uint32_t>(record.size()));
  machine().memory().CopyIn(font.at, record.data(), static_cast<uint32_t>(record.size()));
  SetFont(font.at);
  EXPECT_EQ(VideoState.FontWidth, 10);
  EXPECT_EQ(VideoState.FontHeight, 2);

  DrawString(0, 0, Text("AA"), 1, 2);
  for (int cell = 0; cell < 2; ++cell) {
    for (int x = 0; x < 10; ++x) {
      EXPECT_EQ(PagePixel(0, cell * 10 + x, 0), x < 8 ? 1 : 2) << cell << ", " << x;
      // 0x81 sets only columns 0 and 7.
      EXPECT_EQ(PagePixel(0, cell * 10 + x, 1), x == 0 || x == 7 ? 1 : 2) << cell << ", " << x;
    }
  }
  EXPECT_EQ(PagePixel(0, 20, 0), 0);
  EXPECT_EQ(PagePixel(0, 0, 2), 0);

  // From column 16 the pattern of columns 0 to 15 repeats.
  machine().memory().WriteWord(font.at, 20);
  SetFont(font.at);
  DrawString(0, 10, Text("A"), 1, 2);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(PagePixel(0, x, 10), x % 16 < 8 ? 1 : 2) << x;
  ExpectCanariesIntact(font);

  // Values other than 0, 1 and 2 keep the font in use.
  SelectRomFont(3);
  EXPECT_EQ(VideoState.FontWidth, 20);
  // The glyph pointer skips the four header bytes.
  EXPECT_EQ(VideoState.FontPtr, font.at + 4);
  SelectRomFont(2);
  EXPECT_EQ(VideoState.FontWidth, 8);
  EXPECT_EQ(VideoState.FontHeight, 14);
}

TEST_F(FontTest, TheRom8x8FontTakesCodesAbove127FromTheBiosSecondTable) {
  SelectRomFont(0);
  DrawString(0, 0, Text("A\xC9"), 15, 1);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool a = (RomGlyphRow(0x03, 8, 'A', y) >> (7 - x)) & 1;
      // The second table starts at code 128, so 0xC9 (201) is its glyph 73.
      bool corner = (RomGlyphRow(0x04, 8, 0xC9 - 128, y) >> (7 - x)) & 1;
      EXPECT_EQ(PagePixel(0, x, y), a ? 15 : 1) << x << ", " << y;
      EXPECT_EQ(PagePixel(0, 8 + x, y), corner ? 15 : 1) << x << ", " << y;
    }
  }
  EXPECT_EQ(PagePixel(0, 0, 8), 0);
}

}  // namespace
}  // namespace video::testing
