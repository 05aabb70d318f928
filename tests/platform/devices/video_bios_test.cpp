/*
 * Calls the video BIOS through interrupt 10h as a program would, then checks the returned
 * registers, display memory and the rendered picture. The helpers take no machine argument, so a
 * ScopedPc has to be alive before the first call, and state such as the cursor carries over from
 * one call to the next within a test. Expected glyphs are cut from the ROM font tables, and
 * expected colours are 6-bit DAC levels widened to eight bits, so 21, 42 and 63 show as 85, 170
 * and 255.
 */
#include "platform/devices/video_bios.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string_view>

#include "platform/devices/fonts/rom_fonts.h"
#include "platform/devices/pc.h"
#include "platform/devices/vga_card.h"
#include "platform/machine/machine.h"
#include "support/screen_probe.h"

namespace platform {
namespace {

Regs Int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Regs in, out;
  in.ax = ax;
  in.bx = bx;
  in.cx = cx;
  in.dx = dx;
  Interrupt(0x10, in, out);
  return out;
}

void Type(std::string_view text, uint8_t colour = 7) {
  // The cast keeps a character above 7Fh from sign-extending into AH and changing the function
  // number. The colour lands in BL, leaving BH at page 0.
  for (char c : text) Int10(0x0E00 | static_cast<uint8_t>(c), colour);
}

// A cell is a character byte followed by its attribute byte, so `attribute` is 0 or 1. `columns`
// must match the mode: (0, 23) at 80 columns is offset 3680.
uint8_t TextAt(int column, int row, int columns = 80, int attribute = 0) {
  return PeekByte({static_cast<uint16_t>((row * columns + column) * 2 + attribute), 0xB800});
}

std::array<uint8_t, 3> PixelAt(const ScreenImage& image, int x, int y) {
  const uint8_t* p = &image.rgb[(size_t(y) * image.width + x) * 3];
  return {p[0], p[1], p[2]};
}

// The cell at (column, row) of `image` shows `glyph` in `fg` on `bg`.
void ExpectGlyph(const ScreenImage& image, int column, int row, const uint8_t* glyph, int rows,
                 std::array<uint8_t, 3> fg, std::array<uint8_t, 3> bg) {
  for (int r = 0; r < rows; ++r) {
    for (int i = 0; i < 8; ++i) {
      // Bit 7 of a glyph byte is the leftmost pixel. A mismatch ends only this helper, and the
      // calling test runs on.
      bool set = glyph[r] & (0x80 >> i);
      ASSERT_EQ(PixelAt(image, column * 8 + i, row * rows + r), set ? fg : bg)
          << "glyph row " << r << " column " << i;
    }
  }
}

constexpr std::array<uint8_t, 3> kBlack = {0, 0, 0};

TEST(VideoBiosTest, StartsInTextModeThreeAndReportsModes) {
  ScopedPc m;
  Regs r = Int10(0x0F00);
  EXPECT_EQ(r.al(), 0x03);
  EXPECT_EQ(r.ah(), 80);
  EXPECT_FALSE(m->display()->GraphicsModeSeen());
  Int10(0x0001);
  EXPECT_EQ(Int10(0x0F00).ah(), 40);
  EXPECT_FALSE(m->display()->GraphicsModeSeen());
  Int10(0x0013);
  EXPECT_EQ(Int10(0x0F00).al(), 0x13);
  EXPECT_TRUE(m->display()->GraphicsModeSeen());
  Int10(0x0099);  // not a mode of this BIOS: nothing changes
  EXPECT_EQ(Int10(0x0F00).al(), 0x13);
}

TEST(VideoBiosTest, ModeSetClearsUnlessBitSevenIsSet) {
  ScopedPc m;
  Int10(0x0013);
  PokeByte({100, 0xA000}, 9);
  // 93h is mode 13h with bit 7 set; the mode query reports that bit too.
  Int10(0x0093);
  EXPECT_EQ(PeekByte({100, 0xA000}), 9);
  EXPECT_EQ(Int10(0x0F00).al(), 0x93);
  Int10(0x0013);
  EXPECT_EQ(PeekByte({100, 0xA000}), 0);
  EXPECT_EQ(Int10(0x0F00).al(), 0x13);
}

TEST(VideoBiosTest, TeletypeInTextModeWrapsAndScrolls) {
  ScopedPc m;
  Int10(0x0003);
  // Function 09h leaves the cursor where it is, so the "H" typed next replaces this "x".
  Int10(0x0900 | 'x', 0x001E, 1);  // attribute 1Eh at (0, 0): teletype keeps it
  Type("Hi");
  EXPECT_EQ(TextAt(0, 0), 'H');
  EXPECT_EQ(TextAt(0, 0, 80, 1), 0x1E);
  EXPECT_EQ(TextAt(1, 0), 'i');
  EXPECT_EQ(TextAt(1, 0, 80, 1), 0x07);
  // Backspace only moves the cursor, from column 2 to 1, so "!" overwrites the "i".
  Type("\b!\r\n");
  EXPECT_EQ(TextAt(1, 0), '!');
  Regs c = Int10(0x0300);
  EXPECT_EQ(c.dh(), 1);
  EXPECT_EQ(c.dl(), 0);

  // 80 characters fill the row and move the cursor to the next one.
  Type(std::string(80, 'a'));
  c = Int10(0x0300);
  EXPECT_EQ(c.dh(), 2);
  EXPECT_EQ(c.dl(), 0);

  // Line feeds on the last row scroll the screen up.
  Int10(0x0200, 0, 0, 24 << 8);
  Type("z\n");
  // "z" went to row 24 and the line feed scrolled once, taking it to row 23 and the row of "a"
  // from 1 to 0.
  EXPECT_EQ(TextAt(0, 0), 'a');  // row 1 moved up
  EXPECT_EQ(TextAt(0, 23), 'z');
  EXPECT_EQ(TextAt(0, 24), ' ');
  EXPECT_EQ(Int10(0x0300).dh(), 24);
}

TEST(VideoBiosTest, TeletypeDrawsGlyphsInEveryGraphicsMode) {
  struct Case {
    uint16_t ax, bx;
    const uint8_t* font;
    int rows;
    uint8_t colour;
    std::array<uint8_t, 3> rgb;
  };
  const Case kCases[] = {
      {0x0013, 0, kRomFont8x8, 8, 14, {255, 255, 85}},
      {0x0004, 0, kRomFont8x8, 8, 3, {255, 255, 255}},
      {0x0010, 0, kRomFont8x14, 14, 7, {170, 170, 170}},
      {0x0012, 0, kRomFont8x16, 16, 12, {255, 85, 85}},
      {0x4F02, 0x101, kRomFont8x16, 16, 40, {255, 0, 0}},
      {0x4F02, 0x111, kRomFont8x16, 16, 15, {255, 255, 255}},
  };
  for (const Case& c : kCases) {
    // Names the mode in failures reported from inside ExpectGlyph, which doesn't know it.
    SCOPED_TRACE(testing::Message() << "AX=" << std::hex << c.ax << " BX=" << c.bx);
    ScopedPc m;
    Int10(c.ax, c.bx);
    Type("A\r\nBg", c.colour);
    ScreenImage image = m->display()->Render();
    // A font holds `rows` bytes per character in code order: in the 8 x 16 set "A" (65) starts at
    // byte 1040.
    ExpectGlyph(image, 0, 0, c.font + 'A' * c.rows, c.rows, c.rgb, kBlack);
    ExpectGlyph(image, 0, 1, c.font + 'B' * c.rows, c.rows, c.rgb, kBlack);
    ExpectGlyph(image, 1, 1, c.font + 'g' * c.rows, c.rows, c.rgb, kBlack);
    Regs cursor = Int10(0x0300);
    EXPECT_EQ(cursor.dh(), 1);
    EXPECT_EQ(cursor.dl(), 2);

    // Scrolling moves the glyphs up one character row.
    uint8_t last_row = PeekByte({0x84, 0x40});
    Int10(0x0200, 0, 0, last_row << 8);
    Type("\n");
    image = m->display()->Render();
    ExpectGlyph(image, 0, 0, c.font + 'B' * c.rows, c.rows, c.rgb, kBlack);
  }
}

TEST(VideoBiosTest, FontTablesInRom) {
  ScopedPc m;
  Int10(0x0012);
  struct Case {
    uint8_t bh;
    const uint8_t* table;
    uint32_t size;
  };
  for (Case c : {Case{0x02, kRomFont8x14, 256 * 14}, Case{0x03, kRomFont8x8, 128 * 8},
                 Case{0x04, kRomFont8x8 + 1024, 128 * 8}, Case{0x06, kRomFont8x16, 256 * 16}}) {
    // BH picks the table and ES:BP returns its address. CX and DL describe the current screen
    // instead, so they stay the same for all four tables.
    Regs r = Int10(0x1130, c.bh << 8);
    EXPECT_EQ(r.es, 0xC000);
    std::vector<uint8_t> bytes(c.size);
    m->memory().CopyOut({r.bp, r.es}, bytes.data(), c.size);
    EXPECT_EQ(std::memcmp(bytes.data(), c.table, c.size), 0) << "BH=" << int(c.bh);
    EXPECT_EQ(r.cx, 16);  // the screen's character height, as the real BIOS answers
    EXPECT_EQ(r.dl(), 29);
  }
  // The 8 x 8 set of characters 0..127 in the system ROM, read-only.
  std::vector<uint8_t> system(1024);
  m->memory().CopyOut({0x000E, 0xFFA6}, system.data(), 1024);
  EXPECT_EQ(std::memcmp(system.data(), kRomFont8x8, 1024), 0);
  // F000:FA6E is the same address as FFA6:000E above, both linear FFA6Eh. The write has to leave
  // the ROM byte as it was.
  PokeByte({0xFA6E + 'A' * 8, 0xF000}, 0x5A);
  EXPECT_EQ(PeekByte({0xFA6E + 'A' * 8, 0xF000}), kRomFont8x8['A' * 8]);
}

TEST(VideoBiosTest, SnapOfATextScreen) {
  ScopedPc m;
  Int10(0x0003);
  Int10(0x0200, 0, 0, (2 << 8) | 5);
  // Attribute 1Eh is colour 14 on colour 1. The count in CX fills columns 5 and 6, leaving column
  // 7 blank for the check below.
  Int10(0x0900 | 'X', 0x001E, 2);  // yellow on blue, twice
  ScreenImage image = m->display()->Render();
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 400);
  const std::array<uint8_t, 3> kYellow = {255, 255, 85}, kBlue = {0, 0, 170};
  ExpectGlyph(image, 5, 2, kRomFont8x16 + 'X' * 16, 16, kYellow, kBlue);
  ExpectGlyph(image, 6, 2, kRomFont8x16 + 'X' * 16, 16, kYellow, kBlue);
  EXPECT_EQ(PixelAt(image, 7 * 8, 2 * 16), kBlack);  // a blank cell in grey on black

  Int10(0x0001);
  // The colour passed to teletype is not what shows here: text mode keeps the cell's own
  // attribute, grey on black after the mode set.
  Type("Q");
  image = m->display()->Render();
  ASSERT_EQ(image.width, 320);
  ExpectGlyph(image, 0, 0, kRomFont8x16 + 'Q' * 16, 16, {170, 170, 170}, kBlack);
}

TEST(VideoBiosTest, SnapOfModeThirteenAndItsGeneration) {
  ScopedPc m;
  Int10(0x0013);
  const Display& display = *m->display();
  uint64_t generation = display.Generation();
  // Asking for the generation must not advance it, or an unchanged screen would look changed.
  EXPECT_EQ(display.Generation(), generation);
  PokeByte({static_cast<uint16_t>(199 * 320 + 319), 0xA000}, 200);
  PokeByte({static_cast<uint16_t>(10 * 320 + 3), 0xA000}, 4);
  EXPECT_NE(display.Generation(), generation);
  generation = display.Generation();
  support::SetDac(200, 63, 32, 1);
  EXPECT_NE(display.Generation(), generation);

  ScreenImage image = display.Render();
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  // Entry 200 was set to (63, 32, 1); 32 widens to 130 and 1 to 4.
  EXPECT_EQ(PixelAt(image, 319, 199), (std::array<uint8_t, 3>{255, 130, 4}));
  EXPECT_EQ(PixelAt(image, 3, 10), (std::array<uint8_t, 3>{170, 0, 0}));
  EXPECT_EQ(PixelAt(image, 4, 10), kBlack);
  // The pixel mask selects the DAC entries the pixels show.
  PortOut(0x3C6, 0x0F);
  // 200 is C8h, and the mask 0Fh leaves 8, whose default (21, 21, 21) shows as 85.
  EXPECT_EQ(PixelAt(display.Render(), 319, 199), (std::array<uint8_t, 3>{85, 85, 85}));  // entry 8
}

}  // namespace
}  // namespace platform
