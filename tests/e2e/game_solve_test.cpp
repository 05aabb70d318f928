// A player who solves all ten shipped levels reaches the champion screen.
//
// The script is planned here from the shipped level files: a breadth-first way through the empty
// cells, walked by a simple pilot that turns towards the next cell's centre and steps forward,
// with the game's own step arithmetic, so the move count the champion screen shows is known.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

using ::testing::HasSubstr;

constexpr double kDegreesPerRadian = 57.29577950560105;
constexpr double kStep = 0.15f;

struct Start {
  double x, y;
  int heading, exit_x, exit_y;
};
// The game's LevelStartTable, level 9's row included.
const Start kStarts[10] = {{2, 2, 90, 22, 3},    {2, 2, 90, 24, 1},    {2, 2, 180, 11, 14},
                           {2, 2, 180, 24, 24},  {2, 2, 180, 24, 24},  {2, 2, 90, 24, 24},
                           {2, 2, 135, 24, 24},  {6, 6, 315, 23, 23},  {3, 24, 315, 23, 23},
                           {25, 25, 0, 49, 1}};

int Nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

struct Grid {
  int cells[101][101] = {};
  bool Wall(double x, double y) const { return cells[Nearest(x)][Nearest(y)] != 0; }
};

void LoadLevel(Grid& grid, int level) {
  const char* source = std::getenv("MAZE_SOURCE_DIR");
  std::ifstream in(std::string(source ? source : ".") + "/data/levels/Maze" +
                   std::to_string(level) + ".VAD");
  int side = level >= 8 ? 51 : 26;
  for (int x = 0; x < side; ++x) {
    for (int y = 0; y < side; ++y) in >> grid.cells[x][y];
  }
  ASSERT_TRUE(in) << "level " << level;
}

std::vector<std::pair<int, int>> WayOut(const Grid& grid, int level) {
  const Start& s = kStarts[level];
  int side = level >= 8 ? 51 : 26;
  std::vector<int> from(side * side, -1);
  std::deque<int> queue{Nearest(s.x) * side + Nearest(s.y)};
  from[queue.front()] = queue.front();
  while (!queue.empty()) {
    int c = queue.front();
    queue.pop_front();
    int x = c / side, y = c % side;
    for (auto [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}) {
      if (nx < 0 || ny < 0 || nx >= side || ny >= side || grid.cells[nx][ny] != 0) continue;
      if (from[nx * side + ny] >= 0) continue;
      from[nx * side + ny] = c;
      queue.push_back(nx * side + ny);
    }
  }
  std::vector<std::pair<int, int>> way;
  int c = s.exit_x * side + s.exit_y;
  EXPECT_GE(from[c], 0) << "level " << level;
  if (from[c] < 0) return way;
  while (from[c] != c) {
    way.insert(way.begin(), {c / side, c % side});
    c = from[c];
  }
  return way;
}

struct Plan {
  std::vector<std::string> keys;  // one per frame
  std::vector<size_t> level_ends;  // how many keys have been pressed when each level is done
  int moves = 0;
};

// Walks every level as the game would, and writes down the keys.
Plan SolveAll() {
  Plan plan;
  Grid grid;
  for (int level = 0; level < 10; ++level) {
    LoadLevel(grid, level);
    const Start& s = kStarts[level];
    double x = s.x, y = s.y;
    int heading = s.heading;
    std::vector<std::pair<int, int>> way = WayOut(grid, level);
    size_t next = 0;
    bool done = false;
    for (int frame = 0; !done && frame < 20000; ++frame) {
      while (next + 1 < way.size() && std::abs(x - way[next].first) < 0.2 &&
             std::abs(y - way[next].second) < 0.2) {
        ++next;
      }
      double tx = way[next].first, ty = way[next].second;
      double bearing = std::atan2(tx - x, -(ty - y)) * 180 / M_PI;
      double diff = std::remainder(bearing - heading, 360.0);
      if (diff > 5.001) {
        plan.keys.push_back("right");
        heading += 10;
      } else if (diff < -5.001) {
        plan.keys.push_back("left");
        heading -= 10;
      } else {
        plan.keys.push_back("up");
        x = x + std::sin(heading / kDegreesPerRadian) * kStep;
        y = y - std::cos(heading / kDegreesPerRadian) * kStep;
        ++plan.moves;
      }
      if (heading < 0) heading += 360;
      if (heading > 360) heading -= 360;
      if (s.exit_x - 1 < x && x < s.exit_x + 1 && s.exit_y - 1 < y && y < s.exit_y + 1) done = true;
      EXPECT_FALSE(!done && grid.Wall(x, y)) << "the pilot hit a wall on level " << level;
    }
    EXPECT_TRUE(done) << "the pilot did not find the exit of level " << level;
    plan.level_ends.push_back(plan.keys.size());
  }
  return plan;
}

std::string Script(const Plan& plan) {
  std::ostringstream out;
  size_t level = 0;
  for (size_t i = 0; i < plan.keys.size();) {
    const size_t level_end = plan.level_ends[level];
    size_t j = i;
    while (j < level_end && plan.keys[j] == plan.keys[i]) ++j;
    out << "key " << plan.keys[i] << " " << (j - i) << "\n";
    i = j;
    if (i == level_end) {
      // The next level's file takes its time to read; keys meanwhile would pile up and be dropped.
      out << "wait 1500\n";
      ++level;
    }
  }
  return out.str();
}

std::string LastTraceLine(const std::string& trace) {
  size_t end = trace.find_last_not_of('\n');
  size_t start = trace.rfind('\n', end);
  return trace.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

int TraceField(const std::string& line, const std::string& key) {
  size_t at = line.find("\"" + key + "\":");
  return at == std::string::npos ? -9999 : std::atoi(line.c_str() + at + key.size() + 3);
}

TEST(GameE2e, SolvingAllTenLevelsReachesTheChampionScreen) {
  Plan plan = SolveAll();
  ASSERT_FALSE(HasFailure());
  e2e::Sandbox box;
  box.Write("solve.txt",
            e2e::kEndTheDemo + Script(plan) + "wait 1000\nsnap champion.png\nkey enter\n");
  e2e::RunResult run = box.Run(e2e::Program("mazegame"),
                               {"--headless", "--input", "solve.txt", "--trace", "trace.jsonl"}, 600);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, ::testing::Not(HasSubstr("failure")));

  // The champion screen comes inside the frame of the last step: that frame writes no trace line.
  std::string trace = box.Read("trace.jsonl");
  std::string last = LastTraceLine(trace);
  EXPECT_EQ(TraceField(last, "frame"), static_cast<int>(plan.keys.size()) - 1);
  EXPECT_EQ(TraceField(last, "Level"), 9);
  EXPECT_EQ(TraceField(last, "MoveCount"), plan.moves - 1);

  // The line "Well Done. You only took N moves!. Come Again." at (0, 450) in white, one 8-pixel
  // cell per character.
  e2e::Picture png = e2e::ReadPng(box / "champion.png");
  ASSERT_EQ(png.width, 640);
  ASSERT_EQ(png.height, 480);
  std::string line = "Well Done. You only took " + std::to_string(plan.moves) + " moves!. Come Again.";
  int rightmost = -1;
  int white = 0;
  for (int y = 450; y < 466; ++y) {
    for (int x = 0; x < 640; ++x) {
      const auto p = png.At(x, y);
      if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
        ++white;
        rightmost = std::max(rightmost, x);
      }
    }
  }
  EXPECT_GT(white, 100);
  EXPECT_GE(rightmost, static_cast<int>(line.size() - 1) * 8) << line;
  EXPECT_LT(rightmost, static_cast<int>(line.size()) * 8) << line;
  // The spinning word: colour away from the text line.
  int lit = 0;
  for (int y = 60; y < 420; ++y) {
    for (int x = 0; x < 640; ++x) lit += png.At(x, y)[0] + png.At(x, y)[1] + png.At(x, y)[2] > 0;
  }
  EXPECT_GT(lit, 2000);
}

}  // namespace
