#include <cstddef>
#include <string>

#include "game/game.h"
#include "game/game_internal.h"
#include "platform/runtime/files.h"
#include "platform/runtime/number_reading.h"
#include "platform/runtime/random.h"
#include "platform/runtime/rounding.h"
#include "svga/svga.h"
#include "video/video.h"

namespace game {
namespace {

constexpr char kAllDone[] = "Please wait... All done. Press any key to continue";

// Of a level line only the number at its start counts (CellCodeFromLine). The rest is skipped
// unkept so that a file with an endless line cannot take the memory; a line longer than this
// reads as its first kLineKept bytes, which hold any number a cell code is written with.
constexpr size_t kLineKept = 4096;

// Reads side x side lines of the file into the grid, column by column. A missing file and a
// short one end the program through the run-time error report. Only this square is written: the
// cells beyond it keep what an earlier level left there.
void ReadLevelFile(const std::string& name, int16_t side) {
  const int16_t file = platform::FreeFile();
  platform::OpenFile(file, name, platform::FileMode::kInput);
  MazeGrid& grid = Grid();
  int16_t x = 0, y = 0;
  for (int k = 0; k < side * side; ++k) {
    grid.Set(x, y, CellCodeFromLine(platform::ReadLinePrefix(file, kLineKept)));
    if (++y > side - 1) {
      y = 0;
      ++x;
    }
  }
  platform::CloseFile(file);
}

void ApplyLevelStart(int16_t level) {
  if (level < 0 || level >= static_cast<int16_t>(LevelStartTable.size())) return;
  const LevelStart& row = LevelStartTable[level];
  GameState& s = State();
  s.PlayerX = row.PlayerX;
  s.PlayerY = row.PlayerY;
  s.Heading = row.Heading;
  s.ExitX = row.ExitX;
  s.ExitY = row.ExitY;
}

}  // namespace

int16_t LevelSide(int16_t level) { return level >= 8 ? kLargeSide : kSmallSide; }

std::string LevelFileName(int16_t level) { return "Maze" + std::to_string(level) + ".VAD"; }

int16_t CellCodeFromLine(std::string_view line) {
  return platform::nearest<int16_t>(platform::ReadNumber(line));
}

// One dot per cell at (2x, 2y); the page is not cleared, so what it shows around the dots is
// grabbed with them.
void DrawMapAndGrab(int16_t side) {
  const MazeGrid& grid = Grid();
  for (int16_t x = 0; x <= side - 1; ++x) {
    for (int16_t y = 0; y <= side - 1; ++y) {
      int16_t code = grid.Get(x, y);
      if (code != 0) video::PutPixel(static_cast<int16_t>(2 * x), static_cast<int16_t>(2 * y), code);
    }
  }
  const int16_t last = static_cast<int16_t>(2 * (side - 1));
  svga::GrabImage(0, 0, last, last, MapImage());
}

void LoadLevel() {
  GameState& s = State();
  video::ClearPage(0);
  if (s.Level == kChampionLevel) ShowChampion();
  const int16_t side = LevelSide(s.Level);
  ReadLevelFile(LevelFileName(s.Level), side);
  ApplyLevelStart(s.Level);
  video::ClearPage(0);
  DrawMapAndGrab(side);
  video::ClearPage(0);
  svga::DrawText(0, 450, kAllDone, 15, 0);
}

void LoadBuiltinMaze() {
  MazeGrid& grid = Grid();
  for (int x = 0; x <= 25; ++x) {
    for (int y = 0; y <= 25; ++y) grid.Set(x, y, 0);
  }
  for (int y = 1; y <= 12; ++y) {
    for (int x = 1; x <= 12; ++x) grid.Set(x, y, BuiltinMaze[y - 1][x - 1]);
  }
  DrawMapAndGrab(kSmallSide);
}

void MakeRandomMaze() {
  GameState& s = State();
  MazeGrid& grid = Grid();
  for (int i = 0; i <= 25; ++i) {
    grid.Set(i, 0, 5);
    grid.Set(i, 25, 6);
    grid.Set(0, i, 2);
    grid.Set(25, i, 1);
  }
  for (int x = 1; x <= 24; ++x) {
    for (int y = 1; y <= 24; ++y) {
      float r = platform::Rnd();
      // Walls are added to what the grid holds; the player's row and column stay free only while
      // he stands exactly on whole numbers.
      if (r < 0.45f && x != s.PlayerX && y != s.PlayerY) {
        grid.Set(x, y, platform::nearest<int16_t>(platform::Rnd() * 250 + 1));
      }
    }
  }
  s.ExitX = platform::WholePart<int16_t>(platform::Rnd() * 24 + 1);
  s.ExitY = platform::WholePart<int16_t>(platform::Rnd() * 24 + 1);
  grid.Set(s.ExitX, s.ExitY, 255);
  DrawMapAndGrab(kSmallSide);
}

}  // namespace game
