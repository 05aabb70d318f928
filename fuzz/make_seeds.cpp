// Writes the seed corpus of every harness into DIR/<harness>/: the small pictures of the loader
// tests (our own encoders and those of other programs), palette texts, fonts, screen dumps and
// input scripts. The shipped levels are copied beside them by the build.
//
//   make_seeds DIR

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/fixtures/outside_pictures.h"
#include "svga/fixtures/picture_files.h"
#include "svga/fixtures/reference_gifs.h"

namespace {

namespace fs = std::filesystem;
using picture_files::Rgb;

// main sets this before it calls a writer; Write builds each output path from it.
fs::path g_root;

// Missing directories are made on the way, and a file of the same name is replaced. Binary mode
// keeps the "\n" and "\r\n" of the text seeds as given on any host. A failed open also shows in
// the test after the write, and ends the program with exit code 1.
void Write(const std::string& harness, const std::string& name, const std::string& bytes) {
  fs::path dir = g_root / harness;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_seeds: cannot write %s\n", (dir / name).c_str());
    std::exit(1);
  }
}

// The length comes from the array type, so zero bytes inside a picture do not end it early.
template <size_t N>
std::string Bytes(const unsigned char (&array)[N]) {
  return std::string(reinterpret_cast<const char*>(array), N);
}

// The casts keep the low eight bits, so the components wrap instead of growing past 255. Entry 100
// is (188, 211, 25), from 700, -45 and 1305.
std::vector<Rgb> Colours(int count) {
  std::vector<Rgb> colours;
  for (int i = 0; i < count; ++i) {
    colours.push_back({static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i * 3),
                       static_cast<uint8_t>(i * 13 + 5)});
  }
  return colours;
}

// Stays in 0..199, inside a palette of 256 colours; a picture with fewer colours has to reduce it
// further. Pixel (20, 12) gives 60 + 60 = 120.
uint8_t Pixel(int x, int y) { return static_cast<uint8_t>((x * 3 + y * 5) % 200); }

// Each picture kind goes to the SVGA loader and to its VGA twin.
void Picture(const std::string& kind, const std::string& name, const std::string& bytes) {
  // The directory must carry the harness name: "pcx" fills pcx_fuzz and vga_pcx_fuzz.
  Write(kind + "_fuzz", name, bytes);
  Write("vga_" + kind + "_fuzz", name, bytes);
}

void Pictures() {
  using namespace picture_files;
  Picture("bmp", "pillow.bmp", Bytes(outside_pictures::kPillowBmp));
  Picture("bmp", "magick8.bmp", Bytes(outside_pictures::kMagick8Bmp));
  Picture("bmp", "magick4.bmp", Bytes(outside_pictures::kMagick4Bmp));
  Picture("bmp", "magick_rle.bmp", Bytes(outside_pictures::kMagickRleBmp));
  Picture("bmp", "own8.bmp", Bmp(21, 13, 8, Pixel, Colours(256)));
  // Sixteen colours need indices 0..15, hence the remainder: 120 at (20, 12) becomes 8.
  Picture("bmp", "own4.bmp", Bmp(21, 13, 4, [](int x, int y) { return Pixel(x, y) % 16; },
                                 Colours(16)));

  Picture("pcx", "pillow.pcx", Bytes(outside_pictures::kPillowPcx));
  Picture("pcx", "magick.pcx", Bytes(outside_pictures::kMagickPcx));
  // Columns 3..22 and rows 2..14 make the 20 x 13 pixels that PcxRows is given; change these
  // numbers together.
  Picture("pcx", "own.pcx", Pcx(3, 2, 22, 14, 20, PcxRows(20, 13, Pixel), Colours(256)));

  Picture("gif", "pillow.gif", Bytes(outside_pictures::kPillowGif));
  Picture("gif", "magick.gif", Bytes(outside_pictures::kMagickGif));
  Picture("gif", "reference.gif", Bytes(kReferenceGif));
  Picture("gif", "reference_interlaced.gif", Bytes(kReferenceInterlacedGif));
  // Values stay in 0..15 to fit the 4-bit codes and the 16 colours below: (18, 10) gives 38 % 16 =
  // 6.
  auto small = [](int x, int y) { return static_cast<uint8_t>((x + 2 * y) % 16); };
  GifImage rows{4, 3, 19, 11, false, 4, SubBlocks(PackCodes(LzwCodes(RowOrder(19, 11, small), 4)))};
  Picture("gif", "own.gif", Gif(40, 30, 4, Colours(16), 2, rows));
  // The interlace flag and the row order belong together: with true, the pixels must be coded in
  // InterlacedOrder, not RowOrder.
  GifImage interlaced{0, 0, 19, 11, true, 4,
                      SubBlocks(PackCodes(LzwCodes(InterlacedOrder(19, 11, small), 4, 20)))};
  Picture("gif", "own_interlaced.gif", Gif(19, 11, 4, Colours(16), 0, interlaced));
}

// A BSAVE dump of the start of the VGA screen: tag FDh, segment, offset, length, the bytes.
void ScreenDumps() {
  // Length 0 leaves the header alone, 1000 stops 40 pixels into the fourth row of a 320-pixel
  // screen, and 3200 fills exactly ten rows.
  for (uint16_t length : {uint16_t{0}, uint16_t{1000}, uint16_t{3200}}) {
    std::string dump = "\xFD";
    picture_files::Append16(dump, 0xA000);
    picture_files::Append16(dump, 0);
    picture_files::Append16(dump, length);
    // Since 11 is odd, 256 successive bytes take every value once before the pattern repeats.
    for (uint16_t i = 0; i < length; ++i) dump += static_cast<char>(i * 11 % 256);
    Write("vga_screen_fuzz", "screen" + std::to_string(length) + ".dmp", dump);
  }
}

// As SavePaletteText writes them: 256 lines of three fields, two places below 10.
void PaletteTexts() {
  // 5 becomes "05" and 10 becomes " 10", so fields, and with them lines, vary in length.
  auto field = [](int v) { return v < 10 ? "0" + std::to_string(v) : " " + std::to_string(v); };
  std::string greys, colours;
  for (int i = 0; i < 256; ++i) {
    // The DAC takes components of 0..63: i / 4 covers that range with four equal greys per step,
    // and the remainders by 64 below keep the colours inside it.
    greys += field(i / 4) + " " + field(i / 4) + " " + field(i / 4) + "\r\n";
    colours += field(i * 7 % 64) + " " + field(63 - i % 64) + " " + field(i * 13 % 64) + "\r\n";
  }
  Write("palette_text_fuzz", "greys.pal", greys);
  Write("palette_text_fuzz", "colours.pal", colours);
  // Two lines instead of 256, so the text ends long before the palette is full.
  Write("palette_text_fuzz", "short.pal", "05 20 63\r\n 10 00 01\r\n");
}

// A font record: width, height, then `height` rows of each of the 256 codes.
void Fonts() {
  for (auto [width, height] : {std::pair{8, 8}, std::pair{8, 16}, std::pair{5, 7}}) {
    std::string font;
    picture_files::Append16(font, static_cast<uint32_t>(width));
    picture_files::Append16(font, static_cast<uint32_t>(height));
    for (int code = 0; code < 256; ++code) {
      for (int row = 0; row < height; ++row) {
        // Moves the glyph's bits to the top of the byte; the cast drops what passes bit 7. At
        // width 5, code 1, row 0, 25h shifted by 3 is 128h and is stored as 28h.
        font += static_cast<char>(((code * 37 + row * 11) & 0xFF) << (8 - width));
      }
    }
    // The largest font, 8 x 16, is 4 + 256 * 16 = 4100 bytes, so the limit cuts none of the three.
    Write("font_fuzz", "font" + std::to_string(width) + "x" + std::to_string(height) + ".fnt",
          font.substr(0, 4100));
  }
}

void InputScripts() {
  Write("input_script_fuzz", "walk.txt",
        "# walk two steps, look, and leave\nkey up 2\nwait 500\nsnap start.png\nkey esc\n");
  Write("input_script_fuzz", "every.txt",
        "key space\n\ntype Hello, World!\nmouse 320 240 1\nmouse 0 0\nwait 0\n"
        "key f10 3\nkey S\nkey backspace\nkey enter\nkey tab\nmouse 639 479 7\nkey ,\n");
  // The first line has the form used above; "jump" occurs in neither of the other scripts.
  Write("input_script_fuzz", "bad.txt", "key up\njump 3\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  // Has to come before the calls below, which all write under it.
  g_root = argv[1];
  Pictures();
  ScreenDumps();
  PaletteTexts();
  Fonts();
  InputScripts();
  return 0;
}
