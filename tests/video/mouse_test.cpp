#include <gtest/gtest.h>

#include "platform/devices/mouse_driver.h"
#include "video/video.h"
#include "video_fixture.h"

namespace video::testing {
namespace {

class MouseTest : public VideoTest {
 protected:
  void SetUp() override {
    Set640x480();
    SetActivePage(0);
    // Pages 0 and 1 with patterns that hold none of the arrow's colours and differ between pages.
    for (int page = 0; page < 2; ++page) {
      for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) PagePixel(page, x, y) = Background(page, x, y);
      }
    }
  }
  static uint8_t Background(int page, int x, int y) {
    return static_cast<uint8_t>(16 + (x * 7 + y * 13 + page * 50) % 200);
  }
  void MoveMouse(int16_t x, int16_t y, uint16_t buttons = 0) {
    machine().Find<platform::MouseDriver>()->HostUpdate(x, y, buttons);
  }
  // The arrow's pixel at (x, y) of its 16 x 16 cell.
  static uint8_t Arrow(int x, int y) { return ArrowCursorImage()[4 + y * 16 + x]; }
  // Page `page` shows the arrow with its top-left at (ax, ay), clipped, and the pattern elsewhere.
  void ExpectPage(int page, int ax, int ay, bool arrow) {
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        uint8_t expected = Background(page, x, y);
        bool under = arrow && x >= ax && x < ax + 16 && y >= ay && y < ay + 16;
        if (under && Arrow(x - ax, y - ay) != 255) expected = Arrow(x - ax, y - ay);
        ASSERT_EQ(PagePixel(page, x, y), expected) << "page " << page << " at " << x << ", " << y;
      }
    }
  }
};

TEST_F(MouseTest, TheDriversEventsReachTheHandlerWithinTheScreenRange) {
  MoveMouse(100, 200, platform::MouseDriver::kLeftButton);
  EXPECT_EQ(MouseX(), 100);
  EXPECT_EQ(MouseY(), 200);
  EXPECT_EQ(MouseButtons(), 1);
  MoveMouse(900, 700, 0);
  EXPECT_EQ(MouseX(), 640);  // the range ends one beyond the last pixel
  EXPECT_EQ(MouseY(), 480);
  EXPECT_EQ(MouseButtons(), 0);
}

TEST_F(MouseTest, TheArrowIsSavedDrawnAndRestoredExactlyAtThePageEdges) {
  MoveMouse(630, 470);
  ShowMouse();
  ShowMouse();  // draws once: a second save would hold the arrow itself
  ExpectPage(0, 630, 470, true);
  ExpectPage(1, 0, 0, false);
  HideMouse();
  HideMouse();
  ExpectPage(0, 0, 0, false);

  // Beyond the right edge nothing is saved or drawn; coming back inside draws it again.
  MoveMouse(640, 100);
  ShowMouse();
  ExpectPage(0, 0, 0, false);
  MoveMouse(0, 0);
  UpdateMouse();
  ExpectPage(0, 0, 0, true);
  MoveMouse(300, 250);
  UpdateMouse();
  ExpectPage(0, 300, 250, true);
  HideMouse();
  ExpectPage(0, 0, 0, false);
  MoveMouse(20, 20);
  UpdateMouse();  // hidden: nothing
  ExpectPage(0, 0, 0, false);
}

TEST_F(MouseTest, UpdateMouseDrawsNothingWhileThePositionStays) {
  MoveMouse(50, 60);
  ShowMouse();
  PagePixel(0, 50, 60) = 1;  // under the arrow's outline: a redraw would save and show it
  uint64_t reads = machine().Calls(0x10) + machine().Calls(0x67);
  UpdateMouse();
  EXPECT_EQ(PagePixel(0, 50, 60), 1);
  EXPECT_EQ(machine().Calls(0x10) + machine().Calls(0x67), reads);
}

TEST_F(MouseTest, SetMouseShapeReplacesTheArrowForTheNextShow) {
  auto shape = AllocateGuarded(256, 4);
  SetMouseShape(shape.at);
  MoveMouse(10, 10);
  ShowMouse();
  for (int y = 8; y < 28; ++y) {
    for (int x = 8; x < 28; ++x) {
      bool inside = x >= 10 && x < 26 && y >= 10 && y < 26;
      EXPECT_EQ(PagePixel(0, x, y), inside ? 4 : Background(0, x, y)) << x << ", " << y;
    }
  }
  // The key colour is the caller's to choose.
  HideMouse();
  SetCursorTransparentColor(4);
  ShowMouse();
  ExpectPage(0, 0, 0, false);
  ExpectCanariesIntact(shape);
}

TEST_F(MouseTest, ShowPageCarriesTheArrowToTheNewPageAndRemovesItFromTheOld) {
  MoveMouse(300, 200);
  ShowMouse();
  MoveMouse(310, 215);  // the arrow follows to the latest position
  uint64_t status_reads = machine().PortReads(0x3DA);
  ShowPage(1);
  EXPECT_GT(machine().PortReads(0x3DA), status_reads);
  EXPECT_EQ(card().start_y(), 480);
  ExpectPage(1, 310, 215, true);
  ExpectPage(0, 0, 0, false);
  EXPECT_EQ(VideoState.CursorVisible, 1);

  // Drawing on the hidden page does not disturb the arrow; flipping back carries it again.
  SetActivePage(0);
  PutPixel(0, 0, Background(0, 0, 0));
  ShowPage(0);
  ExpectPage(0, 310, 215, true);
  ExpectPage(1, 0, 0, false);
  HideMouse();
  ExpectPage(0, 0, 0, false);

  // Without the arrow the flip does not wait for the retrace.
  status_reads = machine().PortReads(0x3DA);
  ShowPage(1);
  EXPECT_EQ(machine().PortReads(0x3DA), status_reads);
}

TEST_F(MouseTest, TheArrowStaysOnTheShownPageWhileAnEmsBitmapIsTheTarget) {
  uint16_t handle = AllocateEms(1, 0xEE);
  SetActiveEmsPage(static_cast<int16_t>(handle), 100, 50);
  MoveMouse(5, 5);
  ShowMouse();
  ExpectPage(0, 5, 5, true);
  MoveMouse(40, 30);
  UpdateMouse();
  ExpectPage(0, 40, 30, true);
  ShowPage(1);  // the shown page's origin comes from the page height, not the bitmap's
  EXPECT_EQ(card().start_y(), 480);
  ExpectPage(1, 40, 30, true);
  ExpectPage(0, 0, 0, false);
  HideMouse();
  ExpectPage(1, 0, 0, false);

  // The bitmap is still the target, with its own geometry, and holds no arrow.
  PutPixel(1, 1, 9);
  PutPixel(100, 0, 9);  // outside the bitmap
  std::vector<uint8_t> bytes = EmsBytes(handle, 0, 16384);
  for (uint32_t i = 0; i < 16384; ++i) ASSERT_EQ(bytes[i], i == 101 ? 9 : 0xEE) << i;
}

}  // namespace
}  // namespace video::testing
