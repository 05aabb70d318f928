#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/screen_probe.h"
#include "svga/fixtures/picture_files.h"
#include "svga/loader_test_support.h"
#include "svga/svga.h"
#include "video/video.h"

namespace svga {
namespace {

using picture_files::Pcx;
using picture_files::PcxRows;
using picture_files::Rgb;
using support::SetDac;

class PcxLoader : public svga_test::LoaderTest {};

TEST_F(PcxLoader, RowsWrapAtBytesPerLineAndThePaletteSkipsRegisterZero) {
  // 5 pixels wide with 6 bytes per line: the pad byte is drawn as a pixel too. Colours of 192
  // and above are stored as runs of one.
  auto pixel = [](int x, int y) -> uint8_t {
    if (x == 5) return 0xEE;
    return static_cast<uint8_t>(x < 3 ? 200 + y : 10 * y + x + 1);
  };
  std::vector<Rgb> colours(256, Rgb{255, 128, 4});
  colours[7] = {8, 12, 100};
  dir().Write("pic.pcx", Pcx(0, 10, 4, 12, 6, PcxRows(6, 3, pixel), colours));
  SetMode640x480();
  video::ClearPage(1);
  SetDac(0, 1, 2, 3);
  std::string name = "pic.pcx";
  LoadPcx(name, 7, 9);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(Pixel(7 + x, 9 + y), pixel(x, y)) << x << "," << y;
    EXPECT_EQ(Pixel(13, 9 + y), 1);
  }
  EXPECT_EQ(Pixel(7, 12), 1);
  EXPECT_EQ(DacEntry(0), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(DacEntry(7), (std::vector<uint8_t>{1, 2, 24}));
  EXPECT_EQ(DacEntry(255), (std::vector<uint8_t>{62, 31, 0}));
}

TEST_F(PcxLoader, RunsCountFromTheirMarkAndCrossTheRowEndInFull) {
  const std::string data =
      "\xC3\x07"
      "\xC0\x09"      // a run of none draws nothing
      "\x05"          // row 0: 7 7 7 5
      "\x01\xC5\x08"  // row 1: 1 and five 8s, two of them past bytes per line
      "\x02";         // row 2 starts at column 0; the data ends there
  dir().Write("runs.pcx", Pcx(0, 0, 3, 2, 4, data, {}));
  SetMode640x480();
  video::ClearPage(3);
  std::string name = "runs.pcx";
  LoadPcx(name, 0, 0);
  auto row = [&](int y, int n) {
    std::vector<uint8_t> r;
    for (int x = 0; x < n; ++x) r.push_back(Pixel(x, y));
    return r;
  };
  EXPECT_EQ(row(0, 5), (std::vector<uint8_t>{7, 7, 7, 5, 3}));
  EXPECT_EQ(row(1, 7), (std::vector<uint8_t>{1, 8, 8, 8, 8, 8, 3}));
  // The palette marker after the data is not a pixel.
  EXPECT_EQ(row(2, 2), (std::vector<uint8_t>{2, 3}));
}

TEST_F(PcxLoader, LargePicturesWithRunsAcrossTheFilesReadsAreWhole) {
  // Runs of 1 to 9 pixels, most of them two bytes, over several KB: at some width a code
  // straddles each boundary of the loader's reads. Drawn from column -7, cut at the left edge.
  auto pixel = [](int x, int y) { return static_cast<uint8_t>((x / (1 + y % 9) * 37 + y) % 256); };
  SetMode640x480();
  for (int width : {300, 301, 302, 303}) {
    SCOPED_TRACE(width);
    dir().Write("big.pcx", Pcx(0, 0, static_cast<int16_t>(width - 1), 59,
                               static_cast<uint16_t>(width), PcxRows(width, 60, pixel), {}));
    video::ClearPage(0);
    std::string name = "big.pcx";
    LoadPcx(name, -7, 0);
    int wrong = 0;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < width - 7; ++x) wrong += Pixel(x, y) != pixel(x + 7, y);
      wrong += Pixel(width - 7, y) != 0;
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(PcxLoader, DecodingStopsAfterTheLastRow) {
  // Ymin 5 above Ymax 4: two rows; the third row of data is not drawn.
  dir().Write("two.pcx", Pcx(0, 5, 1, 4, 2, "\x01\x02\x03\x04\x05\x06", {}));
  SetMode640x480();
  std::string name = "two.pcx";
  LoadPcx(name, 0, 0);
  EXPECT_EQ((std::vector<uint8_t>{Pixel(0, 0), Pixel(1, 0), Pixel(0, 1), Pixel(1, 1), Pixel(0, 2)}),
            (std::vector<uint8_t>{1, 2, 3, 4, 0}));
}

TEST_F(PcxLoader, TheColourKeyHoldsNoPixelBack) {
  dir().Write("key.pcx", Pcx(0, 0, 3, 0, 4, "\x07\x02\xC2\x07", {}));
  SetMode640x480();
  video::ClearPage(1);
  video::SetTransparentColor(7);
  std::string name = "key.pcx";
  LoadPcx(name, 0, 0);
  EXPECT_EQ((std::vector<uint8_t>{Pixel(0, 0), Pixel(1, 0), Pixel(2, 0), Pixel(3, 0)}),
            (std::vector<uint8_t>{7, 2, 7, 7}));
}

TEST_F(PcxLoader, NamesEmptyFilesAndTextMode) {
  std::string in_text_mode = "PIC";
  LoadPcx(in_text_mode, 0, 0);
  EXPECT_EQ(in_text_mode, "PIC");
  EXPECT_TRUE(std::filesystem::is_empty(dir().path()));

  SetMode640x480();
  SetDac(5, 9, 9, 9);
  std::string plain = "PIC";
  LoadPcx(plain, 0, 0);
  EXPECT_EQ(plain, "PIC.PCX");
  // Missing: created empty, nothing drawn, no colour changed.
  EXPECT_TRUE(std::filesystem::exists(dir().path() / "PIC.PCX"));
  EXPECT_EQ(DacEntry(5), (std::vector<uint8_t>{9, 9, 9}));
  std::string other = "PIC.TMP";
  dir().Write("PIC.TMP", Pcx(0, 0, 0, 0, 1, "\x04", {}));
  LoadPcx(other, 0, 0);
  EXPECT_EQ(other, "PIC.TMP");
  EXPECT_EQ(Pixel(0, 0), 4);
}

TEST_F(PcxLoader, WrongFilesEndWithTheirMessage) {
  std::string good = Pcx(0, 0, 1, 1, 2, "\x01\x02\x03\x04", {});
  std::string other_maker = good;
  other_maker[0] = 5;
  std::string four_bits = good;
  four_bits[3] = 4;
  ExpectLoadMessages("bad.pcx", [](std::string& name) { LoadPcx(name, 0, 0); },
                     {
                         {other_maker, "Unknown type."},
                         {four_bits, "Not an 8 bit image."},
                         {"\x0A", "Not an 8 bit image."},  // the rest of the header reads as 0
                     });
}

TEST_F(PcxLoader, CutAndHostileFilesStayInsideTheirRows) {
  // Every shortening of a good file: it loads or ends with a message, and draws nothing outside
  // the rows and columns it can reach (bytes per line plus one run).
  auto pixel = [](int x, int y) { return static_cast<uint8_t>(1 + (x * 5 + y) % 250); };
  const std::string good = Pcx(0, 0, 7, 3, 8, PcxRows(8, 4, pixel), {});
  SetMode640x480();
  for (size_t length = 1; length <= good.size(); ++length) {
    SCOPED_TRACE(length);
    dir().Write("cut.pcx", good.substr(0, length));
    video::ClearPage(0);
    PushKey();
    try {
      std::string name = "cut.pcx";
      LoadPcx(name, 100, 100);
    } catch (const platform::ProgramEnd&) {
      SetMode640x480();
      continue;
    }
    ASSERT_TRUE(NothingOutside(100, 100, 100 + 8 + 62, 103));
  }
  // Headers that ask for huge rows, many rows or rows off the page.
  struct Case {
    int16_t x, y, ymin, ymax;
    uint16_t bytes_per_line;
  } cases[] = {
      {0, 0, -32768, 32767, 0}, {0, 0, -32768, 32767, 65535}, {32000, 0, 0, 100, 65535},
      {-500, -3, 0, 10, 600},   {630, 470, 0, 32767, 3},
  };
  std::string data;
  for (int i = 0; i < 4000; ++i) data += i % 3 == 0 ? "\xFF\x05" : "\x06";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes_per_line);
    dir().Write("big.pcx", Pcx(0, c.ymin, 0, c.ymax, c.bytes_per_line, data, {}));
    video::ClearPage(0);
    std::string name = "big.pcx";
    LoadPcx(name, c.x, c.y);
    const std::vector<uint8_t>& vram = card().vram();
    for (uint32_t i = 0; i < 640 * 480; ++i) {
      const uint8_t p = vram[i];
      ASSERT_TRUE(p == 0 || p == 5 || p == 6) << i;
    }
    EXPECT_EQ(card().vram()[640 * 480], 0);
  }
}

}  // namespace
}  // namespace svga
