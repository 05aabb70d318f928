/*
 * Finishes each frame and prepares the next. The HUD text, compass, map and player dot go over
 * what is already on the active page, then that page is shown and the other one becomes active and
 * gets its background. The shared game state carries the page flag and the frame count, which
 * FpsTick turns into the figure shown.
 */
#include <cmath>

#include "game/game.h"
#include "game/game_internal.h"
#include "platform/runtime/number_text.h"
#include "platform/runtime/rounding.h"
#include "svga/svga.h"
#include "video/video.h"

namespace game {

// The floor cuts the percentage to one decimal: width 1 gives 100, width 16 gives 62.5, cut to 62,
// so 6.2.
std::string HudLine(int16_t fps_shown, int16_t column_width) {
  float quality = static_cast<float>(std::floor(1000.0f / column_width)) / 10.0f;
  return platform::NumberText(fps_shown) + "FPS @" + platform::NumberText(quality) + "% Quality";
}

// The arrow turns about (130, 75); heading 0 points down the screen and 90 to the right. At 90 the
// tail is (110, 75), the head (154, 75), p1 (115, 79) and p2 (115, 71).
Compass CompassFor(int16_t heading) {
  auto at = [](float x, float y) {
    return CompassPoint{platform::nearest<int16_t>(x), platform::nearest<int16_t>(y)};
  };
  const double a = heading / kDegreesPerRadian;
  const double left = (heading - 40) / kDegreesPerRadian;
  const double right = (heading + 40) / kDegreesPerRadian;
  const float tx = static_cast<float>(130 - 20 * std::sin(a));
  const float ty = static_cast<float>(75 - 20 * std::cos(a));
  const float hx = static_cast<float>(130 + 24 * std::sin(a));
  const float hy = static_cast<float>(75 + 24 * std::cos(a));
  Compass c;
  c.tail = at(tx, ty);
  c.head = at(hx, hy);
  c.p1 = at(static_cast<float>(tx + 6 * std::sin(left)), static_cast<float>(ty + 6 * std::cos(left)));
  c.p2 = at(static_cast<float>(tx + 6 * std::sin(right)), static_cast<float>(ty + 6 * std::cos(right)));
  c.q1 = at(static_cast<float>(hx + 6 * std::sin(left)), static_cast<float>(hy + 6 * std::cos(left)));
  c.q2 = at(static_cast<float>(hx + 6 * std::sin(right)), static_cast<float>(hy + 6 * std::cos(right)));
  return c;
}

void DrawCompass() {
  const Compass c = CompassFor(State().Heading);
  auto line = [](CompassPoint a, CompassPoint b) { video::DrawLine(a.x, a.y, b.x, b.y, 255, -1); };
  line(c.tail, c.head);
  line(c.tail, c.p1);
  line(c.tail, c.p2);
  line(c.p1, c.p2);
  line(c.head, c.q1);
  line(c.head, c.q2);
}

void DrawHudAndFlip() {
  GameState& s = State();
  svga::DrawText(0, 0, HudLine(s.FpsShown, s.ColumnWidth), 4, 0);
  DrawCompass();
  svga::DrawImage(50, 50, MapImage());
  // Two pixels per cell from the map's corner: a player at (2, 2) is at (54, 54). Drawn after the
  // map, which would otherwise cover it.
  video::PutPixel(platform::nearest<int16_t>(2 * s.PlayerX + 50),
                  platform::nearest<int16_t>(2 * s.PlayerY + 50), 255);
  // PageFlag is the number of the page just drawn, so it must change together with the active
  // page.
  if (s.PageFlag == 0) {
    s.PageFlag = 1;
    video::ShowPage(0);
    video::SetActivePage(1);
  } else {
    s.PageFlag = 0;
    video::ShowPage(1);
    video::SetActivePage(0);
  }
  // Must follow the switch, or it would paint over the page now on display.
  PaintBackground();
  s.FrameCount = static_cast<int16_t>(s.FrameCount + 1);
}

void FpsTick() {
  GameState& s = State();
  s.FpsShown = s.FrameCount;
  s.FrameCount = 0;
}

}  // namespace game
