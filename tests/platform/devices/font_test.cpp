/*
 * Checks the ROM glyph tables for 8, 14 and 16 rows in two ways. One test unpacks gzipped PSF1
 * fonts with LoadPsf, finds a glyph by its Unicode value and compares it row by row with the
 * table's glyph for the matching code page 437 code. The other needs no font file and looks in the
 * tables alone for blank, solid and missing glyphs.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "platform/devices/fonts/rom_fonts.h"

namespace platform {
namespace {

// A PSF1 console font: its glyphs and the first glyph its Unicode table gives each character.
struct Psf {
  int rows = 0;
  std::vector<uint8_t> glyphs;
  std::map<uint16_t, int> glyph_of;
};

// A file that cannot be opened or has the wrong signature records a test failure and yields a font
// whose row count is still 0.
Psf LoadPsf(const std::string& name) {
  Psf font;
  std::string path = std::string(kRomFontSourceDir) + "/" + name;
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) {
    ADD_FAILURE() << "cannot open " << path;
    return font;
  }
  std::vector<uint8_t> data;
  uint8_t buffer[4096];
  for (int n; (n = gzread(in, buffer, sizeof buffer)) > 0;)
    data.insert(data.end(), buffer, buffer + n);
  gzclose(in);
  if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) {
    ADD_FAILURE() << path << " is not PSF1";
    return font;
  }
  font.rows = data[3];
  size_t count = (data[2] & 1) ? 512 : 256;
  font.glyphs.assign(data.begin() + 4, data.begin() + 4 + count * font.rows);
  size_t at = 4 + count * font.rows;
  // The Unicode table gives a glyph a list of little-endian 16-bit values ending in FFFFh, so the
  // bytes E9 00 read as 00E9h. `at` moves past the terminator too, which leaves it at the next
  // glyph's list.
  for (size_t g = 0; g < count && at + 1 < data.size(); ++g) {
    bool sequences = false;
    for (uint16_t v;
         at + 1 < data.size() && (v = data[at] | (data[at + 1] << 8), at += 2, v != 0xFFFF);) {
      // After FFFEh come multi-character sequences, whose values must not count as single
      // characters of this glyph.
      if (v == 0xFFFE) sequences = true;
      if (!sequences) font.glyph_of.emplace(v, static_cast<int>(g));
    }
  }
  return font;
}

TEST(RomFontTest, GlyphsComeFromTheConsoleFontsThroughCodePage437) {
  struct Case {
    int rows;
    const char* file;
    uint8_t code;
    uint16_t unicode;
  };
  const Case kCases[] = {
      {16, "Uni2-VGA16.psf.gz", 'A', 0x0041},
      {16, "Uni2-VGA16.psf.gz", 0x82, 0x00E9},       // é
      {16, "FullGreek-VGA16.psf.gz", 0x03, 0x2665},  // ♥, which the first font lacks
      {16, "FullGreek-VGA16.psf.gz", 0xC9, 0x2554},  // ╔, which the first font draws single
      {16, "Uni2-VGA16.psf.gz", 0xE0, 0x03B1},       // α
      {14, "Uni2-VGA14.psf.gz", 'g', 0x0067},
      {14, "FullGreek-VGA14.psf.gz", 0xBA, 0x2551},  // ║
      {14, "Uni2-VGA14.psf.gz", 0xB1, 0x2592},       // ▒
      {8, "Uni2-VGA8.psf.gz", '$', 0x0024},
      {8, "Uni2-VGA8.psf.gz", 0x01, 0x263A},  // ☺
      {8, "Uni2-VGA8.psf.gz", 0xF8, 0x00B0},  // °
  };
  std::map<std::string, Psf> fonts;
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.file << " code " << std::hex << int(c.code));
    if (!fonts.count(c.file)) fonts[c.file] = LoadPsf(c.file);
    const Psf& font = fonts[c.file];
    // Stops at a font that failed to load, before its empty glyph data could be indexed.
    ASSERT_EQ(font.rows, c.rows);
    auto it = font.glyph_of.find(c.unicode);
    ASSERT_NE(it, font.glyph_of.end());
    const uint8_t* table = c.rows == 8 ? kRomFont8x8 : c.rows == 14 ? kRomFont8x14 : kRomFont8x16;
    for (int r = 0; r < c.rows; ++r) {
      // A row is one byte: code 82h at 16 rows starts at 130 x 16 = 2080 in the ROM table, while
      // the font is indexed by its own glyph number.
      EXPECT_EQ(table[c.code * c.rows + r], font.glyphs[it->second * c.rows + r]) << "row " << r;
    }
  }
}

TEST(RomFontTest, BlanksAndTheFullBlock) {
  const std::pair<const uint8_t*, int> kTables[] = {
      {kRomFont8x8, 8}, {kRomFont8x14, 14}, {kRomFont8x16, 16}};
  for (auto [table, rows] : kTables) {
    for (int r = 0; r < rows; ++r) {
      EXPECT_EQ(table[0x00 * rows + r], 0) << rows;
      EXPECT_EQ(table[0x20 * rows + r], 0) << rows;
      EXPECT_EQ(table[0xFF * rows + r], 0) << rows;
      EXPECT_EQ(table[0xDB * rows + r], 0xFF) << rows;
    }
    // Every printable character of the code page has a glyph.
    for (int code = 0x21; code < 0xFF; ++code) {
      if (code == 0x7F) continue;
      int set = 0;
      for (int r = 0; r < rows; ++r) set += table[code * rows + r] != 0;
      EXPECT_GT(set, 0) << rows << " rows, code " << code;
    }
  }
}

}  // namespace
}  // namespace platform
