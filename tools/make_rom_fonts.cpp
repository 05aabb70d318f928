// Builds the video BIOS font tables (8 x 8, 8 x 14, 8 x 16, code page 437) from PSF console fonts
// and writes them as a C++ source file.
//
//   make_rom_fonts OUT.cpp FONT_DIR --rows 8 FILE... --rows 14 FILE... --rows 16 FILE...
//
// Each code of code page 437 takes its glyph from the first file, in the order given, whose Unicode
// table maps one of the code's characters to a glyph of its own (a glyph the font also uses for
// another code's character is a stand-in, such as a single-line box corner for a double one).
// Failing that, any mapped glyph will do; failing that, the 8- and 14-row tables scale down the
// 16-row glyph.

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Code page 437 as the original PC character set shows it: the control codes 01h..1Fh and 7Fh are
// the graphic characters of the screen font. Later entries of a row are stand-ins fonts may use.
const std::vector<std::vector<uint32_t>> kCp437 = {
    {0x0000},
    {0x263A},
    {0x263B},
    {0x2665},
    {0x2666},
    {0x2663},
    {0x2660},
    {0x2022},
    {0x25D8},
    {0x25CB},
    {0x25D9},
    {0x2642},
    {0x2640},
    {0x266A},
    {0x266B},
    {0x263C},
    {0x25BA, 0x25B6, 0x25B8},
    {0x25C4, 0x25C0, 0x25C2},
    {0x2195},
    {0x203C},
    {0x00B6},
    {0x00A7},
    {0x25AC},
    {0x21A8},
    {0x2191},
    {0x2193},
    {0x2192},
    {0x2190},
    {0x221F},
    {0x2194},
    {0x25B2},
    {0x25BC},
    // 20h..7Eh: ASCII, filled in below.
    {0x2302},
    {0x00C7},
    {0x00FC},
    {0x00E9},
    {0x00E2},
    {0x00E4},
    {0x00E0},
    {0x00E5},
    {0x00E7},
    {0x00EA},
    {0x00EB},
    {0x00E8},
    {0x00EF},
    {0x00EE},
    {0x00EC},
    {0x00C4},
    {0x00C5},
    {0x00C9},
    {0x00E6},
    {0x00C6},
    {0x00F4},
    {0x00F6},
    {0x00F2},
    {0x00FB},
    {0x00F9},
    {0x00FF},
    {0x00D6},
    {0x00DC},
    {0x00A2},
    {0x00A3},
    {0x00A5},
    {0x20A7},
    {0x0192},
    {0x00E1},
    {0x00ED},
    {0x00F3},
    {0x00FA},
    {0x00F1},
    {0x00D1},
    {0x00AA},
    {0x00BA},
    {0x00BF},
    {0x2310},
    {0x00AC},
    {0x00BD},
    {0x00BC},
    {0x00A1},
    {0x00AB},
    {0x00BB},
    {0x2591},
    {0x2592},
    {0x2593},
    {0x2502},
    {0x2524},
    {0x2561},
    {0x2562},
    {0x2556},
    {0x2555},
    {0x2563},
    {0x2551},
    {0x2557},
    {0x255D},
    {0x255C},
    {0x255B},
    {0x2510},
    {0x2514},
    {0x2534},
    {0x252C},
    {0x251C},
    {0x2500},
    {0x253C},
    {0x255E},
    {0x255F},
    {0x255A},
    {0x2554},
    {0x2569},
    {0x2566},
    {0x2560},
    {0x2550},
    {0x256C},
    {0x2567},
    {0x2568},
    {0x2564},
    {0x2565},
    {0x2559},
    {0x2558},
    {0x2552},
    {0x2553},
    {0x256B},
    {0x256A},
    {0x2518},
    {0x250C},
    {0x2588},
    {0x2584},
    {0x258C},
    {0x2590},
    {0x2580},
    {0x03B1},
    {0x00DF, 0x03B2},
    {0x0393},
    {0x03C0},
    {0x03A3},
    {0x03C3},
    {0x00B5, 0x03BC},
    {0x03C4},
    {0x03A6},
    {0x0398},
    {0x03A9, 0x2126},
    {0x03B4, 0x00F0},
    {0x221E},
    {0x03C6, 0x03D5, 0x2205},
    {0x03B5, 0x2208},
    {0x2229},
    {0x2261},
    {0x00B1},
    {0x2265},
    {0x2264},
    {0x2320},
    {0x2321},
    {0x00F7},
    {0x2248},
    {0x00B0},
    {0x2219, 0x00B7},
    {0x00B7, 0x2219},
    {0x221A},
    {0x207F},
    {0x00B2},
    {0x25A0},
    {0x00A0, 0x0020},
};

std::array<std::vector<uint32_t>, 256> Cp437() {
  std::array<std::vector<uint32_t>, 256> table;
  size_t k = 0;
  for (int code = 0; code < 256; ++code) {
    if (code >= 0x20 && code <= 0x7E) {
      table[code] = {static_cast<uint32_t>(code)};
    } else {
      table[code] = kCp437.at(k++);
    }
  }
  if (k != kCp437.size()) {
    std::fprintf(stderr, "make_rom_fonts: code page table has %zu rows, expected %zu\n",
                 kCp437.size(), k);
    std::exit(1);
  }
  return table;
}

struct PsfFont {
  std::string name;
  int rows = 0;
  std::vector<std::vector<uint8_t>> glyphs;
  std::map<uint32_t, int> glyph_of;  // Unicode character -> glyph index (first mapping wins)
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "make_rom_fonts: %s\n", what.c_str());
  std::exit(1);
}

std::vector<uint8_t> ReadGzip(const std::string& path) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) Fail("cannot open " + path);
  std::vector<uint8_t> data;
  uint8_t buffer[16384];
  int n;
  while ((n = gzread(in, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + n);
  bool failed = n < 0;
  gzclose(in);
  if (failed) Fail("cannot read " + path);
  return data;
}

// PSF version 1: magic 36h 04h, mode, glyph height; 256 or 512 glyphs of one byte per row; then a
// Unicode table of 16-bit values per glyph, FFFEh starting sequences, FFFFh ending the glyph's
// list.
PsfFont LoadPsf(const std::string& path) {
  std::vector<uint8_t> data = ReadGzip(path);
  if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) Fail(path + " is not a PSF1 font");
  PsfFont font;
  font.name = path.substr(path.find_last_of('/') + 1);
  uint8_t mode = data[2];
  font.rows = data[3];
  int count = (mode & 0x01) ? 512 : 256;
  size_t at = 4;
  if (font.rows == 0 || data.size() < at + size_t(count) * font.rows) Fail(path + " is truncated");
  for (int g = 0; g < count; ++g, at += font.rows) {
    font.glyphs.emplace_back(data.begin() + at, data.begin() + at + font.rows);
  }
  if (!(mode & 0x06)) Fail(path + " has no Unicode table");
  for (int g = 0; g < count; ++g) {
    bool in_sequences = false;
    for (;;) {
      if (at + 2 > data.size()) Fail(path + ": Unicode table is truncated");
      uint32_t v = data[at] | (data[at + 1] << 8);
      at += 2;
      if (v == 0xFFFF) break;
      if (v == 0xFFFE) in_sequences = true;
      if (!in_sequences) font.glyph_of.emplace(v, g);
    }
  }
  return font;
}

using Table = std::vector<uint8_t>;

// Rows of a 16-row glyph for a shorter table: 14 rows drop the top and bottom row (the font's
// leading), 8 rows merge each pair of rows.
std::vector<uint8_t> Scale(const uint8_t* glyph16, int rows) {
  std::vector<uint8_t> out(rows);
  for (int r = 0; r < rows; ++r) {
    out[r] =
        rows == 14 ? glyph16[r + 1] : static_cast<uint8_t>(glyph16[2 * r] | glyph16[2 * r + 1]);
  }
  return out;
}

Table Build(int rows, const std::vector<PsfFont>& fonts,
            const std::array<std::vector<uint32_t>, 256>& cp437, const Table* table16,
            std::map<std::string, int>& used) {
  Table table(256 * rows, 0);
  for (int code = 1; code < 256; ++code) {
    const std::vector<uint8_t>* found = nullptr;
    std::string source;
    for (int pass = 0; pass < 2 && !found; ++pass) {
      for (const PsfFont& font : fonts) {
        for (uint32_t ch : cp437[code]) {
          auto it = font.glyph_of.find(ch);
          if (it == font.glyph_of.end()) continue;
          bool shared = false;
          for (int other = 0; other < 256 && pass == 0; ++other) {
            if (other == code) continue;
            auto o = font.glyph_of.find(cp437[other][0]);
            if (o != font.glyph_of.end() && o->second == it->second) shared = true;
          }
          if (shared) continue;
          found = &font.glyphs[it->second];
          source = font.name;
          break;
        }
        if (found) break;
      }
    }
    std::vector<uint8_t> scaled;
    if (!found && table16) {
      scaled = Scale(table16->data() + code * 16, rows);
      found = &scaled;
      source = "scaled from 16 rows";
      std::printf("make_rom_fonts: %d rows: code %02Xh scaled from the 16-row glyph\n", rows, code);
    }
    if (!found) {
      std::printf("make_rom_fonts: %d rows: code %02Xh has no glyph, left blank\n", rows, code);
      continue;
    }
    std::copy(found->begin(), found->end(), table.begin() + code * rows);
    ++used[std::to_string(rows) + " rows from " + source];
  }
  return table;
}

void Emit(std::ofstream& out, const char* name, const Table& table) {
  out << "const uint8_t " << name << "[" << table.size() << "] = {";
  for (size_t i = 0; i < table.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    char hex[8];
    std::snprintf(hex, sizeof hex, " 0x%02X,", table[i]);
    out << hex;
  }
  out << "\n};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Fail("usage: make_rom_fonts OUT.cpp FONT_DIR --rows N FILE... ...");
  std::string out_path = argv[1];
  std::string dir = argv[2];
  std::map<int, std::vector<PsfFont>> sources;
  int rows = 0;
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--rows" && i + 1 < argc) {
      rows = std::atoi(argv[++i]);
      if (rows != 8 && rows != 14 && rows != 16) Fail("rows must be 8, 14 or 16");
      continue;
    }
    if (rows == 0) Fail("a font file before --rows");
    PsfFont font = LoadPsf(dir + "/" + arg);
    if (font.rows != rows) Fail(arg + " has " + std::to_string(font.rows) + " rows");
    sources[rows].push_back(std::move(font));
  }
  for (int r : {8, 14, 16}) {
    if (sources[r].empty()) Fail("no font for " + std::to_string(r) + " rows");
  }
  auto cp437 = Cp437();
  std::map<std::string, int> used;
  Table t16 = Build(16, sources[16], cp437, nullptr, used);
  Table t14 = Build(14, sources[14], cp437, &t16, used);
  Table t8 = Build(8, sources[8], cp437, &t16, used);
  for (const auto& [what, n] : used)
    std::printf("make_rom_fonts: %3d glyphs of %s\n", n, what.c_str());

  std::ofstream out(out_path);
  out << "// Generated by tools/make_rom_fonts.cpp from the console fonts in " << dir
      << ". Do not edit.\n\n#include \"platform/devices/fonts/rom_fonts.h\"\n\nnamespace platform "
         "{\n\n";
  out << "const char kRomFontSourceDir[] = \"" << dir << "\";\n\n";
  Emit(out, "kRomFont8x8", t8);
  Emit(out, "kRomFont8x14", t14);
  Emit(out, "kRomFont8x16", t16);
  out << "}  // namespace platform\n";
  out.close();
  if (!out) Fail("cannot write " + out_path);
  return 0;
}
