// LoadLevel, the built-in maze and the random maze on a fresh machine.

#include <gtest/gtest.h>

#include <set>

#include "game_fixture.h"

namespace game {
namespace {

using LevelLoading = GameTest;

TEST_F(LevelLoading, FillsTheGridColumnByColumnAndAppliesTheStartRow) {
  WriteLevel(3, [](int k) { return k % 7; });
  State().Level = 3;
  LoadLevel();
  EXPECT_EQ(Grid().Get(1, 0), 5);
  EXPECT_EQ(Grid().Get(0, 1), 1);
  for (int x : {0, 7, 25}) {
    for (int y : {0, 13, 25}) EXPECT_EQ(Grid().Get(x, y), (26 * x + y) % 7) << x << "," << y;
  }
  EXPECT_EQ(Grid().Get(26, 0), 0);
  const GameState& s = State();
  EXPECT_EQ(s.PlayerX, 2);
  EXPECT_EQ(s.PlayerY, 2);
  EXPECT_EQ(s.Heading, 180);
  EXPECT_EQ(s.ExitX, 24);
  EXPECT_EQ(s.ExitY, 24);
}

TEST_F(LevelLoading, AcceptsEveryLineEnd) {
  for (const char* end : {"\r\n", "\r", "\n"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    WriteLevel(0, [](int k) { return k % 5; }, -1, end);
    State().Level = 0;
    LoadLevel();
    // Counting CR LF as two line ends would put an empty line after each number, and the fifth
    // line would then hold 2 instead of 4.
    EXPECT_EQ(Grid().Get(0, 4), 4);
    EXPECT_EQ(Grid().Get(25, 25), (26 * 25 + 25) % 5);
  }
}

TEST_F(LevelLoading, AVeryLongLineReadsAsItsNumberAndTheNextLinesFollow) {
  // Cell codes with text after them (a number is read up to its first blank); one of them
  // grows by 4 MB of text that is no number.
  auto level = [](const std::string& tail_of_line_40) {
    std::string text;
    for (int k = 0; k < 676; ++k) {
      text += std::to_string(k % 9 + 1) + (k == 40 ? tail_of_line_40 : " ") + "\r\n";
    }
    return text;
  };
  WriteFile(LevelFileName(0), level(" 12"));
  LoadLevel();
  const MazeGrid short_lines = Grid();
  ResetState();
  CreateArrays();
  WriteFile(LevelFileName(0), level(" 12" + std::string(4 << 20, '5')));
  LoadLevel();
  EXPECT_EQ(Grid().cells, short_lines.cells);
  EXPECT_EQ(Grid().Get(1, 14), 5);  // line 40, whose number is 5
  EXPECT_EQ(Grid().Get(1, 15), 6);
}

TEST_F(LevelLoading, ReadsOnlyTheSquareOfItsLevel) {
  // Level 8 is 51 cells wide: 51 * 51 = 2601 lines, the last of them for cell (50, 50).
  WriteLevel(8, [](int) { return 7; }, 2601 + 40);  // further lines are ignored
  State().Level = 8;
  LoadLevel();
  EXPECT_EQ(Grid().Get(50, 50), 7);
  EXPECT_EQ(State().PlayerX, 3);
  EXPECT_EQ(State().PlayerY, 24);
  // A 26-cell level after a 51-cell one keeps the old cells 26..50.
  WriteOpenLevel(7, 3);
  State().Level = 7;
  LoadLevel();
  // A corner of the new border and a cell of its open inside: within the square both old 7s are
  // overwritten.
  EXPECT_EQ(Grid().Get(25, 25), 3);
  EXPECT_EQ(Grid().Get(12, 12), 0);
  EXPECT_EQ(Grid().Get(26, 0), 7);
  EXPECT_EQ(Grid().Get(50, 50), 7);
}

TEST_F(LevelLoading, LevelNineHasItsOwnStart) {
  WriteOpenLevel(9);
  State().Level = 9;
  // Set away from the table's start, so that the checks below prove that LoadLevel moved the
  // player.
  State().PlayerX = 23;
  State().PlayerY = 23;
  LoadLevel();
  const GameState& s = State();
  EXPECT_EQ(s.PlayerX, LevelStartTable[9].PlayerX);
  EXPECT_EQ(s.ExitX, LevelStartTable[9].ExitX);
  // Closer than 1 on both axes counts as being at the exit, so such a start would finish the level
  // at the first command.
  EXPECT_FALSE(std::abs(s.PlayerX - s.ExitX) < 1 && std::abs(s.PlayerY - s.ExitY) < 1);
}

TEST_F(LevelLoading, MissingOrShortFileEndsWithTheRunTimeErrorReport) {
  State().Level = 4;
  // No file was written for level 4, so the load ends the program, and ExitCodeOf hands back its
  // exit code.
  EXPECT_EQ(ExitCodeOf([] { LoadLevel(); }), 1);
  EXPECT_NE(front_end_.console.find("File not found"), std::string::npos);
  EXPECT_NE(front_end_.console.find("Hit any key to return to system"), std::string::npos);
  EXPECT_EQ(front_end_.waits, 1);

  // Emptied so that the next search can only match the second report.
  front_end_.console.clear();
  // One line short of the 26 * 26 = 676 that the level needs.
  WriteLevel(4, [](int) { return 1; }, 675);
  EXPECT_EQ(ExitCodeOf([] { LoadLevel(); }), 1);
  EXPECT_NE(front_end_.console.find("Input past end of file"), std::string::npos);
}

TEST_F(LevelLoading, BuiltinMazeIsTheSameEveryTime) {
  // Filled with 3 so that a cell the built-in maze fails to clear shows up as non-zero.
  WriteLevel(0, [](int) { return 3; });
  LoadLevel();
  State().PlayerX = 4.5;
  LoadBuiltinMaze();
  // A copy, not a reference: the second call rewrites the live grid.
  MazeGrid first = Grid();
  EXPECT_EQ(Grid().Get(0, 0), 0);   // the square is cleared first
  EXPECT_EQ(Grid().Get(25, 3), 0);
  EXPECT_EQ(Grid().Get(1, 1), 9);
  EXPECT_EQ(Grid().Get(12, 1), 1);
  EXPECT_EQ(Grid().Get(4, 3), 10);
  EXPECT_EQ(Grid().Get(3, 4), 10);
  EXPECT_EQ(Grid().Get(2, 12), 9);
  EXPECT_EQ(Grid().Get(26, 0), 0);  // outside the square nothing changes
  LoadBuiltinMaze();
  EXPECT_EQ(Grid().cells, first.cells);
  EXPECT_EQ(State().PlayerX, 4.5);  // position and exit stay
  EXPECT_EQ(State().ExitX, 22);
}

TEST_F(LevelLoading, RandomMazeAddsWallsAndAnExit) {
  WriteOpenLevel(0);
  LoadLevel();
  Grid().Set(2, 2, 0);
  MakeRandomMaze();
  // A reference to the live grid, so walls() also sees what later calls to MakeRandomMaze add.
  const MazeGrid& grid = Grid();
  // The sides are 2 at x = 0, 1 at x = 25, 5 at y = 0 and 6 at y = 25. Each corner belongs to two
  // sides, and these four checks fix which one wins.
  EXPECT_EQ(grid.Get(0, 0), 2);
  EXPECT_EQ(grid.Get(25, 0), 5);
  EXPECT_EQ(grid.Get(0, 25), 2);
  EXPECT_EQ(grid.Get(25, 25), 1);
  EXPECT_EQ(grid.Get(10, 0), 5);
  EXPECT_EQ(grid.Get(10, 25), 6);
  EXPECT_EQ(grid.Get(0, 10), 2);
  EXPECT_EQ(grid.Get(25, 10), 1);
  const GameState& s = State();
  // ASSERT, because the coordinates are used to read the grid just below.
  ASSERT_GE(s.ExitX, 1);
  ASSERT_LE(s.ExitX, 24);
  ASSERT_GE(s.ExitY, 1);
  ASSERT_LE(s.ExitY, 24);
  EXPECT_EQ(grid.Get(s.ExitX, s.ExitY), 255);
  // Counts the filled inner cells and checks their codes on the way, so each call repeats the
  // checks for the maze as it then stands.
  auto walls = [&] {
    int n = 0;
    for (int x = 1; x <= 24; ++x) {
      for (int y = 1; y <= 24; ++y) {
        int16_t c = grid.Get(x, y);
        if (c != 0) ++n;
        if (c != 0 && c != 255) {
          EXPECT_TRUE(c >= 1 && c <= 251) << c;
        }
        // The player stands on whole numbers: his row and column stay free.
        if ((x == 2 || y == 2) && !(x == s.ExitX && y == s.ExitY)) {
          EXPECT_EQ(c, 0);
        }
      }
    }
    return n;
  };
  int first = walls();
  EXPECT_GT(first, 100);
  MakeRandomMaze();
  int second = walls();
  EXPECT_GT(second, first);  // nothing is cleared: the maze fills up
  // After a move the position is fractional and every inner cell is a candidate.
  State().PlayerX = 2.15;
  // 2.15 is one step of 0.15 from the start. Twenty more mazes give row 2, kept free until now,
  // ample chance to receive a wall.
  for (int i = 0; i < 20; ++i) MakeRandomMaze();
  int on_row = 0;
  for (int x = 1; x <= 24; ++x) on_row += grid.Get(x, 2) != 0;
  EXPECT_GT(on_row, 0);
}

}  // namespace
}  // namespace game
