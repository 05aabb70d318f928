#include "platform/devices/scan_out.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/devices/fonts/rom_fonts.h"

namespace platform {
namespace {

// The colours the 4-colour mode shows: background black, then light cyan, light magenta, white.
constexpr std::array<uint8_t, 4> kCgaColours = {0, 11, 13, 15};

uint8_t ExpandField(uint32_t v, uint8_t size) {
  if (size == 0) return 0;
  uint32_t max = (1u << size) - 1;
  return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

// The 2-bit pixel (x, y) of the CGA layout: even lines at 0, odd at 2000h, 80 bytes a line.
uint8_t CgaPixel(const uint8_t* text, uint32_t x, uint32_t y) {
  return (text[(y & 1) * 0x2000 + (y >> 1) * 80 + x / 4] >> (6 - 2 * (x & 3))) & 3;
}

const uint8_t* FontFor(uint8_t rows) {
  if (rows == 8) return kRomFont8x8;
  if (rows == 14) return kRomFont8x14;
  return kRomFont8x16;
}

// The first index from which a and b differ in their first n bytes, n when they do not.
size_t FirstDifference(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// One past the last index at which a and b differ in their first n bytes; 0 when they do not.
size_t EndOfDifference(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t end = n;
  for (; end >= 8; end -= 8) {
    uint64_t x, y;
    std::memcpy(&x, a + end - 8, 8);
    std::memcpy(&y, b + end - 8, 8);
    if (x != y) break;
  }
  while (end > 0 && a[end - 1] == b[end - 1]) --end;
  return end;
}

// Row y of the kept indices made what `row` holds, the pixels that changed noted.
void KeepRow(const uint8_t* row, int y, IndexedScreen& screen, ScreenChanges& changes) {
  const size_t width = static_cast<size_t>(screen.width);
  uint8_t* kept = screen.pixels.data() + size_t(y) * width;
  if (std::memcmp(kept, row, width) == 0) return;
  const size_t begin = FirstDifference(kept, row, width);
  const size_t end = EndOfDifference(kept, row, width);
  std::memcpy(kept + begin, row + begin, end - begin);
  changes.spans.push_back({y, static_cast<int>(begin), static_cast<int>(end)});
}

// Whether `now` differs from the note of it kept at `kept` (made equal when it does).
bool NoteChanged(const uint8_t* now, uint8_t* kept, size_t n) {
  if (std::memcmp(now, kept, n) == 0) return false;
  std::memcpy(kept, now, n);
  return true;
}

}  // namespace

void ScanOut::RenderInto(const VideoMemory& memory, const VgaDac& dac, ScreenImage& image) const {
  image.width = mode_.width;
  image.height = mode_.height;
  image.rgb.resize(size_t{mode_.width} * mode_.height * 3);
  uint8_t* out = image.rgb.data();
  auto put = [&out](const std::array<uint8_t, 3>& c) {
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
    out += 3;
  };
  switch (mode_.scanout) {
    case Scanout::kText: {
      // The blink attribute is shown as steady, and the cursor is not drawn.
      const uint8_t* font = FontFor(mode_.char_height);
      const auto& text = memory.text();
      uint32_t columns = mode_.width / 8;
      for (uint32_t y = 0; y < mode_.height; ++y) {
        uint32_t row = y / mode_.char_height, line = y % mode_.char_height;
        for (uint32_t column = 0; column < columns; ++column) {
          uint32_t at = (row * columns + column) * 2;
          uint8_t ch = text[at], attribute = text[at + 1];
          uint8_t bits = font[ch * mode_.char_height + line];
          auto fg = dac.Rgb(attribute & 0x0F), bg = dac.Rgb((attribute >> 4) & 0x07);
          for (int i = 7; i >= 0; --i) put((bits >> i) & 1 ? fg : bg);
        }
      }
      break;
    }
    case Scanout::kCga4:
      for (uint32_t y = 0; y < mode_.height; ++y) {
        for (uint32_t x = 0; x < mode_.width; ++x) {
          put(dac.Rgb(kCgaColours[CgaPixel(memory.text().data(), x, y)]));
        }
      }
      break;
    case Scanout::kPlanar16:
      for (uint32_t y = 0; y < mode_.height; ++y) {
        const uint8_t* store = memory.planar().data() + size_t{y} * VideoMemory::kPlanarWidth;
        for (uint32_t x = 0; x < mode_.width; ++x) put(dac.Rgb(store[x] & 15));
      }
      break;
    case Scanout::kPacked8:
    case Scanout::kDirect: {
      std::array<std::array<uint8_t, 3>, 256> colours;
      for (int i = 0; i < 256; ++i) colours[i] = dac.Rgb(static_cast<uint8_t>(i));
      const std::vector<uint8_t>& vram = memory.vram();
      uint32_t bytes = mode_.bytes_per_pixel();
      uint64_t size = vram.size();
      uint64_t start = uint64_t{start_y_} * mode_.bytes_per_line + uint64_t{start_x_} * bytes;
      const ColourMasks& m = mode_.masks;
      for (uint32_t y = 0; y < mode_.height; ++y) {
        uint64_t at = (start + uint64_t{y} * mode_.bytes_per_line) % size;
        if (bytes == 1 && at + mode_.width <= size) {
          // The common row: one byte a pixel, not reaching the end of video memory. The width
          // is read once: the picture's bytes may alias anything.
          const uint8_t* row = vram.data() + at;
          uint8_t* to = out;
          for (uint32_t x = 0, width = mode_.width; x < width; ++x, to += 3) {
            const std::array<uint8_t, 3>& c = colours[row[x]];
            to[0] = c[0];
            to[1] = c[1];
            to[2] = c[2];
          }
          out = to;
          continue;
        }
        for (uint32_t x = 0; x < mode_.width; ++x) {
          if (bytes == 1) {
            put(colours[vram[at]]);
            at = at + 1 == size ? 0 : at + 1;
            continue;
          }
          // The display wraps at the end of video memory, as its address counter does.
          uint32_t v = 0;
          for (uint32_t i = 0; i < bytes; ++i) {
            v |= uint32_t{vram[at]} << (8 * i);
            at = at + 1 == size ? 0 : at + 1;
          }
          put({ExpandField((v >> m.red_pos) & ((1u << m.red_size) - 1), m.red_size),
               ExpandField((v >> m.green_pos) & ((1u << m.green_size) - 1), m.green_size),
               ExpandField((v >> m.blue_pos) & ((1u << m.blue_size) - 1), m.blue_size)});
        }
      }
      break;
    }
  }
}

uint64_t ScanOut::MemoryHash(const VideoMemory& memory) const {
  uint64_t h = 0xCBF29CE484222325ull;
  auto mix = [&h](const uint8_t* p, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      h = (h ^ w) * 0x100000001B3ull;
      h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  };
  switch (mode_.scanout) {
    case Scanout::kText:
      mix(memory.text().data(),
          std::min<size_t>(VideoMemory::kTextSize,
                           size_t{mode_.width / 8u} * (mode_.height / mode_.char_height) * 2));
      break;
    case Scanout::kCga4: mix(memory.text().data(), 0x4000); break;
    case Scanout::kPlanar16: mix(memory.planar().data(), memory.planar().size()); break;
    case Scanout::kPacked8:
    case Scanout::kDirect: {
      const std::vector<uint8_t>& vram = memory.vram();
      uint32_t bytes = mode_.bytes_per_pixel();
      uint64_t size = vram.size();
      uint64_t start =
          (uint64_t{start_y_} * mode_.bytes_per_line + uint64_t{start_x_} * bytes) % size;
      uint64_t length =
          std::min<uint64_t>(size, uint64_t{mode_.bytes_per_line} * (mode_.height - 1) +
                                       uint64_t{mode_.width} * bytes);
      uint64_t first = std::min(length, size - start);
      mix(vram.data() + start, first);
      mix(vram.data(), length - first);
      break;
    }
  }
  return h;
}

bool ScanOut::UpdateIndexed(VideoMemory& memory, const VgaDac& dac, IndexedScreen& screen,
                            ScreenChanges& changes) {
  changes.Clear();
  if (mode_.scanout == Scanout::kDirect) return false;
  for (int i = 0; i < 256; ++i) {
    const std::array<uint8_t, 3> c = dac.Rgb(static_cast<uint8_t>(i));
    const uint32_t colour = (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
    if (screen.colours[i] != colour) {
      screen.colours[i] = colour;
      changes.colours.set(i);
    }
  }
  const size_t pixels = size_t{mode_.width} * mode_.height;
  if (screen.width != mode_.width || screen.height != mode_.height ||
      screen.pixels.size() != pixels) {
    screen.width = mode_.width;
    screen.height = mode_.height;
    screen.pixels.assign(pixels, 0);
    screen.layout = 0;
    changes.everything = true;
  }
  // What the note of the source is made of: a note of another kind is no note.
  const uint32_t layout = 1 + static_cast<uint32_t>(mode_.scanout) * 256 + mode_.char_height;
  const bool fresh = screen.layout != layout;
  screen.layout = layout;
  switch (mode_.scanout) {
    case Scanout::kPacked8: UpdatePackedRows(memory, screen, changes, fresh); break;
    case Scanout::kPlanar16: UpdatePlanarRows(memory, screen, changes, fresh); break;
    case Scanout::kCga4: UpdateCgaRows(memory, screen, changes, fresh); break;
    case Scanout::kText: UpdateTextRows(memory, screen, changes, fresh); break;
    case Scanout::kDirect: break;
  }
  if (changes.everything) {
    changes.spans.clear();
    changes.colours.set();
  }
  return true;
}

// The indices are the bytes of video memory, shown from the display start; the kept rows are
// compared with memory itself, those on marked pages only.
void ScanOut::UpdatePackedRows(VideoMemory& memory, IndexedScreen& screen,
                               ScreenChanges& changes, bool fresh) {
  // Read through the const store: taking vram() for writing would mark every page.
  const std::vector<uint8_t>& vram = std::as_const(memory).vram();
  const uint64_t size = vram.size();
  const uint64_t start = uint64_t{start_y_} * mode_.bytes_per_line + start_x_;
  memory.TakeWindowWrites();
  const Shown shown{start, mode_.bytes_per_line, mode_.width, mode_.height};
  if (fresh || memory.all_marked() || screen.keeper != keeper_ || shown != shown_) {
    // Rows shown from elsewhere, or a copy of unknown age: every page is to be looked at.
    static uint64_t keepers = 0;
    if (screen.keeper != keeper_ || screen.keeper == 0) screen.keeper = keeper_ = ++keepers;
    memory.MarkEveryPage();
    shown_ = shown;
  }
  for (uint32_t y = 0; y < mode_.height; ++y) {
    const uint64_t at = (start + uint64_t{y} * mode_.bytes_per_line) % size;
    if (at + mode_.width <= size) {
      if (memory.AnyMarked(at, mode_.width)) {
        KeepRow(vram.data() + at, static_cast<int>(y), screen, changes);
      }
      continue;
    }
    // The display wraps at the end of video memory, as its address counter does.
    screen.source.resize(mode_.width);
    for (uint32_t x = 0; x < mode_.width; ++x) screen.source[x] = vram[(at + x) % size];
    KeepRow(screen.source.data(), static_cast<int>(y), screen, changes);
  }
  memory.ClearMarks(start, start + uint64_t{mode_.height} * mode_.bytes_per_line);
}

// The note is the card's own store as it was; a row that changed is masked to its 16 colours.
void ScanOut::UpdatePlanarRows(const VideoMemory& memory, IndexedScreen& screen,
                               ScreenChanges& changes, bool fresh) const {
  const size_t width = mode_.width;
  screen.source.resize(width * mode_.height + width);
  uint8_t* row = screen.source.data() + width * mode_.height;
  for (uint32_t y = 0; y < mode_.height; ++y) {
    const uint8_t* store = memory.planar().data() + size_t{y} * VideoMemory::kPlanarWidth;
    uint8_t* note = screen.source.data() + size_t{y} * width;
    if (!NoteChanged(store, note, width) && !fresh) continue;
    for (size_t x = 0; x < width; ++x) row[x] = store[x] & 15;
    KeepRow(row, static_cast<int>(y), screen, changes);
  }
}

// The note is the interleaved text memory, 80 bytes a line.
void ScanOut::UpdateCgaRows(const VideoMemory& memory, IndexedScreen& screen,
                            ScreenChanges& changes, bool fresh) const {
  constexpr size_t kLineBytes = 80;
  const size_t width = mode_.width;
  screen.source.resize(kLineBytes * mode_.height + width);
  uint8_t* row = screen.source.data() + kLineBytes * mode_.height;
  for (uint32_t y = 0; y < mode_.height; ++y) {
    const uint8_t* line = memory.text().data() + (y & 1) * 0x2000 + (y >> 1) * kLineBytes;
    uint8_t* note = screen.source.data() + size_t{y} * kLineBytes;
    if (!NoteChanged(line, note, kLineBytes) && !fresh) continue;
    for (size_t x = 0; x < width; ++x) row[x] = kCgaColours[(line[x / 4] >> (6 - 2 * (x & 3))) & 3];
    KeepRow(row, static_cast<int>(y), screen, changes);
  }
}

// The note is the character and attribute words of each text row; a row that changed is drawn
// anew, every line of its glyphs.
void ScanOut::UpdateTextRows(const VideoMemory& memory, IndexedScreen& screen,
                             ScreenChanges& changes, bool fresh) const {
  const uint8_t* font = FontFor(mode_.char_height);
  const uint32_t columns = mode_.width / 8;
  const uint32_t rows = (mode_.height + mode_.char_height - 1) / mode_.char_height;
  const size_t row_bytes = size_t{columns} * 2;
  screen.source.resize(row_bytes * rows + mode_.width);
  uint8_t* pixels = screen.source.data() + row_bytes * rows;
  for (uint32_t row = 0; row < rows && (row + 1) * row_bytes <= VideoMemory::kTextSize; ++row) {
    const uint8_t* cells = memory.text().data() + row * row_bytes;
    uint8_t* note = screen.source.data() + row * row_bytes;
    if (!NoteChanged(cells, note, row_bytes) && !fresh) continue;
    const uint32_t lines =
        std::min<uint32_t>(mode_.char_height, mode_.height - row * mode_.char_height);
    for (uint32_t line = 0; line < lines; ++line) {
      for (uint32_t column = 0; column < columns; ++column) {
        const uint8_t ch = cells[column * 2], attribute = cells[column * 2 + 1];
        const uint8_t bits = font[ch * mode_.char_height + line];
        const uint8_t fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
        for (int i = 0; i < 8; ++i) pixels[column * 8 + i] = (bits >> (7 - i)) & 1 ? fg : bg;
      }
      KeepRow(pixels, static_cast<int>(row * mode_.char_height + line), screen, changes);
    }
  }
}

}  // namespace platform
