// Drawing primitives: pixels, spans, boxes, lines, circles, flat and shaded triangles. Filled
// shapes are built from spans; outlines go pixel by pixel through the block caches.

#include <algorithm>
#include <cstring>
#include <utility>

#include "video/video.h"
#include "video/video_internal.h"

namespace video {

using internal::Fixed;
using internal::InsideX;
using internal::InsideY;
using internal::Slope;
using internal::XResolution;

namespace {

// Coordinates are carried in 32 bits inside the layer, so that a shape reaching past the 16-bit
// range is clipped instead of wrapping round onto the page.
void Plot(int32_t x, int32_t y, int16_t colour) {
  if (!InsideX(x) || !InsideY(y)) return;
  internal::Memory().WriteByte(
      internal::PixelAddress(static_cast<uint16_t>(x), static_cast<uint16_t>(y)),
      static_cast<uint8_t>(colour));
}

void Span(int32_t y, int32_t x1, int32_t x2, int16_t colour) {
  if (x1 >= x2) std::swap(x1, x2);
  internal::Columns span;
  if (!internal::ClipSpan(y, x1, x2, span)) return;
  internal::FillRow(span.x, static_cast<uint16_t>(y), static_cast<uint8_t>(colour), span.count);
}

// What Spans reads of the target's geometry for its rows.
struct SpanGeometry {
  internal::Columns span;
  bool columns;  // any columns on the target
  int32_t last;  // the last row on it
  uint32_t pitch;
  uint16_t origin;
};
SpanGeometry ReadSpanGeometry(const VideoStateRecord& s, int32_t x1, int32_t x2, int32_t y2) {
  SpanGeometry g;
  g.columns = internal::ClipColumns(s, x1, x2, g.span);
  g.last = std::min(y2, internal::YResolution(s) - 1);
  g.pitch = internal::BytesPerScanLine(s);
  g.origin = s.OriginLine;
  return g;
}

// Rows y1..y2 of one span, as Span draws each. The target's geometry, read for every row there,
// can only change in a call a block switch makes (a program's timer event), so it is read again
// after each switch. It is kept in locals of the loop, not in anything a call could reach; so is
// the record (no call made here starts or ends a program), which the stores to the window would
// otherwise make the loop look up again.
void Spans(int32_t y1, int32_t y2, int32_t x1, int32_t x2, int16_t colour) {
  if (x1 >= x2) std::swap(x1, x2);
  VideoRecord& record = *internal::g_record;
  const VideoStateRecord& state = record.state;
  SpanGeometry g = ReadSpanGeometry(state, x1, x2, y2);
  const uint8_t value = static_cast<uint8_t>(colour);
  platform::AddressSpace& memory = internal::Memory();
  // The window's bytes are looked up again only when a row lies in another block, and the rows
  // that lie wholly in it are stored in one go. The bytes stored are charged before anything
  // that can charge time (a block switch) and at the end.
  int32_t block_at_hand = -1;
  uint8_t* window = nullptr;
  uint64_t write_ps = 0;
  uint64_t stored = 0;
  for (int32_t y = std::max(y1, 0); y <= g.last && g.columns;) {
    // LinearOffset, with the line number wrapping at 16 bits as there.
    const uint16_t line = static_cast<uint16_t>(y + g.origin);
    const uint32_t linear = uint32_t{line} * g.pitch + g.span.x;
    const uint16_t offset = static_cast<uint16_t>(linear);
    const int32_t block = static_cast<int32_t>(linear >> 16);
    const uint32_t count = g.span.count;
    if (count <= 0x10000u - offset) {
      if (block != block_at_hand) {
        memory.AddTraffic(stored * write_ps);
        stored = 0;
        if (!internal::BlockVisible(state, static_cast<uint16_t>(block))) {
          internal::SwitchToBlock(static_cast<uint16_t>(block));
          g = ReadSpanGeometry(state, x1, x2, y2);
        }
        const platform::AddressSpace::View& view = internal::Window(record, memory);
        window = view.writable ? view.data : nullptr;
        write_ps = view.write_ps;
        // Unless that call moved the window on: then the next row asks again.
        block_at_hand = internal::BlockVisible(state, static_cast<uint16_t>(block)) ? block : -1;
      }
      if (window) {
        // The rows from here on that lie wholly in this block: a bar's rows one after the
        // other, whole rows of the target as one run of bytes.
        const uint32_t rows = internal::RowsInBlock(offset, count, g.pitch, line,
                                                    static_cast<uint32_t>(g.last - y + 1));
        uint8_t* to = window + offset;
        if (count == g.pitch) {
          internal::FillBytes(to, value, rows * count);
        } else {
          internal::FillRowsOf(to, g.pitch, value, count, rows);
        }
        stored += rows * count;
        y += static_cast<int32_t>(rows);
        continue;
      }
    }
    memory.AddTraffic(stored * write_ps);
    stored = 0;
    internal::FillRowPieces(memory, g.span.x, static_cast<uint16_t>(y), value, count);
    g = ReadSpanGeometry(state, x1, x2, y2);
    block_at_hand = -1;
    ++y;
  }
  memory.AddTraffic(stored * write_ps);
}

void ShadedSpan(int32_t y, int32_t x1, int32_t x2, int32_t c1, int32_t c2) {
  if (x1 >= x2) {
    std::swap(x1, x2);
    std::swap(c1, c2);
  }
  int32_t step = Slope(c2 - c1, x2 - x1);
  internal::Columns span;
  if (!internal::ClipSpan(y, x1, x2, span)) return;
  uint32_t acc = static_cast<uint32_t>(Fixed(c1)) + span.skipped * static_cast<uint32_t>(step);
  // Straight into the window when the row allows, else through a scratch row.
  platform::AddressSpace& memory = internal::Memory();
  const platform::AddressSpace::View* view;
  uint8_t* to = internal::RowBytes(memory, span.x, static_cast<uint16_t>(y), span.count, true, view);
  uint8_t* row = to ? to : internal::Scratch(0, span.count);
  internal::ShadeRow(row, acc, static_cast<uint32_t>(step), span.count);
  if (to) {
    memory.AddTraffic(span.count * view->write_ps);
  } else {
    internal::WriteRow(span.x, static_cast<uint16_t>(y), row, nullptr, span.count);
  }
}

// The midpoint walk shared by both circles: calls step(px, py) for each position.
template <typename Step>
void WalkCircle(int16_t radius, Step&& step) {
  if (radius < 0) return;
  int32_t d = 3 - 2 * int32_t{radius};
  int32_t px = 0;
  int32_t py = radius;
  while (px <= py) {
    step(px, py);
    ++px;
    if (d <= 0) {  // 4 x px of the advanced px, not the textbook step (docs/QUIRKS.md)
      d += 4 * px;
    } else {
      d += 4 * (px - py) + 10;
      --py;
    }
  }
}

}  // namespace

void PutPixel(int16_t x, int16_t y, int16_t colour) { Plot(x, y, colour); }

int16_t GetPixel(int16_t x, int16_t y) {
  if (!InsideX(x) || !InsideY(y)) return -1;
  return internal::Memory().ReadByte(
      internal::PixelAddress(static_cast<uint16_t>(x), static_cast<uint16_t>(y)));
}

void HLine(int16_t y, int16_t x1, int16_t x2, int16_t colour) { Span(y, x1, x2, colour); }

void ClearPage(int16_t colour) { Spans(0, internal::YResolution(), 0, XResolution(), colour); }

void FillBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  if (y1 > y2) std::swap(y1, y2);
  Spans(y1, y2, x1, x2, colour);
}

void DrawBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  for (int32_t y = y1; y <= y2; ++y) {
    if (y == y1 || y == y2) {
      for (int32_t x = x1; x <= x2; ++x) Plot(x, y, colour);
    } else {
      Plot(x1, y, colour);
      if (x2 != x1) Plot(x2, y, colour);
    }
  }
}

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour, int16_t style) {
  int32_t dx = x2 > x1 ? x2 - x1 : x1 - x2;
  int32_t dy = y2 > y1 ? y2 - y1 : y1 - y2;
  bool x_major = dy < dx;
  int32_t major = x_major ? dx : dy;
  int32_t minor = x_major ? dy : dx;
  int32_t step_x = x1 > x2 ? -1 : 1;
  int32_t step_y = y1 > y2 ? -1 : 1;
  int32_t d = 2 * minor - major;
  int32_t straight = 2 * minor;
  int32_t diagonal = 2 * (minor - major);
  uint16_t pattern = static_cast<uint16_t>(style);
  int32_t x = x1;
  int32_t y = y1;
  for (int32_t i = 0; i <= major; ++i) {
    pattern = static_cast<uint16_t>((pattern << 1) | (pattern >> 15));
    if (pattern & 1) Plot(x, y, colour);
    if (d < 0) {
      d += straight;
      if (x_major) {
        x += step_x;
      } else {
        y += step_y;
      }
    } else {
      d += diagonal;
      x += step_x;
      y += step_y;
    }
  }
}

void DrawCircle(int16_t x, int16_t y, int16_t radius, int16_t colour) {
  WalkCircle(radius, [&](int32_t px, int32_t py) {
    Plot(x + px, y - py, colour);
    Plot(x - px, y - py, colour);
    Plot(x + py, y - px, colour);
    Plot(x - py, y - px, colour);
    Plot(x + py, y + px, colour);
    Plot(x - py, y + px, colour);
    Plot(x + px, y + py, colour);
    Plot(x - px, y + py, colour);
  });
}

void FillCircle(int16_t x, int16_t y, int16_t radius, int16_t colour) {
  WalkCircle(radius, [&](int32_t px, int32_t py) {
    Span(y - py, x - px, x + px, colour);
    Span(y - px, x - py, x + py, colour);
    Span(y + px, x - py, x + py, colour);
    Span(y + py, x - px, x + px, colour);
  });
}

void FillTriangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                  int16_t colour) {
  using Corner = internal::Corner<0>;
  internal::WalkTriangle(Corner{x1, y1, {}}, Corner{x2, y2, {}}, Corner{x3, y3, {}},
                         [&](int32_t y, int16_t xa, int16_t xb, auto, auto) {
                           Span(y, xa, xb, colour);
                         });
}

void ShadedHLine(int16_t y, int16_t x1, int16_t x2, int16_t c1, int16_t c2) {
  ShadedSpan(y, x1, x2, c1, c2);
}

void FillShadedTriangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                        int16_t c1, int16_t c2, int16_t c3) {
  using Corner = internal::Corner<1>;
  internal::WalkTriangle(Corner{x1, y1, {c1}}, Corner{x2, y2, {c2}}, Corner{x3, y3, {c3}},
                         [](int32_t y, int16_t xa, int16_t xb, const auto& ca, const auto& cb) {
                           ShadedSpan(y, xa, xb, ca[0], cb[0]);
                         });
}

}  // namespace video
