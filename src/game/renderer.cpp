#include <cmath>

#include "game/game.h"
#include "game/game_internal.h"
#include "platform/runtime/rounding.h"
#include "platform/runtime/work.h"
#include "vga/vga.h"
#include "video/video.h"

namespace game {
namespace {

// What the period PC's processor spends on the ray march (docs/SPEED.md). A coarse sample: the
// two steps, the five limit tests, the two coordinates rounded for the grid, the cell looked up
// and the mouse checked.
constexpr platform::Work kCoarseSample{.add = 2, .compare = 5, .round = 2, .clocks = 70};
// A fine sample: the same, with the two tests of the step and the two products that grow it.
constexpr platform::Work kFineSample{
    .add = 2, .multiply = 2, .compare = 7, .round = 2, .clocks = 70};
// A column besides its samples: the ray's direction (two quotients, sine and cosine, two more
// quotients), the step back and the fine step, the distance of the hit, the bar's height,
// corners and colour, the next angle and column, the keyboard flushed.
constexpr platform::Work kColumn{.add = 14,
                                 .multiply = 3,
                                 .divide = 7,
                                 .square_root = 1,
                                 .sine = 2,
                                 .compare = 2,
                                 .round = 5,
                                 .clocks = 100};

}  // namespace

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
  const platform::WorkPrice coarse_sample(kCoarseSample);
  const platform::WorkPrice fine_sample(kFineSample);
  const platform::WorkPrice column(kColumn);
  for (float x = 0; x <= 640; x += w) {
    uint32_t coarse = 0, fine = 0;
    vga::FlushKeyboard();
    double rx = s.PlayerX;
    double ry = s.PlayerY;
    double sx = std::sin(angle / kDegreesPerRadian) / 7;
    double sy = std::cos(angle / kDegreesPerRadian) / 7;
    float hit = 0;
    for (;;) {
      ++coarse;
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
      ++fine;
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
    platform::CurrentMachine().Charge(column.ps() + coarse * coarse_sample.ps() +
                                      fine * fine_sample.ps());
  }
}

}  // namespace game
