#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "svga/fixtures/picture_files.h"
#include "svga/loader_test_support.h"
#include "svga/svga.h"
#include "video/video.h"

namespace svga {
namespace {

using picture_files::Bmp;
using picture_files::Put16;
using picture_files::Put32;
using picture_files::Rgb;

class BmpLoader : public svga_test::LoaderTest {};

uint8_t Pattern(int x, int y) { return static_cast<uint8_t>(16 + x * 7 + y * 13); }

TEST_F(BmpLoader, EightBitRowsAreBottomUpPaddedAndDrawnAtTheirWidth) {
  SetMode640x480();
  video::ClearPage(1);
  dir().Write("pic.bmp", Bmp(3, 4, 8, Pattern, {}));
  std::string name = "pic.bmp";
  LoadBmp(name, 10, 20);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Pixel(10 + x, 20 + y), Pattern(x, y)) << x << "," << y;
    // The row's pad byte is not drawn.
    EXPECT_EQ(Pixel(13, 20 + y), 1);
  }
  EXPECT_EQ(Pixel(10, 19), 1);
  EXPECT_EQ(Pixel(10, 24), 1);
}

TEST_F(BmpLoader, ColourTablesGoToTheDacToTheNearest) {
  SetMode640x480();
  std::vector<Rgb> colours(256);
  colours[0] = {2, 128, 255};  // stored as blue 255, green 128, red 2
  colours[1] = {255, 255, 255};
  colours[17] = {10, 20, 30};
  colours[255] = {4, 6, 8};
  dir().Write("eight.bmp", Bmp(1, 1, 8, Pattern, colours));
  std::string name = "eight.bmp";
  LoadBmp(name, 0, 0);
  EXPECT_EQ(DacEntry(0), (std::vector<uint8_t>{0, 32, 63}));
  EXPECT_EQ(DacEntry(1), (std::vector<uint8_t>{63, 63, 63}));
  EXPECT_EQ(DacEntry(17), (std::vector<uint8_t>{2, 5, 7}));
  EXPECT_EQ(DacEntry(255), (std::vector<uint8_t>{1, 1, 2}));

  // A 4-bit file sets registers 0 to 15 only.
  std::vector<Rgb> sixteen(16, Rgb{40, 40, 40});
  dir().Write("four.bmp", Bmp(
                              2, 1, 4, [](int, int) { return 0; }, sixteen));
  name = "four.bmp";
  LoadBmp(name, 0, 0);
  EXPECT_EQ(DacEntry(15), (std::vector<uint8_t>{10, 10, 10}));
  EXPECT_EQ(DacEntry(17), (std::vector<uint8_t>{2, 5, 7}));
}

TEST_F(BmpLoader, FourBitRowsComeFromTheEndOfTheFileTwoPixelsAByte) {
  SetMode640x480();
  video::ClearPage(1);
  auto nibbles = [](int x, int y) { return static_cast<uint8_t>((x + 3 * y) & 15); };
  std::string f = Bmp(5, 3, 4, nibbles, {});
  // Two bytes of something else before the rows, with the row offset pointing at them: the row
  // length is (file length - offset) / height = 4 (rounded down), and the rows are counted from
  // the end of the file, so they are still found.
  f.insert(54 + 64, "\x0F\x0F", 2);
  Put32(f, 10, 54 + 64);
  dir().Write("four.bmp", f);
  std::string name = "four.bmp";
  LoadBmp(name, 100, 50);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Pixel(100 + x, 50 + y), nibbles(x, y)) << x << "," << y;
    EXPECT_EQ(Pixel(105, 50 + y), 1);  // the low four bits of the third byte are not drawn
  }
}

TEST_F(BmpLoader, OnlyEightBitRowsHonourTheColourKey) {
  SetMode640x480();
  auto zeros_and_nines = [](int x, int) { return static_cast<uint8_t>(x % 2 == 0 ? 0 : 9); };
  dir().Write("eight.bmp", Bmp(4, 1, 8, zeros_and_nines, {}));
  dir().Write("four.bmp", Bmp(4, 1, 4, zeros_and_nines, {}));
  video::ClearPage(5);
  video::SetTransparentColor(0);
  std::string eight = "eight.bmp", four = "four.bmp";
  LoadBmp(eight, 0, 0);
  LoadBmp(four, 0, 1);
  EXPECT_EQ((std::vector<uint8_t>{Pixel(0, 0), Pixel(1, 0), Pixel(2, 0), Pixel(3, 0)}),
            (std::vector<uint8_t>{5, 9, 5, 9}));
  // The 4-bit path puts pixel by pixel, which knows no key.
  EXPECT_EQ((std::vector<uint8_t>{Pixel(0, 1), Pixel(1, 1), Pixel(2, 1), Pixel(3, 1)}),
            (std::vector<uint8_t>{0, 9, 0, 9}));
}

TEST_F(BmpLoader, PicturesAreCutAtThePageEdges) {
  for (int bits : {8, 4}) {
    SCOPED_TRACE(bits);
    SetMode640x480();
    auto nonzero = [bits](int x, int y) {
      return static_cast<uint8_t>(1 + (x + y) % (bits == 8 ? 200 : 15));
    };
    dir().Write("pic.bmp", Bmp(6, 5, bits, nonzero, {}));
    std::string name = "pic.bmp";
    LoadBmp(name, -2, -3);
    LoadBmp(name, 637, 477);
    EXPECT_EQ(Pixel(0, 0), nonzero(2, 3));
    EXPECT_EQ(Pixel(3, 1), nonzero(5, 4));
    EXPECT_EQ(Pixel(637, 477), nonzero(0, 0));
    EXPECT_EQ(Pixel(639, 479), nonzero(2, 2));
    // Nothing spills into the next row or past the bottom.
    EXPECT_EQ(Pixel(0, 478), 0);
    EXPECT_EQ(Pixel(4, 0), 0);
    EXPECT_EQ(card().vram()[640 * 480], 0);
    EXPECT_EQ(card().vram()[640 * 480 + 1], 0);
  }
}

TEST_F(BmpLoader, NamesGetBmpAndTextModeDoesNothing) {
  dir().Write("PIC.bmp", Bmp(1, 1, 8, Pattern, {}));
  std::string in_text_mode = "NONE";
  LoadBmp(in_text_mode, 0, 0);
  EXPECT_EQ(in_text_mode, "NONE");
  EXPECT_EQ(machine().CallsAh(0x21, 0x3D), 0u);

  SetMode640x480();
  for (const char* given : {"PIC", "PIC   "}) {
    std::string name = given;
    LoadBmp(name, 0, 0);
    EXPECT_EQ(name, "PIC.bmp");
  }
  EXPECT_EQ(Pixel(0, 0), Pattern(0, 0));
  std::string empty;
  const uint64_t opens = machine().CallsAh(0x21, 0x3D);
  LoadBmp(empty, 0, 0);
  EXPECT_EQ(machine().CallsAh(0x21, 0x3D), opens);
}

TEST_F(BmpLoader, WrongFilesEndWithTheirMessage) {
  std::string good = Bmp(2, 2, 8, Pattern, {});
  std::string not_bm = good;
  not_bm[1] = 'A';
  std::string compressed = good;
  Put32(compressed, 30, 1);
  std::string true_colour = good;
  Put16(true_colour, 28, 24);
  std::string one_bit = good;
  Put16(one_bit, 28, 1);
  auto load = [](std::string& name) { LoadBmp(name, 0, 0); };
  ExpectLoadMessages("bad.bmp", load,
                     {
                         {not_bm, "Unknown type."},
                         {compressed, "Unknown type."},
                         {true_colour, "Bit type not supported"},
                         {one_bit, "Bit type not supported"},
                         {"BM", "Bit type not supported"},  // the rest of the header reads as 0
                     });
  // A missing file is created empty, and its header of zeros is of no known type.
  ExpectLoadMessage("missing", load, "Unknown type.");
  EXPECT_TRUE(std::filesystem::exists(dir().path() / "missing.bmp"));
  EXPECT_EQ(dir().Read("missing.bmp").size(), 0u);
}

TEST_F(BmpLoader, ATruncatedFileDrawsItsMissingBytesAsZero) {
  std::string f = Bmp(4, 4, 8, [](int, int) { return 7; }, {});
  f.resize(f.size() - 4 - 2);  // the top row and two bytes of the one below it
  dir().Write("cut.bmp", f);
  SetMode640x480();
  video::ClearPage(1);
  std::string name = "cut.bmp";
  LoadBmp(name, 0, 0);
  EXPECT_EQ((std::vector<uint8_t>{Pixel(0, 0), Pixel(3, 0), Pixel(0, 1), Pixel(1, 1), Pixel(2, 1),
                                  Pixel(3, 1), Pixel(0, 3)}),
            (std::vector<uint8_t>{0, 0, 7, 7, 0, 0, 7}));
}

TEST_F(BmpLoader, HostileSizesFinishAndStayOnThePage) {
  // Widths and heights up to 2^31 - 1, negative ones, offsets past the file: each load ends, and
  // rows that land on the page are the file's bytes or zeros.
  struct Case {
    uint32_t width, height, offset;
    uint16_t bits;
  } cases[] = {
      {0x7FFFFFFF, 0x7FFFFFFF, 1078, 8},
      {0x7FFFFFFF, 3, 1078, 4},
      {5, 0x7FFFFFFF, 118, 4},
      {0x80000000, 5, 1078, 8},
      {5, 0xFFFFFFFF, 1078, 8},
      {3, 3, 0xFFFFFFF0, 8},
      {3, 3, 0xFFFFFFF0, 4},
      {3, 0, 118, 4},
      {0, 3, 118, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::string f = Bmp(2, 2, c.bits, [](int, int) { return 3; }, {});
    Put32(f, 18, c.width);
    Put32(f, 22, c.height);
    Put32(f, 10, c.offset);
    dir().Write("big.bmp", f);
    SetMode640x480();
    std::string name = "big.bmp";
    LoadBmp(name, 0, 0);
    const std::vector<uint8_t>& vram = card().vram();
    for (uint32_t i = 0; i < 640 * 480; ++i) ASSERT_LE(vram[i], 3) << i;
  }
}

}  // namespace
}  // namespace svga
