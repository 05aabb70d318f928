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
  for (int32_t row = y1; row <= y2; ++row, ++page_y) {
    // A row that runs into the next logical page is split there; each piece is one span.
    uint32_t at = offset;
    int32_t column = page_x;
    for (uint32_t left = count; left > 0;) {
      uint32_t logical = at / kLogicalPageBytes;
      uint32_t inside = at % kLogicalPageBytes;
      if (logical != mapped) {
        Regs map;
        map.ax = 0x4400;
        map.bx = static_cast<uint16_t>(logical);
        map.dx = handle;
        internal::CallInterrupt(0x67, map);
        mapped = logical;
      }
      uint32_t n = std::min(left, kLogicalPageBytes - inside);
      internal::Bytes bytes = internal::ProgramBytes({static_cast<uint16_t>(inside), frame});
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
