// The layer's state is the running program's record on the current machine: a fresh machine
// starts with a fresh one and its spans keep to its own card, a child program has its own, and
// the parent's comes back when the child ends.

#include <gtest/gtest.h>

#include "support/pc_rig.h"
#include "video/video.h"
#include "video_fixture.h"

namespace video::testing {
namespace {

using ProgramRecords = VideoTest;

TEST_F(ProgramRecords, AFreshMachineSeesNoneOfAnotherMachinesStateNorDrawsOnItsCard) {
  Set640x480();
  SetActivePage(1);
  SetTransparentColor(7);
  HLine(0, 0, 9, 5);  // page 1, row 0: the window moves to block 4
  ASSERT_EQ(PagePixel(1, 0, 0), 5);
  const platform::FarPtr handler = VideoState.MouseHandlerEntry;
  {
    support::PcRig other;
    EXPECT_EQ(VideoState.PageWidth, 0);
    EXPECT_EQ(VideoState.ActivePage, 0);
    EXPECT_EQ(VideoState.OriginLine, 0);
    EXPECT_EQ(VideoState.WindowPos, 0);
    EXPECT_EQ(VideoState.TransparentColor, -1);
    EXPECT_EQ(VideoState.MouseHandlerEntry, platform::FarPtr{});
    ASSERT_EQ(VesaDetect(), -1);
    SetVesaMode(kMode640x480);
    HLine(0, 0, 9, 6);
    SetActivePage(1);
    HLine(1, 0, 9, 8);
    EXPECT_EQ(other.Vram(0), 6);
    EXPECT_EQ(other.Vram((480 + 1) * 640), 8);
  }
  // Nothing of the other machine's spans came here, and this one's state is as it was.
  EXPECT_EQ(Vram(0), 0);
  EXPECT_EQ(PagePixel(1, 0, 1), 0);
  EXPECT_EQ(VideoState.PageWidth, 640);
  EXPECT_EQ(VideoState.ActivePage, 1);
  EXPECT_EQ(VideoState.TransparentColor, 7);
  EXPECT_EQ(VideoState.MouseHandlerEntry, handler);
  HLine(2, 0, 9, 9);
  EXPECT_EQ(PagePixel(1, 0, 2), 9);
}

TEST_F(ProgramRecords, AChildProgramHasALayerOfItsOwnAndTheParentsComesBack) {
  Set640x480();
  SetActivePage(1);
  SetTransparentColor(7);
  HLine(0, 0, 9, 5);
  const platform::FarPtr handler = VideoState.MouseHandlerEntry;

  machine().StartChildProgram();
  EXPECT_EQ(VideoState.PageWidth, 0);
  EXPECT_EQ(VideoState.ActivePage, 0);
  EXPECT_EQ(VideoState.TransparentColor, -1);
  EXPECT_EQ(VideoState.MouseHandlerEntry, platform::FarPtr{});
  // The mode the card is in already: no mode set, the card keeps its window.
  Set640x480();
  EXPECT_NE(VideoState.MouseHandlerEntry, handler);  // the child's handler, at its own entry
  SetTransparentColor(3);
  SetPanOffset(0, 4);
  machine().EndChildProgram();

  EXPECT_EQ(VideoState.PageWidth, 640);
  EXPECT_EQ(VideoState.ActivePage, 1);
  EXPECT_EQ(VideoState.OriginLine, 480);
  EXPECT_EQ(VideoState.TransparentColor, 7);
  EXPECT_EQ(VideoState.PanY, 0);
  EXPECT_EQ(VideoState.MouseHandlerEntry, handler);
  // The parent's spans go on where they were: page 1, in the block its window shows.
  const uint64_t windows = WindowCalls();
  HLine(0, 10, 19, 6);
  EXPECT_EQ(PagePixel(1, 10, 0), 6);
  EXPECT_EQ(PagePixel(1, 9, 0), 5);
  EXPECT_EQ(WindowCalls(), windows);
}

}  // namespace
}  // namespace video::testing
