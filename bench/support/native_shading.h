#pragma once

// The video layer's shaded triangle drawn natively into a host page, for the references: the
// layer's own walk, clipping and shading loop, so that both sides colour every row alike.

#include <algorithm>
#include <cstdint>
#include <utility>

#include "video/video_internal.h"

namespace bench {

// Row y of a `width` x `height` page from column x1 to x2 shaded from colour c1 to c2, clipped as
// the layer clips it; `stored(row, count)` is told of the bytes stored.
template <typename Stored>
void NativeShadedSpan(uint8_t* page, int32_t width, int32_t height, int32_t y, int32_t x1,
                      int32_t x2, int32_t c1, int32_t c2, Stored&& stored) {
  if (x1 >= x2) {
    std::swap(x1, x2);
    std::swap(c1, c2);
  }
  const int32_t step = video::internal::Slope(c2 - c1, x2 - x1);
  if (y < 0 || y >= height) return;
  const uint32_t skipped = x1 < 0 ? static_cast<uint32_t>(-x1) : 0;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, width - 1);
  if (x1 > x2) return;
  const uint32_t acc = static_cast<uint32_t>(video::internal::Fixed(c1)) +
                       skipped * static_cast<uint32_t>(step);
  uint8_t* row = page + y * width + x1;
  const uint32_t n = static_cast<uint32_t>(x2 - x1 + 1);
  video::internal::ShadeRow(row, acc, static_cast<uint32_t>(step), n);
  stored(row, n);
}

template <typename Stored>
void NativeShadedTriangle(uint8_t* page, int32_t width, int32_t height, int16_t x1, int16_t y1,
                          int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t c1, int16_t c2,
                          int16_t c3, Stored&& stored) {
  using Corner = video::internal::Corner<1>;
  video::internal::WalkTriangle(
      Corner{x1, y1, {c1}}, Corner{x2, y2, {c2}}, Corner{x3, y3, {c3}},
      [&](int32_t y, int16_t xa, int16_t xb, const auto& ca, const auto& cb) {
        NativeShadedSpan(page, width, height, y, xa, xb, ca[0], cb[0], stored);
      });
}

}  // namespace bench
