/*
 * Exercises the VESA functions of interrupt 10h on an emulated PC, from mode discovery to the
 * rendered picture. Tests call through Int10, let the BIOS fill a Block of emulated memory, and
 * check both the returned registers and the card's state. AX tells the outcome: 004Fh is success,
 * and a nonzero high byte with 4Fh below it is a failure. Most functions act on the mode set
 * before them, so a test sets a mode through 4F02h before it moves the window, the line length or
 * the display start.
 */
#include "platform/devices/vesa_bios.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/devices/pc.h"
#include "platform/devices/vga_card.h"
#include "platform/machine/machine.h"

namespace platform {
namespace {

// `esdi` is the buffer that the information calls fill through ES:DI; other calls leave it null.
Regs Int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, FarPtr esdi = {}) {
  Regs in, out;
  in.ax = ax;
  in.bx = bx;
  in.cx = cx;
  in.dx = dx;
  in.es = esdi.segment;
  in.di = esdi.offset;
  Interrupt(0x10, in, out);
  return out;
}

MachineConfig Config(uint32_t vram_kb, uint32_t granularity_kb = 64) {
  MachineConfig config;
  config.vram_kb = vram_kb;
  config.granularity_kb = granularity_kb;
  return config;
}

// A 256-byte block in conventional memory, filled with a sentinel.
struct Block {
  FarPtr at;
  // Nothing here gives the memory back, so a Block made in a loop takes a fresh stretch each time
  // round.
  explicit Block(Machine& m, uint32_t size = 512) : at(*m.Allocate(size)) {
    // EEh makes writes visible: a byte that still reads EEh was left alone by the call.
    m.memory().Fill(at, 0xEE, size);
  }
  uint8_t Byte(uint16_t offset) const { return PeekByte(at + offset); }
  uint16_t Word(uint16_t offset) const { return PeekWord(at + offset); }
  // Far pointers lie in memory with the offset word first and the segment word after it.
  FarPtr Ptr(uint16_t offset) const { return {Word(offset), Word(offset + 2)}; }
};

// Stops at a zero byte or after 256 characters, so a bad pointer cannot make it run on. On a
// controller block it ends after the signature, because the version word 0200h that follows is
// stored low byte first, as 00 02.
std::string ReadString(FarPtr p) {
  std::string s;
  for (uint8_t c; (c = PeekByte(p)) != 0 && s.size() < 256; p = p + 1)
    s.push_back(static_cast<char>(c));
  return s;
}

TEST(VesaBiosTest, ControllerBlock) {
  ScopedPc m(Config(4096));
  Block b(*m);
  Regs r = Int10(0x4F00, 0, 0, 0, b.at);
  EXPECT_EQ(r.ax, 0x004F);
  EXPECT_EQ(ReadString(b.at).substr(0, 4), "VESA");
  EXPECT_EQ(b.Word(4), 0x0200);
  EXPECT_FALSE(ReadString(b.Ptr(6)).empty());
  // 4096 KB / 64 KB = 64.
  EXPECT_EQ(b.Word(18), 64);  // TotalMemory in 64 KB units
  EXPECT_EQ(b.Byte(256), 0xEE) << "without \"VBE2\" the block is 256 bytes";
  // The mode list ends with FFFFh, and every mode in it has a mode block.
  FarPtr list = b.Ptr(14);
  int count = 0;
  for (uint16_t mode; (mode = PeekWord(list + 2 * count)) != 0xFFFF; ++count) {
    Block info(*m);
    EXPECT_EQ(Int10(0x4F01, 0, mode, 0, info.at).ax, 0x004F) << std::hex << mode;
  }
  EXPECT_GE(count, 14);

  Block v2(*m);
  // The signature must be in the block before the call, since it is how a caller asks for the
  // 512-byte form. The call overwrites it with "VESA", and a 0 in byte 511 shows that the longer
  // block was filled to its end.
  m->memory().CopyIn(v2.at, "VBE2", 4);
  Int10(0x4F00, 0, 0, 0, v2.at);
  EXPECT_EQ(ReadString(v2.at).substr(0, 4), "VESA");
  EXPECT_EQ(v2.Byte(511), 0);
  EXPECT_FALSE(ReadString(v2.Ptr(22)).empty());  // vendor name
}

TEST(VesaBiosTest, AbsentUnderNoVesa) {
  MachineConfig config;
  config.vesa = false;
  ScopedPc m(config);
  Block b(*m);
  // The mode number goes in both BX and CX because 4F02h takes it from BX and 4F01h from CX.
  for (uint16_t ax : {0x4F00, 0x4F01, 0x4F02, 0x4F03}) {
    Regs r = Int10(ax, 0x101, 0x101, 0, b.at);
    EXPECT_NE(r.ax, 0x004F);
  }
  EXPECT_EQ(b.Byte(0), 0xEE);
}

// WalkModes fills this by position, so the order of the fields must match its initialiser. `pages`
// is the block's own figure, the number of pages beyond the first.
struct Found {
  uint16_t number;
  uint16_t width, height, bytes_per_line;
  uint8_t bits, red, green, blue, pages, model;
};

// The walk of the mode search: every number from 100h to 400h through 4F01h.
std::vector<Found> WalkModes(Machine& m) {
  std::vector<Found> found;
  Block b(m, 256);
  for (uint32_t mode = 0x100; mode <= 0x400; ++mode) {
    // A failed call leaves the block as it was, so the width is cleared first. Otherwise the last
    // mode found would seem to exist under the next unused numbers too.
    PokeWord(b.at + 18, 0);
    Regs r = Int10(0x4F01, 0, static_cast<uint16_t>(mode), 0, b.at);
    if (b.Word(18) == 0) {
      EXPECT_NE(r.ax, 0x004F);
      continue;
    }
    EXPECT_EQ(r.ax, 0x004F);
    found.push_back({static_cast<uint16_t>(mode), b.Word(18), b.Word(20), b.Word(16), b.Byte(25),
                     b.Byte(31), b.Byte(33), b.Byte(35), b.Byte(29), b.Byte(27)});
  }
  return found;
}

TEST(VesaBiosTest, ModeListCoversEverySizeAndFitsTheMemory) {
  const std::pair<uint16_t, uint16_t> kSizes[] = {
      {320, 200}, {320, 240}, {320, 400}, {320, 480},  {400, 300},  {512, 384},   {640, 350},
      {640, 400}, {640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1200},
  };
  for (uint32_t vram_kb : {4096u, 512u}) {
    SCOPED_TRACE(vram_kb);
    ScopedPc m(Config(vram_kb));
    std::vector<Found> modes = WalkModes(*m);
    uint32_t vram = vram_kb * 1024;
    for (const Found& f : modes) {
      EXPECT_LE(uint32_t{f.bytes_per_line} * f.height, vram) << std::hex << f.number;
      // With 4 MB, a 640 x 480 page of 307200 bytes fits 13 times, so the block says 12. With 512
      // KB it fits once and the block says 0.
      EXPECT_EQ(f.pages, vram / (uint32_t{f.bytes_per_line} * f.height) - 1)
          << std::hex << f.number;
      // Depths round up to whole bytes: 15 bits take 2 bytes, so a line of 320 pixels is 640
      // bytes.
      EXPECT_EQ(f.bytes_per_line, f.width * ((f.bits + 7) / 8));
    }
    // Returns the lowest matching number, as the walk goes upwards, or 0 for no match. Leaving `r`
    // at 0 accepts any colour layout.
    auto first = [&](uint16_t w, uint16_t h, uint8_t bits, uint8_t r = 0, uint8_t g = 0,
                     uint8_t b = 0) {
      for (const Found& f : modes) {
        if (f.width == w && f.height == h && f.bits == bits &&
            (r == 0 || (f.red == r && f.green == g && f.blue == b))) {
          return f.number;
        }
      }
      return uint16_t{0};
    };
    for (auto [w, h] : kSizes) {
      // At 8 bits a pixel is one byte: 800 x 600 = 480000 fits in 512 KB (524288), and 1024 x 768
      // = 786432 does not.
      bool fits = uint32_t{w} * h <= vram;
      EXPECT_EQ(first(w, h, 8) != 0, fits) << w << "x" << h;
    }
    EXPECT_EQ(first(640, 480, 8), 0x101);
    EXPECT_EQ(first(640, 400, 8), 0x100);
    EXPECT_EQ(first(800, 600, 8), 0x103);
    // Each colour depth of the search has a mode; 24 bits exist beside 32 and do not stand in.
    EXPECT_EQ(first(320, 200, 15, 5, 5, 5), 0x10D);
    EXPECT_EQ(first(320, 200, 16, 5, 6, 5), 0x10E);
    // 640 x 480 x 2 = 614400 bytes, already more than 512 KB.
    EXPECT_EQ(first(640, 480, 16, 5, 6, 5) != 0, vram_kb == 4096);
    EXPECT_NE(first(320, 200, 24), 0);
    EXPECT_NE(first(320, 200, 32, 8, 8, 8), 0);
    EXPECT_EQ(first(640, 480, 32, 8, 8, 8) != 0, vram_kb == 4096);
  }
}

TEST(VesaBiosTest, ModeBlockFields) {
  ScopedPc m(Config(1024, 4));
  Block b(*m, 256);
  Regs r = Int10(0x4F01, 0, 0x101, 0, b.at);
  ASSERT_EQ(r.ax, 0x004F);
  EXPECT_EQ(b.Word(0) & 0x1B, 0x1B);  // supported, extended info, colour, graphics
  EXPECT_EQ(b.Word(0) & 0xC0, 0);     // banked windows, no linear frame buffer
  EXPECT_EQ(b.Byte(2), 0x07);
  EXPECT_EQ(b.Word(4), 4);  // WinGranularity follows --granularity-kb
  EXPECT_EQ(b.Word(6), 64);
  EXPECT_EQ(b.Word(8), 0xA000);
  EXPECT_EQ(b.Word(16), 640);
  EXPECT_EQ(b.Byte(24), 1);
  EXPECT_EQ(b.Byte(25), 8);
  EXPECT_EQ(b.Byte(27), 4);   // packed pixel
  EXPECT_EQ(b.Byte(29), 2);   // 1 MB holds three 640 x 480 pages
  EXPECT_EQ(b.Byte(255), 0);  // the whole block is written

  // A direct-colour mode tells its fields.
  ASSERT_EQ(Int10(0x4F01, 0, 0x150, 0, b.at).ax, 0x004F);
  EXPECT_EQ(b.Byte(27), 6);
  // Pairs of field size and bit position, for red, green, blue and the reserved bits: red is 8
  // bits from bit 16, blue 8 bits from bit 0.
  const uint8_t kFields32[] = {8, 16, 8, 8, 8, 0, 8, 24};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b.Byte(31 + i), kFields32[i]) << i;

  // Unknown modes, BIOS modes and the planar VESA numbers fail and leave the block alone.
  for (uint16_t mode : {0x102, 0x13, 0x1FF, 0x301}) {
    Block untouched(*m, 256);
    EXPECT_EQ(Int10(0x4F01, 0, mode, 0, untouched.at).ax, 0x014F) << std::hex << mode;
    EXPECT_EQ(untouched.Word(18), 0xEEEE);
  }
}

TEST(VesaBiosTest, SetAndCurrentMode) {
  ScopedPc m;
  VgaCard& card = *m->Find<VgaCard>();
  EXPECT_EQ(Int10(0x4F03).bx, 0x0003);
  EXPECT_EQ(Int10(0x4F02, 0x101).ax, 0x004F);
  EXPECT_EQ(Int10(0x4F03).bx, 0x101);
  EXPECT_EQ(card.mode().width, 640);
  // Written straight into video memory, so that only a mode set can change it.
  card.vram()[1000] = 7;
  EXPECT_EQ(Int10(0x4F02, 0x8101).ax, 0x004F);  // bit 15: keep the memory
  EXPECT_EQ(card.vram()[1000], 7);
  EXPECT_EQ(Int10(0x4F03).bx, 0x8101);
  Int10(0x4F02, 0x101);
  EXPECT_EQ(card.vram()[1000], 0);

  EXPECT_EQ(Int10(0x4F02, 0x0013).ax, 0x004F);  // a BIOS mode through VBE
  EXPECT_EQ(Int10(0x4F03).bx, 0x0013);
  EXPECT_EQ(Int10(0x0F00).al(), 0x13);
  // A planar number, 101h with the linear frame buffer bit (4000h), and a number that is no mode.
  // The refused calls must leave mode 13h in place.
  for (uint16_t bx : {0x102, 0x4101, 0x0099}) {
    EXPECT_EQ(Int10(0x4F02, bx).ax, 0x014F) << std::hex << bx;
  }
  EXPECT_EQ(Int10(0x4F03).bx, 0x0013);
  Int10(0x0003);
  EXPECT_EQ(Int10(0x4F03).bx, 0x0003);
}

TEST(VesaBiosTest, WindowPositionInGranularityUnits) {
  struct Case {
    uint32_t granularity_kb;
    uint16_t position;
    uint32_t base;
  };
  // Block 3 of a 64 KB-block layout is position 48 at 4 KB and 3 at 64 KB.
  for (Case c :
       {Case{4, 48, 0x30000}, Case{64, 3, 0x30000}, Case{4, 5, 0x5000}, Case{1, 1, 0x400}}) {
    SCOPED_TRACE(c.granularity_kb);
    ScopedPc m(Config(1024, c.granularity_kb));
    VgaCard& card = *m->Find<VgaCard>();
    Int10(0x4F02, 0x101);
    // BH = 0 sets the window and BH = 1 reads it back. The base is position x granularity: 48 x 4
    // KB = 30000h.
    EXPECT_EQ(Int10(0x4F05, 0x0000, 0, c.position).ax, 0x004F);
    EXPECT_EQ(Int10(0x4F05, 0x0100).dx, c.position);
    PokeByte({0x0000, 0xA000}, 0x5A);
    EXPECT_EQ(card.vram()[c.base], 0x5A);
    // The other direction: a byte put in video memory must show through the window.
    card.vram()[c.base + 0x0FFF] = 0x77;
    EXPECT_EQ(PeekByte({0x0FFF, 0xA000}), 0x77);
  }
  ScopedPc m(Config(1024, 4));
  Int10(0x4F02, 0x101);
  EXPECT_EQ(Int10(0x4F05, 0x0001, 0, 1).ax, 0x014F) << "there is no window B";
  // 256 x 4 KB is exactly 1 MB, the first position with no memory behind it. The refusal leaves
  // the position at 0.
  EXPECT_EQ(Int10(0x4F05, 0x0000, 0, 256).ax, 0x014F) << "beyond the memory";
  EXPECT_EQ(Int10(0x4F05, 0x0100).dx, 0);
  // A window that runs past the end of video memory shows nothing there.
  EXPECT_EQ(Int10(0x4F05, 0x0000, 0, 255).ax, 0x004F);
  // Position 255 starts 4 KB before the end, so offset 0FFFh is the last byte of video memory and
  // 1000h reads as FFh.
  PokeByte({0x0FFF, 0xA000}, 1);
  EXPECT_EQ(PeekByte({0x0FFF, 0xA000}), 1);
  EXPECT_EQ(PeekByte({0x1000, 0xA000}), 0xFF);

  // The window function of the mode block does what 4F05h does.
  Block b(*m, 256);
  Int10(0x4F01, 0, 0x101, 0, b.at);
  Regs call;
  call.bx = 0x0000;
  call.dx = 16;
  // Goes through the far pointer at offset 12 instead of the interrupt, with the position in DX as
  // before.
  m->FarCall(b.Ptr(12), call);
  EXPECT_EQ(Int10(0x4F05, 0x0100).dx, 16);
}

TEST(VesaBiosTest, LogicalLineLength) {
  ScopedPc m(Config(1024));
  EXPECT_EQ(Int10(0x4F06, 0x0001).ax, 0x034F) << "not in a VESA mode";
  Int10(0x4F02, 0x101);
  Regs r = Int10(0x4F06, 0x0001);
  EXPECT_EQ(r.ax, 0x004F);
  EXPECT_EQ(r.bx, 640);
  EXPECT_EQ(r.cx, 640);
  EXPECT_EQ(r.dx, 1638);  // 1 MB of 640-byte lines

  // BL = 0 sets the length in pixels, 1 reads it, 2 sets it in bytes and 3 asks for the longest.
  // BX returns bytes, CX pixels and DX the lines that fit in memory.
  r = Int10(0x4F06, 0x0000, 1024);
  EXPECT_EQ(r.ax, 0x004F);
  EXPECT_EQ(r.bx, 1024);
  EXPECT_EQ(r.cx, 1024);
  EXPECT_EQ(r.dx, 1024);
  EXPECT_EQ(Int10(0x4F06, 0x0001).bx, 1024);
  EXPECT_EQ(m->Find<VgaCard>()->mode().bytes_per_line, 1024);

  EXPECT_EQ(Int10(0x4F06, 0x0000, 320).cx, 640) << "never shorter than the screen";
  EXPECT_EQ(Int10(0x4F06, 0x0000, 4000).ax, 0x024F) << "480 lines of 4000 bytes do not fit";
  // Still 640 from the call before: the refused length changed nothing.
  EXPECT_EQ(Int10(0x4F06, 0x0001).bx, 640);
  r = Int10(0x4F06, 0x0003);
  EXPECT_EQ(r.bx, 1048576 / 480);
  EXPECT_EQ(r.cx, 1048576 / 480);

  Int10(0x4F02, 0x111);  // 2 bytes a pixel: a length in bytes is rounded to whole pixels
  // 1601 bytes round up to 801 pixels, which take 1602 bytes.
  r = Int10(0x4F06, 0x0002, 1601);
  EXPECT_EQ(r.bx, 1602);
  EXPECT_EQ(r.cx, 801);
}

TEST(VesaBiosTest, DisplayStartIsWhatTheMonitorShows) {
  ScopedPc m(Config(1024));
  EXPECT_EQ(Int10(0x4F07, 0x0000, 0, 10).ax, 0x034F);
  Int10(0x4F02, 0x101);
  VgaCard& card = *m->Find<VgaCard>();
  card.vram()[480 * 640 + 8] = 40;  // default red
  EXPECT_EQ(Int10(0x4F07, 0x0000, 8, 480).ax, 0x004F);
  Regs r = Int10(0x4F07, 0x0001);
  EXPECT_EQ(r.cx, 8);
  EXPECT_EQ(r.dx, 480);
  ScreenImage image = m->display()->Render();
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  EXPECT_EQ(image.rgb[0], 255);
  EXPECT_EQ(image.rgb[1], 0);

  // BL = 80h sets the start once the vertical retrace begins.
  uint64_t retrace = card.NextRetraceUs(m->NowUs());
  EXPECT_EQ(Int10(0x4F07, 0x0080, 0, 0).ax, 0x004F);
  EXPECT_GE(m->NowUs(), retrace);
  EXPECT_LT(m->NowUs(), retrace + 64);
  EXPECT_EQ(Int10(0x4F07, 0x0001).dx, 0);
}

TEST(VesaBiosTest, DirectColourModesRenderThroughTheirFields) {
  struct Case {
    uint16_t mode;
    std::vector<uint8_t> pixel;
    std::array<uint8_t, 3> rgb;
  };
  // Pixel bytes are stored low byte first: 1F 7C is 7C1Fh, with red 31, green 0 and blue 31, each
  // widened to 0 to 255. The fourth byte of the 32-bit pixel, AAh, must not affect the colour.
  const Case kCases[] = {
      {0x110, {0x1F, 0x7C}, {255, 0, 255}},  // 1:5:5:5, red and blue full
      {0x111, {0x00, 0xF8}, {255, 0, 0}},    // 5:6:5 red
      {0x112, {0x00, 0x80, 0xFF}, {255, 128, 0}},
      {0x151, {0xFF, 0x00, 0x10, 0xAA}, {16, 0, 255}},
  };
  for (const Case& c : kCases) {
    ScopedPc m;
    ASSERT_EQ(Int10(0x4F02, c.mode).ax, 0x004F);
    VgaCard& card = *m->Find<VgaCard>();
    uint32_t at = card.mode().bytes_per_line * 2 + 3 * static_cast<uint32_t>(c.pixel.size());
    std::copy(c.pixel.begin(), c.pixel.end(), card.vram().begin() + at);
    ScreenImage image = m->display()->Render();
    const uint8_t* p = &image.rgb[(2 * image.width + 3) * 3];
    EXPECT_EQ((std::array<uint8_t, 3>{p[0], p[1], p[2]}), c.rgb) << std::hex << c.mode;
  }
}

}  // namespace
}  // namespace platform
