#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "video/video.h"
#include "video_fixture.h"

namespace video::testing {
namespace {

class PrimitivesTest : public VideoTest {
 protected:
  void SetUp() override {
    Set640x480();
    SetActivePage(0);
  }
  // The pixels of page 0 that are not 0.
  std::set<std::pair<int, int>> Drawn() {
    std::set<std::pair<int, int>> drawn;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (PagePixel(0, x, y) != 0) drawn.insert({x, y});
      }
    }
    return drawn;
  }
};

TEST_F(PrimitivesTest, HLineOrdersAndClipsItsEnds) {
  HLine(10, 8, 3, 1);
  HLine(11, -10, 5, 2);
  HLine(12, -9, -1, 3);
  HLine(-1, 0, 9, 4);
  HLine(480, 0, 9, 4);
  HLine(13, 0, 10000, 5);
  std::set<std::pair<int, int>> expected;
  for (int x = 3; x <= 8; ++x) expected.insert({x, 10});
  for (int x = 0; x <= 5; ++x) expected.insert({x, 11});
  for (int x = 0; x < 640; ++x) expected.insert({x, 13});
  EXPECT_EQ(Drawn(), expected);
  EXPECT_EQ(PagePixel(0, 639, 13), 5);
  EXPECT_EQ(PagePixel(0, 0, 14), 0);  // the span stops at the edge, not in the next row
}

// Spans on rows already drawn on go straight to the bytes of the block on show: they must
// follow the target to another page, into an EMS bitmap and back, and across a block's edge.
TEST_F(PrimitivesTest, HLineFollowsTheTargetWhereverItMoves) {
  auto row_is = [](auto pixel, uint8_t colour) {
    for (int x = 0; x < 640; ++x) {
      if (pixel(x) != colour) return false;
    }
    return true;
  };
  HLine(5, 0, 639, 7);
  HLine(6, 639, 0, 7);
  SetActivePage(1);
  HLine(5, 0, 639, 8);
  HLine(134, 0, 639, 3);  // page 1's row 134 runs from block 5 into block 6
  HLine(135, 0, 639, 4);
  const uint16_t handle = AllocateEms(4, 0);
  SetActiveEmsPage(static_cast<int16_t>(handle), 640, 100);
  HLine(5, 0, 639, 9);
  SetActivePage(1);
  HLine(6, 0, 639, 2);
  EXPECT_TRUE(row_is([&](int x) { return PagePixel(0, x, 5); }, 7));
  EXPECT_TRUE(row_is([&](int x) { return PagePixel(0, x, 6); }, 7));
  EXPECT_TRUE(row_is([&](int x) { return PagePixel(1, x, 5); }, 8));
  EXPECT_TRUE(row_is([&](int x) { return PagePixel(1, x, 6); }, 2));
  EXPECT_TRUE(row_is([&](int x) { return PagePixel(1, x, 134); }, 3));
  EXPECT_TRUE(row_is([&](int x) { return PagePixel(1, x, 135); }, 4));
  const std::vector<uint8_t> bitmap = EmsBytes(handle, 5 * 640, 640);
  EXPECT_TRUE(row_is([&](int x) { return bitmap[static_cast<size_t>(x)]; }, 9));
}

TEST_F(PrimitivesTest, FillBoxFillsTheRowsBetweenItsCornersInclusive) {
  FillBox(10, 20, 30, 10, 9);
  std::set<std::pair<int, int>> expected;
  for (int y = 10; y <= 20; ++y) {
    for (int x = 10; x <= 30; ++x) expected.insert({x, y});
  }
  EXPECT_EQ(Drawn(), expected);
  EXPECT_EQ(PagePixel(0, 10, 10), 9);

  // Off the page on every side: clipped to the whole page.
  FillBox(-100, -100, 1000, 1000, 4);
  EXPECT_EQ(Drawn().size(), 640u * 480u);
  EXPECT_EQ(PagePixel(1, 0, 0), 0);
}

// A bar's rows are stored by their width (one byte, two or three, up to 8, up to 16, more): each
// width writes its own columns on every row and nothing beside them, down across a 64 KB block.
TEST_F(PrimitivesTest, FillBoxOfEachNarrowWidthFillsExactlyItsColumns) {
  std::set<std::pair<int, int>> expected;
  int x = 0;
  for (int width = 1; width <= 20; ++width) {
    FillBox(static_cast<int16_t>(x), 90, static_cast<int16_t>(x + width - 1), 120, 7);
    for (int y = 90; y <= 120; ++y) {
      for (int c = x; c < x + width; ++c) expected.insert({c, y});
    }
    x += width + 1;
  }
  EXPECT_EQ(Drawn(), expected);
}

TEST_F(PrimitivesTest, DrawBoxOrdersItsCornersAndDrawsEachOutlinePixelClipped) {
  DrawBox(30, 20, 10, 10, 6);
  std::set<std::pair<int, int>> expected;
  for (int x = 10; x <= 30; ++x) expected.insert({x, 10}), expected.insert({x, 20});
  for (int y = 11; y < 20; ++y) expected.insert({10, y}), expected.insert({30, y});
  EXPECT_EQ(Drawn(), expected);
  ClearPage(0);

  // One column wide, and reaching past the bottom-left corner of the page.
  DrawBox(5, 5, 5, 8, 6);
  DrawBox(-2, 470, 3, 485, 6);
  expected = {{5, 5}, {5, 6}, {5, 7}, {5, 8}};
  for (int x = 0; x <= 3; ++x) expected.insert({x, 470});
  for (int y = 471; y < 480; ++y) expected.insert({3, y});
  EXPECT_EQ(Drawn(), expected);
  for (int x = 0; x < 640; ++x) EXPECT_EQ(PagePixel(1, x, 0), 0);
}

TEST_F(PrimitivesTest, DrawLineStepsOnePixelPerMajorStepUnderItsStyle) {
  DrawLine(5, 5, 5, 5, 1, -1);
  EXPECT_EQ(Drawn(), (std::set<std::pair<int, int>>{{5, 5}}));
  ClearPage(0);

  DrawLine(0, 0, 9, 3, 2, -1);
  std::set<std::pair<int, int>> line = Drawn();
  EXPECT_EQ(line.size(), 10u);
  std::set<int> columns;
  for (auto [x, y] : line) {
    columns.insert(x);
    EXPECT_LE(y, 3);
  }
  EXPECT_EQ(columns.size(), 10u);
  EXPECT_TRUE(line.count({0, 0}) && line.count({9, 3}));
  ClearPage(0);

  // Bits 15, 14, ... of the style choose the pixels; the pattern repeats every 16.
  DrawLine(0, 0, 39, 0, 3, static_cast<int16_t>(0xAAAA));
  DrawLine(0, 1, 39, 1, 3, static_cast<int16_t>(0xF000));
  DrawLine(20, 9, 20, 2, 3, static_cast<int16_t>(0x8000));  // upwards: the first pixel is (20, 9)
  for (int x = 0; x < 40; ++x) {
    EXPECT_EQ(PagePixel(0, x, 0), x % 2 == 0 ? 3 : 0) << x;
    EXPECT_EQ(PagePixel(0, x, 1), x % 16 < 4 ? 3 : 0) << x;
  }
  EXPECT_EQ(PagePixel(0, 20, 9), 3);
  EXPECT_EQ(PagePixel(0, 20, 8), 0);
  EXPECT_EQ(PagePixel(0, 20, 2), 0);

  // Clipped pixel by pixel.
  ClearPage(0);
  DrawLine(-5, 0, 4, 0, 4, -1);
  EXPECT_EQ(Drawn().size(), 5u);
}

TEST_F(PrimitivesTest, CirclesOfRadiusZeroAreOnePixelAndNegativeRadiiDrawNothing) {
  DrawCircle(100, 100, -1, 5);
  FillCircle(100, 100, -1, 5);
  EXPECT_TRUE(Drawn().empty());
  DrawCircle(100, 100, 0, 5);
  EXPECT_EQ(Drawn(), (std::set<std::pair<int, int>>{{100, 100}}));
  ClearPage(0);
  FillCircle(200, 50, 0, 6);
  EXPECT_EQ(Drawn(), (std::set<std::pair<int, int>>{{200, 50}}));
  ClearPage(0);

  // A larger circle: symmetric, inside its radius, and the filled one covers the outline.
  DrawCircle(300, 200, 20, 7);
  std::set<std::pair<int, int>> outline = Drawn();
  EXPECT_TRUE(outline.count({300, 180}) && outline.count({300, 220}) && outline.count({280, 200}) &&
              outline.count({320, 200}));
  for (auto [x, y] : outline) {
    EXPECT_TRUE(outline.count({600 - x, y}) && outline.count({x, 400 - y}));
    EXPECT_LE((x - 300) * (x - 300) + (y - 200) * (y - 200), 21 * 21);
  }
  ClearPage(0);
  FillCircle(300, 200, 20, 8);
  std::set<std::pair<int, int>> disc = Drawn();
  for (auto p : outline) EXPECT_TRUE(disc.count(p));
  EXPECT_TRUE(disc.count({300, 200}));
}

TEST_F(PrimitivesTest, ShadedHLineInterpolatesFromTheUnclippedEnds) {
  ShadedHLine(0, 0, 10, 0, 100);
  for (int x = 0; x <= 10; ++x) EXPECT_EQ(PagePixel(0, x, 0), 10 * x) << x;
  EXPECT_EQ(PagePixel(0, 11, 0), 0);

  ShadedHLine(1, -5, 5, 0, 100);
  EXPECT_EQ(PagePixel(0, 0, 1), 50);
  EXPECT_EQ(PagePixel(0, 5, 1), 100);

  ShadedHLine(2, 7, 7, 3, 9);
  EXPECT_EQ(PagePixel(0, 7, 2), 9);

  // Reversed ends take their colours with them; the right edge clips without wrapping.
  ShadedHLine(3, 649, 630, 19, 0);
  for (int x = 630; x < 640; ++x) EXPECT_EQ(PagePixel(0, x, 3), x - 630) << x;
  EXPECT_EQ(PagePixel(0, 0, 4), 0);

  // Below 0 the integer part rounds down: half a step under colour 0 is 255, not 0.
  ShadedHLine(4, 20, 24, 1, -1);
  const uint8_t falling[] = {1, 0, 0, 255, 255};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(PagePixel(0, 20 + x, 4), falling[x]) << x;

  ShadedHLine(-1, 0, 10, 1, 1);
  ShadedHLine(480, 0, 10, 1, 1);
  ShadedHLine(5, -10, -1, 1, 1);
  EXPECT_EQ(PagePixel(0, 0, 5), 0);
  EXPECT_EQ(PagePixel(0, 0, 479), 0);
  EXPECT_EQ(PagePixel(1, 0, 0), 0);
}

TEST_F(PrimitivesTest, FlatTriangleOnOneRowIsTheSpanOfItsFirstTwoVertices) {
  FillTriangle(0, 0, 10, 0, 20, 0, 3);
  std::set<std::pair<int, int>> expected;
  for (int x = 0; x <= 10; ++x) expected.insert({x, 0});
  EXPECT_EQ(Drawn(), expected);
}

TEST_F(PrimitivesTest, FillTriangleWalksBothEdgesDownToItsLowestRow) {
  // The vertices in no order: row y runs from the upright long edge to the edge towards (105,
  // 110), x = y / 2 rounded down; the last row is the bottom edge.
  FillTriangle(105, 110, 100, 100, 100, 110, 2);
  std::set<std::pair<int, int>> expected;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x <= y / 2; ++x) expected.insert({100 + x, 100 + y});
  }
  for (int x = 0; x <= 5; ++x) expected.insert({100 + x, 110});
  EXPECT_EQ(Drawn(), expected);
}

TEST_F(PrimitivesTest, TheGamesFloorTrianglesCoverTheLowerHalfRowByRow) {
  ClearPage(0);
  FillShadedTriangle(0, 240, 0, 480, 640, 480, 65, 254, 254);
  FillShadedTriangle(640, 240, 0, 240, 640, 480, 65, 65, 254);
  for (int y = 240; y < 480; ++y) {
    uint8_t colour = PagePixel(0, 0, y);
    ASSERT_NE(colour, 0) << "row " << y;
    for (int x = 1; x < 640; ++x) ASSERT_EQ(PagePixel(0, x, y), colour) << x << ", " << y;
  }
  EXPECT_EQ(PagePixel(0, 0, 240), 65);
  EXPECT_EQ(PagePixel(0, 0, 241), 65);
  EXPECT_EQ(PagePixel(0, 0, 300), 112);
  EXPECT_EQ(PagePixel(0, 0, 400), 190);
  EXPECT_EQ(PagePixel(0, 0, 479), 253);
  for (int x = 0; x < 640; ++x) EXPECT_EQ(PagePixel(0, x, 239), 0);
  for (int x = 0; x < 640; ++x) EXPECT_EQ(PagePixel(1, x, 0), 0);  // row 480 is clipped
}

}  // namespace
}  // namespace video::testing
