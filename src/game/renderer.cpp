#include <cmath>

#include "game/game.h"
#include "game/game_internal.h"
#include "platform/runtime/rounding.h"
#include "vga/vga.h"
#include "video/video.h"

namespace game {

double RayDistance(double x1, double y1, double x2, double y2) {
  return std::sqrt((x2 - x1) * (x2 - x1) + (y1 - y2) * (y1 - y2));
}

int ColumnCount(int16_t width) {
  int count = 0;
  for (float x = 0; x <= 640; x += width) ++count;
  return count;
}

float BarHeight(float distance) {
  float h = 70 / distance;
  return h > 240 ? 240 : h;
}

int16_t BarColour(int16_t code, float height, int16_t shading_on) {
  if (shading_on == 0) return code;
  // The factor is the single-precision 3.141592, used in double arithmetic.
  int16_t colour =
      platform::nearest<int16_t>((code + 65) + static_cast<double>(height) * static_cast<double>(3.141592f));
  if (colour > 254) colour = 254;
  if (colour < 65) colour = 65;
  return colour;
}

void RenderView() {
  const GameState& s = State();
  const MazeGrid& grid = Grid();
  const int16_t w = s.ColumnWidth;
  double angle = s.Heading - 30;
  // The distance of the last hit of this call, not of the current ray: the limit tests below
  // compare it.
  float hit_distance = 0;
  for (float x = 0; x <= 640; x += w) {
    vga::FlushKeyboard();
    double rx = s.PlayerX;
    double ry = s.PlayerY;
    double sx = std::sin(angle / kDegreesPerRadian) / 7;
    double sy = std::cos(angle / kDegreesPerRadian) / 7;
    float hit = 0;
    for (;;) {
      video::UpdateMouse();
      rx = rx + sx;
      ry = ry - sy;
      if (hit_distance > 100 || rx < 0 || ry < 0 || rx > kGridMax || ry > kGridMax) break;
      if (grid.Get(platform::nearest<int16_t>(rx), platform::nearest<int16_t>(ry)) != 0) break;
    }
    rx = rx - sx;
    ry = ry + sy;
    sx = sx / s.FineDivisor;
    sy = sy / s.FineDivisor;
    while (hit == 0) {
      rx = rx + sx;
      ry = ry - sy;
      if (hit_distance > 100 || rx < 0 || ry < 0 || rx > kGridMax || ry > kGridMax) break;
      // A negative component always passes, so such a ray keeps accelerating.
      if (sx < 0.9f && sy < 0.9f) {
        sx = sx * 1.1f;
        sy = sy * 1.1f;
      }
      int16_t code = grid.Get(platform::nearest<int16_t>(rx), platform::nearest<int16_t>(ry));
      if (code != 0) {
        // The straight-line distance, with no correction for the ray's angle: flat walls bow
        // towards the screen's edges.
        hit_distance = static_cast<float>(RayDistance(s.PlayerX, s.PlayerY, rx, ry));
        const float h = BarHeight(hit_distance);
        video::FillBox(platform::nearest<int16_t>(x), platform::nearest<int16_t>(240 - h),
                       platform::nearest<int16_t>(w - 1 + x), platform::nearest<int16_t>(240 + h),
                       BarColour(code, h, s.ShadingOn));
        hit = 1;
      }
    }
    angle = angle + s.AngleStep;
  }
}

}  // namespace game
