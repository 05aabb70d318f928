// The shipped levels: the rules every level file follows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_internal.h"
#include "platform/runtime/rounding.h"

namespace game {
namespace {

// Checks the shipped level files against the rules that make a level playable. Load parses a file
// with the game's own LevelSide, LevelFileName and CellCodeFromLine and reports a wrong format
// through its error string. Distances then floods the empty cells from the start, and the test
// reads reachability, doors, dead ends, loops and worthwhile blasts from the result. Cells and
// distances share the index x * side + y.
struct Level {
  int side = 0;
  std::vector<int16_t> cells;  // x * side + y
  int16_t At(int x, int y) const { return cells[x * side + y]; }
};

// Without MAZE_SOURCE_DIR the path is relative, so the test must then run from the root of the
// source tree.
std::filesystem::path LevelDir() {
  const char* source = std::getenv("MAZE_SOURCE_DIR");
  return std::filesystem::path(source ? source : ".") / "data" / "levels";
}

// Binary mode keeps CR LF as it is on disk, which the format check in Load depends on. A file that
// cannot be opened gives an empty string.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sets *error only on a bad format and returns the level even then, so the caller must check the
// error before it uses At.
Level Load(int n, std::string* error) {
  Level level;
  level.side = LevelSide(static_cast<int16_t>(n));
  std::string text = ReadAll(LevelDir() / LevelFileName(static_cast<int16_t>(n)));
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find("\r\n", pos);
    // A last line without CR LF still counts as a cell; the missing line end is caught by the crlf
    // count below.
    if (end == std::string::npos) end = text.size();
    level.cells.push_back(CellCodeFromLine(std::string_view(text).substr(pos, end - pos)));
    pos = end + 2;
  }
  // Exactly the format: S x S lines, each a number and CR LF.
  size_t crlf = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) crlf += text[i] == '\r' && text[i + 1] == '\n';
  size_t lone = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++lone;
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) ++lone;
  }
  size_t want = static_cast<size_t>(level.side) * level.side;
  // The cell count is tested first: for an empty file it already differs, so back() is not called
  // on an empty string.
  if (level.cells.size() != want || crlf != want || lone != 0 || text.back() != '\n') {
    *error = "bad format: " + std::to_string(level.cells.size()) + " lines, " +
             std::to_string(crlf) + " CR LF, " + std::to_string(lone) + " other line ends";
  }
  return level;
}

// Four-way steps through empty cells.
std::vector<int> Distances(const Level& level, int sx, int sy) {
  // -1 marks a cell not reached, which includes every wall.
  std::vector<int> dist(level.cells.size(), -1);
  std::deque<int> queue{sx * level.side + sy};
  dist[queue.front()] = 0;
  while (!queue.empty()) {
    int c = queue.front();
    queue.pop_front();
    int x = c / level.side, y = c % level.side;
    const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
    for (int k = 0; k < 4; ++k) {
      int nx = x + dx[k], ny = y + dy[k];
      if (nx < 0 || ny < 0 || nx >= level.side || ny >= level.side) continue;
      int n = nx * level.side + ny;
      // Breadth first, the first visit is the shortest way, so a cell that has a distance is not
      // entered again.
      if (dist[n] < 0 && level.cells[n] == 0) {
        dist[n] = dist[c] + 1;
        queue.push_back(n);
      }
    }
  }
  return dist;
}

bool OnBorder(const Level& level, int x, int y) {
  return x == 0 || y == 0 || x == level.side - 1 || y == level.side - 1;
}

TEST(ShippedLevels, FollowTheRules) {
  // Carried from level to level: the shortest way to the exit may stay equal but not shrink.
  int previous_length = 0;
  for (int n = 0; n < 10; ++n) {
    SCOPED_TRACE("level " + std::to_string(n));
    std::string error;
    Level level = Load(n, &error);
    ASSERT_EQ(error, "");
    const LevelStart& start = LevelStartTable[n];
    // Start positions can be fractional, so they are rounded to the cell the player stands in.
    int sx = platform::nearest<int16_t>(start.PlayerX);
    int sy = platform::nearest<int16_t>(start.PlayerY);
    ASSERT_EQ(level.At(sx, sy), 0) << "start cell is a wall";
    EXPECT_FALSE(std::abs(start.PlayerX - start.ExitX) < 1 && std::abs(start.PlayerY - start.ExitY) < 1)
        << "the start lies inside the exit window";

    std::vector<int> dist = Distances(level, sx, sy);
    int exit_cell = start.ExitX * level.side + start.ExitY;
    // Rules out both -1, not reachable, and 0, the start on the exit itself.
    ASSERT_GT(dist[exit_cell], 0) << "exit not reachable without blasting";
    EXPECT_GE(dist[exit_cell], previous_length) << "shorter way than the level before";
    previous_length = dist[exit_cell];

    int doors = 0, dead_ends = 0, cells = 0, links = 0;
    for (int x = 0; x < level.side; ++x) {
      for (int y = 0; y < level.side; ++y) {
        int16_t code = level.At(x, y);
        EXPECT_TRUE((code >= 0 && code <= 15) || (code >= 32 && code <= 64))
            << "cell (" << x << ", " << y << ") has code " << code
            << ", not a colour that stays in the game's palette";
        if (OnBorder(level, x, y)) {
          ASSERT_NE(code, 0) << "hole in the outer wall at (" << x << ", " << y << ")";
          // A door: a code-9 border cell inside the blast square, with only code-9 walls between
          // it and a cell the player can reach.
          int dx = x == 0 ? 1 : x == level.side - 1 ? -1 : 0;
          // dx and dy point inward: (0, 5) gives (1, 0), and the corner (0, 0) gives the diagonal
          // (1, 1).
          int dy = y == 0 ? 1 : y == level.side - 1 ? -1 : 0;
          if (code == 9 && x <= 25 && y <= 25) {
            int cx = x, cy = y;
            while (level.At(cx, cy) == 9) cx += dx, cy += dy;
            // The walk stopped at the first cell that is not code 9. Another kind of wall has
            // distance -1 there and makes no door.
            doors += dist[cx * level.side + cy] >= 0;
          }
          continue;
        }
        // Walls and closed-off pockets are left out, so the cells counted here form one connected
        // area.
        if (dist[x * level.side + y] < 0) continue;
        ++cells;
        int open = 0;
        for (auto [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}) {
          open += dist[nx * level.side + ny] >= 0;
        }
        dead_ends += open == 1;
        // Each link between two cells is counted from both ends, hence the halving below.
        links += open;
      }
    }
    EXPECT_GE(doors, 1) << "no code-9 door in the outer wall that can be blasted open";
    EXPECT_GE(dead_ends, 1);
    // A connected area without a loop has exactly cells - 1 links. A 2 x 2 room has 4 cells and 8
    // / 2 = 4 links, one more than 3, so it holds a loop.
    EXPECT_GT(links / 2, cells - 1) << "no loop";

    // At least one inner code-9 wall whose blasting shortens the way to the exit.
    Level blasted = level;
    int best = dist[exit_cell];
    for (int x = 1; x < level.side - 1; ++x) {
      for (int y = 1; y < level.side - 1; ++y) {
        if (level.At(x, y) != 9 || x > 25 || y > 25) continue;
        // Only one wall is open at a time; it is put back below so that each blast is measured
        // alone.
        blasted.cells[x * level.side + y] = 0;
        int d = Distances(blasted, sx, sy)[exit_cell];
        if (d > 0 && d < best) best = d;
        blasted.cells[x * level.side + y] = 9;
      }
    }
    EXPECT_LT(best, dist[exit_cell]) << "no code-9 wall worth blasting";
  }
}

}  // namespace
}  // namespace game
