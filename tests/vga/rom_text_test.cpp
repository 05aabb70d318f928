/*
 * Draws text with DrawRomText and compares the whole screen, pixel by pixel, with a picture worked
 * out from the BIOS font tables. Clear sets the mode and lays down a background colour, Expected
 * computes what one pixel must be, and ExpectText walks the screen with it. Because pixels around
 * the text are compared as well, stray drawing and wrong clipping are caught too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/pc.h"
#include "platform/machine/machine.h"
#include "support/pc_rig.h"
#include "support/screen_probe.h"
#include "vga/vga.h"

namespace vga {
namespace {

using support::GetPixel;
using support::PutPixel;
using support::SetMode;

constexpr uint8_t kBackground = 3;

// Row i of a character as the BIOS keeps it: codes 0..127 at F000:FA6E, the rest where INT 1Fh
// points.
uint8_t BiosGlyphRow(uint8_t code, int i) {
  // Both tables hold 8 bytes per character. Code DBh is 219, so its row 0 is 91 * 8 = 728 bytes
  // past the INT 1Fh pointer.
  platform::FarPtr table = code < 128 ? platform::FarPtr{0xFA6E, 0xF000}
                                      : platform::CurrentMachine().interrupts().GetVector(0x1F);
  return platform::PeekByte(table + uint32_t{code % 128u} * 8u + static_cast<uint32_t>(i));
}

// What the screen must show after `text` at (x, y) over the background.
uint8_t Expected(const std::string& text, int32_t x, int32_t y, uint8_t colour, int32_t px,
                 int32_t py) {
  if (py < y || py >= y + 8 || px < x || px >= x + 8 * static_cast<int32_t>(text.size())) {
    return kBackground;
  }
  uint8_t code = static_cast<uint8_t>(text[static_cast<size_t>((px - x) / 8)]);
  // Bit 7 is the leftmost pixel. With x = -5, screen column 0 is column 5 of the first glyph and
  // tests the mask 04h. The bounds check above keeps px - x from being negative here.
  bool set = BiosGlyphRow(code, py - y) & (0x80 >> ((px - x) % 8));
  return set ? colour : kBackground;
}

struct Screen {
  uint8_t mode;
  int32_t width, height;
};

void Clear(const Screen& s) {
  SetMode(s.mode);
  // Mode 13h keeps one byte per pixel in a row, so a single fill of 320 * 200 bytes does; the
  // other mode goes through PutPixel.
  if (s.mode == 0x13) {
    platform::CurrentMachine().memory().Fill({0, 0xA000}, kBackground, 64000);
    return;
  }
  for (int32_t y = 0; y < s.height; ++y) {
    for (int32_t x = 0; x < s.width; ++x) PutPixel(x, y, kBackground);
  }
}

void ExpectText(const Screen& s, const std::string& text, int32_t x, int32_t y, uint8_t colour) {
  for (int32_t py = 0; py < s.height; ++py) {
    for (int32_t px = 0; px < s.width; ++px) {
      ASSERT_EQ(GetPixel(px, py), Expected(text, x, y, colour, px, py))
          << "'" << text << "' at " << x << "," << y << ": pixel " << px << "," << py;
    }
  }
}

TEST(DrawRomText, CharactersAreTheBiosGlyphsWithTheirZeroBitsLeft) {
  struct Case {
    Screen screen;
    std::string text;
    int32_t x, y;
    uint8_t colour;
  };
  const Screen vga{0x13, 320, 200};
  const Screen planar{0x12, 640, 480};
  // The cases cross the left, top, right and bottom edges, and codes 7Fh and 80h lie on either
  // side of the switch between the two font tables.
  for (const Case& c : {
           Case{vga, "ABC", 13, 21, 12},     // odd: C pairs with a blank
           Case{vga, "Maze!", 0, 0, 200},
           Case{vga, "edge", -5, -3, 9},     // clipped, the glyphs kept in their place
           Case{vga, "right", 300, 195, 7},  // nothing runs into the next row
           Case{vga, std::string("\x01\x7F\x80\xDB\xFF", 5), 40, 100, 14},
           Case{planar, "Hi there", 600, 470, 10},
       }) {
    platform::ScopedPc m;
    Clear(c.screen);
    DrawRomText(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), c.text, c.colour);
    ExpectText(c.screen, c.text, c.x, c.y, c.colour);
  }
}

TEST(DrawRomText, EmptyTextOrNegativeColourDrawsNothing) {
  platform::ScopedPc m;
  m->AttachProbe();
  const Screen vga{0x13, 320, 200};
  Clear(vga);
  // Taken after Clear, so that setting up the screen is not counted.
  uint64_t bios_calls = m->Calls(0x10);
  DrawRomText(10, 10, "", 15);
  DrawRomText(10, 10, "ABC", -1);
  EXPECT_EQ(m->Calls(0x10), bios_calls);
  // With an empty text, Expected gives the background everywhere, whatever the position and
  // colour.
  ExpectText(vga, "", 0, 0, 0);
}

TEST(DrawRomText, TextModeIsAnIllegalFunctionCall) {
  support::PcRig rig;
  // No mode is set in this test, so the machine is still in text mode.
  rig.PushKey();
  EXPECT_THROW(DrawRomText(0, 0, "A", 15), platform::ProgramEnd);
  EXPECT_NE(rig.front_end.console.find("Illegal function call"), std::string::npos);
}

}  // namespace
}  // namespace vga
