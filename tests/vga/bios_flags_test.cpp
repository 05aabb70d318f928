/*
 * Checks the calls that work on the BIOS keyboard buffer and lock flags, the Ctrl-Break vector,
 * the joystick and the clock-based random seed. Each test builds its own machine, puts a known
 * value into BIOS memory, a vector or a device, makes one call and reads the result back, so the
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/devices/keyboard_bios.h"
#include "platform/devices/pc.h"
#include "platform/machine/machine.h"
#include "vga/vga.h"

namespace vga {
namespace {

// The BIOS shift flags: 10h is Scroll Lock, 20h Num Lock and 40h Caps Lock.
constexpr platform::FarPtr kFlags{0x0417, 0};

// Function 01h only looks: the key stays in the buffer, and a set zero flag means that there is
// none.
bool KeyWaiting() {
  platform::Regs in, out;
  in.set_ah(0x01);
  platform::Interrupt(0x16, in, out);
  return !out.zero();
}

TEST(Keyboard, FlushEmptiesTheTypeAheadBuffer) {
  platform::ScopedPc m;
  auto* keyboard = m->Find<platform::KeyboardBios>();
  ASSERT_TRUE(keyboard->PushKey(0x1E, 'a'));
  ASSERT_TRUE(keyboard->PushKey(0x48, 0));
  ASSERT_TRUE(KeyWaiting());
  FlushKeyboard();
  EXPECT_FALSE(KeyWaiting());
  // Keys typed afterwards are read as usual.
  ASSERT_TRUE(keyboard->PushKey(0x30, 'b'));
  platform::Regs in, out;
  in.set_ah(0x00);
  platform::Interrupt(0x16, in, out);
  EXPECT_EQ(out.al(), 'b');
}

TEST(Keyboard, PortReadGivesTheLastScanCode) {
  platform::ScopedPc m;
  m->Find<platform::KeyboardBios>()->SetPortScanCode(0x9E);
  EXPECT_EQ(ReadKeyboardPort(), 0x9E);
}

struct LockCase {
  int16_t which, state;
  uint8_t before, after;
};

class LockKey : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockKey, ChangesOnlyTheChosenBit) {
  platform::ScopedPc m;
  const LockCase& c = GetParam();
  platform::PokeByte(kFlags, c.before);
  SetLockKey(c.which, c.state);
  // The whole byte is compared, so a change to a neighbouring flag fails too: 70h without Num Lock
  // must be 50h.
  EXPECT_EQ(platform::PeekByte(kFlags), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockKey,
    ::testing::Values(LockCase{1, 1, 0x00, 0x40}, LockCase{1, 0, 0xFF, 0xBF},
                      LockCase{1, 5, 0x43, 0x03},  // any state but 1 clears Caps Lock
                      LockCase{2, 1, 0x00, 0x20}, LockCase{2, 0, 0x70, 0x50},
                      LockCase{2, 5, 0x20, 0x20},  // Num Lock: other states change nothing
                      LockCase{2, 5, 0x00, 0x00}, LockCase{3, 1, 0x01, 0x11},
                      LockCase{3, -1, 0x10, 0x00}, LockCase{4, 1, 0x00, 0x00},
                      LockCase{0, 1, 0x55, 0x55}));

TEST(CtrlBreak, DisableTakesTheUserTickVector) {
  platform::ScopedPc m;
  m->interrupts().SetVector(0x1C, {0x1234, 0x5678});
  // The two vectors must differ at first, or the comparison after the call would prove nothing.
  ASSERT_NE(m->interrupts().GetVector(0x1B), (platform::FarPtr{0x1234, 0x5678}));
  DisableCtrlBreak();
  EXPECT_EQ(m->interrupts().GetVector(0x1B), (platform::FarPtr{0x1234, 0x5678}));
}

TEST(Joystick, NoneConnectedReadsFullCountsAndNoButtons) {
  platform::ScopedPc m;
  // -9 is none of the expected results, so an output left unwritten is noticed.
  int16_t x = -9, y = -9, b1 = -9, b2 = -9, b3 = -9;
  ReadJoystick(x, y, b1, b2, b3);
  EXPECT_EQ(x, 255);
  EXPECT_EQ(y, 255);
  EXPECT_EQ(b1, 0);
  EXPECT_EQ(b2, 0);
  EXPECT_EQ(b3, 0);
}

TEST(TimeSeed, RightAfterMidnightIsTheTimerByteAlone) {
  platform::MachineConfig config;
  // At midnight the tick count is 0, which leaves only the low eight bits of the seed.
  config.start_time_of_day_s = 0;
  platform::ScopedPc m(config);
  int32_t seed = TimeSeed();
  EXPECT_GE(seed, 0);
  EXPECT_LE(seed, 255);
}

TEST(TimeSeed, CarriesTheTickCountAboveTheTimerByte) {
  platform::ScopedPc m;
  // Three bytes of the count are used; the fourth is ignored.
  platform::CurrentMachine().memory().WriteDword({0x046C, 0}, 0x7F0A0B0C);
  int32_t seed = TimeSeed();
  // The count sits above the timer byte, so shifting right by 8 gives it back without the 7Fh.
  EXPECT_EQ(seed >> 8, 0x0A0B0C);
  EXPECT_GE(seed & 255, 0);
}

TEST(TimeSeed, LastTickOfTheDayStaysPositive) {
  platform::ScopedPc m;
  // Shifted left by 8 this is 402,697,984, well below the limit of a signed 32-bit number.
  platform::CurrentMachine().memory().WriteDword({0x046C, 0}, 1573039);
  int32_t seed = TimeSeed();
  EXPECT_EQ(seed >> 8, 1573039);
  EXPECT_GT(seed, 0);
}

}  // namespace
}  // namespace vga
