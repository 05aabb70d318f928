// The picture viewer as a user meets it: a picture of each kind shown in a mode that fits it,
// the usage line, and a file of the wrong kind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e.h"
#include "svga/fixtures/picture_files.h"

namespace {

using picture_files::Rgb;
using ::testing::HasSubstr;

// What a snap shows for a 6-bit DAC value.
uint8_t Shown(int dac) { return static_cast<uint8_t>((dac * 255 + 31) / 63); }

// Expects the picture to be in the box already. The script snaps whatever is on the screen,
// picture or error message, as shot.png, and then presses Enter so that the viewer can end.
e2e::RunResult View(const e2e::Sandbox& box, const std::string& file) {
  box.Write("play.txt", "snap shot.png\nkey enter\n");
  return box.Run(e2e::Program("picview"), {"--headless", "--input", "play.txt", "--", file});
}

// The three components run differently, so swapped channels or a shifted palette change the
// result. The cast wraps blue at 256: for i = 100, 700 becomes 188, giving {100, 155, 188}.
Rgb Colour(int i) {
  return {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)};
}

TEST(PicviewE2e, EachKindIsShownInTheSmallestModeThatHoldsIt) {
  std::vector<Rgb> colours;
  for (int i = 0; i < 256; ++i) colours.push_back(Colour(i));
  // 3 has no factor in common with 256, so any 256 neighbouring pixels of a row use every palette
  // index once.
  auto pixel = [](int x, int y) { return static_cast<uint8_t>((x * 3 + y * 5) % 256); };
  // The DAC value each loader makes of an 8-bit component.
  auto bmp_rule = [](uint8_t v) { return static_cast<int>(std::nearbyint(v / double(4.05f))); };
  // Rounds down where the BMP rule rounds to nearest: 255 / 4.05 is about 62.96, so PCX gives 62
  // and BMP 63. A snap shows these as 251 and 255, which tells the rules apart.
  auto pcx_rule = [](uint8_t v) { return static_cast<int>(std::floor(v / double(4.05f))); };
  auto gif_rule = [](uint8_t v) { return v / 4; };

  struct Case {
    std::string name, bytes;
    int width, height;  // of the picture
    int mode_width, mode_height;
    std::function<int(uint8_t)> rule;
    bool keeps_register_0 = false;  // the PCX loader leaves DAC register 0 alone
  };
  const std::vector<uint8_t> gif_pixels = picture_files::RowOrder(600, 420, pixel);
  // Each picture is too large for the mode of the case before it. The PCX corners are inclusive,
  // so 0 to 399 and 0 to 259 make 400 x 260. "PIC.Bmp" also checks that the case of the extension
  // does not matter.
  const std::vector<Case> cases = {
      {"PIC.Bmp", picture_files::Bmp(300, 150, 8, pixel, colours), 300, 150, 320, 200, bmp_rule},
      {"pic.pcx",
       picture_files::Pcx(0, 0, 399, 259, 400, picture_files::PcxRows(400, 260, pixel), colours),
       400, 260, 400, 300, pcx_rule, true},
      {"pic.gif",
       picture_files::Gif(600, 420, 8, colours, 0,
                          {0, 0, 600, 420, false, 8,
                           picture_files::SubBlocks(
                               picture_files::PackCodes(picture_files::LzwCodes(gif_pixels, 8)))}),
       600, 420, 640, 480, gif_rule},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Sandbox box;
    box.Write(c.name, c.bytes);
    e2e::RunResult run = View(box, c.name);
    EXPECT_EQ(run.status, 0) << run.err;
    e2e::Picture png = e2e::ReadPng(box / "shot.png");
    // The size must hold before the loops below read pixels by the picture's own width and height.
    ASSERT_EQ(png.width, c.mode_width);
    ASSERT_EQ(png.height, c.mode_height);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const uint8_t p = pixel(x, y);
        // Index 0 would be pure green, {0, 255, 0}, if its register were loaded, as it is for BMP
        // and GIF.
        const Rgb want = p == 0 && c.keeps_register_0 ? Rgb{} : Colour(p);
        // An ASSERT stops at the first wrong pixel; an EXPECT could print up to 252000 failures
        // for the GIF alone.
        ASSERT_EQ(png.At(x, y),
                  (std::array<uint8_t, 3>{Shown(c.rule(want.r)), Shown(c.rule(want.g)),
                                          Shown(c.rule(want.b))}))
            << x << "," << y;
      }
    }
    // Outside the picture the screen shows colour 0, as pixel (0, 0) does.
    EXPECT_EQ(png.At(c.mode_width - 1, c.mode_height - 1), png.At(0, 0));
  }
}

TEST(PicviewE2e, WithoutAPictureItPrintsItsUsage) {
  e2e::Sandbox box;
  // This file exists, so the usage line must come from its extension and not from a failed open.
  box.Write("notes.txt", "text");
  for (std::vector<std::string> args : {std::vector<std::string>{"--headless"},
                                        std::vector<std::string>{"--headless", "--", "notes.txt"},
                                        std::vector<std::string>{"--headless", "picture"}}) {
    e2e::RunResult run = box.Run(e2e::Program("picview"), args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "Usage: picview [HOST OPTIONS] [--] [/VGA] FILE (a .bmp, .pcx or .gif picture)\r\n");
  }
  // A known extension gets past the usage check, so here the open itself fails, and it must not
  // leave an empty file behind.
  e2e::RunResult missing = box.Run(e2e::Program("picview"), {"--headless", "gone.gif"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.out, HasSubstr("picview: cannot open gone.gif"));
  EXPECT_FALSE(box.Exists("gone.gif"));
}

TEST(PicviewE2e, AFileOfAnotherKindShowsTheLoadersMessage) {
  e2e::Sandbox box;
  // The zero bytes need the counted constructor, since a literal would end at the first one.
  box.Write("new.gif", std::string("GIF89a") + std::string(20, '\0'));
  e2e::RunResult run = View(box, "new.gif");
  EXPECT_EQ(run.status, 1);
  e2e::Picture png = e2e::ReadPng(box / "shot.png");
  ASSERT_GT(png.width, 0);
  // "Not a GIF87a file.(GIF89a)" in white at the top left, 26 cells wide; nothing below it.
  int white_left = 0, white_right = 0, white_below = 0;
  for (int y = 0; y < png.height; ++y) {
    for (int x = 0; x < png.width; ++x) {
      const bool white = png.At(x, y) == std::array<uint8_t, 3>{255, 255, 255};
      // Each half of the message is 13 cells of 8 pixels, 104 across, and is counted alone so that
      // a text cut short fails.
      if (y < 16 && x < 13 * 8) white_left += white;
      if (y < 16 && x >= 13 * 8 && x < 26 * 8) white_right += white;
      // Also takes in the top rows from x = 208 on, so the message must end after its 26th cell.
      if (y >= 16 || x >= 26 * 8) white_below += white;
    }
  }
  EXPECT_GT(white_left, 100);
  EXPECT_GT(white_right, 100);
  EXPECT_EQ(white_below, 0);
}

}  // namespace
