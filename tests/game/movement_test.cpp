// ApplyCommand and BlastWall: steps, turns, actions and the end-of-command checks.

#include <gtest/gtest.h>

#include <cmath>

#include "game_fixture.h"

namespace game {
namespace {

class Movement : public GameTest {
 protected:
  Movement() {
    WriteOpenLevel(0);
    WriteOpenLevel(1);
    LoadLevel();
  }
};

TEST_F(Movement, StepsFollowTheCompass) {
  const double step = 0.15f;
  struct Case {
    std::string key;
    int16_t heading;
    double dx, dy;
  } cases[] = {
      {kKeyUp, 90, step, 0},   {kKeyUp, 0, 0, -step},  {kKeyDown, 90, -step, 0},
      {kKeyDown, 0, 0, step},  {",", 90, 0, -step},    {".", 90, 0, step},
      {",", 0, -step, 0},      {".", 180, -step, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " at " + std::to_string(c.heading));
    GameState& s = State();
    s.PlayerX = 5;
    s.PlayerY = 5;
    s.Heading = c.heading;
    s.MoveCount = 0;
    Command(c.key);
    // 57.29577950560105 is 180 / 3.141592654: the cross component is not quite 0.
    EXPECT_NEAR(s.PlayerX, 5 + c.dx, 1e-9);
    EXPECT_NEAR(s.PlayerY, 5 + c.dy, 1e-9);
    EXPECT_EQ(s.MoveCount, 1);
    EXPECT_EQ(s.Heading, c.heading);
  }
  // The step is the single-precision 0.15.
  State().PlayerX = 2;
  State().PlayerY = 2;
  State().Heading = 90;
  Command(kKeyUp);
  EXPECT_EQ(State().PlayerX, 2 + 0.15000000596046448);
}

TEST_F(Movement, TurnsAndTheHeadingRange) {
  GameState& s = State();
  s.Heading = 0;
  Command(kKeyLeft);
  EXPECT_EQ(s.Heading, 350);
  Command(kKeyRight);
  EXPECT_EQ(s.Heading, 360);  // 360 stays
  Command(kKeyRight);
  EXPECT_EQ(s.Heading, 10);
  EXPECT_EQ(s.MoveCount, 0);
}

TEST_F(Movement, WalkingIntoAWallIsUndoneWithABeep) {
  GameState& s = State();
  s.PlayerX = 0.6;  // single precision differs from this double in the last digits
  s.PlayerY = 2;
  s.Heading = 270;
  s.MoveCount = 4;
  Command(kKeyUp);
  EXPECT_EQ(s.PlayerX, static_cast<double>(0.6f));
  EXPECT_NE(s.PlayerX, 0.6);
  EXPECT_EQ(s.PlayerY, 2);
  EXPECT_EQ(s.MoveCount, 4);
  EXPECT_EQ(front_end_.bells, 1);
  EXPECT_EQ(s.QuitFlag, 0);
}

TEST_F(Movement, StandingInAWallEveryCommandBeepsAndCountsDown) {
  GameState& s = State();
  Grid().Set(5, 5, 3);
  s.PlayerX = 5;
  s.PlayerY = 5;
  s.MoveCount = 0;
  Command("A");
  Command("A");
  EXPECT_EQ(s.MoveCount, -2);
  EXPECT_EQ(front_end_.bells, 2);
  // A step that ends in an empty cell frees the player.
  s.Heading = 90;
  s.PlayerX = 5.4;
  Command(kKeyUp);
  EXPECT_EQ(s.MoveCount, -1);
  EXPECT_EQ(front_end_.bells, 2);
}

TEST_F(Movement, ShadingToggles) {
  Command("M");
  EXPECT_EQ(State().ShadingOn, 1);
  Command("m");
  EXPECT_EQ(State().ShadingOn, 0);
  const double heading = State().Heading;
  Command(kKeyRight);  // the right arrow is character 0 + "M": it turns and does not toggle
  EXPECT_EQ(State().ShadingOn, 0);
  EXPECT_EQ(State().Heading, heading + 10);
}

TEST_F(Movement, TheExitWindowLoadsTheNextLevel) {
  GameState& s = State();
  // Level 0's exit is (22, 3). Just outside the window on x: nothing.
  s.PlayerX = 21;
  s.PlayerY = 3;
  s.Heading = 90;
  Command("A");
  EXPECT_EQ(s.Level, 0);
  // From a neighbouring cell, one step into the open square of side 2.
  s.PlayerX = 20.9;
  s.PlayerY = 3.8;
  Command(kKeyUp);
  EXPECT_EQ(s.Level, 1);
  // The new level's start row and grid are in force in the same frame.
  EXPECT_EQ(s.PlayerX, 2);
  EXPECT_EQ(s.ExitX, 24);
  EXPECT_EQ(s.ExitY, 1);
  EXPECT_EQ(s.MoveCount, 1);  // never reset between levels
}

TEST_F(Movement, TheExitTestComesBeforeTheCollision) {
  GameState& s = State();
  Grid().Set(22, 3, 255);  // an exit cell that is a wall, as in random mazes
  s.PlayerX = 21.5;
  s.PlayerY = 3;
  s.Heading = 90;
  Command(kKeyUp);
  EXPECT_EQ(s.Level, 1);
  EXPECT_EQ(front_end_.bells, 0);
}

TEST_F(Movement, LeavingTheAreaSetsQuitFlag) {
  GameState& s = State();
  for (int x = 0; x <= 50; ++x) {
    for (int y = 0; y <= 50; ++y) Grid().Set(x, y, 0);
  }
  s.PlayerX = 0.05;
  s.PlayerY = 2;
  s.Heading = 270;
  Command(kKeyUp);
  EXPECT_NEAR(s.PlayerX, -0.1, 1e-6);
  EXPECT_EQ(s.QuitFlag, 1);
  // The limit is 50 on a 26-cell level too: the empty cells beyond it can be walked.
  s.QuitFlag = 0;
  s.PlayerX = 30;
  s.PlayerY = 49.8;
  s.Heading = 180;
  Command(kKeyUp);
  EXPECT_EQ(s.QuitFlag, 0);
  Command(kKeyUp);
  EXPECT_EQ(s.QuitFlag, 1);
}

TEST_F(Movement, BlastRemovesTheFirstCodeNineInViewThroughOtherWalls) {
  GameState& s = State();
  s.PlayerX = 5;
  s.PlayerY = 5;
  s.Heading = 90;
  Grid().Set(6, 5, 1);
  Grid().Set(8, 5, 9);
  Grid().Set(10, 5, 9);
  Command(kKeySpace);
  EXPECT_EQ(Grid().Get(6, 5), 1);
  EXPECT_EQ(Grid().Get(8, 5), 0);
  EXPECT_EQ(Grid().Get(10, 5), 9);
  Command(kKeySpace);
  EXPECT_EQ(Grid().Get(10, 5), 0);
  // The border of level 0 is code 1: a third blast finds nothing and changes nothing.
  MazeGrid before = Grid();
  Command(kKeySpace);
  EXPECT_EQ(Grid().cells, before.cells);
}

TEST_F(Movement, BlastLooksAsFarAsTheSquaresEdgeAndNoFurther) {
  const struct {
    const char* what;
    double x, y;
    int16_t heading;
    int16_t wall_x, wall_y;
    bool blasted;
  } cases[] = {
      {"east, the edge column", 20, 5, 90, 25, 5, true},
      {"east, one beyond", 20, 5, 90, 26, 5, false},
      {"south, the edge row", 5, 20, 180, 5, 25, true},
      {"south, one beyond", 5, 20, 180, 5, 26, false},
      {"west, the edge column", 5, 5, 270, 0, 5, true},
      {"north, the edge row", 5, 5, 0, 5, 0, true},
      // At heading 80 the probe's single-precision steps are exactly 86054 / 2^19 east and
      // 30347 / 2^20 north: the 18th from here lands on x = 25 itself, in the step that takes it
      // from row 11 into row 10. Only a probe that still looks at x = 25 finds the wall.
      {"east, on x = 25 exactly", 22.04557037353515625, 11.0064697265625, 80, 25, 10, true},
      // The same turned a quarter: the 18th step lands on y = 25 as it enters column 11.
      {"south, on y = 25 exactly", 9.9935302734375, 22.04557037353515625, 170, 11, 25, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadLevel();
    GameState& s = State();
    s.PlayerX = c.x;
    s.PlayerY = c.y;
    s.Heading = c.heading;
    Grid().Set(c.wall_x, c.wall_y, 9);
    Command(kKeySpace);
    EXPECT_EQ(Grid().Get(c.wall_x, c.wall_y), c.blasted ? 0 : 9);
  }
}

TEST_F(Movement, BuiltinAndRandomMazesOnTheirKeys) {
  Command("o");
  EXPECT_EQ(Grid().Get(1, 1), 9);
  Command("R");
  EXPECT_EQ(Grid().Get(0, 0), 2);
}

}  // namespace
}  // namespace game
