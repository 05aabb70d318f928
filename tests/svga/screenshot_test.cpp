/*
 * Saves SVGA screens as BMP files in the test's own DOS directory and checks the bytes that land
 * there: headers, palette, row order, padding and length. A test sets a mode, draws, calls
 * SaveScreenshot, then reads the file back and picks header fields out with U16 and U32. The name
 * goes in as a variable because SaveScreenshot may complete it in place. The last tests cover the
 * calls that write nothing, a width that needs padding, and a name that ends the program.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "support/screen_probe.h"
#include "svga/svga.h"
#include "svga/svga_fixture.h"
#include "svga/svga_internal.h"
#include "video/video.h"

namespace svga {
namespace {

using support::SetDac;

// Little-endian. The top byte is widened before its shift because 0x80 or more moved up 24 places
// does not fit in an int. There is no bounds check, so tests ASSERT the file size first.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

class Screenshot : public svga_test::SvgaTest {};

TEST_F(Screenshot, A640By480ScreenWithItsHeaderAndColours) {
  SetMode640x480();
  video::ClearPage(3);
  video::HLine(0, 0, 639, 7);      // top row
  video::HLine(479, 0, 639, 9);    // bottom row
  video::PutPixel(5, 479, 11);
  SetDac(5, 63, 0, 32);
  SetDac(6, 1, 10, 30);
  SetDac(7, 50, 63, 0);
  std::string name = "SShotQBL.bmp";
  SaveScreenshot(name);
  EXPECT_EQ(name, "SShotQBL.bmp");
  std::vector<uint8_t> f = dir().ReadBytes("SShotQBL.bmp");
  // 14 + 40 bytes of headers, 256 x 4 of palette and 640 x 480 pixels: 1078 + 307200.
  ASSERT_EQ(f.size(), 308278u);
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  EXPECT_EQ(U32(f, 2), 308278u);
  EXPECT_EQ(U32(f, 6), 0u);
  EXPECT_EQ(U32(f, 10), 1078u);
  EXPECT_EQ(U32(f, 14), 40u);
  EXPECT_EQ(U32(f, 18), 640u);
  EXPECT_EQ(U32(f, 22), 480u);
  EXPECT_EQ(U16(f, 26), 1);
  EXPECT_EQ(U16(f, 28), 8);
  EXPECT_EQ(U32(f, 30), 0u);
  EXPECT_EQ(U32(f, 34), 307200u);
  for (size_t at = 38; at < 54; at += 4) EXPECT_EQ(U32(f, at), 0u) << at;
  // Blue, green, red, 0, each 6-bit value times 4.05 to the nearest.
  EXPECT_EQ((std::vector<uint8_t>(f.begin() + 54 + 20, f.begin() + 54 + 24)),
            (std::vector<uint8_t>{130, 0, 255, 0}));
  // Entry 6 starts at 54 + 6 x 4. Blue 30 gives 121.5 and green 10 gives 40.5; both are expected
  // rounded up.
  EXPECT_EQ((std::vector<uint8_t>(f.begin() + 54 + 24, f.begin() + 54 + 28)),
            (std::vector<uint8_t>{122, 41, 4, 0}));
  EXPECT_EQ((std::vector<uint8_t>(f.begin() + 54 + 28, f.begin() + 54 + 32)),
            (std::vector<uint8_t>{0, 255, 203, 0}));
  // Bottom row first, top row last.
  EXPECT_EQ(f[1078], 9);
  EXPECT_EQ(f[1078 + 5], 11);
  EXPECT_EQ(f[1078 + 640], 3);
  EXPECT_EQ(f[308278 - 640], 7);
  EXPECT_EQ(f.back(), 7);
}

TEST_F(Screenshot, ANameWithoutAnExtensionGetsBmp) {
  SetMode320x200();
  // Trailing spaces are dropped before the extension is added, so both names lead to the same
  // file.
  for (const char* given : {"SHOT", "SHOT   "}) {
    std::string name = given;
    SaveScreenshot(name);
    EXPECT_EQ(name, "SHOT.bmp");
  }
  EXPECT_EQ(dir().Read("SHOT.bmp").size(), 65078u);
  std::string other = "A.B";
  SaveScreenshot(other);
  EXPECT_EQ(other, "A.B");
  EXPECT_EQ(dir().Read("A.B").size(), 65078u);
}

TEST_F(Screenshot, AShorterFileReplacesALongerOne) {
  dir().Write("shot.bmp", std::string(400000, 'x'));
  SetMode640x480();
  std::string name = "shot.bmp";
  SaveScreenshot(name);
  // Opened as it was, not created anew: the zero-byte write at the end cuts it.
  EXPECT_EQ(machine().CallsAh(0x21, 0x3C), 0u);
  EXPECT_EQ(dir().Read("shot.bmp").size(), 308278u);
  SetMode320x200();
  SaveScreenshot(name);
  std::vector<uint8_t> f = dir().ReadBytes("shot.bmp");
  ASSERT_EQ(f.size(), 65078u);
  EXPECT_EQ(U32(f, 2), 65078u);
  EXPECT_EQ(U32(f, 18), 320u);
}

TEST_F(Screenshot, NothingInTextModeOrWithoutAName) {
  std::string name = "TEXT";
  SaveScreenshot(name);  // no mode set yet
  SetMode640x480();
  RestoreTextMode();
  SaveScreenshot(name);
  EXPECT_EQ(name, "TEXT");
  std::string empty;
  SetMode640x480();
  SaveScreenshot(empty);
  EXPECT_TRUE(std::filesystem::is_empty(dir().path()));
}

TEST_F(Screenshot, AWidthOffTheFourByteGridHasPaddedRows) {
  // Only a direct SetScreenMode can ask for one; the VESA BIOS has none, so fake its record.
  SetMode640x480();
  internal::SetModeInfoWord(kXResolution, 637);
  internal::SetModeInfoWord(kYResolution, 3);
  // Rows in video memory are still 640 pixels apart, so this line also colours columns 637 to 639,
  // outside the faked width.
  video::HLine(2, 0, 639, 4);  // the top row of the three, written last
  std::string name = "odd.bmp";
  SaveScreenshot(name);
  std::vector<uint8_t> f = dir().ReadBytes("odd.bmp");
  // 637 rounds up to 640 bytes per row; the image size field counts the padding as well.
  ASSERT_EQ(f.size(), 1078u + 3 * 640);
  EXPECT_EQ(U32(f, 18), 637u);
  EXPECT_EQ(U32(f, 34), 3u * 640);
  EXPECT_EQ(f[1078 + 636], 4);
  // Zero although the screen holds 4 in this column: padding is not copied from video memory.
  EXPECT_EQ(f[1078 + 637], 0);  // padding
  EXPECT_EQ(f[1078 + 640], 0);
}

TEST_F(Screenshot, AnUnusableNameEndsThroughTheFatalReport) {
  SetMode640x480();
  // The fatal report waits for a key, so one must be queued before the call.
  PushKey();
  std::string name = "..\\escape.bmp";
  ExpectEnd([&] { SaveScreenshot(name); });
  EXPECT_EQ(console(), "Bad file name\r\nHit any key to return to system\r\n");
}

}  // namespace
}  // namespace svga
