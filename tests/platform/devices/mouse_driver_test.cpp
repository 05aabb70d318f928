#include "platform/devices/mouse_driver.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/devices/pc.h"
#include "platform/machine/machine.h"

namespace platform {
namespace {

Regs Mouse(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0) {
  Regs in, out;
  in.ax = ax;
  in.bx = bx;
  in.cx = cx;
  in.dx = dx;
  in.es = es;
  Interrupt(0x33, in, out);
  return out;
}

// A program's event handler that records every call the driver makes.
struct Recorder {
  std::vector<Regs> calls;
  FarPtr Install(Machine& m, uint16_t mask) {
    FarPtr at = m.interrupts().AddProgramEntryPoint([this](Regs& r) { calls.push_back(r); });
    Mouse(0x000C, 0, mask, at.offset, at.segment);
    return at;
  }
};

class MouseDriverTest : public ::testing::Test {
 protected:
  ScopedPc m;
  MouseDriver& mouse = *m->Find<MouseDriver>();
};

TEST_F(MouseDriverTest, HandlerGetsTheEventsItsMaskSelects) {
  Mouse(0x0007, 0, 0, 640);
  Mouse(0x0008, 0, 0, 480);
  Recorder rec;
  rec.Install(*m, 0x001F);

  mouse.HostUpdate(100, 50, 0);  // first report: a movement from the reset position
  mouse.HostUpdate(110, 40, 0);
  mouse.HostUpdate(110, 40, MouseDriver::kLeftButton);
  mouse.HostUpdate(120, 40, MouseDriver::kLeftButton | MouseDriver::kRightButton);
  mouse.HostUpdate(120, 40, MouseDriver::kRightButton | MouseDriver::kMiddleButton);
  mouse.HostUpdate(120, 40, MouseDriver::kRightButton);  // middle released: not in the mask
  mouse.HostUpdate(120, 40, MouseDriver::kRightButton);  // nothing happened

  struct Want {
    uint16_t ax, bx, cx, dx;
  };
  const Want want[] = {
      {MouseDriver::kMoved, 0, 100, 50},
      {MouseDriver::kMoved, 0, 110, 40},
      {MouseDriver::kLeftPressed, 1, 110, 40},
      {MouseDriver::kMoved | MouseDriver::kRightPressed, 3, 120, 40},
      {MouseDriver::kLeftReleased, 6, 120, 40},  // the middle press is not selected
  };
  ASSERT_EQ(rec.calls.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rec.calls[i].ax, want[i].ax);
    EXPECT_EQ(rec.calls[i].bx, want[i].bx);
    EXPECT_EQ(rec.calls[i].cx, want[i].cx);
    EXPECT_EQ(rec.calls[i].dx, want[i].dx);
  }
  // Raw motion in mickeys: 8 per 8 pixels across, 16 per 8 pixels down, from (320, 100).
  EXPECT_EQ(static_cast<int16_t>(rec.calls[1].si), -210);
  EXPECT_EQ(static_cast<int16_t>(rec.calls[1].di), -120);

  // A mask of buttons only: movement no longer calls.
  rec.calls.clear();
  Recorder presses;
  presses.Install(*m, MouseDriver::kLeftPressed);
  mouse.HostUpdate(200, 200, MouseDriver::kRightButton);
  mouse.HostUpdate(200, 200, MouseDriver::kRightButton | MouseDriver::kLeftButton);
  EXPECT_TRUE(rec.calls.empty());
  ASSERT_EQ(presses.calls.size(), 1u);
  EXPECT_EQ(presses.calls[0].ax, MouseDriver::kLeftPressed);
  EXPECT_EQ(presses.calls[0].cx, 200);

  // An empty mask removes the handler.
  Mouse(0x000C, 0, 0, 0, 0);
  mouse.HostUpdate(0, 0, 0);
  EXPECT_EQ(presses.calls.size(), 1u);
}

TEST_F(MouseDriverTest, PositionStaysInsideTheRanges) {
  // Limits given the wrong way round are put in order, as the real driver does.
  Mouse(0x0007, 0, 100, 10);
  Mouse(0x0008, 0, 50, 5);
  Regs r = Mouse(0x0003);
  EXPECT_EQ(r.cx, 100);  // the reset position (320, 100) pulled into the new ranges
  EXPECT_EQ(r.dx, 50);

  mouse.HostUpdate(-3, 70, MouseDriver::kLeftButton);
  r = Mouse(0x0003);
  EXPECT_EQ(r.cx, 10);
  EXPECT_EQ(r.dx, 50);
  EXPECT_EQ(r.bx, MouseDriver::kLeftButton);

  Mouse(0x0004, 0, 60, 1);
  r = Mouse(0x0003);
  EXPECT_EQ(r.cx, 60);
  EXPECT_EQ(r.dx, 5);

  // The limits are inclusive: a range up to the resolution lets the mouse stand at x = 640.
  Mouse(0x0007, 0, 0, 640);
  Mouse(0x0008, 0, 0, 480);
  mouse.HostUpdate(700, 479, 0);
  r = Mouse(0x0003);
  EXPECT_EQ(r.cx, 640);
  EXPECT_EQ(r.dx, 479);
}

TEST_F(MouseDriverTest, ResetRestoresTheDefaultScreenAndDropsTheHandler) {
  Recorder rec;
  rec.Install(*m, 0x007F);
  Mouse(0x0007, 0, 0, 1000);
  Mouse(0x0001);
  Mouse(0x001A, 10, 20, 64);
  EXPECT_EQ(mouse.state().cursor_counter, 0);

  Regs r = Mouse(0x0000);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 2);
  r = Mouse(0x0003);
  EXPECT_EQ(r.cx, 320);
  EXPECT_EQ(r.dx, 100);
  EXPECT_EQ(mouse.state().cursor_counter, -1);
  r = Mouse(0x001B);
  EXPECT_EQ(r.bx, 50);
  EXPECT_EQ(r.cx, 50);

  mouse.HostUpdate(900, 300, MouseDriver::kLeftButton);
  EXPECT_TRUE(rec.calls.empty());
  r = Mouse(0x0003);
  EXPECT_EQ(r.cx, 639);  // 640 x 200 in text mode
  EXPECT_EQ(r.dx, 199);

  // Hiding counts down; showing counts back up to 0 and no further.
  Mouse(0x0002);
  Mouse(0x0001);
  Mouse(0x0001);
  Mouse(0x0001);
  EXPECT_EQ(mouse.state().cursor_counter, 0);
}

TEST_F(MouseDriverTest, ProgramEndAndDisableStopTheHandlerCalls) {
  Recorder rec;
  rec.Install(*m, 0x001F);
  mouse.HostUpdate(10, 10, 0);
  ASSERT_EQ(rec.calls.size(), 1u);

  EXPECT_EQ(Mouse(0x001F).ax, 0x001F);
  mouse.HostUpdate(20, 20, MouseDriver::kLeftButton);
  EXPECT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(Mouse(0x0003).cx, 10);  // disabled, the driver does not follow the mouse
  Mouse(0x0020);
  mouse.HostUpdate(30, 30, 0);
  EXPECT_EQ(rec.calls.size(), 2u);

  m->ReleaseProgramResources();
  mouse.HostUpdate(40, 40, MouseDriver::kLeftButton);
  EXPECT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(mouse.state().handler, FarPtr{});
}

}  // namespace
}  // namespace platform
