#include <gtest/gtest.h>

#include "platform/devices/mouse_driver.h"
#include "video/video.h"
#include "video_fixture.h"

namespace video::testing {
namespace {

using PagesTest = VideoTest;

TEST_F(PagesTest, SetActivePageClampsToTheLastPageAndPlacesTheOrigin) {
  Set640x480();
  // The clamping rule on a card with two pages: pages 0 and 1.
  VideoState.ModeBlock[kVbeNumberOfImagePages] = 1;
  struct Case {
    int16_t page;
    int16_t active;
  };
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{5, 1}, Case{-1, 0}, Case{256, 0}, Case{257, 1},
                 Case{127, 1}, Case{128, 0}}) {
    SetActivePage(c.page);
    EXPECT_EQ(GetActivePage(), c.active) << "page " << c.page;
    EXPECT_EQ(VideoState.OriginLine, c.active * 480) << "page " << c.page;
  }

  // Page 1 begins at line 480, byte 307200: block 4, offset 45056.
  SetActivePage(1);
  PutPixel(0, 0, 9);
  EXPECT_EQ(card().window(), 4);
  PutPixel(639, 479, 10);
  EXPECT_EQ(Vram(307200), 9);
  EXPECT_EQ(Vram(2 * 307200 - 1), 10);
  EXPECT_EQ(Vram(0), 0);
  EXPECT_EQ(GetPixel(0, 0), 9);
  EXPECT_EQ(GetPixel(640, 0), -1);
  EXPECT_EQ(GetPixel(0, -1), -1);
}

TEST_F(PagesTest, Mode13hHasOnePage) {
  ASSERT_EQ(VesaDetect(), -1);
  SetVesaMode(0x13);
  EXPECT_EQ(GetLastPage(), 0);
  SetActivePage(1);
  EXPECT_EQ(GetActivePage(), 0);
  FillBox(0, 0, 319, 199, 3);
  EXPECT_EQ(Vram(0), 3);
  EXPECT_EQ(Vram(63999), 3);
  EXPECT_EQ(Vram(64000), 0);
  EXPECT_EQ(WindowCalls(), 0u);
}

TEST_F(PagesTest, ShowPageProgramsTheDisplayStartOnlyForANewPageWithinTheLast) {
  Set640x480();
  int16_t last = GetLastPage();
  ASSERT_GE(last, 1);
  uint64_t before = machine().Calls(0x10);
  ShowPage(0);         // shown already since the mode set
  ShowPage(last + 1);  // beyond the last page
  EXPECT_EQ(machine().Calls(0x10), before);
  EXPECT_EQ(VideoState.ShownPage, 0);

  ShowPage(1);
  EXPECT_EQ(Int10(0x4F07), 1u);
  EXPECT_EQ(card().start_y(), 480);
  ShowPage(1);
  EXPECT_EQ(Int10(0x4F07), 1u);

  // Pan moves the display start of pages that are not fixed; negative values become 0.
  SetPanOffset(-5, 10);
  EXPECT_EQ(VideoState.PanX, 0);
  EXPECT_EQ(VideoState.PanY, 10);
  EXPECT_EQ(card().start_y(), 490);
  FixPage(33);  // page 1: numbers are taken modulo 32
  PanHorizontally(8);
  EXPECT_EQ(card().start_x(), 0);
  ShowPage(0);
  EXPECT_EQ(card().start_x(), 8);
  EXPECT_EQ(card().start_y(), 10);
}

TEST_F(PagesTest, ASpanAcrossA64KBoundaryIsDrawnWholeWithOneWindowSwitch) {
  Set640x480();
  SetActivePage(0);
  // Row 102 holds linear offset 65536 at x 256.
  HLine(102, 0, 639, 7);
  EXPECT_EQ(WindowCalls(), 2u);  // windows A and B, once
  for (uint32_t at = 102 * 640; at < 103 * 640; ++at) ASSERT_EQ(Vram(at), 7) << at;
  EXPECT_EQ(Vram(102 * 640 - 1), 0);
  EXPECT_EQ(Vram(103 * 640), 0);

  // Drawing on in block 1 makes no call; the row copies cross back and forth once each.
  HLine(103, 0, 639, 8);
  EXPECT_EQ(WindowCalls(), 2u);
  auto row = AllocateGuarded(640);
  GetSpan(102, 0, 639, row.at);  // block 0 then 1
  EXPECT_EQ(WindowCalls(), 6u);
  for (uint32_t i = 0; i < 640; ++i) ASSERT_EQ(Byte(row.at, i), 7);
  for (uint32_t i = 0; i < 640; ++i) SetByte(row.at, i, static_cast<uint8_t>(i));
  PutSpan(102, 0, 639, row.at);  // block 0 then 1 again
  EXPECT_EQ(WindowCalls(), 10u);
  for (uint32_t i = 0; i < 640; ++i) ASSERT_EQ(Vram(102 * 640 + i), static_cast<uint8_t>(i));
  ExpectCanariesIntact(row);

  auto image = AllocateGuarded(4 + 640 * 2);
  GetImage(0, 102, 639, 103, image.at);
  EXPECT_EQ(Word(image.at, 0), 639);
  EXPECT_EQ(Word(image.at, 2), 1);
  EXPECT_EQ(Byte(image.at, 4 + 300), static_cast<uint8_t>(300));
  EXPECT_EQ(Byte(image.at, 4 + 640 + 300), 8);
  ExpectCanariesIntact(image);
}

// Whole rows of the page lie end to end: boxes and images as wide as the page move block by
// block, each block's rows at once, and still switch the window once per block.
TEST_F(PagesTest, WholeRowsAcrossBlocksMoveBlockByBlock) {
  Set640x480();
  SetActivePage(1);  // from linear 307200, block 4
  const uint32_t page = 480 * 640;
  uint64_t calls = WindowCalls();
  FillBox(0, 10, 639, 300, 9);  // linear 313600 .. 500479: blocks 4 to 7
  EXPECT_EQ(WindowCalls() - calls, 8u);
  EXPECT_EQ(Vram(page + 10 * 640 - 1), 0);
  for (uint32_t at = page + 10 * 640; at < page + 301 * 640; ++at) ASSERT_EQ(Vram(at), 9) << at;
  EXPECT_EQ(Vram(page + 301 * 640), 0);

  std::vector<uint8_t> pixels(640 * 100);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 7);
  Guarded image = MakeImage(640, 100, pixels);
  SetTransparentColor(0);  // the colour key holds back every seventh pixel
  calls = WindowCalls();
  PutImage(0, 50, image.at);  // blocks 5 and 6, from block 7
  EXPECT_EQ(WindowCalls() - calls, 4u);
  for (uint32_t i = 0; i < pixels.size(); ++i) {
    ASSERT_EQ(Vram(page + 50 * 640 + i), pixels[i] == 0 ? 9 : pixels[i]) << i;
  }
  SetTransparentColor(-1);

  Guarded back = AllocateGuarded(4 + 640 * 100);
  GetImage(0, 40, 639, 139, back.at);
  for (uint32_t i = 0; i < 640 * 100; ++i) {
    ASSERT_EQ(Byte(back.at, 4 + i), Vram(page + 40 * 640 + i)) << i;
  }
  ExpectCanariesIntact(image);
  ExpectCanariesIntact(back);
}

// A 640 x 480 page stacked on others: the window position of a block depends on the granularity.
class GranularityTest : public VideoTest, public ::testing::WithParamInterface<int> {
 protected:
  GranularityTest() : VideoTest(Config()) {}
  static platform::MachineConfig Config() {
    platform::MachineConfig config;
    config.granularity_kb = static_cast<uint32_t>(GetParam());
    return config;
  }
};

TEST_P(GranularityTest, BlockThreeIsShownAtThePositionOfItsGranularity) {
  Set640x480();
  SetActivePage(0);
  // Linear offset 196608 = 3 x 65536 is pixel (128, 307).
  PutPixel(128, 307, 44);
  uint16_t expected = static_cast<uint16_t>(3 * 64 / GetParam());
  EXPECT_EQ(VideoState.WindowPos, expected);
  EXPECT_EQ(card().window(), expected);
  PutPixel(127, 307, 43);
  EXPECT_EQ(card().window(), expected - 64 / GetParam());
  EXPECT_EQ(Vram(196608), 44);
  EXPECT_EQ(Vram(196607), 43);
  EXPECT_EQ(WindowCalls(), 4u);  // block 3, then block 2
}

INSTANTIATE_TEST_SUITE_P(Granularities, GranularityTest, ::testing::Values(4, 16, 64));

TEST_F(PagesTest, ASecondModeSetBringsTheCachesInLineWithTheCard) {
  Set640x480();
  ShowPage(1);
  SetActivePage(1);
  PutPixel(0, 0, 5);  // block 4
  EXPECT_EQ(card().window(), 4);

  // The champion screen's detour through text mode: the BIOS resets window and display start.
  platform::Regs text;
  text.ax = 0x0003;
  Call(0x10, text);
  SetVesaMode(kMode640x480);
  EXPECT_EQ(VideoState.ShownPage, 0);
  EXPECT_EQ(VideoState.WindowPos, 0);
  EXPECT_EQ(GetActivePage(), 0);

  SetActivePage(1);
  PutPixel(1, 0, 6);
  EXPECT_EQ(Vram(307201), 6);
  uint64_t starts = Int10(0x4F07);
  ShowPage(1);
  EXPECT_EQ(Int10(0x4F07), starts + 1);
  EXPECT_EQ(card().start_y(), 480);
}

TEST_F(PagesTest, ClearPageOfAnEmsBitmapFillsExactlyItsBytes) {
  Set640x480();
  uint16_t handle = AllocateEms(1, 0xEE);
  uint64_t maps = EmsMapCalls();
  SetActiveEmsPage(static_cast<int16_t>(handle), 100, 50);
  ClearPage(5);
  EXPECT_EQ(EmsMapCalls(), maps + 4);
  std::vector<uint8_t> bytes = EmsBytes(handle, 0, 16384);
  for (uint32_t i = 0; i < 5000; ++i) ASSERT_EQ(bytes[i], 5) << i;
  for (uint32_t i = 5000; i < 16384; ++i) ASSERT_EQ(bytes[i], 0xEE) << i;
  for (uint32_t i = 0; i < 640 * 480; ++i) ASSERT_EQ(Vram(i), 0);

  // A full-screen bitmap: block 2 maps logical pages 8 to 11, each block once.
  uint16_t big = AllocateEms(19, 0xEE);
  maps = EmsMapCalls();
  SetActiveEmsPage(static_cast<int16_t>(big), 640, 480);
  ClearPage(6);
  EXPECT_EQ(EmsMapCalls(), maps + 20);
  PutPixel(0, 205, 7);  // 131200: block 2
  EXPECT_EQ(EmsMapCalls(), maps + 24);
  bytes = EmsBytes(big, 0, 19 * 16384);
  for (uint32_t i = 0; i < 307200; ++i) {
    ASSERT_EQ(bytes[i], i == 131200 ? 7 : 6) << i;
  }
  for (uint32_t i = 307200; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0xEE) << i;

  // Back to the video pages with their own geometry.
  SetActivePage(0);
  PutPixel(639, 479, 1);
  EXPECT_EQ(Vram(307199), 1);
}

// 1 MB of video memory: 1638 lines of 640 bytes.
class VirtualScreenTest : public VideoTest {
 protected:
  VirtualScreenTest() : VideoTest(Config()) {}
  static platform::MachineConfig Config() {
    platform::MachineConfig config;
    config.vram_kb = 1024;
    return config;
  }
};

TEST_F(VirtualScreenTest, PageHeightStaysBetweenTheModeAndTheLinesTheCardHolds) {
  Set640x480();
  struct Case {
    int16_t width, height;
    uint16_t page_height;
    int16_t last_page;
    uint64_t line_length_sets;  // 4F06h calls that set a length (the others only ask)
  };
  const Case cases[] = {
      {640, 100, 480, 2, 0},    // not below the mode's height; 1638 / 480 pages
      {640, 600, 600, 1, 0},    //
      {640, 5000, 1638, 0, 0},  // not beyond the card
      {800, 480, 480, 1, 1},    // a longer line: 1310 lines of 800 bytes
  };
  uint64_t calls = 0;
  for (const Case& c : cases) {
    SetVirtualScreen(c.width, c.height);
    calls += 1 + c.line_length_sets;
    EXPECT_EQ(Int10(0x4F06), calls) << c.width << " x " << c.height;
    EXPECT_EQ(VideoState.PageWidth, static_cast<uint16_t>(c.width)) << c.height;
    EXPECT_EQ(VideoState.PageHeight, c.page_height) << c.height;
    EXPECT_EQ(GetLastPage(), c.last_page) << c.height;
  }

  // Pages of 800 x 480 with 800 bytes a line; the mouse ranges follow the new width.
  SetActivePage(1);
  PutPixel(1, 2, 9);
  EXPECT_EQ(Vram((480 + 2) * 800 + 1), 9);
  machine().Find<platform::MouseDriver>()->HostUpdate(2000, 2000, 0);
  EXPECT_EQ(MouseX(), 800);
  EXPECT_EQ(MouseY(), 480);
}

}  // namespace
}  // namespace video::testing
