/*
 * Builds BMP, PCX, GIF and screen dump files byte by byte, loads them on an emulated PC and checks
 * video memory, the colour registers, the console and the files left on disk. Each picture format
 * has a description struct with valid defaults and a function that turns it into file bytes, so a
 * test changes just the fields it is about. The pictures are read back from segment A000h as 320
 * bytes per row. Tests of bad files run the loader through Ending, which returns the console text
 * of the failure, and they also check whether a key was waited for.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "support/pc_rig.h"
#include "support/screen_probe.h"
#include "vga/vga.h"

namespace vga {
namespace {

using support::Dac;
using support::Rgb;
using support::SetMode;

constexpr uint16_t kVideo = 0xA000;

uint8_t Pixel(uint32_t x, uint32_t y) {
  // The offset is cut to 16 bits. Rows from 200 on give offsets from 64000 up, behind the visible
  // picture but still in the segment.
  return platform::PeekByte({static_cast<uint16_t>(320 * y + x), kVideo});
}

std::vector<uint8_t> Screen() {
  std::vector<uint8_t> bytes(64000);
  platform::CurrentMachine().memory().CopyOut({0, kVideo}, bytes.data(), 64000);
  return bytes;
}

// Low byte first, as these file formats store their numbers: 320 is 0140h and becomes 40 01.
void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

void Put32(std::string& s, uint32_t v) {
  Put16(s, static_cast<uint16_t>(v));
  Put16(s, static_cast<uint16_t>(v >> 16));
}

// The program ended by `step` with a failure; the console text it left.
std::string Ending(support::PcRig& rig, const std::function<void()>& step) {
  // Dropping earlier output lets callers compare the whole text instead of searching in it.
  rig.front_end.console.clear();
  return rig.ExpectEnd(step);
}

// ---- BMP ----

struct BmpLayout {
  int32_t width = 4;
  int32_t height = 2;
  uint16_t bits = 8;
  uint32_t compression = 0;
  const char* type = "BM";
  // Row by row as stored (bottom row first), width bytes each; padding is added.
  std::function<uint8_t(int32_t x, int32_t file_row)> pixel = [](int32_t x, int32_t row) {
    return static_cast<uint8_t>(x + 3 * row);
  };
  int32_t stored_rows = -1;  // rows in the file; -1: all
};

// Lays out a 14-byte file header, a 40-byte info header, 256 colours of 4 bytes and then the pixel
// rows. A table shorter than 1024 bytes leaves the remaining colours black.
std::string Bmp(const BmpLayout& layout, const std::vector<uint8_t>& table = {}) {
  std::string s = layout.type;
  Put32(s, 0);
  Put32(s, 0);
  // The pixels start behind both headers and the colour table, at 1078.
  Put32(s, 54 + 1024);
  Put32(s, 40);
  Put32(s, static_cast<uint32_t>(layout.width));
  Put32(s, static_cast<uint32_t>(layout.height));
  Put16(s, 1);
  Put16(s, layout.bits);
  Put32(s, layout.compression);
  // 34 bytes are written so far; the other info header fields stay zero.
  s.resize(54, '\0');
  std::string colours(1024, '\0');
  for (size_t i = 0; i < table.size(); ++i) colours[i] = static_cast<char>(table[i]);
  s += colours;
  // Rows are padded to a multiple of 4: a width of 322 gets 2 more bytes, and a width of 320 gets
  // none because the outer mask turns 4 into 0.
  int32_t padded = layout.width + ((4 - (layout.width & 3)) & 3);
  int32_t rows = layout.stored_rows < 0 ? layout.height : layout.stored_rows;
  for (int32_t r = 0; r < rows; ++r) {
    std::string row(static_cast<size_t>(padded), '\0');
    for (int32_t x = 0; x < layout.width; ++x) row[x] = static_cast<char>(layout.pixel(x, r));
    s += row;
  }
  return s;
}

TEST(LoadBmpVga, FullScreenPictureFillsEveryRowBottomUp) {
  support::PcRig rig;
  SetMode(0x13);
  BmpLayout layout;
  layout.width = 320;
  layout.height = 200;
  layout.pixel = [](int32_t x, int32_t row) { return static_cast<uint8_t>(x * 7 + row * 3 + 1); };
  std::vector<uint8_t> table(1024);
  table[4 * 9 + 0] = 255;  // blue, green, red, reserved
  table[4 * 9 + 1] = 128;
  table[4 * 9 + 2] = 2;
  table[4 * 255 + 0] = table[4 * 255 + 1] = table[4 * 255 + 2] = 255;
  rig.dir.Write("full.bmp", Bmp(layout, table));
  LoadBmpVga("full.bmp");
  for (uint32_t y = 0; y < 200; ++y) {
    for (uint32_t x = 0; x < 320; ++x) {
      // The file starts with the bottom row, so screen row 0 is file row 199.
      ASSERT_EQ(Pixel(x, y), layout.pixel(static_cast<int32_t>(x), 199 - static_cast<int32_t>(y)))
          << x << "," << y;
    }
  }
  // Table components have 8 bits and the registers 6, so each is divided by 4: red 2 gives 0,
  // green 128 gives 32, blue 255 gives 63.
  EXPECT_EQ(Dac(9), (Rgb{0, 32, 63}));
  EXPECT_EQ(Dac(255), (Rgb{63, 63, 63}));
  EXPECT_EQ(Dac(0), (Rgb{0, 0, 0}));
}

TEST(LoadBmpVga, WideRowsRunOnIntoTheNextScreenRow) {
  support::PcRig rig;
  SetMode(0x13);
  BmpLayout layout;
  layout.width = 322;  // stored in rows of 324
  layout.height = 2;
  // The two rows use separate value ranges, 1 to 100 and 101 to 200, so a pixel tells which row it
  // came from.
  layout.pixel = [](int32_t x, int32_t row) {
    return static_cast<uint8_t>(row == 0 ? 1 + x % 100 : 101 + x % 100);
  };
  rig.dir.Write("wide.bmp", Bmp(layout));
  LoadBmpVga("wide.bmp");
  // File row 0 is screen row 1 and is written first; screen row 0's tail then covers the first
  // two pixels of row 1.
  EXPECT_EQ(Pixel(0, 0), 101);
  EXPECT_EQ(Pixel(319, 0), layout.pixel(319, 1));
  EXPECT_EQ(Pixel(0, 1), layout.pixel(320, 1));
  EXPECT_EQ(Pixel(1, 1), layout.pixel(321, 1));
  EXPECT_EQ(Pixel(2, 1), layout.pixel(2, 0));
  EXPECT_EQ(Pixel(319, 1), layout.pixel(319, 0));
  EXPECT_EQ(Pixel(0, 2), layout.pixel(320, 0));
  EXPECT_EQ(Pixel(1, 2), layout.pixel(321, 0));
  // The bottom row runs on by two pixels only; the third stays as the mode switch left it.
  EXPECT_EQ(Pixel(2, 2), 0);
}

TEST(LoadBmpVga, RowsStopAtTheEndOfTheVideoSegment) {
  support::PcRig rig;
  // In the text mode the text memory lies right behind the segment: a row of 40000 bytes on
  // screen row 199 would reach it.
  for (uint16_t i = 0; i < 4000; ++i) platform::PokeByte({i, 0xB800}, static_cast<uint8_t>(i * 13));
  BmpLayout layout;
  // Row 199 starts at 63680, and 40000 bytes from there end at 103680. Text memory begins 98304
  // bytes after A000:0000, so an unlimited copy would overwrite all 4000 bytes checked here.
  layout.width = 40000;
  layout.height = 200;
  // The first stored row is the bottom one, which is all this test needs.
  layout.stored_rows = 1;
  layout.pixel = [](int32_t, int32_t) { return uint8_t{0xEE}; };
  rig.dir.Write("huge.bmp", Bmp(layout));
  LoadBmpVga("huge.bmp");
  for (uint16_t i = 0; i < 4000; ++i) {
    ASSERT_EQ(platform::PeekByte({i, 0xB800}), static_cast<uint8_t>(i * 13)) << i;
  }
}

TEST(LoadBmpVga, NamesGetTheirExtensionAndAnEmptyNameDoesNothing) {
  support::PcRig rig;
  SetMode(0x13);
  rig.dir.Write("PIC.bmp", Bmp(BmpLayout{}));
  // Trailing spaces are removed before the extension is added, or the file PIC.bmp would not be
  // found.
  LoadBmpVga("PIC  ");
  EXPECT_EQ(Pixel(1, 1), BmpLayout{}.pixel(1, 0));
  // DOS function 3Dh opens a file and 3Ch creates one. Their sum must stand still, so an empty
  // name touches no file either way.
  uint64_t opens = rig.machine->CallsAh(0x21, 0x3D) + rig.machine->CallsAh(0x21, 0x3C);
  LoadBmpVga("");
  EXPECT_EQ(rig.machine->CallsAh(0x21, 0x3D) + rig.machine->CallsAh(0x21, 0x3C), opens);
}

TEST(LoadBmpVga, WrongFilesEndWithTheirMessageAfterAKey) {
  struct Case {
    BmpLayout layout;
    bool present;
    const char* message;
  };
  // Each layout differs from a valid one in a single field, so just one check can reject it.
  BmpLayout wrong_type, compressed, four_bits, true_colour;
  wrong_type.type = "BX";
  compressed.compression = 1;
  four_bits.bits = 4;
  true_colour.bits = 24;
  for (const Case& c : {Case{wrong_type, true, "Unknown type."},
                        Case{compressed, true, "Unknown type."},
                        Case{four_bits, true, "Not an 8 bit image."},
                        Case{true_colour, true, "Not an 8 bit image."},
                        Case{BmpLayout{}, false, "Unknown type."}}) {
    support::PcRig rig;
    SetMode(0x13);
    if (c.present) rig.dir.Write("bad.bmp", Bmp(c.layout));
    rig.PushKey();
    std::string console = Ending(rig, [] { LoadBmpVga("bad"); });
    EXPECT_EQ(console, std::string(c.message) + "\r\n");
    EXPECT_EQ(rig.machine->CallsAh(0x16, 0x00), 1u);
    EXPECT_EQ(rig.machine->CallsAx(0x10, 0x0003), 0u) << "the text mode is not restored";
    // This holds for the absent file too: the loader creates it, finds no signature in it and
    // reports an unknown type.
    EXPECT_TRUE(std::filesystem::exists(rig.dir.path() / "bad.bmp"));
  }
}

// Looks at the machine from inside the key wait, since the order of message, close and wait cannot
// be told once the program has ended.
TEST(LoadBmpVga, TheMessageIsOutAndTheFileClosedWhenTheKeyIsWaitedFor) {
  support::PcRig rig;
  SetMode(0x13);
  BmpLayout wrong_type;
  wrong_type.type = "BX";
  rig.dir.Write("bad.bmp", Bmp(wrong_type));
  std::string console_at_wait;
  uint64_t closes_at_wait = 0;
  const uint64_t closes_before = rig.machine->CallsAh(0x21, 0x3E);
  rig.machine->interrupts().InstallInterrupt(0x16, [&](platform::Regs& regs) {
    // Only function 0, the blocking read, is the wait of interest; other keyboard functions return
    // with their registers unchanged.
    if (regs.ah() != 0x00) return;
    console_at_wait = rig.front_end.console;
    closes_at_wait = rig.machine->CallsAh(0x21, 0x3E);
    // Answers with a key, character 0Dh and scan code 1Ch, so that the wait ends.
    regs.ax = 0x1C0D;
  });
  Ending(rig, [] { LoadBmpVga("bad"); });
  EXPECT_EQ(console_at_wait, "Unknown type.\r\n");
  EXPECT_EQ(closes_at_wait, closes_before + 1);
}

// ---- PCX ----

struct PcxSpec {
  // The defaults describe a full 320 by 200 picture with 8 bits per pixel. The vertical bounds are
  // inclusive, so 0 to 199 means 200 rows.
  uint8_t manufacturer = 10;
  uint8_t bits = 8;
  int16_t y_min = 0;
  int16_t y_max = 199;
  int16_t bytes_per_line = 320;
  std::string data;
  std::vector<uint8_t> palette = std::vector<uint8_t>(768);
};

// Builds the 128-byte header, the packed pixels, the marker byte 0Ch and the 768 palette bytes, in
// that order.
std::string Pcx(const PcxSpec& layout) {
  std::string s(128, '\0');
  s[0] = static_cast<char>(layout.manufacturer);
  s[1] = 5;
  s[2] = 1;
  s[3] = static_cast<char>(layout.bits);
  std::string words;
  Put16(words, 0);
  Put16(words, static_cast<uint16_t>(layout.y_min));
  Put16(words, 319);
  Put16(words, static_cast<uint16_t>(layout.y_max));
  // Bytes 4 to 11 hold the window as left, top, right and bottom; the replacement has the same
  // length, so later offsets do not move.
  s.replace(4, 8, words);
  s[65] = 1;
  s[66] = static_cast<char>(layout.bytes_per_line & 0xFF);
  s[67] = static_cast<char>(layout.bytes_per_line >> 8);
  s += layout.data;
  s += '\x0C';
  s += std::string(layout.palette.begin(), layout.palette.end());
  return s;
}

// A run of n (0..63) pixels of one colour.
std::string PcxRun(int n, uint8_t colour) {
  // The top two bits mark a run and the low six hold its length, so 3 pixels of colour 7 become C3
  // 07.
  return std::string{static_cast<char>(0xC0 + n), static_cast<char>(colour)};
}

TEST(LoadPcxVga, FullWidthPictureFillsEveryColumnAndThePalette) {
  support::PcRig rig;
  SetMode(0x13);
  auto expected = [](uint32_t x, uint32_t y) -> uint8_t {
    // A single byte of 192 or more would be taken for a run, so plain pixels stay below that. The
    // first three pixels of a row use 200 to 249 and are written as a run.
    return x < 3 ? static_cast<uint8_t>(200 + y % 50) : static_cast<uint8_t>((x + y) % 192);
  };
  PcxSpec layout;
  for (uint32_t y = 0; y < 200; ++y) {
    layout.data += PcxRun(3, expected(0, y));
    for (uint32_t x = 3; x < 320; ++x) layout.data += static_cast<char>(expected(x, y));
  }
  layout.palette[0] = 255;  // register 0 keeps its colour
  layout.palette[3 * 1 + 0] = 255;
  // 81 / 4.05 is 20 on paper, but 4.05 in single precision is slightly larger, so the quotient
  // falls just below 20 and rounds down to 19.
  layout.palette[3 * 1 + 1] = 81;
  layout.palette[3 * 1 + 2] = 4;
  Rgb zero = Dac(0);
  rig.dir.Write("PIC.PCX", Pcx(layout));
  LoadPcxVga("PIC");
  for (uint32_t y = 0; y < 200; ++y) {
    for (uint32_t x = 0; x < 320; ++x) ASSERT_EQ(Pixel(x, y), expected(x, y)) << x << "," << y;
  }
  // v / 4.05 rounded down, 4.05 held in single precision: 255 gives 62, and 81 gives 19.
  EXPECT_EQ(Dac(1), (Rgb{62, 19, 0}));
  EXPECT_EQ(Dac(0), zero);
}

TEST(LoadPcxVga, RunsAndRowsFollowTheBytesPerLine) {
  support::PcRig rig;
  SetMode(0x13);
  PcxSpec layout;
  layout.bytes_per_line = 330;
  layout.y_max = 2;  // three rows
  // Row 0: C3 07 gives three pixels of 7, C0 09 nothing; then runs to column 329, the last one
  // crossing the right edge of the screen.
  layout.data = PcxRun(3, 7) + PcxRun(0, 9) + "\x05";
  for (int i = 0; i < 5; ++i) layout.data += PcxRun(60, 20);
  // Row 0 now has 3 + 0 + 1 + 300 + 26 = 330 pixels. This run covers columns 304 to 329, of which
  // the last ten are off the screen.
  layout.data += PcxRun(26, 21);
  // Rows 1 and 2 of one run each, and a fourth row the header does not have.
  for (uint8_t colour : {30, 31, 32}) {
    for (int i = 0; i < 5; ++i) layout.data += PcxRun(60, colour);
    layout.data += PcxRun(30, colour);
  }
  rig.dir.Write("runs.pcx", Pcx(layout));
  LoadPcxVga("runs.pcx");
  EXPECT_EQ(Pixel(0, 0), 7);
  EXPECT_EQ(Pixel(2, 0), 7);
  EXPECT_EQ(Pixel(3, 0), 5);
  EXPECT_EQ(Pixel(4, 0), 20);
  EXPECT_EQ(Pixel(303, 0), 20);
  EXPECT_EQ(Pixel(304, 0), 21);
  EXPECT_EQ(Pixel(319, 0), 21);
  // The ten pixels past the edge are dropped; had they run on, colour 21 would be here.
  EXPECT_EQ(Pixel(0, 1), 30);
  EXPECT_EQ(Pixel(319, 1), 30);
  EXPECT_EQ(Pixel(0, 2), 31);
  // The bounds 0 to 2 give three rows, so the data in colour 32 is not drawn.
  EXPECT_EQ(Pixel(0, 3), 0);
}

TEST(LoadPcxVga, NothingIsDrawnBelowTheScreen) {
  support::PcRig rig;
  SetMode(0x13);
  // Marks the 1536 bytes between the end of the picture and the end of the segment, so that a
  // write to row 200 or beyond shows.
  platform::CurrentMachine().memory().Fill({64000, kVideo}, 0x55, 1536);
  PcxSpec layout;
  layout.y_max = 299;
  for (int y = 0; y < 300; ++y) {
    // Five runs of 63, the longest possible, and one of 5 make a row of 320.
    for (int i = 0; i < 5; ++i) layout.data += PcxRun(63, 9);
    layout.data += PcxRun(5, 9);
  }
  rig.dir.Write("tall.pcx", Pcx(layout));
  LoadPcxVga("tall.pcx");
  EXPECT_EQ(Pixel(319, 199), 9);
  for (uint32_t i = 64000; i < 65536; ++i) {
    ASSERT_EQ(platform::PeekByte({static_cast<uint16_t>(i), kVideo}), 0x55) << i;
  }
}

// A file that was not there ends up empty on disk, and the load returns without a message, unlike
// the BMP loader's rejection of an absent file.
TEST(LoadPcxVga, AMissingFileIsCreatedAndDrawsNothing) {
  support::PcRig rig;
  SetMode(0x13);
  LoadPcxVga("NONE");
  EXPECT_TRUE(std::filesystem::exists(rig.dir.path() / "NONE.PCX"));
  EXPECT_EQ(std::filesystem::file_size(rig.dir.path() / "NONE.PCX"), 0u);
  EXPECT_EQ(Screen(), std::vector<uint8_t>(64000, 0));
}

TEST(LoadPcxVga, WrongFilesEndWithTheirMessageAfterAKey) {
  PcxSpec wrong_maker, four_bits;
  wrong_maker.manufacturer = 9;
  four_bits.bits = 4;
  // Pairs a layout with its message; each pass gets its own machine and directory.
  for (auto [layout, message] : {std::pair{wrong_maker, "Unknown type."},
                               std::pair{four_bits, "Not an 8 bit image."}}) {
    support::PcRig rig;
    SetMode(0x13);
    rig.dir.Write("bad.pcx", Pcx(layout));
    rig.PushKey();
    EXPECT_EQ(Ending(rig, [] { LoadPcxVga("bad.pcx"); }), std::string(message) + "\r\n");
    EXPECT_EQ(rig.machine->CallsAh(0x16, 0x00), 1u);
  }
}

// ---- GIF ----

// LZW codes packed least significant bit first at the sizes a decoder reads them: m + 1 bits
// after a clear code, one more each time the table grows past the largest code of that size.
std::string PackCodes(int m, const std::vector<int>& codes) {
  const int clear = 1 << m;
  // The code after the clear code is the end code, so the first free entry is clear + 2. For m = 8
  // these are 256, 257 and 258.
  int size = m + 1, free = clear + 2;
  bool after_clear = false;
  uint32_t bits = 0;
  int held = 0;
  std::string out;
  for (int code : codes) {
    // New bits go above those still held. At most 7 are left over and a code has at most 12, so 32
    // bits are enough.
    bits |= static_cast<uint32_t>(code) << held;
    held += size;
    for (; held >= 8; held -= 8, bits >>= 8) out += static_cast<char>(bits & 0xFF);
    if (code == clear) {
      size = m + 1;
      free = clear + 2;
      after_clear = true;
    } else if (after_clear) {
      // The first code has no predecessor to form a string with. If it were counted here, the size
      // would grow one code too early.
      after_clear = false;  // the code after a clear adds no entry
    } else if (free < 4096 && ++free > (1 << size) - 1 && size < 12) {
      // For m = 8, the first 255 codes after a clear code have 9 bits; by then free has reached
      // 512, past the largest 9-bit value, and the next code has 10. Growth ends at 12 bits.
      ++size;
    }
  }
  if (held > 0) out += static_cast<char>(bits & 0xFF);
  return out;
}

// The defaults give a picture of one pixel with a black global map, 2Ch as the image separator,
// and no extension. A test has to supply the codes.
struct GifSpec {
  const char* signature = "GIF87a";
  uint8_t packed = 0x87;  // global map of 256 entries
  uint8_t background = 0;
  uint8_t reserved = 0;
  std::vector<uint8_t> map = std::vector<uint8_t>(3 * 256);
  bool extension = false;
  uint8_t block = 0x2C;
  uint16_t left = 0, top = 0, width = 1, height = 1;
  uint8_t image_packed = 0;
  int m = 8;
  std::vector<int> codes;
  bool terminated = true;
};

std::string Gif(const GifSpec& g) {
  std::string s = g.signature;
  Put16(s, 320);
  Put16(s, 200);
  s += static_cast<char>(g.packed);
  s += static_cast<char>(g.background);
  s += static_cast<char>(g.reserved);
  if (g.packed & 0x80) s += std::string(g.map.begin(), g.map.end());
  // An extension with two data blocks, of 4 and 2 bytes, before the closing zero; a loader must
  // follow the lengths to find the image. The count 11 keeps that zero in the string.
  if (g.extension) s += std::string("\x21\xF9\x04\x01\x02\x03\x04\x02\xAA\xBB\x00", 11);
  s += static_cast<char>(g.block);
  Put16(s, g.left);
  Put16(s, g.top);
  Put16(s, g.width);
  Put16(s, g.height);
  s += static_cast<char>(g.image_packed);
  s += static_cast<char>(g.m);
  std::string data = PackCodes(g.m, g.codes);
  // Image data is cut into blocks of at most 255 bytes, because a single byte holds the length.
  for (size_t at = 0; at < data.size(); at += 255) {
    std::string piece = data.substr(at, 255);
    s += static_cast<char>(piece.size());
    s += piece;
  }
  // A zero length ends the image data and 3Bh ends the file.
  if (g.terminated) s += std::string("\x00\x3B", 2);
  return s;
}

// Pixels as literal codes, with a clear code now and then to keep them at 9 bits.
std::vector<int> Literals(const std::vector<int>& pixels, bool end = true) {
  std::vector<int> codes;
  for (size_t i = 0; i < pixels.size(); ++i) {
    // 200 codes between clears stay under the 255 that fit before the size grows, so the packed
    // size remains 9 bits.
    if (i % 200 == 0) codes.push_back(256);
    codes.push_back(pixels[i]);
  }
  if (end) codes.push_back(257);
  return codes;
}

TEST(LoadGifVga, PictureAtItsPlaceOnTheBackgroundWithTheMapInTheDac) {
  support::PcRig rig;
  GifSpec g;
  g.background = 5;
  g.map[3 * 9 + 0] = 255;
  g.map[3 * 9 + 1] = 130;
  g.map[3 * 9 + 2] = 7;
  g.extension = true;
  g.left = 10;
  g.top = 20;
  g.width = 100;
  g.height = 50;
  g.codes = Literals(std::vector<int>(100 * 50, 9));
  rig.dir.Write("PIC.GIF", Gif(g));
  LoadGifVga("PIC");
  // The loader sets mode 13h itself, which is why this test does not.
  EXPECT_EQ(rig.machine->CallsAx(0x10, 0x0013), 1u);
  for (uint32_t y = 0; y < 200; ++y) {
    for (uint32_t x = 0; x < 320; ++x) {
      bool inside = x >= 10 && x < 110 && y >= 20 && y < 70;
      ASSERT_EQ(Pixel(x, y), inside ? 9 : 5) << x << "," << y;
    }
  }
  // Map components are divided by 4: 255, 130 and 7 give 63, 32 and 1.
  EXPECT_EQ(Dac(9), (Rgb{63, 32, 1}));
  // The name without its extension must not be left behind as a new file.
  EXPECT_FALSE(std::filesystem::exists(rig.dir.path() / "PIC"));
}

TEST(LoadGifVga, ANameWithADotIsUsedAsItIs) {
  support::PcRig rig;
  GifSpec g;
  g.background = 44;
  g.codes = Literals({1});
  rig.dir.Write("pic.bmp", Gif(g));
  LoadGifVga("pic.bmp");
  EXPECT_EQ(Pixel(5, 5), 44);
  EXPECT_FALSE(std::filesystem::exists(rig.dir.path() / "pic.bmp.GIF"));
}

TEST(LoadGifVga, TableCodesExpandToTheirStrings) {
  support::PcRig rig;
  GifSpec g;
  g.width = 9;
  // 258 is "1 2" and 259 "2 1"; after the second clear, the code not yet in the table repeats 5.
  g.codes = {256, 1, 2, 258, 259, 256, 5, 258, 257};
  rig.dir.Write("t.gif", Gif(g));
  LoadGifVga("t.gif");
  std::vector<uint8_t> row;
  // One pixel more than the image is wide is read, to see that the last string stops at nine.
  for (uint32_t x = 0; x < 10; ++x) row.push_back(Pixel(x, 0));
  EXPECT_EQ(row, (std::vector<uint8_t>{1, 2, 1, 2, 2, 1, 5, 5, 5, 0}));
}

TEST(LoadGifVga, TheCodesAfterAClearCodeThatAreNoPixels) {
  // m = 2: clear 4, end 5. An empty picture, and a clear code twice over.
  const std::vector<std::pair<std::vector<int>, std::vector<uint8_t>>> cases = {
      {{4, 5}, {7, 7, 7}},
      {{4, 4, 1, 5}, {1, 7, 7}},
      {{4, 1, 4, 4, 2, 5}, {1, 2, 7}},
  };
  for (const auto& [codes, want] : cases) {
    support::PcRig rig;
    GifSpec g;
    // The low three bits hold the map size as a power of two less one: 1 stands for 4 entries.
    g.packed = 0x81;  // global map of 4 entries
    g.map = std::vector<uint8_t>(3 * 4);
    // 7 is no pixel value in these codes, so it marks the places left undrawn.
    g.background = 7;
    g.width = 3;
    g.m = 2;
    g.codes = codes;
    rig.dir.Write("e.gif", Gif(g));
    LoadGifVga("e.gif");
    std::vector<uint8_t> row;
    for (uint32_t x = 0; x < 3; ++x) row.push_back(Pixel(x, 0));
    EXPECT_EQ(row, want) << ::testing::PrintToString(codes);
  }
}

TEST(LoadGifVga, DataOutsideTheRulesAndAnImageWithoutWidth) {
  struct Case {
    const char* what;
    int m;
    uint16_t left, width;
    std::vector<int> codes;
    std::vector<uint8_t> want;  // the 8 pixels from (left, 0) on, background 7
  } cases[] = {
      // 258 is "0 1": the first code made it from root 0.
      {"no clear code first", 8, 0, 8, {1, 2, 258, 257}, {1, 2, 0, 1, 7, 7, 7, 7}},
      // 258 after the second clear draws its low byte and stands for "1 2" still, so the free
      // code after it is "1 2 2".
      {"a table code right after a clear code",
       8, 0, 8, {256, 1, 2, 256, 258, 258, 257}, {1, 2, 2, 1, 2, 2, 7, 7}},
      // 514 is "300 2": every pixel is the low byte of its root.
      {"roots above 255", 9, 0, 8, {512, 300, 2, 514, 513}, {44, 2, 44, 2, 7, 7, 7, 7}},
      // The row never ends: the pixels go on along row 0, and those from column 320 on are lost.
      {"an image 0 pixels wide", 8, 316, 0, {256, 1, 2, 3, 4, 5, 6, 257}, {1, 2, 3, 4, 7, 7, 7, 7}},
  };
  // In the case with m = 9 the clear code is 512 and the end code 513, which leaves 300 as a root;
  // its low byte is 300 - 256 = 44.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::PcRig rig;
    GifSpec g;
    g.background = 7;
    g.m = c.m;
    g.left = c.left;
    g.width = c.width;
    g.codes = c.codes;
    rig.dir.Write("r.gif", Gif(g));
    LoadGifVga("r.gif");
    std::vector<uint8_t> row;
    // For the image at column 316, the last four reads fall on columns 0 to 3 of row 1, where
    // pixels running past the edge would appear.
    for (uint32_t i = 0; i < 8; ++i) row.push_back(Pixel(c.left + i, 0));
    EXPECT_EQ(row, c.want);
  }
}

TEST(LoadGifVga, CodesGrowToTwelveBitsAcrossAFullScreen) {
  support::PcRig rig;
  GifSpec g;
  g.width = 320;
  g.height = 200;
  // This is the only clear code, so the table fills up to 4096 entries and the rest of the picture
  // is read at 12 bits.
  std::vector<int> codes{256};
  uint32_t seed = 12345;
  std::vector<uint8_t> expected;
  for (int i = 0; i < 64000; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The top byte is used because the low bits of such a generator repeat after a short period.
    // Unsigned overflow wraps, so the sequence is the same on each run.
    expected.push_back(static_cast<uint8_t>(seed >> 24));
    codes.push_back(expected.back());
  }
  codes.push_back(257);
  g.codes = codes;
  rig.dir.Write("full.gif", Gif(g));
  LoadGifVga("full.gif");
  EXPECT_EQ(Screen(), expected);
}

TEST(LoadGifVga, InterlacedRowsComeInFourPassesWhateverTheHeight) {
  // What each row of the image shows, its rows in the file being 10, 11, ...: a small image has
  // no rows in the passes that would start below it. Below the image the background (3) stays.
  const std::vector<std::vector<uint8_t>> cases = {
      {10, 14, 12, 15, 11, 16, 13, 17},  // 8 rows
      {10, 13, 12, 14, 11},              // 5 rows: pass 1 holds row 4
      {10, 12, 11, 13},                  // 4 rows: pass 1 is empty
      {10, 11},                          // 2 rows: passes 1 and 2 are empty
  };
  for (const std::vector<uint8_t>& want : cases) {
    support::PcRig rig;
    GifSpec g;
    g.background = 3;
    g.height = static_cast<uint16_t>(want.size());
    // Bit 6 of the image flags marks interlaced rows.
    g.image_packed = 0x40;
    std::vector<int> rows;
    // The passes take rows 0, 8, ...; then 4, 12, ...; then 2, 6, ...; then the odd ones. With 8
    // rows, the second file row, colour 11, lands on row 4.
    for (size_t i = 0; i < want.size(); ++i) rows.push_back(static_cast<int>(10 + i));
    g.codes = Literals(rows);
    rig.dir.Write("i.gif", Gif(g));
    LoadGifVga("i.gif");
    std::vector<uint8_t> column;
    // Two rows below the image are read as well, to catch a pass that goes too far.
    for (uint32_t y = 0; y < want.size() + 2; ++y) column.push_back(Pixel(0, y));
    std::vector<uint8_t> expected = want;
    expected.insert(expected.end(), {3, 3});
    EXPECT_EQ(column, expected) << want.size() << " rows";
  }
}

TEST(LoadGifVga, ColumnsPastTheRightEdgeAreDecodedButNotDrawn) {
  support::PcRig rig;
  GifSpec g;
  g.left = 310;
  g.width = 20;
  g.height = 2;
  std::vector<int> pixels;
  for (int r = 0; r < 2; ++r) {
    // The pixels are numbered 1 to 40 across both rows, so a shift of the second row by the
    // undrawn columns would be seen.
    for (int i = 0; i < 20; ++i) pixels.push_back(20 * r + i + 1);
  }
  g.codes = Literals(pixels);
  rig.dir.Write("edge.gif", Gif(g));
  LoadGifVga("edge.gif");
  for (uint32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(Pixel(310 + i, 0), i + 1);
    EXPECT_EQ(Pixel(310 + i, 1), i + 21);
    // Columns 0 to 9 of the next row are where the cut pixels would go if they ran on.
    EXPECT_EQ(Pixel(i, 1), 0);
    EXPECT_EQ(Pixel(i, 2), 0);
  }
}

TEST(LoadGifVga, DecodingEndsWithTheCodeThatLeavesRow199) {
  support::PcRig rig;
  GifSpec g;
  g.top = 199;
  g.width = 3;
  g.height = 5;
  // 258 is "7 7": its second pixel falls on row 200, behind the screen; the 9 after it is not read.
  g.codes = {256, 7, 7, 258, 9, 257};
  rig.dir.Write("low.gif", Gif(g));
  LoadGifVga("low.gif");
  EXPECT_EQ(Pixel(0, 199), 7);
  EXPECT_EQ(Pixel(2, 199), 7);
  // A string is written out whole before the end is noticed, so its second pixel reaches offset
  // 64000, the start of row 200.
  EXPECT_EQ(platform::PeekByte({64000, kVideo}), 7);
  EXPECT_NE(platform::PeekByte({64001, kVideo}), 9);
}

TEST(LoadGifVga, RowsFarBelowTheScreenWrapInsideTheSegment) {
  support::PcRig rig;
  GifSpec g;
  g.background = 3;
  g.top = 205;  // 320 x 205 = 65600, offset 64 of the segment
  g.width = 2;
  g.codes = {256, 9, 9, 257};
  rig.dir.Write("wrap.gif", Gif(g));
  LoadGifVga("wrap.gif");
  // The 16-bit offset wraps: 65600 - 65536 = 64, which is column 64 of row 0.
  EXPECT_EQ(Pixel(64, 0), 9);
  // The first code is already below row 199, so decoding ends with it and the second 9 is not
  // drawn.
  EXPECT_EQ(Pixel(65, 0), 3);
}

TEST(LoadGifVga, DecodingStopsAtTheEndOfTheFile) {
  support::PcRig rig;
  GifSpec g;
  g.width = 100;
  g.height = 100;
  // Without an end code, only running out of data can stop the decoder.
  g.codes = Literals(std::vector<int>(100 * 100, 9), false);
  g.terminated = false;
  std::string file = Gif(g);
  rig.dir.Write("cut.gif", file.substr(0, file.size() / 2));
  LoadGifVga("cut.gif");
  EXPECT_EQ(Pixel(99, 0), 9);
  // Half of the data does not reach the last row, which keeps the background.
  EXPECT_EQ(Pixel(99, 99), 0);
}

TEST(LoadGifVga, WrongFilesEndAtOnceWithTheirMessage) {
  struct Case {
    GifSpec layout;
    bool present;
    const char* message;
  };
  // Each layout breaks one rule: the signature, the reserved byte, the block type, or bit 7 of the
  // image flags, which announces a local map.
  GifSpec later, reserved, unknown_block, local_map;
  later.signature = "GIF89a";
  reserved.reserved = 1;
  unknown_block.block = 0x3B;
  local_map.image_packed = 0x80;
  for (const Case& c : {Case{later, true, "Not a GIF87a file."},
                        Case{reserved, true, "Bad screen descriptor."},
                        Case{unknown_block, true, "Unknown extension type."},
                        Case{local_map, true, "Can't handle local colormaps."},
                        Case{GifSpec{}, false, "Not a GIF87a file."}}) {
    support::PcRig rig;
    if (c.present) rig.dir.Write("bad.GIF", Gif(c.layout));
    EXPECT_EQ(Ending(rig, [] { LoadGifVga("bad"); }), std::string(c.message) + "\r\n");
    EXPECT_EQ(rig.machine->CallsAh(0x16, 0x00), 0u) << "no wait for a key";
    // The file is rejected before the switch to mode 13h, so the message appears on the text
    // screen.
    EXPECT_EQ(rig.machine->CallsAx(0x10, 0x0013), 0u);
    EXPECT_TRUE(std::filesystem::exists(rig.dir.path() / "bad.GIF"));
  }
}

// ---- Screen dumps ----

TEST(ScreenDump, SaveWritesTheHeaderAndTheScreenAndLoadRestoresIt) {
  support::PcRig rig;
  SetMode(0x13);
  std::vector<uint8_t> picture(64000);
  for (uint32_t i = 0; i < 64000; ++i) picture[i] = static_cast<uint8_t>(i * 31 / 7);
  platform::CurrentMachine().memory().CopyIn({0, kVideo}, picture.data(), 64000);
  SaveScreenVga("SCREEN.DMP");
  std::vector<uint8_t> file = rig.dir.ReadBytes("SCREEN.DMP");
  // The file is a 7-byte header and the 64000 bytes of the picture.
  ASSERT_EQ(file.size(), 64007u);
  // A tag byte, then segment A000h, offset 0 and length FA00h, which is 64000, each low byte
  // first.
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 7),
            (std::vector<uint8_t>{0xFD, 0x00, 0xA0, 0x00, 0x00, 0x00, 0xFA}));
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 7, file.end()), picture);

  // Setting the mode again clears the screen, so the comparison below cannot pass on the old
  // contents.
  SetMode(0x13);
  LoadScreenVga("SCREEN.DMP");
  EXPECT_EQ(Screen(), picture);
}

TEST(ScreenDump, LoadTakesTheLengthOfTheHeader) {
  support::PcRig rig;
  SetMode(0x13);
  // Another tag, segment and offset: ignored.
  std::string dump("\x01\x00\xB8\x10\x00\x03\x00\x0A\x0B\x0C\x0D\x0E", 12);
  // The header names segment B800h, offset 10h and length 3, and five bytes follow it. The load
  // still goes to the start of A000h and takes only three of them.
  rig.dir.Write("short.dmp", dump);
  LoadScreenVga("short.dmp");
  EXPECT_EQ(Pixel(0, 0), 0x0A);
  EXPECT_EQ(Pixel(2, 0), 0x0C);
  // The fourth byte, 0Dh, is beyond the stated length and must not appear.
  EXPECT_EQ(Pixel(3, 0), 0);
}

// Unlike the picture loaders, this one does not create an absent file but ends with the fatal
// report, which needs the queued key.
TEST(ScreenDump, LoadingAMissingFileIsFatal) {
  support::PcRig rig;
  rig.PushKey();
  std::string console = Ending(rig, [] { LoadScreenVga("NONE.DMP"); });
  EXPECT_NE(console.find("File not found\r\nHit any key to return to system"), std::string::npos)
      << console;
}

}  // namespace
}  // namespace vga
