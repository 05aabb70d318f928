#include "platform/devices/keyboard_bios.h"
#include "platform/devices/pc.h"

#include <gtest/gtest.h>

#include "support/fake_front_end.h"

namespace platform {
namespace {

constexpr FarPtr kHead{KeyboardBios::kHead, Machine::kBiosDataSegment};
constexpr FarPtr kTail{KeyboardBios::kTail, Machine::kBiosDataSegment};

Regs Int16(uint8_t ah) {
  Regs in, out;
  in.set_ah(ah);
  Interrupt(0x16, in, out);
  return out;
}

KeyboardBios& Keyboard(ScopedPc& m) { return *m->Find<KeyboardBios>(); }

TEST(KeyboardBios, KeysComeOutInOrderAndExtendedKeysReadAsZeroPlusScanCode) {
  ScopedPc m;
  ASSERT_TRUE(Keyboard(m).PushKey(0x1E, 'a'));
  ASSERT_TRUE(Keyboard(m).PushKey(0x48, 0x00));  // up arrow of the keypad
  ASSERT_TRUE(Keyboard(m).PushKey(0x48, 0xE0));  // the grey up arrow
  ASSERT_TRUE(Keyboard(m).PushKey(0x48, 0xE0));

  Regs r = Int16(0x01);  // a look leaves the key in place
  EXPECT_FALSE(r.zero());
  EXPECT_EQ(r.ax, 0x1E61);
  EXPECT_EQ(Int16(0x00).ax, 0x1E61);
  EXPECT_EQ(Int16(0x00).ax, 0x4800);
  EXPECT_EQ(Int16(0x01).ax, 0x4800);
  EXPECT_EQ(Int16(0x00).ax, 0x4800);
  EXPECT_EQ(Int16(0x10).ax, 0x48E0);  // the enhanced read keeps the grey key's E0h
  EXPECT_TRUE(Int16(0x01).zero());
}

TEST(KeyboardBios, RingWrapsAroundAndHoldsFifteenKeys) {
  ScopedPc m;
  KeyboardBios& keyboard = Keyboard(m);
  uint8_t next_in = 0, next_out = 0;
  // Several rounds push the head and tail all the way around the 16 slots.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 15; ++i, ++next_in) ASSERT_TRUE(keyboard.PushKey(next_in, next_in));
    EXPECT_FALSE(keyboard.PushKey(0x99, 0x99));  // full: the key is dropped
    for (int i = 0; i < 10; ++i, ++next_out) {
      EXPECT_EQ(Int16(0x00).ax, next_out * 0x101);
      uint16_t head = PeekWord(kHead);
      EXPECT_GE(head, KeyboardBios::kBufferStart);
      EXPECT_LT(head, KeyboardBios::kBufferEnd);
    }
    while (!Int16(0x01).zero()) EXPECT_EQ(Int16(0x00).ax, next_out++ * 0x101);
  }
  EXPECT_EQ(next_out, 45);
}

TEST(KeyboardBios, WritingTheTailIntoTheHeadEmptiesTheBuffer) {
  support::FakeFrontEnd front_end;
  ScopedPc m({}, &front_end);
  for (uint8_t k = 1; k <= 5; ++k) Keyboard(m).PushKey(k, 'x');
  Int16(0x00);
  // What a flush does: only the low byte, the buffer lying in the first 256 bytes.
  PokeByte(kHead, PeekByte(kTail));
  EXPECT_TRUE(Int16(0x01).zero());
  front_end.timed_keys.push_back({front_end.clock().NowUs() + 50000, {0x39, 0}});
  EXPECT_EQ(Int16(0x00).ah(), 0x39);  // the next read waits for a new key
}

TEST(KeyboardBios, WaitingReadIdlesUntilAKeyArrivesAndPollingDoesNot) {
  support::FakeFrontEnd front_end;
  ScopedPc m({}, &front_end);
  uint64_t start = front_end.clock().NowUs();
  Regs r = Int16(0x01);
  EXPECT_TRUE(r.zero());
  EXPECT_EQ(front_end.waits, 1);  // an empty poll counts as waiting for input
  EXPECT_EQ(front_end.first_reads, 1);
  EXPECT_LT(front_end.clock().NowUs() - start, 1000u);  // and returns at once

  front_end.timed_keys.push_back({2000000, {0x1C, 0}});
  r = Int16(0x00);
  EXPECT_EQ(r.ah(), 0x1C);
  EXPECT_GE(front_end.clock().NowUs(), 2000000u);
  EXPECT_GT(front_end.waits, 1);
  EXPECT_EQ(front_end.first_reads, 1);  // time 0 of a script is noted once
}

TEST(KeyboardBios, ShiftFlagsAndPort60ShowTheHostState) {
  ScopedPc m;
  Keyboard(m).SetShiftFlags(0x40 | 0x02);
  EXPECT_EQ(PeekByte({KeyboardBios::kShiftFlags, 0x40}), 0x42);
  EXPECT_EQ(Int16(0x02).al(), 0x42);
  Keyboard(m).SetPortScanCode(0x9C);  // Enter released
  EXPECT_EQ(PortIn(0x60), 0x9C);
}

}  // namespace
}  // namespace platform
