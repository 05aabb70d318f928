// The game's texts and the arithmetic of the view, the compass and the command tail.

#include <gtest/gtest.h>

#include <string>

#include "game/game_internal.h"

namespace game {
namespace {

// 100 / width is cut, not rounded, to one decimal: 100 / 7 = 14.28 shows 14.2. Below 1 the leading
// zero goes too, so 101 gives .9.
TEST(HudLine, QualityAndFrameRate) {
  EXPECT_EQ(HudLine(12, 16), " 12FPS @ 6.2% Quality");
  EXPECT_EQ(HudLine(12, 16).size(), 21u);
  EXPECT_EQ(HudLine(0, 16), " 0FPS @ 6.2% Quality");
  const struct {
    int16_t width;
    const char* quality;
  } cases[] = {{1, " 100"}, {3, " 33.3"}, {7, " 14.2"}, {16, " 6.2"}, {101, " .9"},
               {111, " .9"}, {112, " .8"}, {320, " .3"}};
  for (const auto& c : cases) {
    EXPECT_EQ(HudLine(5, c.width), std::string(" 5FPS @") + c.quality + "% Quality")
        << "width " << c.width;
  }
}

// The count brings its own sign place: a space before 123, the minus itself before -2.
TEST(ChampionLine, OneSpaceEachSideOfTheCount) {
  EXPECT_EQ(ChampionLine(123), "Well Done. You only took 123 moves!. Come Again.");
  EXPECT_EQ(ChampionLine(-2), "Well Done. You only took-2 moves!. Come Again.");
}

// Both headings fit a centre of (130, 75), with the tail 20 away and the head 24 the other way: y
// is 55 and 99 here, x is 110 and 154 at 90.
TEST(Compass, HeadingZeroPointsUp) {
  Compass c = CompassFor(0);
  EXPECT_EQ(c.tail.x, 130);
  EXPECT_EQ(c.tail.y, 55);
  EXPECT_EQ(c.head.x, 130);
  EXPECT_EQ(c.head.y, 99);
  EXPECT_EQ(c.p1.x, 126);
  EXPECT_EQ(c.p1.y, 60);
  EXPECT_EQ(c.p2.x, 134);
  EXPECT_EQ(c.p2.y, 60);
  EXPECT_EQ(c.q1.x, 126);
  EXPECT_EQ(c.q1.y, 104);
  EXPECT_EQ(c.q2.x, 134);
  EXPECT_EQ(c.q2.y, 104);
}

TEST(Compass, HeadingNinetyHasItsTriangleOnTheLeft) {
  Compass c = CompassFor(90);
  EXPECT_EQ(c.tail.x, 110);
  EXPECT_EQ(c.tail.y, 75);
  EXPECT_EQ(c.head.x, 154);
  EXPECT_EQ(c.head.y, 75);
  EXPECT_GT(c.p1.x, c.tail.x);  // the triangle opens towards the head
  EXPECT_GT(c.p2.x, c.tail.x);
}

// The count is 640 / width, cut, plus one, even where the width divides evenly: 640 / 16 + 1 = 41.
TEST(Renderer, ColumnsForEachWidth) {
  EXPECT_EQ(ColumnCount(16), 41);
  EXPECT_EQ(ColumnCount(1), 641);
  EXPECT_EQ(ColumnCount(7), 92);  // the last starts at 637
  EXPECT_EQ(ColumnCount(320), 3);
}

TEST(Renderer, BarHeightAndColour) {
  EXPECT_FLOAT_EQ(BarHeight(2), 35);
  EXPECT_FLOAT_EQ(BarHeight(0.2f), 240);  // 350 is held at the horizon
  EXPECT_FLOAT_EQ(BarHeight(1.0f / 336), 240);
  // Shaded colours fit 65 + cell + about 3.14 times the height: 65 + 1 + 110 = 176. A last
  // argument of 0 leaves the cell's value unshaded.
  EXPECT_EQ(BarColour(1, 35, 1), 176);
  EXPECT_EQ(BarColour(1, 35, 0), 1);
  EXPECT_EQ(BarColour(255, 1, 1), 254);
  EXPECT_EQ(BarColour(255, 1, 0), 255);
  EXPECT_EQ(BarColour(-200, 1, 1), 65);
  EXPECT_EQ(BarColour(12, BarHeight(100), 1), 79);  // far walls are dark: 77 + 2.2
}

TEST(Renderer, RayDistanceIsEuclidean) {
  EXPECT_DOUBLE_EQ(RayDistance(2, 2, 5, 6), 5);
  EXPECT_DOUBLE_EQ(RayDistance(5, 6, 2, 2), 5);
}

// A blank tail means 16, but text that is no number counts as 0 and is raised to 1. Halves round
// to even.
TEST(CommandTail, ColumnWidth) {
  const struct {
    const char* tail;
    int16_t width;
  } cases[] = {{"", 16},    {"   ", 16}, {"\r", 16},  {"8", 8},     {"  8\r", 8},
               {"2.5", 2},  {"3.5", 4},  {"0", 1},    {"abc", 1},   {"-3", 1},
               {"320", 320}, {"321", 320}, {"99999", 320}, {"12 moves", 12}};
  for (const auto& c : cases) EXPECT_EQ(ColumnWidthFromTail(c.tail), c.width) << c.tail;
}

// Values past int16_t are held at its ends; wrapped, 70000 would give 4464.
TEST(CellCodeFromLine, NumberAtTheStartRoundedToEven) {
  const struct {
    const char* line;
    int16_t code;
  } cases[] = {{"12abc", 12}, {"9, 1, 9", 9}, {"", 0},       {"  7", 7},         {"2.5", 2},
               {"3.5", 4},    {"-4", -4},     {"x", 0},      {"70000", 32767}, {"-70000", -32768}};
  for (const auto& c : cases) EXPECT_EQ(CellCodeFromLine(c.line), c.code) << c.line;
}

}  // namespace
}  // namespace game
