#include <cmath>
#include <string>

#include "game/game.h"
#include "game/game_internal.h"
#include "platform/runtime/console.h"
#include "platform/runtime/rounding.h"
#include "vga/vga.h"

namespace game {
namespace {

// 0.15 is a single-precision constant used in double arithmetic.
constexpr double kStep = 0.15f;

void StepAlong(double angle, double sign) {
  GameState& s = State();
  s.PlayerX = s.PlayerX + sign * std::sin(angle / kDegreesPerRadian) * kStep;
  s.PlayerY = s.PlayerY - sign * std::cos(angle / kDegreesPerRadian) * kStep;
  s.MoveCount = static_cast<int16_t>(s.MoveCount + 1);
}

}  // namespace

void ApplyCommand() {
  GameState& s = State();
  // The old position is kept in single precision: an undone move lands on the float copy.
  const float old_x = static_cast<float>(s.PlayerX);
  const float old_y = static_cast<float>(s.PlayerY);
  const std::string key = s.LastKey;
  const std::string upper = UpperCase(key);

  if (key == kKeyUp) {
    StepAlong(s.Heading, 1);
  } else if (key == kKeyDown) {
    StepAlong(s.Heading, -1);
  } else if (key == kKeyLeft) {
    s.Heading = static_cast<int16_t>(s.Heading - 10);
  } else if (key == kKeyRight) {
    s.Heading = static_cast<int16_t>(s.Heading + 10);
  } else if (key == ",") {
    StepAlong(s.Heading - 90, 1);
  } else if (key == ".") {
    StepAlong(s.Heading - 90, -1);
  } else if (upper == "O") {
    LoadBuiltinMaze();
  } else if (upper == "R") {
    MakeRandomMaze();
  } else if (key == kKeySpace) {
    BlastWall();
  } else if (upper == "M") {
    s.ShadingOn = s.ShadingOn == 0 ? 1 : 0;
  }

  // The exit window: the open square of side 2 round the exit cell's centre. It comes before the
  // collision test, so a step into an exit cell that is a wall still ends the level.
  if (s.ExitX - 1 < s.PlayerX && s.PlayerX < s.ExitX + 1 && s.ExitY - 1 < s.PlayerY &&
      s.PlayerY < s.ExitY + 1) {
    s.Level = static_cast<int16_t>(s.Level + 1);
    vga::FlushKeyboard();
    LoadLevel();
  }

  // 360 itself stays: turning right from 350 gives 360, not 0.
  if (s.Heading < 0) s.Heading = static_cast<int16_t>(s.Heading + 360);
  if (s.Heading > 360) s.Heading = static_cast<int16_t>(s.Heading - 360);

  if (Grid().Get(platform::nearest<int16_t>(s.PlayerX), platform::nearest<int16_t>(s.PlayerY)) != 0) {
    s.PlayerX = old_x;
    s.PlayerY = old_y;
    s.MoveCount = static_cast<int16_t>(s.MoveCount - 1);
    platform::PrintText("\a");
  }

  // The limit is 50 on every level: on a 26-cell level the empty cells 26..50 can be walked.
  if (s.PlayerX < 0 || s.PlayerX > 50 || s.PlayerY < 0 || s.PlayerY > 50) s.QuitFlag = 1;
}

void BlastWall() {
  GameState& s = State();
  const float bx = static_cast<float>(std::sin(s.Heading / kDegreesPerRadian) / 6);
  const float by = static_cast<float>(std::cos(s.Heading / kDegreesPerRadian) / 6);
  float px = static_cast<float>(s.PlayerX);
  float py = static_cast<float>(s.PlayerY);
  MazeGrid& grid = Grid();
  // The probe passes through every other wall and never looks beyond the square 0..25.
  for (;;) {
    px = px + bx;
    py = py - by;
    if (px < 0 || px > 25 || py < 0 || py > 25) break;
    int16_t x = platform::nearest<int16_t>(px);
    int16_t y = platform::nearest<int16_t>(py);
    if (grid.Get(x, y) == 9) {
      grid.Set(x, y, 0);
      break;
    }
  }
  DrawMapAndGrab(kSmallSide);
}

}  // namespace game
