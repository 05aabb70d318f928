// The shown screen as the front ends keep it: brought up to date from the display's indexed
// picture where it changed, with the damage as rectangles, in the word order each front end takes.
#include "platform/host/screen_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/devices/pc.h"
#include "platform/machine/machine.h"
#include "support/screen_probe.h"

namespace platform {
namespace {

// What `picture` should hold: the display's full render, each pixel's colour in the bytes of the
// order.
std::vector<uint32_t> Expected(const Display& display, ScreenPicture::Order order) {
  const ScreenImage image = display.Render();
  std::vector<uint32_t> words(size_t(image.width) * image.height);
  for (size_t i = 0; i < words.size(); ++i) {
    const uint8_t* c = &image.rgb[i * 3];
    if (order == ScreenPicture::Order::kXrgb) {
      words[i] = (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
    } else {
      const uint8_t bytes[4] = {c[0], c[1], c[2], 255};
      std::memcpy(&words[i], bytes, 4);
    }
  }
  return words;
}

std::vector<uint32_t> Pixels(const ScreenPicture& picture) {
  return {picture.pixels(), picture.pixels() + size_t(picture.width()) * picture.height()};
}

TEST(ScreenPicture, EachOrderHoldsWhatTheDisplayShowsThroughChangesOfPixelsAndColours) {
  for (const ScreenPicture::Order order : {ScreenPicture::Order::kXrgb, ScreenPicture::Order::kRgba}) {
    SCOPED_TRACE(order == ScreenPicture::Order::kXrgb ? "xrgb" : "rgba");
    ScopedPc machine;
    Display& display = *machine->display();
    support::SetMode(0x13);
    support::SetDac(1, 63, 32, 0);
    for (int x = 0; x < 320; ++x) support::PutPixel(x, 7, 1);
    ScreenPicture picture(order);
    ASSERT_TRUE(picture.Update(display));
    EXPECT_EQ(Pixels(picture), Expected(display, order));
    support::PutPixel(10, 100, 1);
    ASSERT_TRUE(picture.Update(display));
    EXPECT_EQ(picture.damage(), (std::vector<ScreenRect>{{10, 100, 1, 1}}));
    EXPECT_EQ(Pixels(picture), Expected(display, order));
    // A colour change redoes its pixels, in the new colour.
    support::SetDac(1, 0, 16, 63);
    ASSERT_TRUE(picture.Update(display));
    EXPECT_EQ(picture.damage(), (std::vector<ScreenRect>{{0, 7, 320, 1}, {10, 100, 1, 1}}));
    EXPECT_EQ(Pixels(picture), Expected(display, order));
    // A pixel that takes the colour and a change of the colour in one look; a row that no longer
    // shows the colour is not redone.
    support::PutPixel(20, 150, 1);
    support::PutPixel(10, 100, 0);
    ASSERT_TRUE(picture.Update(display));
    support::PutPixel(30, 160, 1);
    support::SetDac(1, 40, 40, 0);
    ASSERT_TRUE(picture.Update(display));
    EXPECT_EQ(picture.damage(),
              (std::vector<ScreenRect>{{0, 7, 320, 1}, {20, 150, 1, 1}, {30, 160, 1, 1}}));
    EXPECT_EQ(Pixels(picture), Expected(display, order));
    // A mode of direct colour, taken whole.
    Regs r;
    r.ax = 0x4F02;
    r.bx = 0x112;  // 640 x 480, 24 bits
    Interrupt(0x10, r, r);
    PokeByte({3 * 3, 0xA000}, 0xFF);
    ASSERT_TRUE(picture.Update(display));
    EXPECT_EQ(Pixels(picture), Expected(display, order));
  }
}

TEST(ScreenPicture, DamageFarApartBecomesOneRectangleRoundItAllPastSixteen) {
  struct Case {
    int pixels;  // one a row, 20 rows apart
    size_t rects;
  } cases[] = {{1, 1}, {16, 16}, {17, 1}};
  for (const Case& c : cases) {
    ScopedPc machine;
    support::SetMode(0x12);
    ScreenPicture picture;
    ASSERT_TRUE(picture.Update(*machine->display()));
    EXPECT_TRUE(picture.taken_whole());
    for (int i = 0; i < c.pixels; ++i) support::PutPixel(5 + i, 20 * i, 9);
    ASSERT_TRUE(picture.Update(*machine->display()));
    EXPECT_FALSE(picture.taken_whole());
    ASSERT_EQ(picture.damage().size(), c.rects) << c.pixels;
    if (c.rects == 1) {
      EXPECT_EQ(picture.damage()[0], (ScreenRect{5, 0, c.pixels, 20 * (c.pixels - 1) + 1}));
    }
    EXPECT_FALSE(picture.Update(*machine->display()));
  }
}

TEST(ScreenPicture, ADirectColourScreenIsTakenWholeWhenItsGenerationMoves) {
  ScopedPc machine;
  Regs r;
  r.ax = 0x4F02;
  r.bx = 0x112;  // 640 x 480, 24 bits
  Interrupt(0x10, r, r);
  Display& display = *machine->display();
  ScreenPicture picture;
  ASSERT_TRUE(picture.Update(display));
  EXPECT_FALSE(picture.Update(display));
  PokeByte({3 * 3, 0xA000}, 0xFF);  // the blue of pixel 3
  ASSERT_TRUE(picture.Update(display));
  EXPECT_TRUE(picture.taken_whole());
  EXPECT_EQ(picture.pixels()[3], 0x0000FFu);
  // Back to colour indices of the same size: the picture is taken whole again, not patched.
  support::SetMode(0x12);
  ASSERT_TRUE(picture.Update(display));
  EXPECT_TRUE(picture.taken_whole());
  EXPECT_EQ(picture.pixels()[3], 0u);
}

}  // namespace
}  // namespace platform
