// The picture viewer's /VGA switch: pictures written by other programs, shown by the VGA module's
// loaders on the 320 x 200 screen, and the messages of the files those loaders refuse.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "e2e.h"
#include "fixtures/outside_pictures.h"
#include "svga/fixtures/picture_files.h"

namespace {

using outside_pictures::kHeight;
using outside_pictures::kWidth;
using outside_pictures::OutsidePixel;
using ::testing::HasSubstr;
using Rgb = std::array<uint8_t, 3>;

template <size_t N>
std::string Bytes(const unsigned char (&data)[N]) {
  return std::string(reinterpret_cast<const char*>(data), N);
}

// What a snap shows for a 6-bit DAC value.
uint8_t Shown(int dac) { return static_cast<uint8_t>((dac * 255 + 31) / 63); }

// The DAC value each loader makes of an 8-bit component.
int BmpRule(uint8_t v) { return static_cast<int>(std::nearbyint(v / double(4.05f))); }
int PcxRule(uint8_t v) { return static_cast<int>(std::floor(v / double(4.05f))); }
int GifRule(uint8_t v) { return v / 4; }

Rgb ShownAs(const Rgb& colour, const std::function<int(uint8_t)>& rule) {
  return {Shown(rule(colour[0])), Shown(rule(colour[1])), Shown(rule(colour[2]))};
}

e2e::RunResult ViewVga(const e2e::Sandbox& box, const std::string& file,
                       const std::string& flag = "/VGA") {
  box.Write("play.txt", "snap shot.png\nkey enter\n");
  return box.Run(e2e::Program("picview"),
                 {"--headless", "--input", "play.txt", "--", flag, file});
}

// Where a picture keeps the colour of its index 0, and of the GIF's background.
Rgb BmpEntry0(const std::string& file) {
  return {static_cast<uint8_t>(file[56]), static_cast<uint8_t>(file[55]),
          static_cast<uint8_t>(file[54])};
}
Rgb PcxEntry0(const std::string& file) {
  const size_t at = file.size() - 768;
  return {static_cast<uint8_t>(file[at]), static_cast<uint8_t>(file[at + 1]),
          static_cast<uint8_t>(file[at + 2])};
}
Rgb GifBackground(const std::string& file) {
  const size_t at = 13 + 3 * static_cast<uint8_t>(file[11]);
  return {static_cast<uint8_t>(file[at]), static_cast<uint8_t>(file[at + 1]),
          static_cast<uint8_t>(file[at + 2])};
}

TEST(PicviewVgaE2e, PicturesOfOtherEncodersAreShownOnThe320x200Screen) {
  enum class Kind { kBmp, kPcx, kGif };
  struct Case {
    std::string name, bytes;
    Kind kind;
  };
  const std::vector<Case> cases = {
      {"pillow.bmp", Bytes(outside_pictures::kPillowBmp), Kind::kBmp},
      {"MAGICK.BMP", Bytes(outside_pictures::kMagick8Bmp), Kind::kBmp},
      {"pillow.pcx", Bytes(outside_pictures::kPillowPcx), Kind::kPcx},
      {"magick.pcx", Bytes(outside_pictures::kMagickPcx), Kind::kPcx},
      {"pillow.gif", Bytes(outside_pictures::kPillowGif), Kind::kGif},
      {"Magick.Gif", Bytes(outside_pictures::kMagickGif), Kind::kGif},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Sandbox box;
    box.Write(c.name, c.bytes);
    e2e::RunResult run = ViewVga(box, c.name);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const e2e::Picture png = e2e::ReadPng(box / "shot.png");
    ASSERT_EQ(png.width, 320);
    ASSERT_EQ(png.height, 200);

    std::function<int(uint8_t)> rule = BmpRule;
    Rgb outside = ShownAs(BmpEntry0(c.bytes), BmpRule);  // register 0 comes from the file
    if (c.kind == Kind::kPcx) {
      rule = PcxRule;
      outside = {0, 0, 0};  // register 0 keeps the mode's black
    } else if (c.kind == Kind::kGif) {
      rule = GifRule;
      outside = ShownAs(GifBackground(c.bytes), GifRule);
    }
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const Rgb colour = OutsidePixel(x, y);
        Rgb want = ShownAs(colour, rule);
        // The PCX loader leaves register 0 alone, so index 0's colour shows as black.
        if (c.kind == Kind::kPcx && colour == PcxEntry0(c.bytes)) want = {0, 0, 0};
        ASSERT_EQ(png.At(x, y), want) << x << "," << y;
      }
    }
    EXPECT_EQ(png.At(kWidth, 0), outside);
    EXPECT_EQ(png.At(319, 199), outside);
  }
}

TEST(PicviewVgaE2e, TheSwitchIsTakenInAnyCaseAndOnlyBeforeTheName) {
  for (const std::string flag : {"/vga", "/Vga"}) {
    SCOPED_TRACE(flag);
    e2e::Sandbox box;
    box.Write("p.gif", Bytes(outside_pictures::kPillowGif));
    e2e::RunResult run = ViewVga(box, "p.gif", flag);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(e2e::ReadPng(box / "shot.png").width, 320);
  }
  // A picture wider than the screen: without the switch it gets a mode that holds it; with it,
  // its rows run on into the screen rows below (each row's tail starts the row under it).
  std::vector<picture_files::Rgb> grey;
  for (int i = 0; i < 256; ++i) grey.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
  auto pixel = [](int x, int y) { return static_cast<uint8_t>((x + 7 * y) % 256); };
  const std::string wide = picture_files::Bmp(400, 260, 8, pixel, grey);
  for (bool vga : {false, true}) {
    SCOPED_TRACE(vga);
    e2e::Sandbox box;
    box.Write("wide.bmp", wide);
    box.Write("play.txt", "snap shot.png\nkey enter\n");
    std::vector<std::string> args = {"--headless", "--input", "play.txt", "--", "wide.bmp"};
    if (vga) args.insert(args.begin() + 4, "/VGA");
    EXPECT_EQ(box.Run(e2e::Program("picview"), args).status, 0);
    const e2e::Picture png = e2e::ReadPng(box / "shot.png");
    EXPECT_EQ(png.width, vga ? 320 : 400);
    EXPECT_EQ(png.height, vga ? 200 : 300);
    const uint8_t grey_level = pixel(vga ? 320 : 0, vga ? 0 : 1);
    const Rgb under_row_0 = ShownAs({grey_level, grey_level, grey_level}, BmpRule);
    EXPECT_EQ(png.At(0, 1), under_row_0);
  }

  e2e::Sandbox box;
  box.Write("p.gif", Bytes(outside_pictures::kPillowGif));
  // After the name it is part of the name.
  e2e::RunResult after = box.Run(e2e::Program("picview"), {"--headless", "p.gif", "/VGA"});
  EXPECT_EQ(after.status, 1);
  EXPECT_THAT(after.out, HasSubstr("Usage: picview [HOST OPTIONS] [--] [/VGA] FILE"));
  e2e::RunResult alone = box.Run(e2e::Program("picview"), {"--headless", "/VGA"});
  EXPECT_EQ(alone.status, 1);
  EXPECT_THAT(alone.out, HasSubstr("Usage: picview"));
  e2e::RunResult missing = box.Run(e2e::Program("picview"), {"--headless", "/VGA", "gone.bmp"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.out, HasSubstr("picview: cannot open gone.bmp"));
  EXPECT_FALSE(box.Exists("gone.bmp"));
}

TEST(PicviewVgaE2e, FilesTheLoadersRefuseEndWithTheirMessages) {
  std::string gif = Bytes(outside_pictures::kMagickGif);
  std::string cut_gif = gif.substr(0, gif.size() / 2);
  std::string pcx = Bytes(outside_pictures::kPillowPcx);
  std::string not_pcx = pcx;
  not_pcx[0] = 11;
  struct Case {
    std::string name, bytes;
    int status;
    std::string message;  // empty: none
  };
  const std::vector<Case> cases = {
      {"four.bmp", Bytes(outside_pictures::kMagick4Bmp), 1, "Not an 8 bit image."},
      {"rle.bmp", Bytes(outside_pictures::kMagickRleBmp), 1, "Unknown type."},
      {"not.pcx", not_pcx, 1, "Unknown type."},
      {"empty.pcx", "", 0, ""},
      {"new.gif", "GIF89a" + gif.substr(6), 1, "Not a GIF87a file."},
      // Past its end a file reads as zeros: the data ends and no known block follows.
      {"cut.gif", cut_gif, 1, "Unknown extension type."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Sandbox box;
    box.Write(c.name, c.bytes);
    e2e::RunResult run = ViewVga(box, c.name);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    if (c.message.empty()) {
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_THAT(run.out, HasSubstr(c.message));
    }
    // The BMP and PCX messages wait for a key on the 320 x 200 screen; the GIF ones end the
    // program at once, before the script's first key.
    const bool gif = c.name.ends_with(".gif");
    EXPECT_EQ(e2e::ReadPng(box / "shot.png").width, gif ? 0 : 320);
  }
}

}  // namespace
