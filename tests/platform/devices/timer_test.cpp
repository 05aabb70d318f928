#include "platform/devices/timer.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/devices/pc.h"
#include "support/fake_front_end.h"

namespace platform {
namespace {

constexpr FarPtr kTicks{Timer::kTickCount, Machine::kBiosDataSegment};
constexpr FarPtr kRollover{Timer::kRollover, Machine::kBiosDataSegment};

struct TimerTest : ::testing::Test {
  explicit TimerTest(uint32_t start_s = 0) {
    MachineConfig config;
    config.start_time_of_day_s = start_s;
    machine.emplace(config, &front_end);
  }
  Timer& timer() { return *(*machine)->Find<Timer>(); }
  // Moves the clock to `us` and lets one service point run there.
  void At(uint64_t us) {
    front_end.clock().WaitUntil(us);
    (*machine)->ServicePoint();
  }
  uint16_t ReadLatchedCount() {
    PortOut(0x43, 0x00);
    uint8_t low = PortIn(0x40);
    return static_cast<uint16_t>(low | PortIn(0x40) << 8);
  }

  support::FakeFrontEnd front_end;  // its clock moved by hand
  std::optional<ScopedPc> machine;
};

TEST_F(TimerTest, TicksCountAboutEighteenPointTwoASecond) {
  At(10000000);
  EXPECT_EQ(PeekWord(kTicks), 182u);  // 10 s x 1193182 / 65536 = 182.06
  At(3600000000);
  EXPECT_EQ(PeekWord(kTicks) | PeekWord(kTicks + 2) << 16, 65543u);  // one hour
  EXPECT_NEAR(timer().TimeOfDaySeconds(), 3600.0, 1 / 18.2);
}

TEST_F(TimerTest, ProgramsCanSetTheCountAndItGoesOnFromThere) {
  Regs in, out;
  in.set_ah(0x01);
  in.cx = 0x0001;
  in.dx = 0x0000;
  Interrupt(0x1A, in, out);
  At(1000000);
  in.set_ah(0x00);
  Interrupt(0x1A, in, out);
  EXPECT_EQ(out.cx, 1);
  EXPECT_EQ(out.dx, 18);
}

struct TimerBeforeMidnight : TimerTest {
  TimerBeforeMidnight() : TimerTest(86399) {}
};

TEST_F(TimerBeforeMidnight, CountWrapsAtMidnightAndSetsTheRolloverByte) {
  uint32_t before = PeekWord(kTicks) | PeekWord(kTicks + 2) << 16;
  EXPECT_GT(before, Timer::kTicksPerDay - 20);
  EXPECT_EQ(PeekByte(kRollover), 0);
  At(2000000);
  uint32_t after = PeekWord(kTicks) | PeekWord(kTicks + 2) << 16;
  EXPECT_LT(after, 40u);
  EXPECT_EQ(PeekByte(kRollover), 1);
  EXPECT_LT(timer().TimeOfDaySeconds(), 2.5);

  Regs in, out;
  in.set_ah(0x00);
  Interrupt(0x1A, in, out);
  EXPECT_EQ(out.al(), 1);  // the read reports the midnight once and clears it
  EXPECT_EQ(uint32_t{out.cx} << 16 | out.dx, after);
  EXPECT_EQ(PeekByte(kRollover), 0);
}

TEST_F(TimerTest, Port40CountsDownAtTheInputClockAndAlternatesLowAndHighBytes) {
  At(5000);
  uint16_t first = ReadLatchedCount();
  At(6000);
  uint16_t second = ReadLatchedCount();
  // 1000 us of 1193182 Hz, give or take the microseconds the port accesses cost.
  int passed = static_cast<uint16_t>(first - second);
  EXPECT_GE(passed, 1193 - 5);
  EXPECT_LE(passed, 1193 + 5);

  // A latched count stays put while time passes, until both bytes have been read.
  PortOut(0x43, 0x00);
  At(9000);
  uint8_t low = PortIn(0x40);
  At(9500);
  uint16_t latched = static_cast<uint16_t>(low | PortIn(0x40) << 8);
  int since = static_cast<uint16_t>(latched - ReadLatchedCount());
  EXPECT_NEAR(since, 3500 * 1.193182, 10);  // from the latch command, not from the reads

  // Without a latch the reads alternate: the second byte is the slow-moving high byte.
  At(20000);
  uint16_t reference = ReadLatchedCount();
  uint8_t a = PortIn(0x40);
  uint8_t b = PortIn(0x40);
  // From the latch to the read of `a`: the two latched reads and its own, each an ISA access.
  const double accesses_us = 3.0 * kPeriodPc.isa_port / kPsPerUs;
  EXPECT_NEAR(static_cast<uint8_t>(reference - a), accesses_us * 1.193182, 2);
  EXPECT_LE(static_cast<uint8_t>((reference >> 8) - b), 1);

  // Low byte only: every read is the low byte.
  PortOut(0x43, 0x10);
  uint8_t c = PortIn(0x40);
  uint8_t d = PortIn(0x40);
  EXPECT_NEAR(static_cast<uint8_t>(c - d), 1, 1);
}

TEST_F(TimerTest, SecondEventComesOncePerSecondCountedFromTheEnable) {
  int calls = 0;
  timer().SetSecondHandler([&] { ++calls; });
  At(500000);
  timer().EnableSecondEvent(true);
  At(1400000);
  EXPECT_EQ(calls, 0);
  At(1500000);
  EXPECT_EQ(calls, 1);
  At(2499000);
  EXPECT_EQ(calls, 1);
  At(2500000);
  EXPECT_EQ(calls, 2);
  At(7200000);  // a stalled clock gives one late call, then the beat goes on
  EXPECT_EQ(calls, 3);
  At(7500000);
  EXPECT_EQ(calls, 4);
  timer().EnableSecondEvent(false);
  At(20000000);
  EXPECT_EQ(calls, 4);
}

TEST_F(TimerTest, SecondEventArrivesBetweenStepsNeverInsideOne) {
  bool in_step = false;
  int calls = 0, calls_inside = 0;
  timer().SetSecondHandler([&] {
    ++calls;
    if (in_step) ++calls_inside;
    PortIn(0x40);  // the event's own I/O does not bring another event
    front_end.clock().WaitUntil(front_end.clock().NowUs() + 3000000);
    PortIn(0x40);
  });
  // A step of the program: a service that does I/O of its own while time passes.
  (*machine)->interrupts().InstallInterrupt(0x60, [&](Regs&) {
    in_step = true;
    front_end.clock().WaitUntil(front_end.clock().NowUs() + 1500000);
    PortIn(0x201);
    Regs r;
    Interrupt(0x1A, r, r);
    (*machine)->scheduler().Idle();
    in_step = false;
  });
  timer().EnableSecondEvent(true);
  Regs r;
  Interrupt(0x60, r, r);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(calls_inside, 0);
  At(front_end.clock().NowUs());
  EXPECT_EQ(calls, 2);  // the handler's own three seconds made the next one due at once
}

}  // namespace
}  // namespace platform
