#include "platform/devices/scan_out.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr uint32_t kVramKb = 256;
constexpr uint64_t kVramBytes = kVramKb * 1024;

// The card's parts that make a picture, on an address space of their own.
struct Picture {
  AddressSpace space;
  VideoMemory memory{space, kVramKb, 64, Scanout::kText};
  VgaDac dac;
  ScanOut scan;

  Picture(const CardMode& mode, uint16_t start_x = 0, uint16_t start_y = 0) {
    scan.SetMode(mode);
    scan.SetDisplayStart(start_x, start_y);
    memory.SetMode(mode.scanout, true);
  }
  const std::vector<uint8_t>& Rgb() {
    scan.RenderInto(memory, dac, image);
    return image.rgb;
  }
  ScreenImage image;
};

CardMode Mode(Scanout scanout, uint16_t width, uint16_t height, uint8_t bits, uint16_t line) {
  CardMode m;
  m.scanout = scanout;
  m.width = width;
  m.height = height;
  m.bits_per_pixel = bits;
  m.bytes_per_line = line;
  if (bits == 24) m.masks = {8, 16, 8, 8, 8, 0, 0, 0};
  return m;
}

// Generation hashes the memory a picture is made from: a byte that changes the picture changes
// the hash, also where the shown rows wrap round the end of video memory.
TEST(ScanOutTest, TheHashFollowsEveryByteThePictureShows) {
  struct Case {
    const char* what;
    CardMode mode;
    uint16_t start_x, start_y;
    uint32_t every;  // a sample of the store's bytes
  } cases[] = {
      {"80 x 25 text", Mode(Scanout::kText, 640, 400, 4, 160), 0, 0, 97},
      {"CGA 4 colours", Mode(Scanout::kCga4, 320, 200, 2, 80), 0, 0, 61},
      {"640 x 480 x 16", Mode(Scanout::kPlanar16, 640, 480, 4, 80), 0, 0, 997},
      {"640 x 480 x 256 shown from line 300, wrapping",
       Mode(Scanout::kPacked8, 640, 480, 8, 640), 0, 300, 499},
      {"320 x 200 x 24 bits from line 250, wrapping",
       Mode(Scanout::kDirect, 320, 200, 24, 960), 5, 250, 499},
  };
  for (const Case& c : cases) {
    Picture p(c.mode, c.start_x, c.start_y);
    const bool text_memory = c.mode.scanout == Scanout::kText || c.mode.scanout == Scanout::kCga4;
    uint8_t* store;
    size_t size;
    if (text_memory) {
      store = p.memory.text().data();
      size = p.memory.text().size();
    } else if (c.mode.scanout == Scanout::kPlanar16) {
      store = p.memory.planar().data();
      size = p.memory.planar().size();
    } else {
      store = p.memory.vram().data();
      size = p.memory.vram().size();
    }
    for (size_t i = 0; i < size; ++i) store[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    const std::vector<uint8_t> picture = p.Rgb();
    const uint64_t hash = p.scan.MemoryHash(p.memory);
    std::vector<size_t> at;
    for (size_t i = 0; i < size; i += c.every) at.push_back(i);
    for (size_t i = 0; i < 8; ++i) at.push_back(size - 1 - i);  // at the end, where rows wrap
    int shown = 0;
    for (size_t i : at) {
      store[i] ^= 0x05;  // in the 16 colours too
      if (p.Rgb() != picture) {
        ++shown;
        EXPECT_NE(p.scan.MemoryHash(p.memory), hash) << c.what << ": byte " << i;
      }
      store[i] ^= 0x05;
    }
    EXPECT_GT(shown, 0) << c.what;
  }
}

// The display's address counter wraps at the end of video memory, also inside a pixel.
TEST(ScanOutTest, APixelAcrossTheEndOfVideoMemoryTakesItsBytesFromTheStart) {
  // Row 0 shown from 261186 = 272 x 960 + 22 x 3: its last pixel is bytes 262143, 0 and 1, and
  // row 1 begins at byte 2.
  ASSERT_EQ(272u * 960 + 22 * 3 + 319 * 3, kVramBytes - 1);
  Picture p(Mode(Scanout::kDirect, 320, 200, 24, 960), 22, 272);
  std::vector<uint8_t>& vram = p.memory.vram();
  vram[kVramBytes - 1] = 0x56;  // blue, green, red
  vram[0] = 0x34;
  vram[1] = 0x12;
  vram[2] = 0xAB;
  vram[3] = 0xCD;
  vram[4] = 0xEF;
  const std::vector<uint8_t> rgb = p.Rgb();
  const size_t last = 319 * 3, next_row = 320 * 3;
  EXPECT_EQ(std::vector<uint8_t>(rgb.begin() + last, rgb.begin() + last + 3),
            (std::vector<uint8_t>{0x12, 0x34, 0x56}));
  EXPECT_EQ(std::vector<uint8_t>(rgb.begin() + next_row, rgb.begin() + next_row + 3),
            (std::vector<uint8_t>{0xEF, 0xCD, 0xAB}));
}

}  // namespace
}  // namespace platform
