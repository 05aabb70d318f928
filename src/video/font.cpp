// Bitmap font text: the video BIOS ROM tables or a font record in memory, drawn pixel by pixel
// in a foreground and a background colour, either of which may be left out.

#include <array>
#include <optional>

#include "video/video.h"
#include "video/video_internal.h"

namespace video {

namespace {

using platform::FarPtr;
using platform::Regs;

FarPtr RomFontTable(uint8_t which) {
  Regs in;
  in.ax = 0x1130;
  in.set_bh(which);
  Regs out = internal::CallInterrupt(0x10, in);
  return {out.bp, out.es};
}

void Plot(int32_t x, int32_t y, int16_t colour) {
  if (colour < 0 || !internal::InsideX(x) || !internal::InsideY(y)) return;
  internal::Memory().WriteByte(
      internal::PixelAddress(static_cast<uint16_t>(x), static_cast<uint16_t>(y)),
      static_cast<uint8_t>(colour));
}

// The glyph rows of character c; none when the selected table has no glyph for it.
std::optional<FarPtr> GlyphAddress(uint8_t c) {
  if (VideoState.RomFont8x8 && c >= 128) {
    // The 8 x 8 ROM table stops at 127; the rest is the BIOS's second table, if it has one.
    if (VideoState.FontUpperPtr == FarPtr{}) return std::nullopt;
    return VideoState.FontUpperPtr + (c - 128u) * VideoState.FontHeight;
  }
  return VideoState.FontPtr + uint32_t{c} * VideoState.FontHeight;
}

}  // namespace

void SelectRomFont(int16_t n) {
  uint8_t which;
  uint16_t height;
  switch (n) {
    case 0:
      which = 0x03;
      height = 8;
      break;
    case 1:
      which = 0x06;
      height = 16;
      break;
    case 2:
      which = 0x02;
      height = 14;
      break;
    default:
      return;
  }
  VideoState.FontPtr = RomFontTable(which);
  VideoState.FontWidth = 8;
  VideoState.FontHeight = height;
  VideoState.RomFont8x8 = n == 0;
  // A BIOS without the second 8 x 8 table leaves ES:BP as they went in, 0:0.
  VideoState.FontUpperPtr = n == 0 ? RomFontTable(0x04) : FarPtr{};
}

void SetFont(FarPtr record) {
  platform::AddressSpace& memory = internal::Memory();
  VideoState.FontWidth = memory.ReadWord(record);
  VideoState.FontHeight = memory.ReadWord(record + 2);
  VideoState.FontPtr = record + 4;
  VideoState.RomFont8x8 = false;
  VideoState.FontUpperPtr = {};
}

void DrawString(int16_t x, int16_t y, FarPtr text, int16_t foreground, int16_t background) {
  platform::AddressSpace& memory = internal::Memory();
  int32_t pen = x;
  // With both colours drawn, a glyph row's pixels are all written, left to right, as a span
  // writes them.
  std::array<uint8_t, 64> pixels;
  const bool whole_rows = foreground >= 0 && background >= 0 && VideoState.FontWidth > 0 &&
                          VideoState.FontWidth <= pixels.size();
  // A string is at most one segment long, so text without its 0 byte still ends.
  for (uint32_t i = 0; i < 0x10000; ++i) {
    uint8_t c = memory.ReadByte(text + i);
    if (c == 0) break;
    std::optional<FarPtr> glyph = GlyphAddress(c);
    for (uint32_t r = 0; r < VideoState.FontHeight; ++r) {
      uint8_t bits = glyph ? memory.ReadByte(*glyph + r) : 0;
      // The row byte sits in the upper half of a 16-bit value rotated left once per column, so
      // columns 8 to 15 are clear and the pattern repeats from column 16 (docs/QUIRKS.md).
      uint16_t row = static_cast<uint16_t>(bits << 8);
      const int32_t at_y = y + static_cast<int32_t>(r);
      if (whole_rows) {
        // Every pixel of the row is written: the part on the target as one span.
        for (uint32_t col = 0; col < VideoState.FontWidth; ++col) {
          pixels[col] = static_cast<uint8_t>(row & 0x8000 ? foreground : background);
          row = static_cast<uint16_t>((row << 1) | (row >> 15));
        }
        internal::Columns span;
        if (internal::ClipSpan(at_y, pen, pen + VideoState.FontWidth - 1, span)) {
          internal::WriteRow(span.x, static_cast<uint16_t>(at_y), pixels.data() + span.skipped,
                             nullptr, span.count);
        }
        continue;
      }
      for (uint32_t col = 0; col < VideoState.FontWidth; ++col) {
        bool set = row & 0x8000;
        row = static_cast<uint16_t>((row << 1) | (row >> 15));
        Plot(pen + static_cast<int32_t>(col), at_y, set ? foreground : background);
      }
    }
    pen += VideoState.FontWidth;
  }
}

}  // namespace video
