/*
 * Drives the mouse calls against an emulated PC and checks what reaches interrupt 33h and what
 * comes back. Each test builds its own machine, so the routine is not there until DriverMouseInit
 * has run. Some tests read the emulated driver's own state, while others put a recording handler
 * in its place and look at the registers. The failure tests expect a report on the console and a
 * ProgramEnd exception.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/mouse_driver.h"
#include "platform/devices/pc.h"
#include "platform/machine/machine.h"
#include "support/pc_rig.h"
#include "vga/vga.h"

namespace vga {
namespace {

const platform::MouseDriver::State& Driver(platform::Machine& m) {
  return m.Find<platform::MouseDriver>()->state();
}

TEST(MouseCalls, InitBuildsTheRoutineAndResetsAndEnablesTheDriver) {
  platform::ScopedPc m;
  m->AttachProbe();
  EXPECT_TRUE(State().MouseCode.empty());
  EXPECT_EQ(DriverMouseInit(), 0);
  const std::string& code = State().MouseCode;
  ASSERT_EQ(code.size(), 57u);
  EXPECT_EQ(code.substr(0, 3), "\x55\x89\xE5");
  // CA 08 00 is a far return that drops 8 bytes, the room of four 16-bit arguments. The length 3
  // is spelled out because the last byte is zero and would end a plain C string early.
  EXPECT_EQ(code.substr(54), std::string("\xCA\x08\x00", 3));
  EXPECT_NE(code.find("\xCD\x33"), std::string::npos);  // INT 33h
  // The bytes lie in the data segment the driver is called with.
  for (uint16_t i = 0; i < 57; ++i) {
    ASSERT_EQ(platform::PeekByte(State().MouseData + i), static_cast<uint8_t>(code[i])) << i;
  }
  EXPECT_EQ(m->CallsAx(0x33, 0x0000), 1u);
  EXPECT_EQ(m->CallsAx(0x33, 0x0020), 1u);
}

TEST(MouseCalls, InitReturnsZeroWithoutADriver) {
  platform::ScopedPc m;
  m->AttachProbe();
  // With an empty vector the reset and the enable call both go unserved, which makes the two
  // counted below.
  m->interrupts().SetVector(0x33, {});
  EXPECT_EQ(DriverMouseInit(), 0);
  EXPECT_EQ(m->UnservedCalls(0x33), 2u);
}

TEST(MouseCalls, CallPassesFourRegistersBothWaysWithEsSetToDs) {
  platform::ScopedPc m;
  DriverMouseInit();
  platform::Regs seen;
  // Installed after the init, so that its own calls do not land in the recording.
  m->interrupts().InstallInterrupt(0x33, [&seen](platform::Regs& r) {
    seen = r;
    r.ax = 0xFFFF;
    r.bx = 0x1234;
    r.cx = 0x8001;
    r.dx = 7;
  });
  // The arguments are signed and the registers unsigned: -2 goes out as FFFEh, and FFFFh comes
  // back as -1.
  int16_t ax = 0x0B, bx = -2, cx = 300, dx = 0x7FFF;
  DriverMouseCall(ax, bx, cx, dx);
  EXPECT_EQ(seen.ax, 0x0B);
  EXPECT_EQ(seen.bx, 0xFFFE);
  EXPECT_EQ(seen.cx, 300);
  EXPECT_EQ(seen.dx, 0x7FFF);
  EXPECT_EQ(seen.es, seen.ds);
  EXPECT_EQ(seen.ds, State().MouseData.segment);
  EXPECT_EQ(ax, -1);
  EXPECT_EQ(bx, 0x1234);
  EXPECT_EQ(cx, static_cast<int16_t>(0x8001));
  EXPECT_EQ(dx, 7);
}

TEST(MouseCalls, ShowHideAndMoveReachTheDriver) {
  platform::ScopedPc m;
  DriverMouseInit();
  DriverMouseShow();
  EXPECT_EQ(Driver(*m).cursor_counter, 0);
  DriverMouseHide();
  EXPECT_EQ(Driver(*m).cursor_counter, -1);
  int16_t x = 100, y = 150;
  DriverMouseMove(x, y);
  EXPECT_EQ(Driver(*m).x, 100);
  EXPECT_EQ(Driver(*m).y, 150);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 150);
}

TEST(MouseCalls, RangeSetsEachAxisWithItsPairAndTakesBackWhatReturns) {
  platform::ScopedPc m;
  DriverMouseInit();
  std::vector<platform::Regs> calls;
  // Raising CX and DX by one makes the returned values differ from those passed, so 0 and 639 must
  // come back as 1 and 640.
  m->interrupts().InstallInterrupt(0x33, [&calls](platform::Regs& r) {
    calls.push_back(r);
    ++r.cx;
    ++r.dx;
  });
  int16_t xmin = 0, ymin = 0, xmax = 639, ymax = 479;
  DriverMouseRange(xmin, ymin, xmax, ymax);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].ax, 7);
  EXPECT_EQ(calls[0].bx, 0);
  EXPECT_EQ(calls[0].cx, 0);
  EXPECT_EQ(calls[0].dx, 639);
  EXPECT_EQ(calls[1].ax, 8);
  EXPECT_EQ(calls[1].bx, 0);
  EXPECT_EQ(calls[1].cx, 0);
  EXPECT_EQ(calls[1].dx, 479);
  EXPECT_EQ(xmin, 1);
  EXPECT_EQ(xmax, 640);
  EXPECT_EQ(ymin, 1);
  EXPECT_EQ(ymax, 480);
}

TEST(MouseCalls, ReadReportsTwoButtonsAsMinusOne) {
  struct Case {
    uint16_t buttons;
    int16_t left, right;
  };
  // Bit 0 is the left button and bit 1 the right one. Bit 2 must have no effect: 4 reads as none
  // pressed, 7 as both.
  for (Case c : {Case{0, 0, 0}, Case{1, -1, 0}, Case{2, 0, -1}, Case{3, -1, -1}, Case{4, 0, 0},
                 Case{7, -1, -1}}) {
    platform::ScopedPc m;
    DriverMouseInit();
    m->Find<platform::MouseDriver>()->HostUpdate(123, 45, c.buttons);
    // Starting from 5 proves that a released button is written as 0 and not just left alone.
    int16_t left = 5, right = 5, x = 0, y = 0;
    DriverMouseRead(left, right, x, y);
    EXPECT_EQ(left, c.left) << c.buttons;
    EXPECT_EQ(right, c.right) << c.buttons;
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 45);
  }
}

TEST(MouseCalls, SecondInitRunsOutOfData) {
  support::PcRig rig;
  DriverMouseInit();
  // The fatal report waits for a key, so one is queued before the call that fails.
  rig.PushKey();
  try {
    DriverMouseInit();
    FAIL() << "the program went on";
  } catch (const platform::ProgramEnd& end) {
    EXPECT_NE(end.exit_code, 0);
  }
  EXPECT_NE(rig.front_end.console.find("Out of DATA\r\nHit any key to return to system"),
            std::string::npos)
      << rig.front_end.console;
}

TEST(MouseCalls, CallBeforeInitIsAnIllegalFunctionCall) {
  support::PcRig rig;
  rig.PushKey();
  int16_t left, right, x, y;
  EXPECT_THROW(DriverMouseRead(left, right, x, y), platform::ProgramEnd);
  EXPECT_NE(rig.front_end.console.find("Illegal function call"), std::string::npos);
  // The error comes before the interrupt is reached, so the driver sees no call.
  EXPECT_EQ(rig.machine->Calls(0x33), 0u);
}

}  // namespace
}  // namespace vga
