// The maze game as a player meets it: Escape, the screenshot, a wall, the failure ending, a
// missing level file, and the column width from the command tail.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

e2e::RunResult Play(const e2e::Sandbox& box, const std::string& script,
                    std::vector<std::string> extra = {}, std::vector<std::string> tail = {}) {
  box.Write("play.txt", e2e::kEndTheDemo + script);
  std::vector<std::string> args = {"--headless", "--input", "play.txt", "--trace", "trace.jsonl"};
  args.insert(args.end(), extra.begin(), extra.end());
  if (!tail.empty()) {
    args.push_back("--");
    args.insert(args.end(), tail.begin(), tail.end());
  }
  return box.Run(e2e::Program("mazegame"), args);
}

std::vector<std::string> TraceLines(const e2e::Sandbox& box) {
  std::vector<std::string> lines;
  std::string text = box.Exists("trace.jsonl") ? box.Read("trace.jsonl") : "";
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

std::string Field(const std::string& line, const std::string& key) {
  size_t at = line.find("\"" + key + "\":");
  if (at == std::string::npos) return "";
  at += key.size() + 3;
  return line.substr(at, line.find_first_of(",}", at) - at);
}

TEST(GameE2e, TheDemoRunsInTheSameRunUntilTheFirstKey) {
  e2e::Sandbox box;
  // Without a key the demo's rain is still falling, on its 320 x 200 screen, after a second.
  box.Write("demo.txt", "wait 1000\nsnap demo.png\nkey space\nwait 100\nsnap game.png\nkey esc\n");
  e2e::RunResult run = box.Run(e2e::Program("mazegame"), {"--headless", "--input", "demo.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(e2e::ReadPng(box / "demo.png").width, 320);
  // The key ended it, and the game's own screen came at once.
  EXPECT_EQ(e2e::ReadPng(box / "game.png").width, 640);

  box.Write("first.txt", "key space\nsnap start.png\nkey esc\n");
  run = box.Run(e2e::Program("mazegame"), {"--headless", "--input", "first.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(e2e::ReadPng(box / "start.png").width, 640);
}

TEST(GameE2e, EscapeEndsAtOnceWithoutTheFailureText) {
  e2e::Sandbox box;
  e2e::RunResult run = Play(box, "key up\nkey esc\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, Not(HasSubstr("failure")));
  EXPECT_THAT(run.out, Not(HasSubstr("Press owt")));
  EXPECT_EQ(TraceLines(box).size(), 1u);  // the Escape frame draws nothing
}

uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

TEST(GameE2e, BothEssKeysSaveTheViewWithoutTheHud) {
  for (const char* key : {"s", "S"}) {
    SCOPED_TRACE(key);
    e2e::Sandbox box;
    // The second frame: the first is drawn on the shown page, where the mouse cursor lives.
    e2e::RunResult run = Play(box, std::string("key right\nkey ") + key + "\nkey esc\n");
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(box.Exists("SShotQBL.bmp"));
    std::string bmp = box.Read("SShotQBL.bmp");
    ASSERT_EQ(bmp.size(), 308278u);
    ASSERT_EQ(bmp.substr(0, 2), "BM");
    ASSERT_EQ(Le32(bmp, 18), 640u);
    ASSERT_EQ(Le32(bmp, 22), 480u);
    const uint32_t data = Le32(bmp, 10);
    // Rows are stored bottom-up.
    auto pixel = [&](int x, int y) { return static_cast<uint8_t>(bmp[data + (479 - y) * 640 + x]); };
    int stars = 0, hud = 0, floor = 0, walls = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        uint8_t c = pixel(x, y);
        if (y < 150) {
          if (c >= 65 && c <= 254) ++stars;
          // The HUD line (colour 4), the compass and the dot (255), the map (wall codes) would
          // all be up here.
          if (c != 0 && (c < 65 || c == 255)) ++hud;
        }
        if (y > 300 && c >= 65 && c <= 254) ++floor;
        if (y > 200 && y < 280 && c >= 1 && c <= 64) ++walls;
      }
    }
    EXPECT_GT(stars, 100);
    EXPECT_EQ(hud, 0);
    EXPECT_GT(floor, 640 * 170);
    EXPECT_GT(walls, 1000);
  }
}

TEST(GameE2e, WalkingIntoAWallLeavesThePositionCountsNoMoveAndRings) {
  e2e::Sandbox box;
  // Level 0 starts at (2, 2) facing east; the wall row y = 1 is north of it.
  e2e::RunResult run = Play(box, "key left 9\nkey up 4\nkey esc\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\a'), 1);  // only the bump rings
  std::vector<std::string> lines = TraceLines(box);
  ASSERT_EQ(lines.size(), 13u);
  const std::string& before = lines[11];
  const std::string& bumped = lines[12];
  EXPECT_EQ(Field(before, "Heading"), "0");
  EXPECT_EQ(Field(before, "MoveCount"), "3");
  EXPECT_EQ(Field(bumped, "MoveCount"), "3");
  EXPECT_EQ(Field(bumped, "PlayerX"), "2");
  // Back on the single-precision copy of the old position.
  EXPECT_NEAR(std::atof(Field(bumped, "PlayerY").c_str()), std::atof(Field(before, "PlayerY").c_str()), 1e-6);
  EXPECT_EQ(std::atof(Field(bumped, "PlayerY").c_str()),
            static_cast<double>(static_cast<float>(std::atof(Field(before, "PlayerY").c_str()))));
}

TEST(GameE2e, BlastingThroughTheOuterWallAndWalkingOutIsAFailure) {
  // Level 0's outer wall has a door of code 9 two cells west of the start.
  const std::string walk_out = "key left 18\nkey space 2\nkey up 14\n";
  e2e::Sandbox box;
  e2e::RunResult run = Play(box, walk_out + "wait 500\nkey enter\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("Oh, yes hilarious. You failure\r\nPress owt to return to system\r\n"));
  std::vector<std::string> lines = TraceLines(box);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(Field(lines.back(), "QuitFlag"), "1");  // that frame is still drawn
  EXPECT_LT(std::atof(Field(lines.back(), "PlayerX").c_str()), 0);

  // Without a key the failure screen waits.
  e2e::Sandbox waiting;
  e2e::RunResult waits = Play(waiting, walk_out);
  EXPECT_EQ(waits.status, 3);
  EXPECT_THAT(waits.out, HasSubstr("Press owt to return to system"));
}

TEST(GameE2e, AMissingLevelFileIsReported) {
  e2e::Sandbox box;
  std::filesystem::create_directory(box / "nodata");
  e2e::RunResult run = Play(box, "key enter\n", {"--data", (box / "nodata").string()});
  EXPECT_THAT(run.out, HasSubstr("File not found"));
  EXPECT_THAT(run.out, HasSubstr("Hit any key to return to system"));
  EXPECT_EQ(run.status, 1);
}

TEST(GameE2e, TheCommandTailSetsTheColumnWidth) {
  const struct {
    std::vector<std::string> tail;
    const char* width;
  } cases[] = {{{"8"}, "8"}, {{"2.5"}, "2"}, {{"3.5"}, "4"}, {{}, "16"}, {{"0"}, "1"}, {{"999"}, "320"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    e2e::Sandbox box;
    e2e::RunResult run = Play(box, "key m\nkey esc\n", {}, c.tail);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = TraceLines(box);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Field(lines[0], "ColumnWidth"), c.width);
    EXPECT_EQ(Field(lines[0], "ShadingOn"), "1");
  }
}

TEST(GameE2e, WithoutExpandedMemoryTheGameSaysSoAndEnds) {
  e2e::Sandbox box;
  e2e::RunResult run = Play(box, "key esc\n", {"--no-ems"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, HasSubstr("Error:No expanded memory"));
  EXPECT_TRUE(TraceLines(box).empty());
}

}  // namespace
