// Rectangle copies between the drawing target and a headerless bitmap held by an EMS handle,
// one 16 KB logical page at a time through physical page 0 of the page frame.

#include <algorithm>
#include <utility>

#include "video/video.h"
#include "video/video_internal.h"

namespace video {

namespace {

using platform::Regs;

constexpr uint32_t kLogicalPageBytes = 16384;

enum class Direction { kToPage, kToBitmap };

void CopyBlock(Direction direction, int32_t page_x, int32_t page_y, uint16_t handle, int32_t x1,
               int32_t y1, int32_t x2, int32_t y2, int32_t last_x, int32_t last_y) {
  Regs in;
  in.ax = 0x4100;
  Regs frame_reply = internal::CallInterrupt(0x67, in);
  if (frame_reply.ah() != 0) return;
  uint16_t frame = frame_reply.bx;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x1 < 0) {
    page_x -= x1;
    x1 = 0;
  }
  if (y1 < 0) {
    page_y -= y1;
    y1 = 0;
  }
  x2 = std::min(x2, last_x);
  y2 = std::min(y2, last_y);
  // A rectangle that misses the bitmap copies nothing.
  if (x2 < x1 || y2 < y1) return;
  uint32_t count = static_cast<uint32_t>(x2 - x1 + 1);
  uint32_t row_bytes = static_cast<uint32_t>(last_x + 1);
  uint32_t offset = static_cast<uint32_t>(y1) * row_bytes + static_cast<uint32_t>(x1);
  int64_t mapped = -1;
  auto map = [&](uint32_t logical) {
    if (logical == mapped) return;
    internal::CallInterrupt(0x67,
                            {.ax = 0x4400, .bx = static_cast<uint16_t>(logical), .dx = handle});
    mapped = logical;
  };
  for (int32_t row = y1; row <= y2;) {
    const uint32_t logical = offset / kLogicalPageBytes;
    const uint32_t inside = offset % kLogicalPageBytes;
    if (direction == Direction::kToPage && inside + count <= kLogicalPageBytes) {
      // The rows from here on whose bytes lie wholly in this logical page, put as their spans
      // would be: the rows off the target skipped, the columns clipped.
      const uint32_t rows = std::min((kLogicalPageBytes - inside - count) / row_bytes + 1,
                                     static_cast<uint32_t>(y2 - row + 1));
      map(logical);
      internal::Bytes bytes = internal::ProgramBytes({0, frame});
      for (uint32_t r = 0; r < rows;) {
        const int32_t y = page_y + static_cast<int32_t>(r);
        internal::Columns span;
        if (!internal::ClipSpan(y, page_x, page_x + static_cast<int32_t>(count) - 1, span)) {
          ++r;
          continue;
        }
        const uint32_t inside_target = static_cast<uint32_t>(
            std::min<int64_t>(rows - r, int64_t{internal::YResolution()} - y));
        r += internal::PutRowsFrom(span.x, static_cast<uint16_t>(y), inside_target, bytes,
                                   inside + r * row_bytes + span.skipped, row_bytes, span.count,
                                   internal::SpanKey());
      }
      row += static_cast<int32_t>(rows);
      page_y += static_cast<int32_t>(rows);
      offset += rows * row_bytes;
      continue;
    }
    // A row that runs into the next logical page is split there; each piece is one span.
    uint32_t at = offset;
    int32_t column = page_x;
    for (uint32_t left = count; left > 0;) {
      const uint32_t piece_inside = at % kLogicalPageBytes;
      map(at / kLogicalPageBytes);
      uint32_t n = std::min(left, kLogicalPageBytes - piece_inside);
      internal::Bytes bytes = internal::ProgramBytes({static_cast<uint16_t>(piece_inside), frame});
      int32_t last_column = column + static_cast<int32_t>(n) - 1;
      if (direction == Direction::kToPage) {
        internal::PutSpanFrom(page_y, column, last_column, bytes);
      } else {
        internal::GetSpanInto(page_y, column, last_column, bytes);
      }
      column += static_cast<int32_t>(n);
      at += n;
      left -= n;
    }
    ++row;
    ++page_y;
    offset += row_bytes;
  }
  // Physical page 0 no longer shows what an EMS drawing target mapped there.
  if (mapped >= 0) VideoState.EmsBlock = -1;
}

}  // namespace

void PutEmsBlock(int16_t page_x, int16_t page_y, int16_t handle, int16_t x1, int16_t y1, int16_t x2,
                 int16_t y2, int16_t last_x, int16_t last_y) {
  CopyBlock(Direction::kToPage, page_x, page_y, static_cast<uint16_t>(handle), x1, y1, x2, y2,
            last_x, last_y);
}

void GetEmsBlock(int16_t page_x, int16_t page_y, int16_t handle, int16_t x1, int16_t y1, int16_t x2,
                 int16_t y2, int16_t last_x, int16_t last_y) {
  CopyBlock(Direction::kToBitmap, page_x, page_y, static_cast<uint16_t>(handle), x1, y1, x2, y2,
            last_x, last_y);
}

}  // namespace video
