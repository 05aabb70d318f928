// Images and spans: rectangles and rows between the drawing target and memory, the colour key,
// and affine texture mapping onto spans and triangles.

#include <cstring>
#include <utility>

#include "platform/runtime/work.h"
#include "video/video.h"
#include "video/video_internal.h"

namespace video {

using internal::Bytes;
using internal::Fixed;
using internal::Slope;
using internal::YResolution;

namespace {

uint16_t HeaderWord(Bytes image, uint32_t at) {
  uint8_t word[2];
  internal::ReadBytes(image, at, word, 2);
  return static_cast<uint16_t>(word[0] | (word[1] << 8));
}

void TexturedSpan(int32_t y, int32_t x1, int32_t x2, int32_t tx1, int32_t tx2, int32_t ty1,
                  int32_t ty2, Bytes image) {
  uint32_t width = uint32_t{HeaderWord(image, 0)} + 1;
  uint32_t height = uint32_t{HeaderWord(image, 2)} + 1;
  if (x1 >= x2) {
    std::swap(x1, x2);
    std::swap(tx1, tx2);
    std::swap(ty1, ty2);
  }
  int32_t dtx = Slope(tx2 - tx1, x2 - x1);
  int32_t dty = Slope(ty2 - ty1, x2 - x1);
  internal::Columns span;
  if (!internal::ClipSpan(y, x1, x2, span)) return;
  uint32_t tx = static_cast<uint32_t>(Fixed(tx1)) + span.skipped * static_cast<uint32_t>(dtx);
  uint32_t ty = static_cast<uint32_t>(Fixed(ty1)) + span.skipped * static_cast<uint32_t>(dty);
  int32_t key = internal::ImageKey(VideoState.TransparentColor);
  // The library's own work: the two slopes' divisions and the set-up, then for each pixel the
  // texture position stepped, tested and turned into the texel's offset (docs/SPEED.md).
  platform::WorkPrice({.clocks = 120 + 16 * span.count}).Charge();
  uint8_t* pixels = internal::Scratch(0, span.count);
  uint8_t* mask = internal::Scratch(1, span.count);
  for (uint32_t i = 0; i < span.count; ++i) {
    uint16_t u = static_cast<uint16_t>(static_cast<int32_t>(tx) >> 16);
    uint16_t v = static_cast<uint16_t>(static_cast<int32_t>(ty) >> 16);
    mask[i] = 0;
    if (u < width && v < height) {
      uint8_t texel = internal::ReadByteAt(image, kImageHeaderBytes + v * width + u);
      pixels[i] = texel;
      mask[i] = key < 0 || texel != key;
    }
    tx += static_cast<uint32_t>(dtx);
    ty += static_cast<uint32_t>(dty);
  }
  internal::WriteRow(span.x, static_cast<uint16_t>(y), pixels, mask, span.count);
}

}  // namespace

namespace internal {

namespace {

[[gnu::noinline]] void WriteRowFromAnyWay(uint16_t x, uint16_t y, Bytes source, uint32_t at,
                                          uint32_t count, int32_t key) {
  const uint8_t* pixels = RowVisible(x, y, count) ? BytesToRead(source, at, count) : nullptr;
  if (pixels) {
    platform::AddressSpace& memory = Memory();
    const platform::AddressSpace::View& view = Window(memory);
    if (view.writable) {
      StoreRow(memory, view, view.data + static_cast<uint16_t>(LinearOffset(x, y)), pixels, count,
               key);
      return;
    }
  } else {
    uint8_t* row = Scratch(0, count);
    ReadBytes(source, at, row, count);
    pixels = row;
  }
  WriteKeyedRow(x, y, pixels, count, key);
}

}  // namespace

void WriteRowFrom(uint16_t x, uint16_t y, Bytes source, uint32_t at, uint32_t count, int32_t key) {
  // The source's bytes themselves, when no call comes between reading and writing them: straight
  // into the window when it is host memory.
  platform::AddressSpace& memory = Memory();
  const platform::AddressSpace::View* view;
  if (uint8_t* to = RowAtHand(memory, x, y, count, true, view)) {
    if (const uint8_t* pixels = BytesToRead(source, at, count)) {
      return StoreRow(memory, *view, to, pixels, count, key);
    }
  }
  WriteRowFromAnyWay(x, y, source, at, count, key);
}

uint32_t PutRowsFrom(uint16_t x, uint16_t y, uint32_t rows, Bytes source, uint32_t at,
                     uint32_t stride, uint32_t count, int32_t key) {
  platform::AddressSpace& memory = Memory();
  uint32_t done = 0;
  while (done < rows) {
    const platform::AddressSpace::View* view;
    uint8_t* to = RowAtHand(memory, x, y, count, true, view);
    // The rows from here on that lie wholly in the block on show go one after the other with
    // nothing in between; the first that does not (or whose bytes are not at hand) goes as
    // WriteRowFrom puts it.
    uint32_t run = 0;
    if (to) {
      const uint16_t line = static_cast<uint16_t>(y + VideoState.OriginLine);
      const uint32_t pitch = BytesPerScanLine();
      run = RowsInBlock(static_cast<uint16_t>(LinearOffset(x, y)), count, pitch, line,
                        rows - done);
      if (count == pitch && stride == count) {
        // Rows end to end on both sides: one row of them all.
        if (const uint8_t* pixels = BytesToRead(source, at, run * count)) {
          StoreRow(memory, *view, to, pixels, run * count, key);
        } else {
          WriteRowFromAnyWay(x, y, source, at, run * count, key);
        }
      } else {
        // Row by row until the source's bytes of all the rows left are at hand at once (the
        // first row's look-up moves the program view to them); those go in one go.
        for (uint32_t r = 0; r < run; ++r, to += pitch) {
          const uint32_t left = run - r;
          const uint32_t bytes = (left - 1) * stride + count;
          if (const uint8_t* rows_from = RowsAtHand(source, at + r * stride, bytes)) {
            StoreRows(memory, *view, to, pitch, rows_from, stride, count, left, key,
                      source.host ? 0 : TheProgramView().view.read_ps);
            break;
          }
          const uint8_t* pixels = BytesToRead(source, at + r * stride, count);
          if (!pixels) {
            run = r;
            break;
          }
          StoreRow(memory, *view, to, pixels, count, key);
        }
      }
    }
    if (run == 0) {
      WriteRowFromAnyWay(x, y, source, at, count, key);
      return done + 1;
    }
    y = static_cast<uint16_t>(y + run);
    at += run * stride;
    done += run;
  }
  return done;
}

void ReadRowInto(uint16_t x, uint16_t y, Bytes destination, uint32_t at, uint32_t count) {
  platform::AddressSpace& memory = Memory();
  const platform::AddressSpace::View* view;
  if (const uint8_t* from = RowBytes(memory, x, y, count, false, view)) {
    // Charged in the order of the row read and the write below.
    memory.AddTraffic(count * view->read_ps);
    if (uint8_t* to = BytesToWrite(destination, at, count)) {
      std::memcpy(to, from, count);
      return;
    }
    uint8_t* row = Scratch(0, count);
    std::memcpy(row, from, count);
    WriteBytes(destination, at, row, count);
    return;
  }
  uint8_t* row = Scratch(0, count);
  ReadRow(x, y, row, count);
  WriteBytes(destination, at, row, count);
}

namespace {

// The rows from row y on that an image's rows of `row_bytes` move as one: those lying end to
// end in the target's block on show, when the image's rows do so too (whole rows of the target,
// the image as wide). A row whose block must be made visible first goes alone, so that the
// bytes moved around that call are charged as row by row.
uint32_t Run(const Columns& columns, uint32_t row_bytes, int32_t y, int32_t last) {
  if (columns.count != row_bytes || y >= last) return 1;
  const uint16_t row = static_cast<uint16_t>(y);
  if (!RowVisible(columns.x, row, columns.count)) return 1;
  return RowsInOneBlock(columns.x, row, columns.count, static_cast<uint32_t>(last - y + 1));
}

}  // namespace

void GetImageInto(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Bytes image) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  uint8_t header[4] = {static_cast<uint8_t>(x2 - x1), static_cast<uint8_t>((x2 - x1) >> 8),
                       static_cast<uint8_t>(y2 - y1), static_cast<uint8_t>((y2 - y1) >> 8)};
  WriteBytes(image, 0, header, 4);  // the unclipped size (docs/QUIRKS.md)
  uint32_t row_bytes = static_cast<uint32_t>(x2 - x1 + 1);
  Columns columns;
  if (!ClipColumns(x1, x2, columns) || y1 >= YResolution()) return;
  // Rows outside the target keep what the array holds.
  int32_t first = y1 < 0 ? 0 : y1;
  int32_t last = y2 < YResolution() ? y2 : YResolution() - 1;
  for (int32_t y = first; y <= last;) {
    uint32_t at = kImageHeaderBytes + static_cast<uint32_t>(y - y1) * row_bytes + columns.skipped;
    const uint32_t rows = Run(columns, row_bytes, y, last);
    ReadRowInto(columns.x, static_cast<uint16_t>(y), image, at, rows * columns.count);
    y += static_cast<int32_t>(rows);
  }
}

void PutImageFrom(int32_t x, int32_t y, Bytes image, int32_t key) {
  uint16_t last_col = HeaderWord(image, 0);
  uint16_t last_row = HeaderWord(image, 2);
  int32_t x2 = x + last_col;
  int32_t y2 = y + last_row;
  if (x2 < 0 || y2 < 0) return;
  uint32_t row_bytes = uint32_t{last_col} + 1;
  Columns columns;
  if (!ClipColumns(x, x2, columns) || y >= YResolution()) return;
  int32_t first = y < 0 ? 0 : y;
  int32_t last = y2 < YResolution() ? y2 : YResolution() - 1;
  for (int32_t r = first; r <= last;) {
    r += static_cast<int32_t>(PutRowsFrom(
        columns.x, static_cast<uint16_t>(r), static_cast<uint32_t>(last - r + 1), image,
        kImageHeaderBytes + static_cast<uint32_t>(r - y) * row_bytes + columns.skipped, row_bytes,
        columns.count, key));
  }
}

void PutSpanFrom(int32_t y, int32_t x1, int32_t x2, Bytes source) {
  if (x1 >= x2) std::swap(x1, x2);
  Columns span;
  if (!ClipSpan(y, x1, x2, span)) return;
  WriteRowFrom(span.x, static_cast<uint16_t>(y), source, span.skipped, span.count, SpanKey());
}

void GetSpanInto(int32_t y, int32_t x1, int32_t x2, Bytes destination) {
  if (x1 >= x2) std::swap(x1, x2);
  Columns span;
  if (!ClipSpan(y, x1, x2, span)) return;
  ReadRowInto(span.x, static_cast<uint16_t>(y), destination, span.skipped, span.count);
}

}  // namespace internal

void SetTransparentColor(int16_t colour) { VideoState.TransparentColor = colour; }

void GetImage(int16_t x1, int16_t y1, int16_t x2, int16_t y2, platform::FarPtr image) {
  internal::GetImageInto(x1, y1, x2, y2, internal::ProgramBytes(image));
}

void PutImage(int16_t x, int16_t y, platform::FarPtr image) {
  internal::PutImageFrom(x, y, internal::ProgramBytes(image),
                         internal::ImageKey(VideoState.TransparentColor));
}

void PutSpan(int16_t y, int16_t x1, int16_t x2, platform::FarPtr source) {
  internal::PutSpanFrom(y, x1, x2, internal::ProgramBytes(source));
}

void GetSpan(int16_t y, int16_t x1, int16_t x2, platform::FarPtr destination) {
  internal::GetSpanInto(y, x1, x2, internal::ProgramBytes(destination));
}

void TexturedHLine(int16_t y, int16_t x1, int16_t x2, int16_t tx1, int16_t tx2, int16_t ty1,
                   int16_t ty2, platform::FarPtr image) {
  TexturedSpan(y, x1, x2, tx1, tx2, ty1, ty2, internal::ProgramBytes(image));
}

void FillTexturedTriangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                          int16_t tx1, int16_t ty1, int16_t tx2, int16_t ty2, int16_t tx3,
                          int16_t ty3, platform::FarPtr image) {
  using Corner = internal::Corner<2>;
  Bytes texture = internal::ProgramBytes(image);
  internal::WalkTriangle(Corner{x1, y1, {tx1, ty1}}, Corner{x2, y2, {tx2, ty2}},
                         Corner{x3, y3, {tx3, ty3}},
                         [&](int32_t y, int16_t xa, int16_t xb, const auto& a, const auto& b) {
                           TexturedSpan(y, xa, xb, a[0], b[0], a[1], b[1], texture);
                         });
}

}  // namespace video
