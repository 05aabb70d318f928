/*
 * Draws and grabs images held in conventional memory, through the video module. Grabbing, plain
 * drawing and textured triangles pass straight on; the two rotating calls work out four corners
 * with the shared helpers and draw two textured triangles. One turns the corners on the screen,
 * the other keeps an upright screen box and turns the positions read from the image.
 */
#include <array>
#include <cmath>
#include <cstdint>

#include "platform/machine/machine.h"
#include "platform/runtime/rounding.h"
#include "svga/svga.h"
#include "video/video.h"

namespace svga {
namespace {

struct Point {
  float x, y;
};

// A corner offset turned by the angle whose cosine and sine are c and s; each value single.
Point Turn(Point p, float c, float s) {
  float x = static_cast<float>(static_cast<double>(p.x) * c - static_cast<double>(p.y) * s);
  float y = static_cast<float>(static_cast<double>(p.x) * s + static_cast<double>(p.y) * c);
  return {x, y};
}

// The corner offsets (-a/2, -b/2), (a/2, -b/2), (a/2, b/2), (-a/2, b/2), turned by t radians.
std::array<Point, 4> TurnedCorners(int16_t a, int16_t b, float t) {
  // Divided as a real number, so an odd size keeps its half: 9 gives 4.5, not 4.
  float ha = static_cast<float>(a / 2.0);
  float hb = static_cast<float>(b / 2.0);
  float c = std::cos(t);
  float s = std::sin(t);
  return {Turn({-ha, -hb}, c, s), Turn({ha, -hb}, c, s), Turn({ha, hb}, c, s),
          Turn({-ha, hb}, c, s)};
}

int16_t Rounded(double v) { return platform::nearest<int16_t>(v); }

// The sum is cut back to 16 bits, so one past 32767 wraps to a negative value.
int16_t Sum(int16_t a, int16_t b) { return static_cast<int16_t>(a + b); }

}  // namespace

void GrabImage(int16_t x1, int16_t y1, int16_t x2, int16_t y2, platform::FarPtr image) {
  video::GetImage(x1, y1, x2, y2, image);
}

void DrawImage(int16_t x, int16_t y, platform::FarPtr image) { video::PutImage(x, y, image); }

void DrawImageTriangle(int16_t sx0, int16_t sy0, int16_t sx1, int16_t sy1, int16_t sx2,
                       int16_t sy2, int16_t ix0, int16_t iy0, int16_t ix1, int16_t iy1,
                       int16_t ix2, int16_t iy2, platform::FarPtr image) {
  video::FillTexturedTriangle(sx0, sy0, sx1, sy1, sx2, sy2, ix0, iy0, ix1, iy1, ix2, iy2, image);
}

// (x, y) is the centre of the drawn picture, not its top left corner. The angle is in degrees and
// negated, so with y growing downwards a positive one turns the picture anticlockwise.
void DrawImageRotated(int16_t x, int16_t y, int16_t angle, float scale, platform::FarPtr image) {
  constexpr float kPi = 3.1415927f;
  int16_t a = static_cast<int16_t>(platform::PeekWord(image));
  int16_t b = static_cast<int16_t>(platform::PeekWord(image + 2));
  int16_t w = Sum(a, 1);
  int16_t h = Sum(b, 1);
  // Opposite corners lie a and b apart, while the image positions run over W and H
  // (docs/QUIRKS.md).
  float t = static_cast<float>(static_cast<double>(-angle) * kPi / 180.0);
  const std::array<Point, 4> corners = TurnedCorners(a, b, t);
  int16_t px[4], py[4];
  for (int i = 0; i < 4; ++i) {
    const Point& p = corners[i];
    px[i] = Rounded(static_cast<double>(p.x) * scale + x);
    py[i] = Rounded(static_cast<double>(p.y) * scale + y);
  }
  // Both triangles share the diagonal from corner 0 to corner 2, so together they cover the whole
  // turned rectangle.
  DrawImageTriangle(px[0], py[0], px[3], py[3], px[2], py[2], 0, 0, 0, h, w, h, image);
  DrawImageTriangle(px[0], py[0], px[1], py[1], px[2], py[2], 0, 0, w, 0, w, h, image);
}

// Here (x, y) is the box's top left corner. The angle isn't negated, because turning the sampled
// positions one way shows the picture turned the other way.
void DrawImageRotatedInBox(int16_t x, int16_t y, int16_t angle, float scale,
                           platform::FarPtr image) {
  constexpr float kPi = 3.141593f;
  constexpr float kSmallestScale = 0.008f;
  // Written as a negated test so that a NaN scale returns too; it also keeps the division below
  // away from zero.
  if (!(scale > kSmallestScale)) return;
  float k = 1.0f / scale;
  int16_t a = static_cast<int16_t>(platform::PeekWord(image));
  int16_t b = static_cast<int16_t>(platform::PeekWord(image + 2));
  float ha = static_cast<float>(a / 2.0);
  float hb = static_cast<float>(b / 2.0);
  float t = static_cast<float>(static_cast<double>(angle) * kPi / 180.0);
  const std::array<Point, 4> corners = TurnedCorners(a, b, t);
  int16_t tx[4], ty[4];
  for (int i = 0; i < 4; ++i) {
    const Point& p = corners[i];
    // Enlarging samples a smaller part around the image's middle: with a = 9, scale 2 and angle 0,
    // the left and right corners are 2.25 and 6.75, rounded to 2 and 7.
    tx[i] = Rounded(static_cast<double>(p.x) * k + ha);
    ty[i] = Rounded(static_cast<double>(p.y) * k + hb);
  }
  int16_t right = Sum(x, a);
  int16_t bottom = Sum(y, b);
  DrawImageTriangle(x, y, x, bottom, right, bottom, tx[0], ty[0], tx[3], ty[3], tx[2], ty[2],
                    image);
  DrawImageTriangle(x, y, right, y, right, bottom, tx[0], ty[0], tx[1], ty[1], tx[2], ty[2],
                    image);
}

}  // namespace svga
