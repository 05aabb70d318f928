// The mouse zones: the same commands as the keys, and the quality corners.

#include <gtest/gtest.h>

#include "game_fixture.h"
#include "platform/machine/regs.h"
#include "video/video.h"

namespace game {
namespace {

// Plays mouse events into the game and reads back the key command they become. Zone hands position
// and buttons to the event handler, puts a marker in LastKey and lets ReadMouseZones replace it,
// so an unchanged marker means that no zone was hit. The tests cover the borders between zones and
// the corners that also change ColumnWidth.
class MouseZones : public GameTest {
 protected:
  // What the mouse driver hands the event handler.
  void Mouse(int16_t x, int16_t y, uint16_t buttons) {
    platform::Regs regs;
    regs.cx = static_cast<uint16_t>(x);
    regs.dx = static_cast<uint16_t>(y);
    regs.bx = buttons;
    video::MouseEventHandler(regs);
  }
  std::string Zone(int16_t x, int16_t y, uint16_t buttons, const std::string& key = "k") {
    Mouse(x, y, buttons);
    State().LastKey = key;
    ReadMouseZones();
    return State().LastKey;
  }
};

TEST_F(MouseZones, ZonesGiveTheKeyCommands) {
  const struct {
    int16_t x;
    uint16_t buttons;
    std::string key;
  } cases[] = {
      {300, 1, kKeyUp},    {300, 2, kKeyDown},  {300, 3, kKeyDown}, {100, 1, kKeyLeft},
      {20, 2, kKeyLeft},   {19, 1, ","},        {0, 1, ","},        {500, 1, kKeyRight},
      {620, 1, kKeyRight}, {621, 1, "."},       {171, 1, kKeyUp},   {469, 2, kKeyDown},
      {170, 1, "k"},       {470, 1, "k"},       {300, 0, "k"},
  };
  for (const auto& c : cases) {
    // Row 240 is well below the corners, so x and the buttons alone decide: 20 still turns left,
    // 19 already sidesteps.
    EXPECT_EQ(Zone(c.x, 240, c.buttons), c.key) << c.x << " buttons " << c.buttons;
  }
}

TEST_F(MouseZones, UpperCornersChangeTheColumnWidthWithinOneTo320) {
  SetColumnWidth(16);
  EXPECT_EQ(Zone(630, 5, 1), ".");
  EXPECT_EQ(State().ColumnWidth, 15);
  // 60 degrees over 640 pixels: 15 * 60 / 640 = 1.40625.
  EXPECT_DOUBLE_EQ(State().AngleStep, 1.40625);
  // Fourteen calls reach 1; the others must not go below it.
  for (int i = 0; i < 30; ++i) Zone(630, 5, 1);
  EXPECT_EQ(State().ColumnWidth, 1);
  EXPECT_EQ(Zone(5, 5, 1), ",");
  EXPECT_EQ(State().ColumnWidth, 2);
  for (int i = 0; i < 400; ++i) Zone(5, 5, 2);
  EXPECT_EQ(State().ColumnWidth, 320);
  EXPECT_DOUBLE_EQ(State().AngleStep, 30);
  Zone(5, 20, 1);  // row 20 is below the corner
  EXPECT_EQ(State().ColumnWidth, 320);
}

}  // namespace
}  // namespace game
